// Gallery: an 800x480 window showing every widget of the kit in a few states.
// Options: --seconds N (quit after N seconds), --ready FILE (created after the first frame).
#include <lvgl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/LVGL/drivers/RightClick.hpp"
#include "gui/LVGL/drivers/lv_sdl_mouse.h"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"
#include "gui/LVGL/v3/Widget/AddElementWidget.hpp"
#include "gui/LVGL/v3/Widget/ButtonWidget.hpp"
#include "gui/LVGL/v3/Widget/DropdownWidget.hpp"
#include "gui/LVGL/v3/Widget/Incrementer.hpp"
#include "gui/LVGL/v3/Widget/LabelWidget.hpp"
#include "gui/LVGL/v3/Widget/NoteKeyWidget.hpp"
#include "gui/LVGL/v3/Widget/PotentiometerWidget.hpp"
#include "gui/LVGL/v3/Widget/SelectorWidget.hpp"
#include "gui/LVGL/v3/Widget/SliderWidget.hpp"
#include "gui/LVGL/v3/utils/FontManager.hpp"

using namespace GUI::V3;

namespace {

// Set when the display is deleted; it ends the main loop and decides how the widgets are let go
// afterwards.
bool g_quit = false;

void onClose(lv_event_t*) { g_quit = true; }

// Owns the C++ side of everything shown. The plain LVGL containers made in build() belong to the
// screen instead.
struct Gallery {
    std::vector<std::unique_ptr<IWidget>> widgets;
    std::vector<std::unique_ptr<IComponent>> components;

    // Creates, initialises and keeps a widget. The returned reference stays valid while the vector
    // grows, because only the owning pointers move, not the widgets.
    template <typename W> W& add(lv_obj_t* parent)
    {
        auto w = std::make_unique<W>();
        W& ref = *w;
        ref.init(parent);
        widgets.push_back(std::move(w));
        return ref;
    }

    void caption(lv_obj_t* parent, const char* text, int x, int y)
    {
        add<LabelWidget>(parent).setText(text, x, y, FontManager::small(), lv_color_hex(0x808080));
    }

