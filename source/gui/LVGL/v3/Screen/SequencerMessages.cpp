/*
 * Turns project data into the JSON messages the engine receives. The builders nest: circleObject
 * calls modOf and noteList, which calls noteObject, and envelope wraps the result with its type.
 * sendTrackCircles puts them together and sends them; the other functions only return values.
 */
#include "gui/LVGL/v3/Screen/SequencerMessages.hpp"

#include "common/Event.hpp"
#include "common/EventDispatcher.hpp"
#include "common/MessageKeys.hpp"

namespace GUI::V3::SequencerMessages {

using nlohmann::json;

json noteObject(const Note& note) {
    return json{{Key::Active, note.active},
                {Key::Value, note.value},
                {Key::Velocity, note.velocity},
                {Key::Duration, note.durationStep}};
}

json noteList(const std::vector<Note>& notes) {
    // Starts as an explicit array so that an empty list is written as [] and not as null.
    json list = json::array();
    for (const Note& n : notes) list.push_back(noteObject(n));
    return list;
}

const char* modOf(const SubDivision& s) {
    if (s.solo) return Key::ModSolo;
    if (s.mute) return Key::ModMute;
    return Key::ModDefault;
}

// Subdivisions keep their project order.
json circleObject(const Circle& circle) {
    json subs = json::array();
    for (const SubDivision& s : circle.subdivisions)
        subs.push_back(json{{Key::Subdivision, s.subdivision}, {Key::Mod, modOf(s)}, {Key::Notes, noteList(s.notes)}});
    return json{{Key::Mute, circle.mute}, {Key::Solo, circle.solo}, {Key::Subdivisions, subs}};
}

json envelope(const std::string& type, json data) { return json{{Key::Type, type}, {Key::Data, std::move(data)}}; }

void sendTrackCircles(Engine::EventDispatcher* dispatcher, const Project& project, int pattern, int track,
                      bool deleted, int deletedIndex) {
    if (!dispatcher) return;
    if (pattern < 0 || pattern >= static_cast<int>(project.patterns.size())) return;
    const Pattern& p = project.patterns[static_cast<std::size_t>(pattern)];
    if (track < 0 || track >= static_cast<int>(p.sequences.size())) return;
    const Sequence& s = p.sequences[static_cast<std::size_t>(track)];
    // One message for each circle, with its position in CircleIdx and a list of just that circle.
    // A track without circles sends nothing in this form.
    if (!deleted) {
        for (std::size_t i = 0; i < s.circles.size(); ++i)
            dispatcher->send(envelope(Event::CircleUpdated, json{{Key::Reset, true},
                                                                 {Key::Track, track},
                                                                 {Key::CircleIdx, static_cast<int>(i)},
                                                                 {Key::Deleted, false},
                                                                 {Key::DeletedCircleIdx, -1},
                                                                 {Key::Circles, json::array({circleObject(s.circles[i])})}}));
        return;
    }
    // The whole list goes out in one message, even when it is empty. deletedIndex is passed on
    // unchanged; the pattern selector gives -1 because it removes no single circle.
    json all = json::array();
    for (const Circle& c : s.circles) all.push_back(circleObject(c));
    dispatcher->send(envelope(Event::CircleUpdated, json{{Key::Track, track},
                                                         {Key::Deleted, true},
                                                         {Key::DeletedCircleIdx, deletedIndex},
                                                         {Key::Circles, std::move(all)}}));
}

}  // namespace GUI::V3::SequencerMessages
