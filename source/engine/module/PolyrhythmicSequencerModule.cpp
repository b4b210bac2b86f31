/*
 * Plays circles of stepped divisions against one cycle phase and turns the steps it enters into
 * note-on and note-off events. A process call advances the phase, starts notes whose delay has run
 * out, ends notes whose length has run out, and schedules newly entered steps last, so a scheduled
 * note starts in a later call at the earliest. The step state that process keeps lives inside the
 * "Circles" parameter, next to the data the message handlers edit. Handlers that edit circles work
 * on a parsed copy and store it as their last step, so a bad message leaves the playing circles as
 * they were. Nothing here locks, so handlers and process must not overlap.
 */
#include "engine/module/PolyrhythmicSequencerModule.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "common/Event.hpp"
#include "common/IVisitor.hpp"
#include "common/MessageKeys.hpp"
#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/JsonRead.hpp"

namespace Engine::Module {

namespace {

using nlohmann::json;
using Util::readBool;
using Util::readIndex;
using Util::readInt;

// Leaves a handler without any change; a non-empty line is printed first.
struct Refused {
    std::string line;
};

// Terminal colour codes. A printed refusal ends with the reset code so that later output keeps its
// normal colour.
const char* const red = "\33[31m";
const char* const reset = "\33[0m";

[[noreturn]] void refuse(const std::string& what, std::uint64_t value) {
    throw Refused{std::string(red) + what + std::to_string(value) + reset};
}

// Zero is accepted: such a division is stored and process skips it. A negative count must stop
// here, because the division constructor casts the count to an unsigned size, and the upper bound
// limits how many rests one message can make it allocate.
void checkStepCount(int count, const std::string& event) {
    if (count < 0 || count > PolyrhythmicSequencerModule::maxStepCount)
        throw Refused{std::string(red) + "Invalid subdivision count in " + event + " event: " +
                      std::to_string(count) + reset};
}

// A key that must be there; a missing one makes the handler ignore the message.
const json& required(const json& object, const char* key) {
    // A value that is not an object is a type error with nlohmann's own id and wording for
    // operator[]. It is not a Refused, so guarded lets it through to the caller.
    if (!object.is_object())
        Util::throwTypeError(305, std::string("cannot use operator[] with a string argument with ") +
                                      object.type_name(), object);
    auto it = object.find(key);
    if (it == object.end()) throw Refused{};
    return *it;
}

// A missing key counts as false, so senders may leave out flags that are not set.
bool flag(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && readBool(*it);
}

// A note whose value, velocity and active flag are required.
PolyrhythmicNote parseFullNote(const json& element) {
    PolyrhythmicNote n;
    n.note = readInt(required(element, Key::Value));
    n.velocity = readInt(required(element, Key::Velocity));
    n.active = readBool(required(element, Key::Active));
    // The calls to required above have already established that element is an object. Without a
    // duration the mode is 4, a quarter of a step.
    auto d = element.find(Key::Duration);
    n.durationMode = d != element.end() ? readInt(*d) : 4;
    return n;
}

// A note of a new division: every key optional.
PolyrhythmicNote parseNewNote(const json& e) {
    if (!e.is_object()) Util::throwTypeError(306, std::string("cannot use value() with ") + e.type_name(), e);
    PolyrhythmicNote n;
    auto v = e.find(Key::Value);
    n.note = v != e.end() ? readInt(*v) : 60;
    auto vel = e.find(Key::Velocity);
    n.velocity = vel != e.end() ? readInt(*vel) : 100;
    auto a = e.find(Key::Active);
    n.active = a != e.end() ? readBool(*a) : true;
    auto d = e.find(Key::Duration);
    n.durationMode = d != e.end() ? readInt(*d) : 4;
    return n;
}

// A non-empty note list decides the step count by its length: three notes next to a subdivision of
// 8 give 3 steps. Only without such a list is the subdivision key read, with 4 as the default, and
// the constructor then fills in that many rests.
PolyrhythmicDivision parseDivision(const json& element) {
    if (!element.is_object())
        Util::throwTypeError(306, std::string("cannot use value() with ") + element.type_name(), element);
    std::vector<PolyrhythmicNote> notes;
    int count = 4;
    auto n = element.find(Key::Notes);
    if (n != element.end() && n->is_array() && !n->empty()) {
        for (const auto& e : *n) notes.push_back(parseFullNote(e));
        count = static_cast<int>(notes.size());
    } else {
        auto s = element.find(Key::Subdivision);
        if (s != element.end()) count = readInt(*s);
        checkStepCount(count, Event::CircleUpdated);
    }
    int mode = DivisionMode::Normal;
    auto m = element.find(Key::Mod);
    // Text other than the solo and mute words leaves the mode Normal; a value that is not a string
    // makes get throw.
    if (m != element.end()) {
        const std::string text = m->get<std::string>();
        if (text == Key::ModSolo) mode = DivisionMode::Solo;
        else if (text == Key::ModMute) mode = DivisionMode::Mute;
    }
    PolyrhythmicDivision division(count, std::move(notes), 0.0);
    division.mode = mode;
    return division;
}

// A value without a usable division list still yields a circle, an empty one, so the circles after
// it in the message keep their positions and later index-based messages still hit the right one.
PolyrhythmicSequencerCircle parseCircle(const json& value) {
    PolyrhythmicSequencerCircle circle;
    if (!value.is_object()) return circle;
    auto subs = value.find(Key::Subdivisions);
    if (subs == value.end() || !subs->is_array()) return circle;
    for (const auto& element : *subs) circle.divisions.push_back(parseDivision(element));
    return circle;
}

// Runs a handler body; a refusal prints its line (if any) and changes nothing.
template <typename Body>
void guarded(Body&& body) {
    // Only Refused is caught. JSON type errors and allocation failures pass through to whoever
    // called the handler.
    try {
        body();
    } catch (const Refused& r) {
        if (!r.line.empty()) std::cerr << r.line << std::endl;
    }
}

} // namespace

PolyrhythmicDivision::PolyrhythmicDivision(int subdivisionCount, std::vector<PolyrhythmicNote> noteList,
                                           double rotation)
    : subdivision(subdivisionCount), offset(rotation), notes(std::move(noteList)) {
    // A count of 0 with no notes leaves the list empty; process checks for that before it takes a
    // step modulo the list size.
    if (notes.empty()) notes = std::vector<PolyrhythmicNote>(static_cast<std::size_t>(subdivisionCount));
}

PolyrhythmicSequencerModule::PolyrhythmicSequencerModule() : BaseModule("PolyrhythmicSequencerModule") {
    init();
}

PolyrhythmicSequencerModule::PolyrhythmicSequencerModule(std::string moduleName)
    : BaseModule(std::move(moduleName)) {
    // Must run before the line below, which reads cpm.
    init();
    std::cerr << "PolyrhythmicSequencerModule initialized with " << cpm->value << " CPM" << std::endl;
}

void PolyrhythmicSequencerModule::init() {
    cpm = addParam<float>("CPM", 30.0f);
    circles = addParam<std::vector<PolyrhythmicSequencerCircle>>("Circles", {});
    outputPorts.push_back(
        std::make_shared<Port::OutputPort>("PolyrhythmicSequencer Event Output", Signal::SignalType::Event));
    // Gives process room for 64 notes in each list before a push_back has to allocate.
    activeNotes.reserve(64);
    pendingNotes.reserve(64);
}

PolyrhythmicSequencerModule::~PolyrhythmicSequencerModule() = default;

// The copy constructor copies the shared pointers, so the step state process writes into the
// divisions is common to both modules, while phase, activeNotes and pendingNotes become separate
// values.
std::unique_ptr<IModule> PolyrhythmicSequencerModule::clone() const {
    return std::unique_ptr<IModule>(new PolyrhythmicSequencerModule(*this));
}

void PolyrhythmicSequencerModule::accept(IVisitor& visitor) { visitor.visit(*this); }

std::uint64_t PolyrhythmicSequencerModule::samplesPerCycle(int sampleRate, double tempo) {
    // Written as !(tempo > 0.0) so that NaN is rejected along with zero and negative tempos.
    if (sampleRate <= 0 || !(tempo > 0.0) || !std::isfinite(tempo)) return 0;
    // At 48000 Hz and 30 cycles per minute this is 48000 * 2 = 96000 samples.
    const double s = static_cast<double>(sampleRate) * (60.0 / tempo);
    // The limit lies just below 2^63, so the cast to an integer below is defined.
    if (!(s < 9.2e18)) return 0;
    return static_cast<std::uint64_t>(s);
}

std::uint64_t PolyrhythmicSequencerModule::startOffset(const PolyrhythmicDivision& division,
                                                       const PolyrhythmicNote& note,
                                                       std::uint64_t samplesPerStep) {
    // Brings an angle into one positive turn, so -90 becomes 270; infinities and NaN count as no
    // rotation.
    auto degrees = [](double value) {
        if (!std::isfinite(value)) return 0.0;
        double d = std::fmod(value, 360.0);
        if (d < 0) d += 360.0;
        return d;
    };
    // The division's rotation measured in steps. Only its fraction delays the note: with 4 steps,
    // 45 degrees is half a step, while 90 degrees is one whole step and adds no delay.
    const double h = (degrees(division.offset) / 360.0) * division.subdivision;
    const double f = h - static_cast<int>(std::floor(h));
    // Both parts are below one step, so their sum is below two and a single subtraction wraps it.
    // With f = 0.5 and a note offset of 90 degrees, m is 0.75, which is 18000 samples of a
    // 24000-sample step.
    double m = f + degrees(note.offset) / 360.0;
    if (m >= 1.0) m -= 1.0;
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(samplesPerStep) * m));
}

