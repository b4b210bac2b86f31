#pragma once
// Message types without an Event:: constant, and every payload key, spelled once for both
// processes. Payloads are built and read through these names only.

#include <string_view>

namespace Message {

// Types written as lower-case words (the Event:: names are in Event.hpp).
inline constexpr std::string_view SetBpm = "set_bpm";
inline constexpr std::string_view InstrPath = "instr_path";
inline constexpr std::string_view TransportState = "transport_state";
inline constexpr std::string_view SceneInfo = "scene_info";
inline constexpr std::string_view GraphInfo = "graph_info";
inline constexpr std::string_view ModuleInfo = "module_info";
inline constexpr std::string_view GetScene = "get_scene";
inline constexpr std::string_view GetGraph = "get_graph";
inline constexpr std::string_view InstrDelete = "instr_delete";
inline constexpr std::string_view GetModuleInfo = "get_module_info";
inline constexpr std::string_view SetParam = "set_param";
inline constexpr std::string_view Sync = "sync";

// Handled by the engine's spare subscriptions; nothing sends them.
inline constexpr std::string_view PlayAudio = "play_audio";
inline constexpr std::string_view StopAudio = "stop_audio";
inline constexpr std::string_view GetGraphInfo = "get_graph_info";

} // namespace Message

namespace Key {

// Envelope.
inline constexpr const char* Type = "type";
inline constexpr const char* Data = "data";

// "PlayStateChanged", "set_bpm", "PatternSelected".
inline constexpr const char* IsPlaying = "isPlaying";
inline constexpr const char* Bpm = "bpm";
inline constexpr const char* PatternIdx = "patternIdx";

// Instrument handshake: "InstrumentLoaded", "InstrumentPath", "instr_path", "GetCircleUpdate".
inline constexpr const char* Instr = "instr";
inline constexpr const char* Path = "path";
inline constexpr const char* Track = "track";

// "ModuleUpdated".
inline constexpr const char* Instrument = "instrument";
inline constexpr const char* ModuleName = "module_name";
inline constexpr const char* Parameter = "parameter";
inline constexpr const char* Value = "value";
inline constexpr const char* Attack = "attack";
inline constexpr const char* Decay = "decay";
inline constexpr const char* Sustain = "sustain";
inline constexpr const char* Release = "release";

// "CircleUpdated" and its circle / subdivision / note objects.
inline constexpr const char* CircleIdx = "circle_idx";
inline constexpr const char* Circles = "circles";
inline constexpr const char* Deleted = "deleted";
inline constexpr const char* DeletedCircleIdx = "deleted_circle_idx";
inline constexpr const char* Reset = "reset";
inline constexpr const char* Mute = "mute";
inline constexpr const char* Solo = "solo";
inline constexpr const char* Subdivisions = "subdivisions";
inline constexpr const char* Mod = "mod";
inline constexpr const char* Notes = "notes";
inline constexpr const char* Subdivision = "subdivision";
inline constexpr const char* Active = "active";
inline constexpr const char* Duration = "duration";
inline constexpr const char* Velocity = "velocity";

// "mod" values.
inline constexpr const char* ModSolo = "solo";
inline constexpr const char* ModMute = "mute";
inline constexpr const char* ModDefault = "default";

// "SubdivisionUpdated" and "NoteUpdated".
inline constexpr const char* Circle = "circle";
inline constexpr const char* New = "new";
inline constexpr const char* SubId = "sub_id";
inline constexpr const char* DurationStep = "durationStep";
inline constexpr const char* Midi = "midi";
inline constexpr const char* Note = "note";

// "transport_state".
inline constexpr const char* BufferSize = "buffer_size";
inline constexpr const char* IsPlayingState = "is_playing";
inline constexpr const char* PlayheadPhase = "playhead_phase";
inline constexpr const char* SampleRate = "sample_rate";

// "module_info", "set_param", "instr_delete".
inline constexpr const char* Parameters = "parameters";
inline constexpr const char* InputCount = "input_count";
inline constexpr const char* Slot = "slot";

// "parameters" members of "module_info" and "set_param" whose names differ from the
// module's own parameter names (arpeggiator, filter).
inline constexpr const char* TimeInterval = "timeInterval";
inline constexpr const char* NoteSequence = "noteSequence";
inline constexpr const char* FilterType = "filtertype";
inline constexpr const char* CutoffFrequency = "cutofffrequency";

} // namespace Key
