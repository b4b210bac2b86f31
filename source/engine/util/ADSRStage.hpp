#pragma once
// The stages of the exponential ADSR.

namespace Engine::Util {

enum class ADSRStage : int { Attack = 0, Decay = 1, Sustain = 2, Release = 3, Idle = 4 };

} // namespace Engine::Util
