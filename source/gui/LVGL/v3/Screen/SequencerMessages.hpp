#pragma once
// Payloads of the sequencer screen's messages to the engine, built from the
// project through the shared key names. GUI thread only.

#include <nlohmann/json.hpp>

#include "gui/LVGL/v3/Project.hpp"

namespace Engine {
class EventDispatcher;
}

namespace GUI::V3::SequencerMessages {

nlohmann::json noteObject(const Note& note);
// "value", "velocity", "active", "duration" of each note, in order.
nlohmann::json noteList(const std::vector<Note>& notes);
// "solo" when soloed, else "mute" when muted, else "default".
const char* modOf(const SubDivision& s);
nlohmann::json circleObject(const Circle& circle);
nlohmann::json envelope(const std::string& type, nlohmann::json data);

// One "CircleUpdated" per circle of the track (reset form), or with deleted
// set one message carrying the whole list. Nothing for a track or pattern
// outside the project.
void sendTrackCircles(Engine::EventDispatcher* dispatcher, const Project& project, int pattern, int track,
                      bool deleted, int deletedIndex);

}  // namespace GUI::V3::SequencerMessages