std::uint64_t PolyrhythmicSequencerModule::noteDuration(const PolyrhythmicDivision& division, std::uint64_t step,
                                                        std::uint64_t samplesPerStep) {
    // The caller must pass a step below the list size, which also means the list is not empty.
    const std::uint64_t n = division.notes.size();
    if (division.notes[step].durationMode == 1) {
        if (n == 1) return samplesPerStep;
        // Searches forward and around the end for the next step that will sound. In a list of 4,
        // from step 3 with the next playing note at index 1, i reaches 2 and the note lasts two
        // steps. If no other step plays, it lasts one full round of the list.
        for (std::uint64_t i = 1; i < n; ++i) {
            const PolyrhythmicNote& next = division.notes[(step + i) % n];
            if (next.active && next.note > 0) return samplesPerStep * i;
        }
        return samplesPerStep * n;
    }
    // Modes outside 2 to 16 are pulled to the nearest end, so 0 and negative values mean half a
    // step. Mode 4 on a 24000-sample step gives 6000 samples.
    const int k = std::clamp(division.notes[step].durationMode, 2, 16);
    const std::uint64_t d = samplesPerStep / static_cast<std::uint64_t>(k);
    // At least one sample, so that even a very short step gives a note some length.
    return d == 0 ? 1 : d;
}

