/*
 * Binds a component at construction to the default dispatcher, possibly null.
 */
#include "gui/LVGL/v3/Screen/AComponent.hpp"

namespace GUI::V3 {

AComponent::AComponent() : dispatcher(Engine::EventDispatcher::_default) {}

} // namespace GUI::V3
