#pragma once
// One entry of a graph's parameter report: a module and its very parameter
// objects (shared, not copies).

#include <memory>
#include <string>
#include <vector>

namespace Engine::Module {
class ParamBase;
}

namespace Common {

struct ModuleInfo {
    std::string name;
    std::string type;
    int id = 0;
    std::vector<std::shared_ptr<Engine::Module::ParamBase>> params;
};

} // namespace Common
