/*
 * Fills the preset list from a directory and answers lookups on it. A load empties the list,
 * passes each regular ".json" entry to parsePresetFile, reports those that fail and sorts the rest
 * by name. Pointers from findByName lead into that list, so the next load makes them dangle. The
 * record of reported files is kept across loads.
 */
#include "gui/LVGL/v3/PresetLibrary.hpp"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <system_error>

#include "common/Logger.hpp"

namespace fs = std::filesystem;

namespace GUI::V3 {

PresetLibrary* PresetLibrary::instance = nullptr;

namespace {

// The error_code form does not throw on a file system error; a missing or unreadable path simply
// counts as no directory.
bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

}  // namespace

PresetLibrary& PresetLibrary::getInstance() {
    if (!instance) instance = new PresetLibrary();
    return *instance;
}

InstrumentPreset* PresetLibrary::findByName(const std::string& name) {
    // Names need not be unique. After a load, equal names are ordered by file name, so "Bass" from
    // a.json is found before "Bass" from b.json.
    for (auto& preset : list)
        if (preset.name == name) return &preset;
    return nullptr;
}

const InstrumentPreset* PresetLibrary::findByName(const std::string& name) const {
    return const_cast<PresetLibrary*>(this)->findByName(name);
}

std::vector<std::string> PresetLibrary::presetNames() const {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const auto& preset : list) names.push_back(preset.name);
    return names;
}

void PresetLibrary::displayPresets() const {
    std::size_t count = 0;
    for (const auto& preset : list)
        for (const auto& module : preset.modules) count += module.parameters.size();
    (void)count;
}

std::string PresetLibrary::defaultPresetDirectory() {
    if (char* base = SDL_GetBasePath()) {
        const fs::path candidate = fs::path(base) / "presets";
        // SDL allocates the string, so it is freed here, after the path has copied it.
        SDL_free(base);
        std::cout << "[PresetLibrary] Checking SDL base path for presets: " << candidate
                  << std::endl;
        if (isDirectory(candidate)) return candidate.string();
    }
    std::cout << "[PresetLibrary] SDL base path not found or no presets directory there."
              << std::endl;
    // These are relative to the working directory, not to the executable.
    for (const char* dir : {"presets", "../presets", "../../presets"})
        if (isDirectory(dir)) return dir;
    // Returned even though no such directory was found; loadFromDirectory then returns false.
    return "presets";
}

bool PresetLibrary::loadFromDirectory(const std::string& directory) {
    // Cleared before any check, so a failed load leaves an empty list, not the previous one.
    list.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(directory, ec);
    if (ec || !fs::is_directory(status)) return false;

    fs::directory_iterator it(directory, ec);
    if (ec) it = fs::directory_iterator();
    // A read error ends the scan with the entries read so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The comparison is case-sensitive, and entries with another extension are passed over
        // without a log line.
        if (it->path().extension() != ".json") continue;
        // The kind is read without opening the entry: a device stays untouched.
        std::error_code typeError;
        const bool regular = it->is_regular_file(typeError);
        if (typeError || !regular) {
            reportSkipped(it->path(), typeError ? "cannot be read: " + typeError.message() : "not a regular file");
            continue;
        }
        InstrumentPreset preset;
        std::string reason;
        if (parsePresetFile(it->path().string(), preset, reason))
            list.push_back(std::move(preset));
        else
            reportSkipped(it->path(), reason);
    }
    if (list.empty()) return false;

    // Equal names fall back to the file name so the order never depends on the
    // file system's.
    std::sort(list.begin(), list.end(), [](const InstrumentPreset& a, const InstrumentPreset& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.fileName < b.fileName;
    });
    return true;
}

void PresetLibrary::reportSkipped(const std::filesystem::path& path, const std::string& reason) {
    // The directory is scanned several times a run: each file and reason once.
    if (!reported.insert(path.string() + ": " + reason).second) return;
    log_print(LogLevel::WARN, __FILE__, __LINE__, "Preset file skipped: %s: %s", path.filename().c_str(),
              reason.c_str());
}

bool PresetLibrary::instrumentFilePath(const std::string& directory, const std::string& fileName,
                                       std::string& path) {
    // ".." is refused anywhere in the name, so "a..b.json" fails too. `path` is left untouched on
    // refusal.
    if (fileName.find('/') != std::string::npos || fileName.find("..") != std::string::npos ||
        fileName.find('\0') != std::string::npos) {
        log_print(LogLevel::ERROR, __FILE__, __LINE__, "Refused preset file name: %s",
                  fileName.c_str());
        return false;
    }
    path = directory + "/" + fileName;
    return true;
}

}  // namespace GUI::V3
