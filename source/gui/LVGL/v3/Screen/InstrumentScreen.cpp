/*
 * Stacks a top bar above a row that holds the sidebar and the synth editor, using LVGL flex
 * layouts. init creates the parts from top to bottom and left to right, and that order is also
 * their order on screen. update passes each GUI pass on to the components.
 */
#include "gui/LVGL/v3/Screen/InstrumentScreen.hpp"

#include "gui/LVGL/v3/Screen/SynthEditComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"

namespace GUI::V3 {

namespace {

void flatLayout(lv_obj_t* obj, lv_flex_flow_t flow) {
    lv_obj_set_layout(obj, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(obj, flow);
    lv_obj_set_style_pad_all(obj, 0, 0);
    lv_obj_set_style_pad_row(obj, 0, 0);
    lv_obj_set_style_pad_column(obj, 0, 0);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

}  // namespace

InstrumentScreen::~InstrumentScreen() {
    if (root) {
        // The row is a plain child of root and needs no deletion of its own.
        for (IComponent* c : components) delete c;
        components.clear();
        lv_obj_delete(root);
        root = nullptr;
    }
}

void InstrumentScreen::init() {
    // A null parent makes this a screen of its own in LVGL.
    root = lv_obj_create(nullptr);
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    flatLayout(root, LV_FLEX_FLOW_COLUMN);

    auto* topBar = new TopBarComponent();
    topBar->init(root);
    components.push_back(topBar);

    lv_obj_t* row = lv_obj_create(root);
    lv_obj_set_width(row, lv_pct(100));
    // With a base height of 0 and a grow factor of 1, the row takes the height the top bar leaves
    // free.
    lv_obj_set_height(row, 0);
    lv_obj_set_flex_grow(row, 1);
    flatLayout(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_radius(row, 0, 0);
    // No frame of its own: the sidebar starts at the screen's left edge.
    lv_obj_set_style_border_width(row, 0, 0);

    auto* sidebar = new SidebarComponent(ScreenName::Instrument);
    sidebar->init(row);
    components.push_back(sidebar);

    auto* editor = new SynthEditComponent();
    editor->init(row);
    components.push_back(editor);
}

void InstrumentScreen::update() {
    for (IComponent* c : components) c->update();
}

}  // namespace GUI::V3
