#pragma once
// Process-wide factory from type string to module. Registration runs during
// static initialisation (one AutoRegister per module unit, with internal
// linkage); create runs on the engine thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/IModule.hpp"

namespace Engine::Module {

class ModuleFactory {
public:
    using Creator = std::function<std::unique_ptr<IModule>(std::string name)>;
    using Registry = std::unordered_map<std::string, Creator>;

    static ModuleFactory& instance();
    static Registry& registry();

    // False (and the first creator kept) when the type is already registered.
    static bool registerModule(const std::string& type, Creator creator);
    static void unregisterModule(std::string_view type);

    // Names the module type + "_" + n with id n (n counts created modules),
    // sets type, id and dispatcher, then calls subscribe. An unknown type
    // throws std::runtime_error "ModuleFactory::create - unknown module: <type>".
    std::unique_ptr<IModule> create(std::string_view type, EventDispatcher* dispatcher) const;
    std::unique_ptr<IModule> create(std::string_view type) const;

    // Modules created so far (the last id given).
    int createdCount() const { return counter; }

private:
    ModuleFactory() = default;
    mutable int counter = 0;
};

class AutoRegister {
public:
    AutoRegister(const std::string& type, ModuleFactory::Creator creator);
};

} // namespace Engine::Module
