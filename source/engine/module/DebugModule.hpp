#pragma once
// Sink that prints every received audio block to standard output, one line
// per sample. No output, no parameters, invisible to visitors.
// Engine thread only.
#include <memory>
#include <string>

#include "engine/BaseModule.hpp"

namespace Engine::Module {

class DebugModule : public BaseModule {
public:
    DebugModule();
    explicit DebugModule(std::string name);
    ~DebugModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

private:
    DebugModule(const DebugModule& other) = default;
};

} // namespace Engine::Module
