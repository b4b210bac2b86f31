// Plays a 440 Hz tone on the default output device:
//   zv_play_tone [seconds]
// Exits 1 when no device opens.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "engine/AudioSignal.hpp"
#include "engine/module/AudioOutModule.hpp"

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    // Written as a negation so that NaN is caught too. Text that is no number reads as 0 and also
    // gives 2 s; 61 falls back to 2, not to 60.
    if (!(seconds > 0.0) || seconds > 60.0)
        seconds = 2.0;
    try {
        Engine::Module::AudioOutModule out("tone");
        Engine::Core::AudioContext ctx;
        auto in = out.getInputPortByName("AudioIn");
        const auto total = static_cast<size_t>(seconds * ctx.sampleRate);
        // Sends whole blocks, rounding up: 2 s at 44100 Hz is 88200 frames, sent as 173 blocks.
        for (size_t f = 0; f < total; f += 512) {
            std::vector<double> block(512);
            // The phase comes from the overall frame number, so blocks join without a click.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0.3 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(f + i) / ctx.sampleRate);
            in->receive(std::make_shared<Engine::Signal::AudioSignal>(std::move(block), 512));
            out.process(ctx);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("played %.1f s of 440 Hz\n", seconds);
    return 0;
}
