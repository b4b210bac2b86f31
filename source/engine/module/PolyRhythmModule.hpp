#pragma once
// Euclidean polyrhythm generator: rhythm shapes merged into one timeline of
// trigger points; each track plays its note at the points whose bit is set.
// Engine thread only; process and the edit operations never run at once.
// process allocates only the events it sends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseModule.hpp"
#include "engine/Parameters.hpp"
#include "engine/util/Euclidean.hpp"

namespace Engine::Module {

struct PolyRhythmTrack {
    int note = 60;
    int velocity = 100;
    std::vector<bool> pattern; // bit i: timeline point i
    std::string name;
};

class PolyRhythmModule : public BaseModule, public Parameters {
public:
    PolyRhythmModule();
    explicit PolyRhythmModule(std::string name);
    // Shares "BPM" and "BeatsPerCycle"; copies shapes, timeline, tracks, phase.
    PolyRhythmModule(const PolyRhythmModule& other) = default;
    ~PolyRhythmModule() override;

    std::unique_ptr<IModule> clone() const override;
    void process(Core::AudioContext& context) override;
    void accept(IVisitor& visitor) override;

    void reset() { phase = 0.0; }
    // Cycles per sample at sampleRate.
    double computePhaseIncrement(double sampleRate) const;

    void addShape(const RhythmShape& shape);
    void removeShape(std::size_t index);
    void updateShape(std::size_t index, const RhythmShape& shape);
    void setTracks(const std::vector<PolyRhythmTrack>& newTracks);
    void togglePoint(std::size_t track, std::size_t point);
    // Left rotation: a positive amount moves bits toward index 0.
    void rotateTrack(std::size_t track, int amount);
    void applyEuclidean(std::size_t track, unsigned int pulses);
    void rebuildTimeline();

    const std::vector<RhythmShape>& getShapes() const { return shapes; }
    const std::vector<PolyRhythmTrack>& getTracks() const { return tracks; }
    const std::vector<TimelinePoint>& getTimeline() const { return timeline; }
    std::size_t getTimelineSize() const { return timeline.size(); }

    double phase = 0.0; // [0, 1)

private:
    void init();
    void fitPatterns();

    std::shared_ptr<Param<float>> bpm;
    std::shared_ptr<Param<unsigned int>> beatsPerCycle;
    std::vector<RhythmShape> shapes;
    std::vector<TimelinePoint> timeline;
    std::vector<PolyRhythmTrack> tracks;
};

} // namespace Engine::Module
