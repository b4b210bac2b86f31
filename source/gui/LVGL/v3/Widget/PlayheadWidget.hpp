#pragma once
// The playhead: a line from the centre of the circle view that turns once per
// bar. It follows the engine's "transport_state" reports and extrapolates the
// phase between them; the phase it shows is written back into the project.
// GUI thread only (init, update and the report handler inside the GUI
// dispatcher's drain).

#include <chrono>
#include <functional>

#include <lvgl.h>
#include <nlohmann/json.hpp>

#include "gui/LVGL/v3/Widget/AWidget.hpp"

namespace Engine {
class EventDispatcher;
}

namespace GUI::V3 {

struct Project;

class PlayheadWidget : public AWidget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Reports closer together than this do not change the rate.
    static constexpr double kMinReportInterval = 0.020;

    PlayheadWidget() = default;
    ~PlayheadWidget() override;

    // Set before init; the steady clock when empty.
    void setClock(Clock c) { clock = std::move(c); }

    void init(lv_obj_t* parent) override;
    void update() override;
    void onTransportState(const nlohmann::json& data);

    double getPhase() const { return phase; }
    double getRate() const { return rate; }
    lv_point_precise_t getEnd() const;

private:
    static void onContainerSizeChanged(lv_event_t* e);
    std::chrono::steady_clock::time_point now() const;
    // The extrapolated phase at t.
    double shownPhase(std::chrono::steady_clock::time_point t) const;
    // A stop keeps the shown phase; a start extrapolates from then at the tempo's rate.
    void followPlayState(const Project& project);

    double phase = 0.0;
    double rate = 0.0;
    bool playing = false;
    // False until a report of the current run arrived: the next one measures no rate.
    bool measureNext = true;
    std::chrono::steady_clock::time_point lastReport{};
    Clock clock;
    Engine::EventDispatcher* subscribedTo = nullptr;
    lv_obj_t* parentObj = nullptr;
    lv_point_precise_t points[2]{};
};

}  // namespace GUI::V3