void PolyrhythmicSequencerModule::sendEvent(bool noteOn, std::uint32_t offset, int note, int velocity) {
    auto event = eventPool.acquire(
        noteOn ? Signal::EventType::NoteOn : Signal::EventType::NoteOff, offset,
        static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity));
    // Uses the first output port, the one init adds, so init must have run before the first event.
    outputPorts.front()->send(std::move(event));
}

void PolyrhythmicSequencerModule::process(Core::AudioContext& context) {
    const std::uint64_t B = context.bufferSize > 0 ? static_cast<std::uint64_t>(context.bufferSize) : 0;
    const int R = context.sampleRate;
    const double T = static_cast<double>(cpm->value);
    const bool tempoOk = T > 0.0 && std::isfinite(T);

    // The phase moves by the part of a cycle one block covers: 512 samples at 48000 Hz and 30
    // cycles per minute add about 0.00533. With holdPhase set, a phase written from outside is
    // played as written for one block.
    if (!holdPhase && R > 0 && tempoOk) {
        phase = std::fmod(phase + (T / (R * 60.0)) * static_cast<double>(B), 1.0);
        if (phase < 0) phase += 1.0;
    }
    // Cleared in every call, so a hold lasts for one block only.
    holdPhase = false;
    // Keep phase usable whatever was written into it.
    if (!std::isfinite(phase)) {
        phase = 0.0;
    } else if (phase < 0.0 || phase >= 1.0) {
        phase = std::fmod(phase, 1.0);
        if (phase < 0) phase += 1.0;
        // Adding 1.0 to a tiny negative remainder can round to exactly 1.0, which would be outside
        // the range the scheduling below expects.
        if (phase >= 1.0) phase = 0.0;
    }

    // Note starts, in list order.
    std::size_t kept = 0;
    // With blocks of 512, a delay of 700 drops to 188 now and the note starts in the next call.
    // Notes still waiting are moved to the front in their old order.
    for (std::size_t i = 0; i < pendingNotes.size(); ++i) {
        NoteStartOffset& p = pendingNotes[i];
        if (p.samplesUntilStart <= B) {
            sendEvent(true, 0, p.note.note, p.note.velocity);
            // The note-on goes out at offset 0 and the length is counted from that same point, so
            // the loop below can also end the note within this block.
            activeNotes.push_back({p.note, p.durationSamples});
        } else {
            p.samplesUntilStart -= B;
            if (kept != i) pendingNotes[kept] = std::move(p);
            ++kept;
        }
    }
    // kept never exceeds the current size, so this only shrinks the list and keeps its capacity.
    pendingNotes.resize(kept, NoteStartOffset{});

    // Note ends, the notes just started included.
    kept = 0;
    for (std::size_t i = 0; i < activeNotes.size(); ++i) {
        NoteLifeCicle& a = activeNotes[i];
        if (B < a.samplesLeft) {
            a.samplesLeft -= B;
            if (kept != i) activeNotes[kept] = std::move(a);
            ++kept;
        } else {
            // samplesLeft is at most B here and serves as the offset inside the block: 200 samples
            // left in a block of 512 puts the note-off at 200.
            sendEvent(false, static_cast<std::uint32_t>(a.samplesLeft), a.note.note, 0);
        }
    }
    activeNotes.resize(kept, NoteLifeCicle{});

    // Scheduling. Playback cannot fail midway, so updating the stored
    // divisions in place equals working on a copy and storing it back.
    const std::uint64_t S = samplesPerCycle(R, T);
    // Returns only after the two loops above, so notes already sounding still get their note-off
    // when the tempo or sample rate cannot be played.
    if (S == 0) return;
    const auto pos = static_cast<std::uint64_t>(std::floor(static_cast<double>(S) * phase));
    for (PolyrhythmicSequencerCircle& circle : circles->value) {
        for (PolyrhythmicDivision& division : circle.divisions) {
            // The last test keeps P from becoming 0, which the divisions below could not take.
            if (division.mode == DivisionMode::Mute || division.subdivision <= 0 || division.notes.empty() ||
                S < static_cast<std::uint64_t>(division.subdivision))
                continue;
            const std::uint64_t n = division.notes.size();
            const std::uint64_t P = S / static_cast<std::uint64_t>(division.subdivision);
            // The modulo is needed even when the list length equals the step count, as P is
            // rounded down: 100 samples in 3 steps give P = 33, and position 99 lands on step 3,
            // which wraps to 0. A list shorter than the step count repeats within the cycle.
            const std::uint64_t s = (pos / P) % n;
            const std::uint64_t q = pos % P;
            // A step came back under the same index when q went back. After a
            // tempo change q is counted in another step length, so the two
            // positions are compared as parts of their steps.
            bool wrapped = q < division.lastPosInStep;
            if (division.lastSamplesPerCycle != S) {
                const std::uint64_t oldP =
                    division.lastSamplesPerCycle / static_cast<std::uint64_t>(division.subdivision);
                // Say P falls from 24000 to 12000 and the position goes from 12000 to 6500. The
                // plain comparison would see a wrap, but 0.54 of a step is past 0.50, so the step
                // is not played twice.
                wrapped = oldP > 0 && static_cast<double>(q) / static_cast<double>(P) <
                                          static_cast<double>(division.lastPosInStep) / static_cast<double>(oldP);
            }
            // A new division has lastStep -1, which becomes the largest unsigned value and matches
            // no step, so its first evaluation triggers. The wrapped part is what lets a one-step
            // division repeat, since its index stays 0.
            const bool trigger =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(division.lastStep)) != s || wrapped;
            if (trigger) {
                division.lastStep = static_cast<int>(s);
                const PolyrhythmicNote& note = division.notes[s];
                // The entry holds its own copy of the note, so editing or deleting the division
                // later cannot take away the pitch its note-off needs. Rests still update lastStep
                // above but queue nothing.
                if (note.note > 0 && note.active)
                    pendingNotes.push_back({startOffset(division, note, P), noteDuration(division, s, P), note});
            }
            division.lastPosInStep = q;
            division.lastSamplesPerCycle = S;
        }
    }
}

