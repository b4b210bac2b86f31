// Theme values and the font manager's search order and fallbacks.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"
#include "model/ModelTestSupport.hpp"

namespace fs = std::filesystem;
using GUI::V3::FontManager;

namespace {

// Compares the theme's computed layout constants with literal numbers, in this process and in a
// forked child, and then tests how FontManager finds, loads and replaces fonts. FontManager is
// used through static calls, so its state outlives a test and the fixture calls deinit on both
// sides of each one. The font tests put a real font or junk bytes at chosen search places and pass
// init one relative path. They then look at its result, the captured stderr and whether the
// getters return LVGL's built-in fonts.
struct DerivedValue {
    const char* name;
    const int32_t& value;
    int32_t expected;
};

TEST(GuiTheme, DerivedValuesAreComputedBeforeMain) {
    using namespace GUI::V3::Theme;
    // The expected figures fit together, which helps when one changes: 46 + 434 = 480 for the
    // content height, 266 + 214 = 480 for the piano zone, 40 + 440 = 480 up to the right panel,
    // and 480 + 320 = 800 across.
    const DerivedValue table[] = {
        {"WORK_H", WORK_H, 434},           {"RIGHT_PANEL_X", RIGHT_PANEL_X, 480},
        {"LEFT_CONTENT_X", LEFT_CONTENT_X, 40}, {"LEFT_CONTENT_W", LEFT_CONTENT_W, 440},
        {"PIANO_ZONE_Y", PIANO_ZONE_Y, 266}, {"PIANO_ZONE_H", PIANO_ZONE_H, 214},
        {"CONTENT_Y", CONTENT_Y, 46},       {"CONTENT_W", CONTENT_W, 800},
        {"CONTENT_H", CONTENT_H, 434},      {"INSTR_ZONE_X", INSTR_ZONE_X, 40},
        {"INSTR_ZONE_Y", INSTR_ZONE_Y, 46}, {"INSTR_ZONE_W", INSTR_ZONE_W, 760},
        {"INSTR_ZONE_H", INSTR_ZONE_H, 434}, {"CIRCLE_ZONE_X", CIRCLE_ZONE_X, 40},
        {"CIRCLE_ZONE_W", CIRCLE_ZONE_W, 440}, {"CIRC_SIDEBAR_X", CIRC_SIDEBAR_X, 480},
        {"BTN_CIRC_W", BTN_CIRC_W, 72},     {"BTN_CIRC_H", BTN_CIRC_H, 55},
        {"SUBDIV_ZONE_X", SUBDIV_ZONE_X, 480}, {"SUBDIV_ZONE_W", SUBDIV_ZONE_W, 320},
        {"CIRCLE_CX", CIRCLE_CX, 192},      {"CIRCLE_CY", CIRCLE_CY, 114},
        {"BOTTOM_PANEL_W", BOTTOM_PANEL_W, 260}, {"BOTTOM_PANEL_H", BOTTOM_PANEL_H, 98},
    };
    for (const auto& row : table) EXPECT_EQ(row.value, row.expected) << row.name;
    EXPECT_EQ(CIRCLE_COLORS[0], 0xAD1F95u);
    EXPECT_EQ(CIRCLE_COLORS[3], 0x015726u);
    EXPECT_FLOAT_EQ(SCALE_UI, 1.0f);
}

TEST(GuiTheme, ForkedChildSeesTheSameValues) {
    // The GUI process is forked after static initialisation.
    pid_t pid = ::fork();
    // A failed fork returns -1, and waitpid(-1) would wait for any child, so the test stops here.
    ASSERT_GE(pid, 0);
    // The child reports through its exit status because a failed expectation recorded in its own
    // memory would not reach the parent. _exit also keeps it from running the remaining tests or
    // the exit handlers it inherited.
    if (pid == 0) ::_exit(GUI::V3::Theme::CIRCLE_CY == 114 && GUI::V3::Theme::INSTR_ZONE_W == 760 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS only means something after a normal exit, so a child killed by a signal fails on
    // the first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string readAll(const fs::path& path) { return ModelTest::readFile(path); }

// A temporary tree for the font search: the working directory is <tmp>/a/b,
// so "../" is <tmp>/a and "../../" is <tmp>; the program directory is the
// test executable's, where a unique sub-directory is made and removed.
class FontSearch : public ::testing::Test {
protected:
    void SetUp() override {
        FontManager::deinit();
        font = readAll(ZV_ASSETS_DIR "/fonts/Jersey25-Regular.ttf");
        ASSERT_GT(font.size(), 1000u);
        // SDL hands over a string the caller must free, and it may be null, so it is checked
        // before being copied into the path.
        char* basePath = SDL_GetBasePath();
        ASSERT_NE(basePath, nullptr);
        base = basePath;
        SDL_free(basePath);
        // The program directory is shared between runs, so the process id keeps simultaneous test
        // processes out of each other's files.
        top = "zv_fonts_" + std::to_string(::getpid());
        rel = top + "/fonts/Jersey25-Regular.ttf";
        fs::create_directories(tmp / "a" / "b");
        cwd.emplace(tmp / "a" / "b");
    }
    void TearDown() override {
        FontManager::deinit();
        cwd.reset();
        std::error_code ec;
        // The error_code overload does not throw, and a directory that was never created is not an
        // error.
        fs::remove_all(base / top, ec);
    }

    // The enumerators are in search order, first candidate first.
    enum class Place { Program, Up1, Up2, Argument };
    fs::path where(Place p) const {
        switch (p) {
        case Place::Program: return base / rel;
        case Place::Up1: return tmp / "a" / rel;
        case Place::Up2: return tmp / rel;
        // The argument is a relative path, so it resolves against the working directory.
        case Place::Argument: return tmp / "a" / "b" / rel;
        }
        return {};
    }
    void put(Place p, const std::string& bytes) { ModelTest::writeFile(where(p), bytes); }

    // Compares addresses, so a single getter that still returns a loaded font makes this false.
    static bool usesFallbacks() {
        return FontManager::mini() == &lv_font_montserrat_8 && FontManager::small() == &lv_font_montserrat_14 &&
               FontManager::medium() == &lv_font_montserrat_20 && FontManager::large() == &lv_font_montserrat_26 &&
               FontManager::title() == &lv_font_montserrat_34;
    }

    std::string font;
    const std::string junk = std::string(4096, 'x');
    fs::path base;
    std::string top;
    std::string rel;
    ModelTest::TempDir tmp;
    // Declared after tmp so that it is destroyed first even if TearDown has not reset it.
    std::optional<ModelTest::WorkingDirectory> cwd;
};

TEST_F(FontSearch, MissingFileLogsOnceAndKeepsBuiltInFonts) {
    ::testing::internal::CaptureStderr();
    // Nothing has been written at any of the four places, so the search runs out of candidates.
    EXPECT_FALSE(FontManager::init(rel.c_str()));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[FontManager] Cannot open: " + rel), std::string::npos) << err;
    EXPECT_TRUE(usesFallbacks());
}

TEST_F(FontSearch, FirstCandidateWhereSomethingExistsIsTheOneRead) {
    // Where the real font sits and where junk sits; the first existing
    // candidate is read even when it is junk.
    struct Case {
        const char* what;
        std::optional<Place> real;
        std::optional<Place> bad;
        bool loads;
    };
    // In the second row the program directory holds 4096 x's and ../ holds the real font: init
    // reads the junk and returns false without going on to ../.
    const Case cases[] = {
        {"program dir beats the working dir", Place::Program, Place::Up1, true},
        {"junk in the program dir wins over ../", Place::Up1, Place::Program, false},
        {"../ beats ../../", Place::Up1, Place::Up2, true},
        {"junk in ../ wins over ../../", Place::Up2, Place::Up1, false},
        {"../../ beats the argument", Place::Up2, Place::Argument, true},
        {"junk in ../../ wins over the argument", Place::Argument, Place::Up2, false},
        {"the argument itself last", Place::Argument, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous row would change which candidate comes first. Removing one that
        // does not exist is harmless.
        for (Place p : {Place::Program, Place::Up1, Place::Up2, Place::Argument}) fs::remove(where(p));
        if (c.real) put(*c.real, font);
        if (c.bad) put(*c.bad, junk);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(FontManager::init(rel.c_str()), c.loads);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // There is no deinit between rows, so a failing row after a loading one also shows that
        // the earlier fonts are dropped.
        EXPECT_EQ(usesFallbacks(), !c.loads);
        if (c.loads) {
            EXPECT_EQ(FontManager::small()->px, 14);
            EXPECT_EQ(FontManager::title()->px, 34);
            EXPECT_NE(FontManager::small(), FontManager::medium());
        }
    }
}

TEST_F(FontSearch, EmptyOrJunkFileFailsSilentlyWithFallbacks) {
    for (const std::string& bytes : {std::string(), junk}) {
        // Loading a good font first gives the failing init something to discard; otherwise the
        // fallback check would pass without init doing anything.
        put(Place::Argument, font);
        ASSERT_TRUE(FontManager::init(rel.c_str()));
        put(Place::Argument, bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(FontManager::init(rel.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(usesFallbacks()) << bytes.size() << " bytes";
    }
}

TEST_F(FontSearch, LoadedFontDrawsText) {
    put(Place::Argument, font);
    ASSERT_TRUE(FontManager::init(rel.c_str()));
    // The 8 is the length of "Sequence". Equal widths would mean both getters give the same size.
    EXPECT_GT(lv_text_get_width("Sequence", 8, FontManager::large(), 0),
              lv_text_get_width("Sequence", 8, FontManager::small(), 0));
    lv_init();
    lv_display_t* disp = lv_display_create(200, 60);
    lv_obj_t* label = lv_label_create(lv_screen_active());
    lv_obj_set_style_text_font(label, FontManager::large(), 0);
    lv_obj_set_style_text_color(label, lv_color_hex(0x000000), 0);
    lv_label_set_text(label, "Jersey");
    lv_refr_now(disp);
    // Counts only fully black pixels, so blended glyph edges are left out and the threshold of 50
    // out of 12000 stays modest.
    int dark = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) dark += zvl_test_get_pixel(disp, x, y) == 0;
    EXPECT_GT(dark, 50);
    // LVGL goes down before TearDown releases the fonts, so no label is left pointing at a freed
    // one.
    lv_deinit();
}

} // namespace
