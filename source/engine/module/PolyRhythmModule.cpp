/*
 * Plays tracks against a shared timeline of points in a cycle, sending a note-on and a note-off
 * for each set bit whose point falls in the current block. Shapes are the source of the timeline,
 * so edits to them go through rebuildTimeline, which also resizes the track patterns to match.
 * process walks the timeline once per block and moves phase forward at the end. Tempo and beats
 * per cycle are parameters read afresh in each block that plays.
 */
#include "engine/module/PolyRhythmModule.hpp"

#include <cmath>
#include <iostream>

#include "engine/EventSignal.hpp"
#include "engine/ModuleFactory.hpp"

namespace Engine::Module {

namespace {
constexpr double timelineEpsilon = 1e-9;
}

PolyRhythmModule::PolyRhythmModule() : BaseModule("PolyRhythmModule") {
    init();
    std::cerr << "[PolyRhythmModule] Created \u2014 " << bpm->value << " BPM, " << beatsPerCycle->value
              << " beats/cycle\n";
}

PolyRhythmModule::PolyRhythmModule(std::string moduleName) : BaseModule(std::move(moduleName)) {
    init();
    std::cerr << "[PolyRhythmModule] Created '" << name << "' \u2014 " << bpm->value << " BPM, "
              << beatsPerCycle->value << " beats/cycle\n";
}

void PolyRhythmModule::init() {
    type = "poly_rhythm";
    bpm = addParam<float>("BPM", 120.0f);
    beatsPerCycle = addParam<unsigned int>("BeatsPerCycle", 4u);
    outputPorts.push_back(std::make_shared<Port::OutputPort>("PolyRhythm Event Output", Signal::SignalType::Event));
}

PolyRhythmModule::~PolyRhythmModule() = default;

std::unique_ptr<IModule> PolyRhythmModule::clone() const { return std::unique_ptr<IModule>(new PolyRhythmModule(*this)); }

void PolyRhythmModule::accept(IVisitor& /*visitor*/) {}

double PolyRhythmModule::computePhaseIncrement(double sampleRate) const {
    const unsigned beats = beatsPerCycle->value;
    // Beats times 60; a beat count of zero is treated as four. At 120 BPM, 4 beats and 48000 Hz
    // the result is 120 / (48000 * 240), which makes a cycle of 96000 samples or two seconds.
    const double f = beats == 0 ? 240.0 : static_cast<double>(beats) * 60.0;
    return static_cast<double>(bpm->value) / (sampleRate * f);
}

void PolyRhythmModule::process(Core::AudioContext& context) {
    // Returns before phase is touched, so the cycle stands still while there is nothing to play.
    if (timeline.empty() || tracks.empty()) return;
    const int B = context.bufferSize;
    if (B <= 0 || context.sampleRate <= 0) return;
    const double inc = computePhaseIncrement(static_cast<double>(context.sampleRate));
    // A stopped or reversed tempo plays nothing and holds the phase.
    if (!(inc > 0.0) || !std::isfinite(inc)) return;

    const double newPhase = B * inc + phase;
    // A block covers the half-open span from phase to newPhase, so a point on the border belongs
    // to the later block. When the span passes 1.0 it splits in two: from 0.98 to 1.03 it takes
    // points from 0.98 up and points below 0.03. A point at 0.02 then lies 0.02 + (1.0 - 0.98) =
    // 0.04 after the start.
    const bool wraps = newPhase >= 1.0;
    const double wrapped = wraps ? std::fmod(newPhase, 1.0) : newPhase;
    auto& out = *outputPorts.front();

    for (std::size_t i = 0; i < timeline.size(); ++i) {
        const double p = timeline[i].position;
        double d;
        if (!wraps) {
            if (!(phase <= p && p < newPhase)) continue;
            d = p - phase;
        } else if (p >= phase) {
            d = p - phase;
        } else if (p < wrapped) {
            d = p + (1.0 - phase);
        } else {
            continue;
        }
        const double samples = d / inc;
        // The limit comes before the cast because converting a double too large for the type is
        // undefined.
        std::uint32_t offset = samples < 4294967295.0 ? static_cast<std::uint32_t>(samples) : UINT32_MAX;
        // Rounding in the division can land on B itself, which is no longer a sample of this
        // block.
        if (offset >= static_cast<std::uint32_t>(B)) offset = static_cast<std::uint32_t>(B - 1);
        // The note lasts a quarter of a block: with 512 samples, a start at 100 ends at 228.
        const std::uint32_t offOffset = offset + static_cast<std::uint32_t>(B / 4);

        for (const PolyRhythmTrack& t : tracks) {
            // Bit i belongs to timeline point i; a pattern shorter than the timeline is silent at
            // the points it lacks.
            if (t.pattern.size() <= i || !t.pattern[i]) continue;
            const auto note = static_cast<std::uint8_t>(t.note);
            out.send(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOn, offset, note,
                                                           static_cast<std::uint8_t>(t.velocity)));
            out.send(std::make_shared<Signal::EventSignal>(Signal::EventType::NoteOff, offOffset, note, 0));
        }
    }
    // Stored after the loop, since the span tests above need the old phase.
    phase = wrapped;
}

