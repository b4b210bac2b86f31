#pragma once
// Per-block context handed to every module's process (engine thread).

namespace Engine::Core {

struct AudioContext {
    int bufferSize = 512;     // frames per block
    int sampleRate = 44100;   // Hz
    double frequency = 440.0; // voice frequency, Hz
    bool gate = false;        // voice note held
    double velocity = 1.0;    // voice velocity, 0..1
};

} // namespace Engine::Core
