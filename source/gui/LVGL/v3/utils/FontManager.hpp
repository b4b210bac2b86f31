#pragma once
// The GUI's one TrueType font in five pixel sizes. Until a successful init,
// and after a failed one, each accessor returns the built-in Montserrat font
// of its size, so callers always get a usable font. GUI thread only.

#include <lvgl.h>

namespace GUI::V3 {

class FontManager {
public:
    FontManager() = delete;

    // Finds relativePath next to the program (SDL_GetBasePath), then under
    // "../" and "../../" of the working directory, else uses it as given;
    // reads it and creates 8, 14, 20, 26 and 34 px fonts. True when all five
    // exist. relativePath must not be null. A second call first drops the
    // fonts of the first.
    static bool init(const char* relativePath);
    // Destroys the loaded fonts and empties the file's bytes.
    static void deinit();

    static const lv_font_t* mini();    // 8 px
    static const lv_font_t* small();   // 14 px
    static const lv_font_t* medium();  // 20 px
    static const lv_font_t* large();   // 26 px
    static const lv_font_t* title();   // 34 px
};

} // namespace GUI::V3
