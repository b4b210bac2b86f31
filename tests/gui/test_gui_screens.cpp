// Screen manager and sidebar: registration, switching, tab looks and clicks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/LVGL/v3/Screen/ScreenManager.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"
#include "lvgl/LvglFixture.hpp"
#include "support/GuiTestScreens.hpp"

using namespace GUI::V3;

namespace {

using GuiTest::SidebarScreen;

// A text of n letters gets a break between neighbours and none at the end, 2n - 1 characters in
// all: the ten letters of "Instrument" and nine breaks give 19.
TEST(GuiVerticalText, OneLetterPerLine) {
    EXPECT_EQ(verticalText("ab"), "a\nb");
    EXPECT_EQ(verticalText("Instrument").size(), 19u);
    EXPECT_EQ(verticalText("Instrument").substr(0, 5), "I\nn\ns");
    // The 2n - 1 rule does not hold for n = 0, so the empty text is checked on its own.
    EXPECT_EQ(verticalText(""), "");
    EXPECT_EQ(verticalText("x"), "x");
}

class GuiScreens : public LvglTest {};

// Both screens report their destruction through the shared counter. The inner block ends the
// manager's life before the last check, so its destructor is tested along with the explicit calls.
TEST_F(GuiScreens, ManagerAddReplaceSwitchAndUnknownName) {
    // Declared outside the block because the manager's destructor deletes a screen at the closing
    // brace, and that screen still writes to this counter.
    int deletions = 0;
    {
        ScreenManager manager;
        auto* first = new SidebarScreen(ScreenName::Sequencer, &deletions);
        auto* second = new SidebarScreen(ScreenName::Sequencer, &deletions);
        first->init();
        second->init();
        EXPECT_EQ(manager.getCurrentScreen(), nullptr);
        manager.switchToScreen(ScreenName::Sequencer);  // nothing registered yet
        EXPECT_EQ(manager.getCurrentScreen(), nullptr);

        manager.addScreen(ScreenName::Sequencer, first);
        manager.switchToScreen(ScreenName::Sequencer);
        EXPECT_EQ(manager.getCurrentScreen(), first);
        EXPECT_EQ(lv_screen_active(), first->root);

        manager.switchToScreen(ScreenName::Instrument);  // unknown: nothing changes
        // The manager's current screen and LVGL's active screen are separate states, so both are
        // checked after a switch.
        EXPECT_EQ(manager.getCurrentScreen(), first);
        EXPECT_EQ(lv_screen_active(), first->root);

        manager.addScreen(ScreenName::Sequencer, second);  // replaces, does not delete
        EXPECT_EQ(deletions, 0);
        manager.switchToScreen(ScreenName::Sequencer);
        EXPECT_EQ(manager.getCurrentScreen(), second);
        EXPECT_EQ(lv_screen_active(), second->root);
        EXPECT_TRUE(lv_obj_is_valid(first->root));

        manager.removeScreen(ScreenName::Instrument);  // not registered: nothing
        EXPECT_EQ(deletions, 0);
        // Takes the root of second off the display before the manager deletes that screen at the
        // end of the block. The replaced first is no longer registered, so the test deletes it
        // itself.
        lv_screen_load(scr);
        delete first;
        EXPECT_EQ(deletions, 1);
        // the manager deletes what is still registered
    }
    // One deletion came from the explicit delete of first, the other from the manager's destructor
    // for second.
    EXPECT_EQ(deletions, 2);
}

TEST_F(GuiScreens, RemoveScreenDeletesIt) {
    int deletions = 0;
    ScreenManager manager;
    // Registration hands the screen to the manager. It was never initialised, so removal has to
    // cope with a screen whose init has not run.
    manager.addScreen(ScreenName::Instrument, new SidebarScreen(ScreenName::Instrument, &deletions));
    manager.removeScreen(ScreenName::Instrument);
    EXPECT_EQ(deletions, 1);
    manager.switchToScreen(ScreenName::Instrument);
    EXPECT_EQ(manager.getCurrentScreen(), nullptr);
}

TEST_F(GuiScreens, GetInstanceIsOneObject) {
    EXPECT_EQ(&ScreenManager::getInstance(), &ScreenManager::getInstance());
    // The static pointer and the accessor must name the same object, or code using one would not
    // see screens registered through the other.
    EXPECT_EQ(ScreenManager::instance, &ScreenManager::getInstance());
}

// Both screens registered with the process's manager, sequencer shown.
class GuiSidebar : public LvglTest {
protected:
    // The order matters: LVGL has to run before screens are built, and a screen needs its root
    // before it is shown. The manager gets raw pointers while the unique_ptrs keep ownership.
    void SetUp() override {
        LvglTest::SetUp();
        sequencerScreen = std::make_unique<SidebarScreen>(ScreenName::Sequencer);
        instrumentScreen = std::make_unique<SidebarScreen>(ScreenName::Instrument);
        sequencerScreen->init();
        instrumentScreen->init();
        ScreenManager& m = ScreenManager::getInstance();
        m.addScreen(ScreenName::Sequencer, sequencerScreen.get());
        m.addScreen(ScreenName::Instrument, instrumentScreen.get());
        m.switchToScreen(ScreenName::Sequencer);
        // Draws at once, so that tests can read pixels without running the LVGL timers.
        lv_refr_now(disp);
    }
    void TearDown() override {
        // the manager never deletes these: they belong to the fixture
        ScreenManager& m = ScreenManager::getInstance();
        // Overwriting with nullptr drops the entry without a delete. removeScreen would delete an
        // object that the unique_ptr deletes again, and an entry left in place would dangle in a
        // manager that outlives the test.
        m.addScreen(ScreenName::Sequencer, nullptr);
        m.addScreen(ScreenName::Instrument, nullptr);
        // The active screen must not be one of those about to be destroyed, and both must go while
        // LVGL still runs.
        lv_screen_load(scr);
        sequencerScreen.reset();
        instrumentScreen.reset();
        LvglTest::TearDown();
    }