// A message without a track key is meant for every track. One that carries a key must match
// sequencerTrackIndex, which is -1 until it is assigned.
bool PolyrhythmicSequencerModule::otherTrack(const json& payload) const {
    auto it = payload.find(Key::Track);
    return it != payload.end() && readInt(*it) != sequencerTrackIndex;
}

// The handlers capture this as a raw pointer, so they must not be called once the module is gone.
void PolyrhythmicSequencerModule::subscribe() {
    subscribeHandler(Event::CircleUpdated, [this](const json& j) { onCircleUpdated(j); });
    subscribeHandler(Event::NoteUpdated, [this](const json& j) { onNoteUpdated(j); });
    subscribeHandler(Event::SubdivisionUpdated, [this](const json& j) { onSubdivisionUpdated(j); });
    subscribeHandler(std::string(Message::Sync), [this](const json& j) { onSync(j); });
}

void PolyrhythmicSequencerModule::onCircleUpdated(const json& payload) {
    guarded([&] {
        if (!payload.is_object() || otherTrack(payload)) return;
        auto list = payload.find(Key::Circles);
        if (list == payload.end() || !list->is_array()) return;

        // With the deleted flag the list is the complete new set: circles it does not contain
        // disappear.
        if (flag(payload, Key::Deleted)) {
            std::vector<PolyrhythmicSequencerCircle> fresh;
            for (const auto& c : *list) fresh.push_back(parseCircle(c));
            circles->value = std::move(fresh);
            return;
        }

        std::vector<PolyrhythmicSequencerCircle> work = circles->value;
        auto idx = payload.find(Key::CircleIdx);
        for (const auto& c : *list) {
            PolyrhythmicSequencerCircle parsed = parseCircle(c);
            // An index inside the current set replaces that circle; a missing or larger one
            // appends. With two circles, index 1 replaces the second and index 2 adds a third.
            if (idx != payload.end()) {
                const std::uint64_t at = readIndex(*idx);
                if (at < work.size()) {
                    work[at] = std::move(parsed);
                    continue;
                }
            }
            work.push_back(std::move(parsed));
        }
        // Every sender sets "reset"; without it the circles are put in place all the same.
        circles->value = std::move(work);
    });
}

