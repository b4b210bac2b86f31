/*
 * Gets a parameter's key from whichever kind the variant holds, by viewing it as its
 * PresetParameterBase; the unknown kind yields a static empty string, so the returned reference
 * stays valid.
 */
#include "gui/LVGL/v3/InstrumentPreset.hpp"

namespace GUI::V3 {

const std::string& presetParameterKey(const PresetParameter& parameter) {
    static const std::string none;
    if (const auto* base = std::visit(
            [](const auto& p) -> const PresetParameterBase* {
                if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>)
                    return nullptr;
                else
                    return &p;
            },
            parameter))
        return base->key;
    return none;
}

}  // namespace GUI::V3
