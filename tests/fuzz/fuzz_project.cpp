// A project file loaded, saved and loaded again: the second load holds what
// the first one did (parameters of unknown kinds aside). The preset library
// is the shipped presets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <variant>

#include <lvgl.h>

#include "FuzzSupport.hpp"
#include "gui/LVGL/v3/ProjectData.hpp"

namespace {

// A parameter of a kind the editor does not know carries nothing and is
// skipped by every reader; the save file has no place for it.
GUI::V3::Project withoutEmptyParameters(GUI::V3::Project project) {
    for (auto& instrument : project.instruments)
        for (auto& module : instrument.preset.modules)
            std::erase_if(module.parameters,
                          [](const GUI::V3::PresetParameter& p) { return std::holds_alternative<std::monostate>(p); });
    return project;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lv_init();
    // The library is looked for in "presets" of the working directory.
    const auto dir = ZvFuzz::scratchDir() / "work";
    std::filesystem::create_directories(dir);
    std::error_code ec;
    std::filesystem::create_directory_symlink(ZV_SOURCE_PRESETS_DIR, dir / "presets", ec);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ZvFuzz::writeScratch("work/input.json", data, size);
    GUI::V3::ProjectData first;
    const GUI::V3::Project before = first.getProject();
    if (!first.loadProjectFromFile(path)) {
        ZV_FUZZ_CHECK(first.getProject() == before);
        return 0;
    }
    const std::string saved = (ZvFuzz::scratchDir() / "work" / "project_save.json").string();
    first.saveProjectToFile(saved);
    GUI::V3::ProjectData second;
    ZV_FUZZ_CHECK(second.loadProjectFromFile(saved));
    ZV_FUZZ_CHECK(withoutEmptyParameters(second.getProject()) == withoutEmptyParameters(first.getProject()));
    return 0;
}
