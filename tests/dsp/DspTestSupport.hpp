/*
 * Drives a module by putting signals on its input ports, calling process once per block and
 * collecting what reaches a connected sink port. The two render functions chain these steps and
 * join the blocks into one vector, which the measuring functions then examine for level or pitch.
 * Ports are looked up by name and used at once, so a test must name one that the module has.
 */
#pragma once
// Helpers for rendering modules block by block and measuring the result.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/AudioContext.hpp"
#include "engine/AudioSignal.hpp"
#include "engine/ControlSignal.hpp"
#include "engine/IModule.hpp"
#include "engine/InputPort.hpp"

namespace DspTest {

using Engine::Core::AudioContext;
using Engine::Module::IModule;
using Engine::Signal::AudioSignal;
using Engine::Signal::ControlSignal;
using Engine::Signal::SignalType;

// An input port connected to a module output, to see exactly what was sent.
inline std::shared_ptr<Engine::Port::InputPort> attachSink(IModule& m, const std::string& out = "out",
                                                           SignalType type = SignalType::Audio) {
    auto sink = std::make_shared<Engine::Port::InputPort>("sink", type);
    m.getOutputPortByName(out)->connect(sink);
    return sink;
}

inline void feedAudio(IModule& m, const std::string& port, std::vector<double> samples) {
    // The signal is as long as the vector, not the block, so a test can feed a short or empty
    // input.
    const std::size_t n = samples.size();
    m.getInputPortByName(port)->receive(std::make_shared<AudioSignal>(std::move(samples), n));
}

inline void feedControl(IModule& m, const std::string& port, std::vector<double> values) {
    m.getInputPortByName(port)->receive(std::make_shared<ControlSignal>(std::move(values)));
}

inline std::vector<double> takeAudio(Engine::Port::InputPort& sink) {
    // A missing signal and one of another type both cast to null, so either comes back as an empty
    // vector.
    auto sig = std::dynamic_pointer_cast<AudioSignal>(sink.get());
    return sig ? sig->peekBuffer() : std::vector<double>{};
}

inline std::vector<double> takeControl(Engine::Port::InputPort& sink) {
    auto sig = std::dynamic_pointer_cast<ControlSignal>(sink.get());
    return sig ? sig->getControlValues() : std::vector<double>{};
}

// Renders `blocks` blocks of a source module (no audio input) and concatenates them.
inline std::vector<double> renderSource(IModule& m, AudioContext ctx, int blocks) {
    auto sink = attachSink(m);
    std::vector<double> all;
    for (int b = 0; b < blocks; ++b) {
        // A fresh copy per block keeps changes that process makes to the context, such as a
        // cleared gate, out of the next block.
        AudioContext c = ctx;
        m.process(c);
        auto block = takeAudio(*sink);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// Runs `input` through a module with one audio input "in", block by block.
inline std::vector<double> renderThrough(IModule& m, AudioContext ctx, const std::vector<double>& input,
                                         const std::string& inPort = "in") {
    auto sink = attachSink(m);
    std::vector<double> all;
    const std::size_t n = static_cast<std::size_t>(ctx.bufferSize);
    // Only whole blocks are rendered: 1000 samples at a block size of 512 give one block and the
    // other 488 are dropped. A block size of zero would never advance.
    for (std::size_t pos = 0; pos + n <= input.size(); pos += n) {
        feedAudio(m, inPort, std::vector<double>(input.begin() + pos, input.begin() + pos + n));
        AudioContext c = ctx;
        m.process(c);
        auto block = takeAudio(*sink);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

inline std::vector<double> sine(double freq, double sr, std::size_t count, double amp = 1.0) {
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = amp * std::sin(2.0 * std::numbers::pi * freq * i / sr);
    return v;
}

// The range must not be empty, as from equal to to divides zero by zero.
inline double rms(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += v[i] * v[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// Hann-windowed Goertzel magnitude of x[from, from + count) at freq.
inline double goertzel(const std::vector<double>& x, std::size_t from, std::size_t count, double freq, double sr) {
    const double w = 2.0 * std::numbers::pi * freq / sr;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // The window divides by count - 1, so count must be at least 2.
        const double win = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (count - 1));
        const double s = x[from + i] * win + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // A Hann window averages one half and a sine of amplitude A puts half of that into one
    // frequency, so the sum is about A * count / 4. Dividing by 0.25 * count gives back A.
    return std::sqrt(re * re + im * im) / (0.25 * count);
}

// Strongest frequency within +-rangeCents of guess, searched in 0.25 cent steps.
inline double peakFrequency(const std::vector<double>& x, std::size_t from, std::size_t count, double guess,
                            double sr, double rangeCents = 50.0) {
    double best = guess, bestMag = -1.0;
    // The default range tries 401 frequencies, each with a full pass over the samples, so the cost
    // grows with both range and count.
    for (double c = -rangeCents; c <= rangeCents; c += 0.25) {
        const double f = guess * std::pow(2.0, c / 1200.0);
        const double m = goertzel(x, from, count, f, sr);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

// Positive when f is above ref; twice the reference gives 1200. Both must be above zero.
inline double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// Frequency from rising zero crossings (linearly interpolated) of x[from, to).
inline double zeroCrossingFrequency(const std::vector<double>& x, std::size_t from, std::size_t to, double sr) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // A sample of exactly zero counts as the end of a rise, and cannot count again because the
        // next rise must start below zero.
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            // Going from -0.25 to 0.75 puts the crossing 0.25 / 1.0 = 0.25 of a sample after i -
            // 1.
            const double t = (i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            // The first crossing only sets the start, so crossings counts whole periods: 10
            // periods over 1000 samples at 44100 give 441 Hz. Fewer than two crossings return 0.
            if (first < 0.0) first = t;
            else ++crossings;
            last = t;
        }
    }
    if (crossings == 0) return 0.0;
    return crossings * sr / (last - first);
}

} // namespace DspTest