    std::unique_ptr<SidebarScreen> sequencerScreen;
    std::unique_ptr<SidebarScreen> instrumentScreen;
};

TEST_F(GuiSidebar, TabsFillTheLeftColumnInstrumentAbove) {
    // LVGL computes sizes lazily; without this call the coordinates could be stale.
    lv_obj_update_layout(sequencerScreen->root);
    SidebarComponent* s = sequencerScreen->sidebar();
    EXPECT_EQ(lv_obj_get_width(s->root), 40);
    EXPECT_EQ(lv_obj_get_height(s->root), 480);
    lv_area_t upper, lower;
    lv_obj_get_coords(s->instrumentButton, &upper);
    lv_obj_get_coords(s->sequenceButton, &lower);
    // Area coordinates are inclusive, so 0 to 239 and 240 to 479 are two halves of 240 pixels
    // each.
    EXPECT_EQ(upper.y1, 0);
    EXPECT_EQ(upper.y2, 239);
    EXPECT_EQ(lower.y1, 240);
    EXPECT_EQ(lower.y2, 479);
    EXPECT_EQ(upper.x1, 0);
    EXPECT_EQ(upper.x2, 39);
    EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(s->instrumentButton, 0)), "I\nn\ns\nt\nr\nu\nm\ne\nn\nt");
}

TEST_F(GuiSidebar, DarkTabNamesTheShownScreen) {
    const uint16_t dark = rgb(0x3C3C3C), light = rgb(0xE0E0E0);
    // Sample inside each tab, clear of its border and of the letters.
    auto upper = [&] { return zvl_test_get_pixel(disp, 3, 5); };
    auto lower = [&] { return zvl_test_get_pixel(disp, 3, 245); };
    EXPECT_EQ(lower(), dark);
    EXPECT_EQ(upper(), light);
    EXPECT_EQ(zvl_test_get_pixel(disp, 0, 5), rgb(0xB0B0B0));  // the 1 px border

    // Each screen has its own sidebar, so the pixels read next come from the instrument screen's
    // tabs.
    ScreenManager::getInstance().switchToScreen(ScreenName::Instrument);
    lv_refr_now(disp);
    EXPECT_EQ(upper(), dark);
    EXPECT_EQ(lower(), light);
}