void PolyrhythmicSequencerModule::onSubdivisionUpdated(const json& payload) {
    guarded([&] {
        if (!payload.is_object() || otherTrack(payload)) return;
        // All three keys are needed for adding and deleting too, even though a delete does not use
        // the step count and an add does not use the division index.
        if (!payload.contains(Key::Circle) || !payload.contains(Key::SubId) || !payload.contains(Key::Subdivision))
            return;
        std::vector<PolyrhythmicSequencerCircle> work = circles->value;
        const std::uint64_t c = readIndex(payload.at(Key::Circle));
        const std::uint64_t i = readIndex(payload.at(Key::SubId));
        if (c >= work.size()) refuse("Invalid circle index in SubdivisionUpdated event: ", c);
        auto& divisions = work[c].divisions;

        // Tested before the deleted flag, so a message carrying both adds a division.
        if (flag(payload, Key::New)) {
            const int count = readInt(payload.at(Key::Subdivision));
            checkStepCount(count, Event::SubdivisionUpdated);
            std::vector<PolyrhythmicNote> notes;
            auto list = payload.find(Key::Notes);
            if (list != payload.end() && list->is_array()) {
                for (const auto& e : *list) notes.push_back(parseNewNote(e));
            }
            divisions.emplace_back(count, std::move(notes), 0.0);
            circles->value = std::move(work);
            return;
        }

        if (flag(payload, Key::Deleted)) {
            if (i >= divisions.size()) refuse("Invalid division index in SubdivisionUpdated delete event: ", i);
            divisions.erase(divisions.begin() + static_cast<std::ptrdiff_t>(i));
            circles->value = std::move(work);
            return;
        }

        if (i >= divisions.size()) return;
        // The division is changed in place and keeps lastStep and lastPosInStep, so an edit does
        // not by itself trigger the current step again. Its rotation goes back to 0.
        PolyrhythmicDivision& division = divisions[i];
        const int count = readInt(payload.at(Key::Subdivision));
        checkStepCount(count, Event::SubdivisionUpdated);
        division.subdivision = count;
        division.offset = 0.0;
        // Solo wins when both flags are set.
        division.mode = flag(payload, Key::Solo)   ? DivisionMode::Solo
                        : flag(payload, Key::Mute) ? DivisionMode::Mute
                                                : DivisionMode::Normal;
        const json& list = required(payload, Key::Notes);
        std::vector<PolyrhythmicNote> notes;
        // Iterating a JSON object visits its values, so notes keyed by name or number work like an
        // array. Null leaves the list empty, and no rests are filled in because the constructor is
        // not involved; process then skips the division.
        if (list.is_array() || list.is_object()) {
            for (const auto& e : list) notes.push_back(parseFullNote(e));
        } else if (!list.is_null()) {
            Util::throwTypeError(305, std::string("cannot use operator[] with a string argument with ") +
                                          list.type_name(), list);
        }
        division.notes = std::move(notes);
        circles->value = std::move(work);
    });
}

