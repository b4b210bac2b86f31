#pragma once
// The presets the GUI can put on a track: one per instrument file of the
// presets directory, sorted by display name. GUI thread only; the instance
// is not safe against concurrent first calls.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gui/LVGL/v3/InstrumentPreset.hpp"

namespace GUI::V3 {

class PresetLibrary {
public:
    // Instrument files above this size are skipped.
    static constexpr std::uintmax_t maxPresetFileSize = 1024 * 1024;

    static PresetLibrary& getInstance();

    std::vector<InstrumentPreset>& presets() { return list; }
    const std::vector<InstrumentPreset>& presets() const { return list; }

    // First preset whose name equals `name`, or null.
    InstrumentPreset* findByName(const std::string& name);
    const InstrumentPreset* findByName(const std::string& name) const;

    std::vector<std::string> presetNames() const;
    void displayPresets() const;

    // Presets directory: next to the executable, else presets, ../presets,
    // ../../presets. Prints its search on standard output.
    static std::string defaultPresetDirectory();

    // Replaces the list with the presets read from `directory` (not recursive).
    // True when at least one was read. Each ".json" entry left out is logged
    // with its reason, once per process.
    bool loadFromDirectory(const std::string& directory);

    // Reads one instrument file; false when it cannot be used, with the
    // reason in `reason` for the second form.
    static bool parsePresetFile(const std::string& path, InstrumentPreset& preset);
    static bool parsePresetFile(const std::string& path, InstrumentPreset& preset, std::string& reason);

    // Path of a preset's instrument file: directory + "/" + fileName. Refuses
    // (false, logged) a file name holding "/", ".." or a NUL, so a name read from
    // a save file cannot point outside the directory.
    static bool instrumentFilePath(const std::string& directory, const std::string& fileName,
                                   std::string& path);

private:
    PresetLibrary() = default;

    // Logs a ".json" entry left out, once per path and reason.
    void reportSkipped(const std::filesystem::path& path, const std::string& reason);

    static PresetLibrary* instance;
    std::vector<InstrumentPreset> list;
    std::set<std::string> reported;
};

}  // namespace GUI::V3
