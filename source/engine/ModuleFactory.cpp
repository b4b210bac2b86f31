/*
 * Maps type strings to creator functions and builds modules from them. AutoRegister objects fill
 * the registry; create looks a type up, runs its creator and then prepares the new module.
 */
#include "engine/ModuleFactory.hpp"

#include <stdexcept>
#include <utility>

namespace Engine::Module {

ModuleFactory& ModuleFactory::instance() {
    static ModuleFactory factory;
    return factory;
}

ModuleFactory::Registry& ModuleFactory::registry() {
    // A function-local static is built on first use, so registrations from other units work
    // whatever order static initialisation takes.
    static Registry reg;
    return reg;
}

bool ModuleFactory::registerModule(const std::string& type, Creator creator) {
    return registry().emplace(type, std::move(creator)).second;
}

void ModuleFactory::unregisterModule(std::string_view type) {
    registry().erase(std::string(type));
}

std::unique_ptr<IModule> ModuleFactory::create(std::string_view type, EventDispatcher* dispatcher) const {
    const std::string key(type);
    auto it = registry().find(key);
    if (it == registry().end() || !it->second) {
        throw std::runtime_error("ModuleFactory::create - unknown module: " + key);
    }
    // Counted before the creator runs, so a failed creation still uses up a number. A first module
    // of type "mixer" becomes "mixer_1" with id 1.
    const int n = ++counter;
    std::unique_ptr<IModule> module = it->second(key + "_" + std::to_string(n));
    if (!module) {
        throw std::runtime_error("ModuleFactory::create - creator returned no module: " + key);
    }
    module->setType(key);
    module->setId(n);
    module->setEventEmitter(dispatcher);
    // Comes last because subscribeHandler in BaseModule registers nothing until the dispatcher is
    // set.
    module->subscribe();
    return module;
}

std::unique_ptr<IModule> ModuleFactory::create(std::string_view type) const {
    return create(type, nullptr);
}

AutoRegister::AutoRegister(const std::string& type, ModuleFactory::Creator creator) {
    ModuleFactory::registerModule(type, std::move(creator));
}

} // namespace Engine::Module