void PolyRhythmModule::fitPatterns() {
    // Bits keep their index, not their position in the cycle. A point inserted in the middle of
    // the timeline shifts the later bits onto other positions, and added bits start off.
    for (auto& t : tracks) t.pattern.resize(timeline.size(), false);
}

void PolyRhythmModule::rebuildTimeline() {
    const std::size_t before = timeline.size();
    timeline = buildTimeline(shapes, timelineEpsilon);
    fitPatterns();
    if (timeline.size() != before)
        std::cerr << "[PolyRhythmModule] rebuildTimeline: " << before << " \u2192 " << timeline.size() << " points\n";
}

void PolyRhythmModule::addShape(const RhythmShape& shape) {
    shapes.push_back(shape);
    rebuildTimeline();
    std::cerr << "[PolyRhythmModule] addShape: n=" << shape.steps << " offset=" << shape.offset << " \u2192 timeline has "
              << timeline.size() << " points\n";
}

void PolyRhythmModule::removeShape(std::size_t index) {
    if (index >= shapes.size()) return;
    shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(index));
    rebuildTimeline();
    std::cerr << "[PolyRhythmModule] removeShape[" << index << "] \u2192 timeline has " << timeline.size()
              << " points\n";
}

void PolyRhythmModule::updateShape(std::size_t index, const RhythmShape& shape) {
    if (index >= shapes.size()) return;
    shapes[index] = shape;
    rebuildTimeline();
}

void PolyRhythmModule::setTracks(const std::vector<PolyRhythmTrack>& newTracks) {
    tracks = newTracks;
    // The new patterns may have any length; togglePoint and rotateTrack work on the pattern's own
    // size, so it has to match the timeline first.
    fitPatterns();
}

void PolyRhythmModule::togglePoint(std::size_t track, std::size_t point) {
    if (track >= tracks.size() || point >= tracks[track].pattern.size()) return;
    tracks[track].pattern[point] = !tracks[track].pattern[point];
}

void PolyRhythmModule::rotateTrack(std::size_t track, int amount) {
    if (track >= tracks.size() || tracks[track].pattern.empty()) return;
    auto& pattern = tracks[track].pattern;
    const std::int64_t n = static_cast<std::int64_t>(pattern.size());
    // The remainder takes the sign of amount, so n is added to bring it into 0 to n - 1. With 8
    // points, -1 becomes 7 and the bit at 0 moves to 1.
    const std::int64_t k = ((amount % n) + n) % n;
    if (k == 0) return;
    std::vector<bool> rotated(pattern.size());
    for (std::int64_t j = 0; j < n; ++j) rotated[j] = pattern[(j + k) % n];
    pattern = std::move(rotated);
}

void PolyRhythmModule::applyEuclidean(std::size_t track, unsigned int pulses) {
    if (track >= tracks.size() || timeline.empty()) return;
    // The pulses are spread over the present timeline points. A later timeline change pads or cuts
    // this pattern without spreading it again.
    tracks[track].pattern = bjorklund(pulses, static_cast<unsigned>(timeline.size()));
}

namespace {
AutoRegister polyRhythmModuleReg("poly_rhythm", [](std::string name) {
    return std::unique_ptr<IModule>(new PolyRhythmModule(std::move(name)));
});
} // namespace

} // namespace Engine::Module
