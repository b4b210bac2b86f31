/*
 * Loads one font file into memory and creates five sizes that all read from that shared buffer.
 * Loading is all or nothing: a null pointer marks a size as not loaded, and the accessors then
 * fall back to the built-in font. The buffer may change only while no font exists, which is why
 * both init and deinit destroy fonts before touching it.
 */
#include "gui/LVGL/v3/utils/FontManager.hpp"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Logger.hpp"

namespace GUI::V3 {

namespace {

lv_font_t* s_fontMini = nullptr;
lv_font_t* s_fontSmall = nullptr;
lv_font_t* s_fontMedium = nullptr;
lv_font_t* s_fontLarge = nullptr;
lv_font_t* s_fontTitle = nullptr;
// The fonts read their glyphs from these bytes while they exist.
std::vector<unsigned char> s_fontData;

// The error_code overload reports failures without throwing; a path that cannot be examined counts
// as absent.
bool existsAt(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

// The result need not exist; init finds that out when opening it. Without a base path the parent
// directories are not tried either.
std::string findFont(const char* relativePath) {
    std::string found = relativePath;
    char* base = SDL_GetBasePath();
    if (!base) return found;
    std::filesystem::path nextToProgram = std::filesystem::path(base) / relativePath;
    // SDL allocated the string and must free it; the path above already holds its own copy.
    SDL_free(base);
    if (existsAt(nextToProgram))
        found = nextToProgram.string();
    else if (existsAt(std::filesystem::path("..") / relativePath))
        found = (std::filesystem::path("..") / relativePath).string();
    else if (existsAt(std::filesystem::path("../..") / relativePath))
        found = (std::filesystem::path("../..") / relativePath).string();
    return found;
}

bool anyLoaded() {
    return s_fontMini || s_fontSmall || s_fontMedium || s_fontLarge || s_fontTitle;
}

} // namespace

bool FontManager::init(const char* relativePath) {
    // The old fonts read s_fontData, which is about to be rewritten.
    if (anyLoaded()) deinit();

    const std::string fontPath = findFont(relativePath);
    std::FILE* file = std::fopen(fontPath.c_str(), "rb");
    if (!file) {
        ZV_LOG(LogLevel::ERROR, "[FontManager] Cannot open: %s", fontPath.c_str());
        return false;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Covers a failed seek or ftell, both leaving -1, as well as an empty file.
    if (size <= 0) {
        std::fclose(file);
        return false;
    }
    s_fontData.assign(static_cast<size_t>(size), 0);
    const size_t got = std::fread(s_fontData.data(), 1, s_fontData.size(), file);
    std::fclose(file);
    if (got != s_fontData.size()) {
        s_fontData.clear();
        return false;
    }

    const auto create = [](int32_t px) {
        return lv_tiny_ttf_create_data(s_fontData.data(), s_fontData.size(), px);
    };
    s_fontMini = create(8);
    s_fontSmall = create(14);
    s_fontMedium = create(20);
    s_fontLarge = create(26);
    s_fontTitle = create(34);
    // One missing size drops the others too, so loaded and built-in fonts are never mixed.
    if (!s_fontMini || !s_fontSmall || !s_fontMedium || !s_fontLarge || !s_fontTitle) {
        deinit();
        return false;
    }
    ZV_LOG(LogLevel::INFO, "Jersey25 font loaded successfully from %s (%ld bytes)", fontPath.c_str(), size);
    return true;
}

// Font pointers handed out earlier by the accessors dangle after this if they were loaded fonts,
// so objects must stop using them first. Repeated calls do nothing, as the pointers are nulled.
void FontManager::deinit() {
    for (lv_font_t** font : {&s_fontMini, &s_fontSmall, &s_fontMedium, &s_fontLarge, &s_fontTitle}) {
        if (*font) lv_tiny_ttf_destroy(*font);
        *font = nullptr;
    }
    s_fontData.clear();
}

// The choice is made per call: a pointer fetched before init stays on the built-in font until it
// is fetched again.
const lv_font_t* FontManager::mini() { return s_fontMini ? s_fontMini : &lv_font_montserrat_8; }
const lv_font_t* FontManager::small() { return s_fontSmall ? s_fontSmall : &lv_font_montserrat_14; }
const lv_font_t* FontManager::medium() { return s_fontMedium ? s_fontMedium : &lv_font_montserrat_20; }
const lv_font_t* FontManager::large() { return s_fontLarge ? s_fontLarge : &lv_font_montserrat_26; }
const lv_font_t* FontManager::title() { return s_fontTitle ? s_fontTitle : &lv_font_montserrat_34; }

} // namespace GUI::V3
