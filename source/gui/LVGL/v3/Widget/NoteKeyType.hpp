#pragma once
// Colour of a piano key.

namespace GUI::V3 {

enum class NoteKeyType : int {
    White = 0,
    Black = 1,
};

}  // namespace GUI::V3
