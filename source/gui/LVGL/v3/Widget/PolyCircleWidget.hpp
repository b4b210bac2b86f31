#pragma once
// The selected track's rhythm circles as concentric rings, one dot per step
// of each subdivision. Rebuilt from the project whenever the shown track, its
// contents or the widget's size change. GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <lvgl.h>

#include "gui/LVGL/v3/Project.hpp"
#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace GUI::V3 {

class PolyCircleWidget : public AWidget {
public:
    struct DotRecord {
        PolyCircleWidget* widget = nullptr;
        int subdivision = -1;
        int circle = -1;
        int step = -1;
    };

    PolyCircleWidget() = default;
    ~PolyCircleWidget() override;

    void init(lv_obj_t* parent) override;
    void update() override;

    void setSequence(unsigned long pattern, unsigned long track);
    void rescaleCircles();
    void clean();
    void ChangeActiveNote(unsigned long circle, unsigned long dotIndex, bool active);
    void setDots(unsigned long circle, unsigned long subdivision, int x, int y, unsigned long step, const Note& note);
    static void clickDotCB(lv_event_t* e);

    std::function<void(uint64_t, uint64_t)> dotCallback;

    const std::vector<lv_obj_t*>& getRings() const { return rings; }
    const std::map<uint64_t, std::vector<lv_obj_t*>>& getDots() const { return dots; }
    int getRebuildCount() const { return rebuildCount; }

    // Radius of the outermost ring for a root of w x h.
    static int32_t outerRadius(int32_t w, int32_t h);
    // Ring radius of circle e inside outer radius R.
    static int32_t ringRadius(int32_t R, std::size_t e);

private:
    static void onContainerSizeChanged(lv_event_t* e);
    lv_obj_t* makeDot(uint32_t color, bool active);

    std::vector<lv_obj_t*> rings;
    std::map<uint64_t, std::vector<lv_obj_t*>> dots;
    int pattern = 0;
    int track = 0;
    DotRecord lastDot{this, -1, -1, -1};
    lv_style_t filledStyle{};
    lv_style_t hollowStyle{};
    bool stylesReady = false;
    lv_subject_t dotSubject{};
    std::vector<Circle> circles;
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    bool needsRebuild = true;
    int rebuildCount = 0;
};

}  // namespace GUI::V3
