// CPU cost of the audio path: the ring's producer and the device callback,
// and a sampler block with every voice sounding.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/AudioSignal.hpp"
#include "engine/EventSignal.hpp"
#include "engine/backend/RtAudioOutputBackend.hpp"
#include "engine/module/SamplerModule.hpp"

namespace {

// The constructor sizes the ring and sets isOpen itself, with no call that opens a device, so a
// benchmark can act as both producer and device on one thread.
struct RingOnly : Engine::Core::RtAudioOutputBackend {
    RingOnly()
    {
        resetRing(512);
        isOpen = true;
    }
};

void BM_CallbackPlaysBlock(benchmark::State& state)
{
    RingOnly ring;
    std::vector<double> block(512, 0.25);
    std::vector<float> device(512);
    for (auto _ : state) {
        // Supply matches demand on each turn: 512 samples go in before the callback asks for 512.
        // Without this write the loop would time the empty-ring case below.
        ring.write(block.data(), block.size());
        Engine::Core::RtAudioOutputBackend::audioCallback(device.data(), nullptr, 512, 0.0, 0, &ring);
        benchmark::DoNotOptimize(device.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_CallbackPlaysBlock);

void BM_CallbackOnEmptyRing(benchmark::State& state)
{
    RingOnly ring;
    std::vector<float> device(512);
    for (auto _ : state) {
        // Nothing is ever written to this ring, so the callback finds no samples and the loop
        // times its under-run path.
        Engine::Core::RtAudioOutputBackend::audioCallback(device.data(), nullptr, 512, 0.0, 0, &ring);
        benchmark::DoNotOptimize(device.data());
    }
}
BENCHMARK(BM_CallbackOnEmptyRing);


void BM_SamplerSixteenVoices(benchmark::State& state)
{
    Engine::Module::SamplerModule sampler("bench");
    auto samples = sampler.getParam<Engine::Module::SamplerModule::SampleMap>("samples");
    Engine::Util::WavData d;
    d.samples.assign(44100 * 10, 0.1);
    for (int n = 40; n < 56; ++n)
        samples->value[n] = d;
    for (int n = 40; n < 56; ++n)
        sampler.triggerSample(n, 0.5);
    Engine::Core::AudioContext ctx;
    auto in = std::make_shared<Engine::Port::InputPort>("sink", Engine::Signal::SignalType::Audio);
    sampler.getOutputPortByName("Sampler Audio Output")->connect(in);
    long blocks = 0;
    for (auto _ : state) {
        sampler.process(ctx);
        in->clear();
        // At one sample per frame, 800 blocks of 512 use 409600 of the 441000 samples, so the
        // voices are restarted before they run out and the load stays at sixteen. The restart
        // itself is kept off the clock.
        if (++blocks % 800 == 0) { // restart the voices before their samples end
            state.PauseTiming();
            for (int n = 40; n < 56; ++n)
                sampler.stopSample(n);
            for (int n = 40; n < 56; ++n)
                sampler.triggerSample(n, 0.5);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_SamplerSixteenVoices);

} // namespace

BENCHMARK_MAIN();
