#pragma once
// Direction of a slider's track.

namespace GUI::V3 {

enum class SliderOrientation : int {
    Horizontal = 0,
    Vertical = 1,
};

}  // namespace GUI::V3
