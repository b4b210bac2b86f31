#pragma once
// Something that takes events for the GUI front end; ownership passes with emit.

#include <memory>

#include "common/IEvent.hpp"

namespace Engine::Core {

class IEventEmitter {
public:
    virtual ~IEventEmitter() = default;
    virtual void emit(std::unique_ptr<Common::IEvent> event) = 0;
};

} // namespace Engine::Core
