#pragma once
// Project records of the GUI process: plain values, copied deeply.
// GUI thread only. Shapes (eight patterns, one to four circles, ...) are
// established by ProjectData::normalizeProject, not by the records.

#include <cstdint>
#include <vector>

#include "gui/LVGL/v3/InstrumentPreset.hpp"

namespace GUI::V3 {

struct Note {
    bool active = false;
    uint8_t value = 0;
    uint8_t velocity = 0;
    uint8_t durationStep = 0;

    bool operator==(const Note&) const = default;
};

struct SubDivision {
    int32_t subdivision = 4;  // steps per bar
    std::vector<Note> notes;  // may hold more notes than steps
    bool mute = false;
    bool solo = false;

    bool operator==(const SubDivision&) const = default;
};

struct Circle {
    std::vector<SubDivision> subdivisions;
    bool mute = false;
    bool solo = false;

    bool operator==(const Circle&) const = default;
};

struct Sequence {
    std::vector<Circle> circles;
    uint8_t noteMode = 0;

    bool operator==(const Sequence&) const = default;
};

struct Pattern {
    std::vector<Sequence> sequences;  // index = track
    uint64_t id = 0;

    bool operator==(const Pattern&) const = default;
};

struct Instrument {
    uint8_t type = 0;
    InstrumentPreset preset;  // empty names and no modules: no preset
    uint64_t id = 0;

    bool operator==(const Instrument&) const = default;
};

struct Project {
    uint64_t bpm = 120;
    double playheadPhase = 0.0;
    bool isPlaying = false;
    double sampleRate = 44100.0;
    uint64_t bufferSize = 256;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;  // index = track
    std::vector<uint64_t> playbackOrder;

    bool operator==(const Project&) const = default;
};

}  // namespace GUI::V3
