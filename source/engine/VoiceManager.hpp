#pragma once
// A fixed pool of voices: note-on takes a free voice (or steals the
// longest-released one, never a held one), note-off releases, dead tails
// leave the active list. Engine thread only (inside graph processing).

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/IMixStrategy.hpp"
#include "engine/Voice.hpp"

namespace Engine::Core {

class VoiceManager {
public:
    explicit VoiceManager(std::size_t voiceCount);

    // The first inactive voice in pool order, else the released voice with
    // the longest release (earliest on ties), else empty.
    std::shared_ptr<Voice> findFreeVoice() const;
    // The voice now playing the note, with graph moved in; empty (graph
    // untouched) when every voice is held.
    std::shared_ptr<Voice> noteOn(int note, float velocity, AudioGraph&& graph);
    // Releases the first held voice of the active list playing note.
    void noteOff(int note);
    // Drops inactive voices from the active list, keeping the others' order.
    void removeInactiveVoices();

    std::size_t getMaxVoices() const { return maxVoices; }
    const std::vector<std::shared_ptr<Voice>>& getVoices() const { return voices; }
    const std::vector<std::shared_ptr<Voice>>& getActiveVoices() const { return activeVoices; }
    const std::shared_ptr<IMixStrategy>& getMixStrategy() const { return mixStrategy; }

private:
    std::size_t maxVoices;
    std::vector<std::shared_ptr<Voice>> voices;
    std::vector<std::shared_ptr<Voice>> activeVoices;
    std::shared_ptr<IMixStrategy> mixStrategy;
};

} // namespace Engine::Core
