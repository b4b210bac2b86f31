/*
 * Lends out voices from a pool built once and tracks those in use. The pool and the active list
 * share the same voice objects, so a voice dropped from the list stays available. noteOn extends
 * the list, noteOff leaves it as it is, and removeInactiveVoices shrinks it.
 */
#include "engine/VoiceManager.hpp"

#include <algorithm>
#include <utility>

#include "engine/AditiveMix.hpp"

namespace Engine::Core {

VoiceManager::VoiceManager(std::size_t voiceCount)
    : maxVoices(voiceCount), mixStrategy(std::make_shared<AditiveMix>()) {
    voices.reserve(maxVoices);
    activeVoices.reserve(maxVoices);
    for (std::size_t i = 0; i < maxVoices; ++i) voices.push_back(std::make_shared<Voice>(AudioGraph{}));
}

std::shared_ptr<Voice> VoiceManager::findFreeVoice() const {
    for (const auto& v : voices)
        if (v->isInactive()) return v;
    std::shared_ptr<Voice> candidate;
    for (const auto& v : voices)
        if (v->isReleased() && (!candidate || v->releaseTime > candidate->releaseTime)) candidate = v;
    return candidate;
}

std::shared_ptr<Voice> VoiceManager::noteOn(int note, float velocity, AudioGraph&& graph) {
    auto voice = findFreeVoice();
    if (!voice) return {};
    // A stolen voice, or an inactive one not yet removed, is still listed; adding it again would
    // list it twice.
    const bool listed = std::find(activeVoices.begin(), activeVoices.end(), voice) != activeVoices.end();
    voice->noteOn(note, velocity);
    voice->graph = std::move(graph);
    if (!listed) activeVoices.push_back(voice);
    return voice;
}

void VoiceManager::noteOff(int note) {
    // Stops at the first match: a note held by two voices needs two calls.
    for (const auto& v : activeVoices) {
        if (v->isActive() && v->noteNumber == note) {
            v->noteOff(note);
            return;
        }
    }
}

void VoiceManager::removeInactiveVoices() {
    std::erase_if(activeVoices, [](const std::shared_ptr<Voice>& v) { return v->isInactive(); });
}

} // namespace Engine::Core
