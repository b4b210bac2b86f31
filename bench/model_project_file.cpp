// Time the GUI thread spends saving and loading a project filled to its limits
// (every track four circles of four 16-step subdivisions, eight presets).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <lvgl.h>

#include "gui/LVGL/v3/ProjectData.hpp"

using namespace GUI::V3;

namespace {

// Only the file name and display name depend on i. Each module holds one parameter of each of the
// three kinds, so saving and loading meet them all.
InstrumentPreset makePreset(int i) {
    InstrumentPreset preset;
    preset.fileName = "preset" + std::to_string(i) + ".json";
    preset.name = "Preset " + std::to_string(i);
    for (const char* moduleName : {"amp", "filter", "osc"}) {
        PresetModule module;
        module.name = moduleName;
        PresetKnobParameter knob;
        knob.key = knob.name = "cutoff";
        knob.max = 8000.0;
        knob.value = 440.0;
        PresetSelectParameter select;
        select.key = select.name = "wave";
        select.options = {"sine", "saw", "square"};
        select.value = "saw";
        PresetADSRParameter env;
        env.key = env.name = "env";
        module.parameters = {knob, env, select};
        preset.modules.push_back(module);
    }
    return preset;
}

// Owns the temporary directory and the filled project that both benchmarks use; the process's
// working directory lies inside it for as long as it lives.
struct FullProject {
    std::filesystem::path dir;
    std::string file;
    ProjectData store;

    FullProject() {
        lv_init();
        dir = std::filesystem::temp_directory_path() / ("zv_model_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "a" / "b" / "work");
        // Three levels below dir, so a relative path that climbs up to three levels still lands
        // inside the tree the destructor removes.
        std::filesystem::current_path(dir / "a" / "b" / "work");
        file = (dir / "project_save.json").string();
        Project p = store.createDemoProject();
        for (Pattern& pattern : p.patterns)
            for (Sequence& track : pattern.sequences) {
                track.circles.assign(4, track.circles[0]);
                for (Circle& circle : track.circles)
                    for (int s = 0; s < 4; ++s) {
                        SubDivision sub;
                        sub.subdivision = 16;
                        sub.notes.assign(16, Note{true, 64, 90, 2});
                        // Counts on the demo circle having exactly one subdivision: that one is
                        // replaced and three are appended, making 4. A track then holds 4 x 4 x 16
                        // = 256 notes.
                        if (s == 0)
                            circle.subdivisions[0] = sub;
                        else
                            circle.subdivisions.push_back(sub);
                    }
            }
        // Needs at least eight instruments in the demo project, as the index is not checked.
        for (int i = 0; i < 8; ++i) p.instruments[i].preset = makePreset(i);
        store.setProject(p);
    }
    ~FullProject() {
        std::error_code ec;
        // Steps out of the tree before it is deleted. The error_code overloads report failures
        // without throwing, which a destructor must not do.
        std::filesystem::current_path(dir.parent_path(), ec);
        std::filesystem::remove_all(dir, ec);
    }
};

// Built at the first call and then shared, as the library may call a benchmark function several
// times while it settles the iteration count. Both callers fetch it before their loop, so building
// it is not timed.
FullProject& fixture() {
    static FullProject full;
    return full;
}

void BM_SaveFullProject(benchmark::State& state) {
    FullProject& full = fixture();
    for (auto _ : state) full.store.saveProjectToFile(full.file);
    // Size of the file left by the last save; file_size throws if there is none.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(full.file));
}
BENCHMARK(BM_SaveFullProject)->Unit(benchmark::kMillisecond);

void BM_LoadFullProject(benchmark::State& state) {
    FullProject& full = fixture();
    // Writes the file first, so this benchmark also works when it is selected alone.
    full.store.saveProjectToFile(full.file);
    // A separate store, so loading leaves the fixture's project alone. It is reused, so from the
    // second pass on a load meets an already loaded project.
    ProjectData other;
    for (auto _ : state) benchmark::DoNotOptimize(other.loadProjectFromFile(full.file));
}
BENCHMARK(BM_LoadFullProject)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
