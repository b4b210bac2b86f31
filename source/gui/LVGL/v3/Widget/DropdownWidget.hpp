#pragma once
// A drop-down list with an optional caption beside it. GUI thread only.
// Only the user's choice calls the value callback; setters never do. Setters
// called before init are stored and applied by init. With no items, a choice
// is ignored.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lvgl.h>

#include "gui/LVGL/v3/Widget/AWidget.hpp"
#include "gui/LVGL/v3/Widget/LabelPosition.hpp"

namespace GUI::V3 {

// The items joined with "\n", none after the last: the option text of an LVGL dropdown.
std::string buildOptionsString(const std::vector<std::string>& items);

class DropdownWidget : public AWidget {
public:
    using ValueCallback = std::function<void(unsigned short, const std::string&)>;

    DropdownWidget() = default;
    ~DropdownWidget() override;
    DropdownWidget(const DropdownWidget&) = delete;
    DropdownWidget& operator=(const DropdownWidget&) = delete;

    void init(lv_obj_t* parent) override;
    void update() override {}

    void setItems(const std::vector<std::string>& items, unsigned short selected);
    void setSelectedIndex(unsigned short index);
    void setOnValueChanged(ValueCallback callback);
    void setLabel(const std::string& text, LabelPosition position);

    unsigned short getSelectedIndex() const { return selectedIndex; }
    const std::vector<std::string>& getItems() const { return items; }
    lv_obj_t* getCaption() const { return caption; }

private:
    static void onDropdownEvent(lv_event_t* e);
    void applyItems();
    void applyLabel();

    std::vector<std::string> items;
    lv_obj_t* caption = nullptr;
    unsigned short selectedIndex = 0;
    ValueCallback valueCallback;
    // stored before init
    bool itemsPending = false;
    bool labelPending = false;
    std::string captionText;
    LabelPosition captionPosition = LabelPosition::Top;
};

}  // namespace GUI::V3
