#pragma once
// Message-type names shared by both processes; each value is its own name.
// Every including unit gets its own copy (namespace-scope const).

#include <string>

namespace Event {

const std::string PlayStateChanged = "PlayStateChanged";
const std::string PatternSelected = "PatternSelected";
const std::string TrackSelected = "TrackSelected";
const std::string InstrumentLoaded = "InstrumentLoaded";
const std::string InstrumentPath = "InstrumentPath";
const std::string GetCircleUpdate = "GetCircleUpdate";
const std::string CircleUpdated = "CircleUpdated";
const std::string SubdivisionUpdated = "SubdivisionUpdated";
const std::string NoteUpdated = "NoteUpdated";
const std::string ModuleUpdated = "ModuleUpdated";
const std::string QuitApplication = "QuitApplication";

} // namespace Event