    void build(lv_obj_t* scr)
    {
        auto seqBar = std::make_unique<SidebarComponent>(ScreenName::Sequencer);
        seqBar->init(scr);
        components.push_back(std::move(seqBar));
        // the instrument screen's sidebar, in a shorter column at the right edge
        lv_obj_t* column = lv_obj_create(scr);
        // Drops the theme's padding and border so the sidebar fills the column, which at x 760 and
        // width 40 ends exactly at the window's edge.
        lv_obj_remove_style_all(column);
        lv_obj_set_pos(column, 760, 0);
        lv_obj_set_size(column, 40, 480);
        auto instrBar = std::make_unique<SidebarComponent>(ScreenName::Instrument);
        instrBar->init(column);
        components.push_back(std::move(instrBar));

        add<LabelWidget>(scr).setText("Widget gallery", 52, 6, FontManager::large(), lv_color_hex(0x1A1A1A));

        // buttons, add box, label
        auto& plain = add<ButtonWidget>(scr);
        // Text, style and size are left alone here to show the button's defaults.
        plain.setPosition(52, 44);
        auto& dark = add<ButtonWidget>(scr);
        dark.setText("Play");
        dark.setStyle(0x3C3C3C, 0x3C3C3C, 0xFFFFFF, 1, 4);
        dark.setButtonSize(80, 50);
        dark.setPosition(162, 44);
        auto& small = add<ButtonWidget>(scr);
        small.setText("Save");
        small.setFont(FontManager::small());
        small.setButtonSize(70, 30);
        small.setPosition(252, 54);
        auto& plus = add<AddElementWidget>(scr);
        plus.setPosition(332, 44);
        plus.setSize(50, 50);
        add<LabelWidget>(scr).setText("BPM 120", 396, 58, FontManager::medium(), lv_color_hex(0x505050));

        // drop-downs: a caption above, an empty list with its caption below
        auto& wave = add<DropdownWidget>(scr);
        lv_obj_set_pos(wave.root, 486, 70);
        wave.setItems({"Sine", "Saw", "Square"}, 1);
        wave.setLabel("Wave", LabelPosition::Top);
        auto& empty = add<DropdownWidget>(scr);
        lv_obj_set_pos(empty.root, 620, 70);
        // An empty list with index 0 shows the widget with no entry to select.
        empty.setItems({}, 0);
        empty.setLabel("Empty", LabelPosition::Bottom);

        // selectors: none, mute, solo
        for (int i = 0; i < 3; ++i) {
            auto& sel = add<SelectorWidget>(scr);
            sel.setPosition(52 + i * 108, 150);
            // The index picks the state: 0 none, 1 mute, 2 solo.
            sel.setSelection(i);
        }
        // steppers: 4, 16, 0
        const int steps[] = {4, 16, 0};
        for (int i = 0; i < 3; ++i) {
            auto& inc = add<Incrementer>(scr);
            inc.setPosition(392 + i * 104, 150);
            inc.setSize(94, 100);
            inc.setValue(steps[i]);
        }

        // sliders
        caption(scr, "Sliders", 52, 266);
        auto& thin = add<SliderWidget>(scr);
        thin.setPosition(52, 290);
        thin.setSize(200, 12);
        thin.setValue(40);
        auto& tempo = add<SliderWidget>(scr);
        tempo.setPosition(52, 312);
        tempo.setSize(200, 30);
        // The range goes in before the value: 120 lies 90 of 210 units into 30..240, so the slider
        // stands at about 43 percent.
        tempo.setRange(30, 240);
        tempo.setValue(120);
        auto& off = add<SliderWidget>(scr);
        off.setPosition(52, 352);
        off.setSize(200, 12);
        off.setValue(60);
        off.setEnabled(false);
        auto& vert = add<SliderWidget>(scr);
        // Orientation comes first, then a size that is taller than wide.
        vert.setOrientation(SliderOrientation::Vertical);
        vert.setPosition(268, 266);
        vert.setSize(20, 100);
        vert.setValue(30);

        // knobs: start, middle, end, a reversed one, a small one
        struct KnobSpec {
            const char* name;
            int x, y, size;
            double min, max, value;
        };
        // Volume runs from 10 down to 0, so its 2.5 lies (2.5 - 10) / (0 - 10) = 0.75 of the way
        // along, the same fraction as Pan's 0.75 in 0..1.
        const KnobSpec knobs[] = {
            {"Attack", 314, 276, 50, 0, 127, 0},     {"Cutoff", 380, 276, 50, 0, 127, 63.5},
            {"Drive", 446, 276, 50, 0, 127, 127},    {"Volume", 512, 266, 70, 10, 0, 2.5},
            {"Pan", 600, 286, 30, 0, 1, 0.75},
        };
        for (const KnobSpec& k : knobs) {
            auto& pot = add<PotentiometerWidget>(scr);
            pot.setSize(k.size);
            pot.setPosition(k.x, k.y);
            pot.setMinMax(k.min, k.max);
            pot.setValue(k.value);
            pot.setName(k.name);
        }

        // an octave of keys: E selected, A disabled, D# selected, G# disabled
        lv_obj_t* keys = lv_obj_create(scr);
        lv_obj_set_pos(keys, 52, 372);
        // Nine keys of 40 plus 8 for the border of 1 and padding of 3 on both sides; likewise 104
        // is the key height of 96 plus 8. A change to border or padding has to be carried into
        // both numbers.
        lv_obj_set_size(keys, 9 * 40 + 8, 104);
        lv_obj_set_style_bg_color(keys, lv_color_hex(0xCCCCCC), LV_PART_MAIN);
        lv_obj_set_style_border_width(keys, 1, LV_PART_MAIN);
        lv_obj_set_style_border_color(keys, lv_color_hex(0xB0B0B0), LV_PART_MAIN);
        lv_obj_set_style_radius(keys, 0, LV_PART_MAIN);
        lv_obj_set_style_pad_all(keys, 3, LV_PART_MAIN);
        // Otherwise a drag that starts on the keys could scroll the box.
        lv_obj_remove_flag(keys, LV_OBJ_FLAG_SCROLLABLE);
        const char* whiteNames[] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5"};
        const int whiteNotes[] = {60, 62, 64, 65, 67, 69, 71, 72, 74};
        for (int i = 0; i < 9; ++i) {
            auto& key = add<NoteKeyWidget>(keys);
            key.configure(NoteKeyType::White, static_cast<unsigned char>(whiteNotes[i]), whiteNames[i]);
            key.setPosition(i * 40, 0);
            key.setSize(40, 96);
            key.setSelected(i == 2);
            key.setEnabled(i != 5);
        }
        // For each black key, the index of the white key on its left. Indices 2 and 6 are absent
        // because E-F and B-C have no black key between them.
        const int blackAfter[] = {0, 1, 3, 4, 5, 7};
        const int blackNotes[] = {61, 63, 66, 68, 70, 73};
        const char* blackNames[] = {"C#", "D#", "F#", "G#", "A#", "C#"};
        // Made after the white keys, so that LVGL draws them on top and gives them the clicks
        // where they overlap.
        for (int i = 0; i < 6; ++i) {
            auto& key = add<NoteKeyWidget>(keys);
            key.configure(NoteKeyType::Black, static_cast<unsigned char>(blackNotes[i]), blackNames[i]);
            // Centres a 26 wide key on the boundary between two white ones: for the first, x runs
            // from 27 to 53 around the boundary at 40.
            key.setPosition(blackAfter[i] * 40 + 27, 0);
            key.setSize(26, 58);
            key.setSelected(i == 1);
            key.setEnabled(i != 3);
        }
        caption(scr, "Keys: E4 and D# selected, A4 and G# disabled", 430, 440);
    }