TEST_F(GuiSidebar, UnknownActiveValueDrawsSequenceActive) {
    SidebarScreen odd(static_cast<ScreenName>(7));
    odd.init();
    lv_screen_load(odd.root);
    lv_refr_now(disp);
    EXPECT_EQ(zvl_test_get_pixel(disp, 3, 245), rgb(0x3C3C3C));
    EXPECT_EQ(zvl_test_get_pixel(disp, 3, 5), rgb(0xE0E0E0));
    // odd is destroyed when the test body ends, before TearDown, so its root must leave the
    // display here.
    lv_screen_load(sequencerScreen->root);
}

TEST_F(GuiSidebar, TabLettersShowWithTheBuiltInFontAndWithTheFontFile) {
    // Light (antialiased) letter pixels inside the dark "Sequence" tab, per font.
    auto letters = [&] {
        lv_refr_now(disp);
        std::vector<int> lit;
        // The bounds skip the tab's border. Red is the top five bits of a pixel: the dark tab has
        // 0x3C >> 3 = 7, well under the threshold of 20. With x below 40, y * 40 + x is unique for
        // each pixel.
        for (int y = 241; y < 479; ++y)
            for (int x = 1; x < 39; ++x)
                if (((zvl_test_get_pixel(disp, x, y) >> 11) & 0x1F) > 20) lit.push_back(y * 40 + x);
        return lit;
    };
    EXPECT_FALSE(FontManager::init("assets/fonts/no-such-font.ttf"));
    const std::vector<int> builtIn = letters();
    EXPECT_GT(builtIn.size(), 30u);

    ASSERT_TRUE(FontManager::init(ZV_ASSETS_DIR "/fonts/Jersey25-Regular.ttf"));
    // the tabs take their font when built
    sequencerScreen = std::make_unique<SidebarScreen>(ScreenName::Sequencer);
    sequencerScreen->init();
    // The manager still held the pointer of the replaced screen, so the new one is registered
    // before the switch.
    ScreenManager::getInstance().addScreen(ScreenName::Sequencer, sequencerScreen.get());
    ScreenManager::getInstance().switchToScreen(ScreenName::Sequencer);
    const std::vector<int> loaded = letters();
    FontManager::deinit();
    EXPECT_GT(loaded.size(), 30u);
    // Different lit positions show that the letters were really drawn with the file's font.
    EXPECT_NE(loaded, builtIn);
}

TEST_F(GuiSidebar, TabClickSwitchesWithEitherPointer) {
    lv_indev_t* second = lv_indev_create();  // a second pointer, as the right button is
    lv_indev_set_type(second, LV_INDEV_TYPE_POINTER);
    // Starting each round on the sequencer gives both devices the same path. At y = 100 the click
    // lands in the upper tab, at y = 400 in the lower one.
    for (lv_indev_t* device : {pointer, second}) {
        ScreenManager::getInstance().switchToScreen(ScreenName::Sequencer);
        zvl_test_click(device, 20, 100);  // "Instrument" tab
        EXPECT_EQ(lv_screen_active(), instrumentScreen->root);
        EXPECT_EQ(ScreenManager::getInstance().getCurrentScreen(), instrumentScreen.get());
        zvl_test_click(device, 20, 100);  // already shown: nothing changes
        EXPECT_EQ(lv_screen_active(), instrumentScreen->root);
        zvl_test_click(device, 20, 400);  // "Sequence" tab of the instrument screen
        EXPECT_EQ(lv_screen_active(), sequencerScreen->root);
        EXPECT_EQ(ScreenManager::getInstance().getCurrentScreen(), sequencerScreen.get());
    }
}

} // namespace
