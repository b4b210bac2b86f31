/*
 * Builds the sequencer screen as nested LVGL containers and places one component in each area. The
 * top bar lies above a body that holds the sidebar and a two-column grid: circle view, circle
 * selection and keyboard on the left, the sub-circle panel on the right. Each component is
 * initialised in its container, resized through its root and added to components, which update and
 * the destructor walk.
 */
#include "gui/LVGL/v3/Screen/SequencerScreen.hpp"

#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/Screen/CircleSelectionComponent.hpp"
#include "gui/LVGL/v3/Screen/CircleViewComponent.hpp"
#include "gui/LVGL/v3/Screen/KeyboardComponent.hpp"
#include "gui/LVGL/v3/Screen/ScreenName.hpp"
#include "gui/LVGL/v3/Screen/SidebarComponent.hpp"
#include "gui/LVGL/v3/Screen/SubCircleComponent.hpp"
#include "gui/LVGL/v3/Screen/TopBarComponent.hpp"

namespace GUI::V3 {

namespace {

// Removes the theme's padding and gaps, so that percentage and grow sizes fill the parent exactly.
void plain(lv_obj_t* o) {
    lv_obj_set_style_pad_all(o, 0, 0);
    lv_obj_set_style_pad_row(o, 0, 0);
    lv_obj_set_style_pad_column(o, 0, 0);
    lv_obj_remove_flag(o, LV_OBJ_FLAG_SCROLLABLE);
}

}  // namespace

SequencerScreen::~SequencerScreen() {
    if (!root) return;
    // Components go before root because they delete their own LVGL objects. Deleting root first
    // would free those objects and leave the components with dangling pointers.
    for (IComponent* c : components) delete c;
    components.clear();
    lv_obj_delete(root);
    root = nullptr;
}

void SequencerScreen::init() {
    // Static because LVGL keeps the pointer to a grid descriptor and does not copy the array. The
    // columns split 55 to 45, so a content width of 1000 gives 550 and 450.
    static const int32_t col_dsc[] = {lv_grid_fr(55), lv_grid_fr(45), LV_GRID_TEMPLATE_LAST};
    static const int32_t row_dsc[] = {lv_grid_fr(1), LV_GRID_TEMPLATE_LAST};

    root = lv_obj_create(nullptr);
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
    plain(root);

    auto* topBar = new TopBarComponent();
    topBar->init(root);
    components.push_back(topBar);

    lv_obj_t* body = lv_obj_create(root);
    // Height 0 with a grow of 1 takes whatever height the top bar leaves.
    lv_obj_set_size(body, lv_pct(100), 0);
    lv_obj_set_flex_grow(body, 1);
    lv_obj_set_flex_flow(body, LV_FLEX_FLOW_ROW);
    plain(body);
    lv_obj_set_style_radius(body, 0, 0);

    auto* sidebar = new SidebarComponent(ScreenName::Sequencer);
    sidebar->init(body);
    components.push_back(sidebar);

    lv_obj_t* content = lv_obj_create(body);
    lv_obj_set_size(content, 0, lv_pct(100));
    lv_obj_set_flex_grow(content, 1);
    plain(content);
    lv_obj_set_grid_dsc_array(content, col_dsc, row_dsc);

    lv_obj_t* left = lv_obj_create(content);
    lv_obj_set_grid_cell(left, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    lv_obj_set_flex_flow(left, LV_FLEX_FLOW_COLUMN);
    plain(left);

    lv_obj_t* upper = lv_obj_create(left);
    lv_obj_set_size(upper, lv_pct(100), 0);
    lv_obj_set_flex_grow(upper, 1);
    lv_obj_set_flex_flow(upper, LV_FLEX_FLOW_ROW);
    plain(upper);

    auto* view = new CircleViewComponent();
    view->init(upper);
    lv_obj_set_size(view->root, 0, lv_pct(100));
    lv_obj_set_flex_grow(view->root, 1);
    lv_obj_set_style_min_width(view->root, 0, 0);
    components.push_back(view);

    auto* selection = new CircleSelectionComponent();
    selection->init(upper);
    lv_obj_set_size(selection->root, LV_SIZE_CONTENT, lv_pct(100));
    lv_obj_set_style_min_width(selection->root, 0, 0);
    components.push_back(selection);
    lv_obj_set_flex_grow(selection->root, 1);
    // Replaces the grow of 1 set earlier, so the two share the row 4 to 1: a width of 500 gives
    // 400 and 100.
    lv_obj_set_flex_grow(view->root, 4);

    auto* keyboard = new KeyboardComponent();
    // The left column is already in the grid, so the keyboard measures its real width while it
    // lays out its keys.
    keyboard->init(left);
    lv_obj_set_size(keyboard->root, lv_pct(100), LV_SIZE_CONTENT);
    lv_obj_set_style_min_height(keyboard->root, 0, 0);
    components.push_back(keyboard);

    lv_obj_t* right = lv_obj_create(content);
    lv_obj_set_grid_cell(right, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    lv_obj_set_flex_flow(right, LV_FLEX_FLOW_COLUMN);
    plain(right);

    auto* panel = new SubCircleComponent();
    panel->init(right);
    lv_obj_set_size(panel->root, lv_pct(100), lv_pct(100));
    lv_obj_set_style_min_width(panel->root, 0, 0);
    lv_obj_set_style_min_height(panel->root, 0, 0);
    components.push_back(panel);

    lv_obj_add_event_cb(root, onKey, LV_EVENT_KEY, this);
}

// Saves the project on one key code and ignores the others.
void SequencerScreen::onKey(lv_event_t* e) {
    if (lv_event_get_key(e) == 115) ProjectData::getInstance().saveProjectToFile("project_save.json");
}

void SequencerScreen::update() {
    // Runs in the order init added them. The keyboard's update is empty, since its observers keep
    // it current.
    for (IComponent* c : components) c->update();
}

}  // namespace GUI::V3