void PolyrhythmicSequencerModule::onNoteUpdated(const json& payload) {
    guarded([&] {
        if (!payload.is_object() || otherTrack(payload)) return;
        if (!payload.contains(Key::Circle) || !payload.contains(Key::Subdivision) || !payload.contains(Key::Note))
            return;
        std::vector<PolyrhythmicSequencerCircle> work = circles->value;
        const std::uint64_t c = readIndex(payload.at(Key::Circle));
        // In this message the subdivision key is the position of the division in its circle, not a
        // step count.
        const std::uint64_t d = readIndex(payload.at(Key::Subdivision));
        const std::uint64_t k = readIndex(payload.at(Key::Note));
        if (c >= work.size()) refuse("Invalid circle index in NoteUpdated event: ", c);
        auto& divisions = work[c].divisions;
        if (d >= divisions.size()) refuse("Invalid division index in NoteUpdated event: ", d);
        auto& notes = divisions[d].notes;
        if (k >= notes.size()) refuse("Invalid note index in NoteUpdated event: ", k);
        PolyrhythmicNote& note = notes[k];
        // Keys that are absent leave their field alone, so a message can change just the velocity.
        // The step state is untouched, so an edit to the current step is heard when that step next
        // triggers.
        if (auto it = payload.find(Key::Midi); it != payload.end()) note.note = readInt(*it);
        if (auto it = payload.find(Key::Velocity); it != payload.end()) note.velocity = readInt(*it);
        if (auto it = payload.find(Key::Active); it != payload.end()) note.active = readBool(*it);
        if (auto it = payload.find(Key::DurationStep); it != payload.end()) note.durationMode = readInt(*it);
        circles->value = std::move(work);
    });
}

// Has no track check, unlike the other handlers, so it applies whichever track the module plays.
void PolyrhythmicSequencerModule::onSync(const json& payload) {
    guarded([&] {
        const int bpm = readInt(required(payload, Key::Bpm));
        cpm->value = static_cast<float>(bpm);
        if (auto it = payload.find(Key::PlayheadPhase); it != payload.end()) {
            // A phase of -0.25 becomes 0.75. An infinite input turns into NaN in fmod, fails the
            // range test below and ends up as 0.
            double p = std::fmod(it->get<double>(), 1.0);
            if (p < 0) p += 1.0;
            if (!(p >= 0.0 && p < 1.0)) p = 0.0;
            phase = p;
        }
        std::cerr << "Sync event received: BPM set to " << bpm << std::endl;
    });
}

namespace {
// Constructed during static initialisation and referred to by nothing else, so this source must be
// linked into the program for the name to be registered.
AutoRegister polyrhythmicSequencerModuleReg("polyrhythmic_sequencer", [](std::string name) {
    return std::unique_ptr<IModule>(new PolyrhythmicSequencerModule(std::move(name)));
});
} // namespace

} // namespace Engine::Module
