#pragma once
// Where a drop-down puts its caption.

namespace GUI::V3 {

enum class LabelPosition : int {
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
};

}  // namespace GUI::V3
