#include "gui/LVGL/v3/Widget/PlayheadWidget.hpp"

#include <algorithm>
#include <cmath>

#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"
#include "gui/LVGL/v3/utils/Theme.hpp"

namespace GUI::V3 {

namespace {

double wrapPhase(double p) {
    p = std::fmod(p, 1.0);
    if (p < 0.0) p += 1.0;
    return p;
}

}  // namespace

PlayheadWidget::~PlayheadWidget() {
    if (subscribedTo) subscribedTo->unsubscribe(this);
    // The callback on the parent goes with the other links, when the parent is still there.
    deleteRoot();
}

std::chrono::steady_clock::time_point PlayheadWidget::now() const {
    return clock ? clock() : std::chrono::steady_clock::now();
}

void PlayheadWidget::init(lv_obj_t* parent) {
    links.hold(parentObj, parent);
    holdRoot(lv_line_create(parent));
    // a fixed box: moving the points then changes no layout
    lv_obj_set_size(root, lv_pct(100), lv_pct(100));
    lv_obj_set_style_line_color(root, lv_color_hex(0x1A1A1A), 0);
    lv_obj_set_style_line_width(root, 2, 0);
    lv_obj_remove_flag(root, LV_OBJ_FLAG_CLICKABLE);
    const Project& project = ProjectData::getInstance().getProject();
    phase = project.playheadPhase;
    playing = project.isPlaying;
    lastReport = now();
    links.addEventCb(parent, onContainerSizeChanged, LV_EVENT_SIZE_CHANGED, this);
    if (Engine::EventDispatcher::_default) {
        subscribedTo = Engine::EventDispatcher::_default;
        subscribedTo->subscribe(
            std::string(Message::TransportState), [this](const nlohmann::json& d) { onTransportState(d); }, this);
    }
}

void PlayheadWidget::onContainerSizeChanged(lv_event_t* e) {
    auto* self = static_cast<PlayheadWidget*>(lv_event_get_user_data(e));
    // Centres the line again at once instead of waiting for the next pass.
    if (self) self->update();
}

double PlayheadWidget::shownPhase(std::chrono::steady_clock::time_point t) const {
    double p = phase;
    const double since = std::chrono::duration<double>(t - lastReport).count();
    if (since >= 0.0) p += since * rate;
    return wrapPhase(p);
}

void PlayheadWidget::followPlayState(const Project& project) {
    if (project.isPlaying == playing) return;
    playing = project.isPlaying;
    const auto t = now();
    if (!playing) {
        // The hand stays where the pause found it, short of the next quarter the engine
        // would have reported (a stop seen late, off screen, runs no further).
        const double ahead = std::chrono::duration<double>(t - lastReport).count() * rate;
        const double toQuarter = 0.25 - std::fmod(phase, 0.25);
        phase = wrapPhase(phase + std::clamp(ahead, 0.0, toQuarter));
    } else {
        // Nothing of the pause is extrapolated, and no rate is measured across it.
        rate = static_cast<double>(project.bpm) / 240.0;
        measureNext = false;
    }
    lastReport = t;
}

void PlayheadWidget::update() {
    if (!root || !parentObj) return;
    Project& project = ProjectData::getInstance().getProject();
    followPlayState(project);
    const int32_t W = lv_obj_get_width(parentObj);
    const int32_t H = lv_obj_get_height(parentObj);
    const int32_t cx = W / 2;
    const int32_t cy = H / 2;
    const int32_t L = std::max<int32_t>(24, std::min(W, H) / 2 - static_cast<int32_t>(std::lround(22.0 * Theme::SCALE_UI))) +
                      static_cast<int32_t>(std::lround(10.0 * Theme::SCALE_UI));
    const double p = project.isPlaying ? shownPhase(now()) : wrapPhase(phase);
    project.playheadPhase = p;
    const double a = 2.0 * M_PI * p - M_PI / 2.0;
    const lv_point_precise_t next[2] = {
        {cx, cy},
        {cx + static_cast<int32_t>(std::trunc(L * std::cos(a))), cy + static_cast<int32_t>(std::trunc(L * std::sin(a)))}};
    if (next[0].x == points[0].x && next[0].y == points[0].y && next[1].x == points[1].x && next[1].y == points[1].y &&
        lv_line_get_point_count(root) == 2)
        return;
    points[0] = next[0];
    points[1] = next[1];
    lv_line_set_points(root, points, 2);
}

lv_point_precise_t PlayheadWidget::getEnd() const { return points[1]; }

void PlayheadWidget::onTransportState(const nlohmann::json& data) {
    Project& project = ProjectData::getInstance().getProject();
    followPlayState(project);
    if (!project.isPlaying) return;
    if (data.is_object()) {
        const auto ph = data.find(Key::PlayheadPhase);
        if (ph != data.end() && ph->is_number()) {
            const double q = wrapPhase(ph->get<double>());
            const auto t = now();
            const double dt = std::chrono::duration<double>(t - lastReport).count();
            // Two reports drained in one pass are not a measure of the rate, nor is
            // the first one after a start: it follows a phase the GUI only estimated.
            if (measureNext && dt >= kMinReportInterval) {
                double d = q - phase;
                if (d > 0.5)
                    d -= 1.0;
                else if (d < -0.5)
                    d += 1.0;
                rate = d / dt;
            }
            measureNext = true;
            lastReport = t;
            phase = q;
        }
        const auto sr = data.find(Key::SampleRate);
        if (sr != data.end() && sr->is_number()) project.sampleRate = sr->get<double>();
        const auto bs = data.find(Key::BufferSize);
        if (bs != data.end() && bs->is_number_integer() && bs->get<int64_t>() >= 0)
            project.bufferSize = bs->get<uint64_t>();
    }
    project.playheadPhase = phase;
}

}  // namespace GUI::V3