    void update()
    {
        for (auto& c : components) c->update();
        for (auto& w : widgets) w->update();
    }

    // Has to run while LVGL is still up, unless the owning pointers were released first.
    ~Gallery()
    {
        // widgets before the objects of their parents
        widgets.clear();
        components.clear();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // A negative value means no time limit.
    double seconds = -1;
    const char* ready = nullptr;
    // An option counts only when a value follows it, so a lone last option is ignored. A --seconds
    // text that is no number reads as 0 and ends the loop after one pass.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--ready")) ready = argv[++i];
    }

    lv_init();
    lv_display_t* disp = lv_sdl_window_create(800, 480);
    if (!disp) return 1;
    lv_sdl_window_set_title(disp, "widget gallery");
    // Closing the window deletes the display, and this event is how the loop learns of it.
    lv_display_add_event_cb(disp, onClose, LV_EVENT_DELETE, nullptr);
    lv_indev_t* left = lv_sdl_mouse_create();
    setRightClickIndev(lv_sdl_mouse_create_right(left));
    lv_sdl_keyboard_create();
    // The path is relative to the working directory. This comes before the gallery because build()
    // asks FontManager for fonts.
    FontManager::init("assets/fonts/Jersey25-Regular.ttf");

    {
        Gallery gallery;
        gallery.build(lv_screen_active());
        gallery.update();
        // Draws at once, so the ready file cannot appear before the first frame has been rendered.
        lv_refr_now(disp);
        if (ready) {
            if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
        }
        uint32_t start = lv_tick_get();
        // The flag is read before each update, so after the window has closed no widget is updated
        // again.
        while (!g_quit) {
            gallery.update();
            uint32_t ms = lv_timer_handler();
            if (seconds >= 0 && lv_tick_elaps(start) >= seconds * 1000) break;
            // Sleeps until the next LVGL timer is due but at most 20 ms, so input and the time
            // limit are still checked when LVGL reports a long wait or none at all: 5 gives 5000
            // us, 200 gives 20000 us.
            usleep((ms > 20 ? 20 : ms) * 1000);
        }
        // a closed window took every object with it: let the widgets go without touching them
        if (g_quit) {
            // Giving up ownership leaves null pointers in the vectors, so the gallery's destructor
            // has nothing to delete.
            for (auto& w : gallery.widgets) (void)w.release();
            for (auto& c : gallery.components) (void)c.release();
        }
    }
    lv_deinit();
    return 0;
}
