// One message from the GUI, handled by an engine that has two instruments
// with their sequencers loaded and playing, then a few blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/InputPort.hpp"
#include "engine/ModuleFactory.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace {

using json = nlohmann::json;

void post(Engine::AudioEngine& engine, const std::string& text) {
    auto& in = engine.getIPC().inbound;
    std::lock_guard<std::mutex> lock(in.inboxMutex);
    in.inbox.push_back(text);
}

json circle(int track, std::initializer_list<int> notes) {
    json list = json::array();
    for (int n : notes) list.push_back({{"active", true}, {"value", n}, {"velocity", 100}, {"duration", 2}});
    json division = {{"subdivision", static_cast<int>(notes.size())}, {"mod", "normal"}, {"notes", list}};
    return {{"type", "CircleUpdated"},
            {"data",
             {{"track", track},
              {"circle_idx", 0},
              {"reset", true},
              {"deleted", false},
              {"circles", json::array({{{"subdivisions", json::array({division})}}})}}}};
}

std::string load(const std::string& instr, const std::string& file, int track) {
    return json{{"type", "instr_path"},
                {"data", {{"instr", instr}, {"path", std::string(ZV_SOURCE_PRESETS_DIR) + "/" + file}, {"track", track}}}}
        .dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string stem = "zv_fuzz_engine_" + std::to_string(::getpid());
    const std::string in = stem + "_in", out = stem + "_out";
    {
        auto owned = std::make_unique<Engine::AudioEngine>(in, out);
        Engine::AudioEngine& engine = *owned;
        // The GUI's end takes every reply, so no send waits; it outlives the
        // engine, whose last texts are flushed when it goes.
        IPC::SharedMemory gui(out, "gui");
        gui.startReaderThread();
        // The master mixer, as initialize builds it without a device (initialize
        // itself first warms a large heap, too slow to repeat for every input).
        engine.getGraph().addModule(Engine::Module::ModuleFactory::instance().create("mix", &engine.getDispatcher()));
        engine.subscribeHandlers();
        post(engine, load("Mallet", "mallet.json", 0));
        post(engine, load("Saw Lead", "saw_lead.json", 1));
        post(engine, circle(0, {60, 64, 67, 72}).dump());
        post(engine, circle(1, {48, 55}).dump());
        post(engine, R"({"type":"PlayStateChanged","data":{"isPlaying":true}})");
        engine.drain();
        ZV_FUZZ_CHECK(engine.getRegistry().size() == 2);
        engine.advanceTransport();

        post(engine, std::string(reinterpret_cast<const char*>(data), size));
        engine.drain();
        for (int block = 0; block < 4; ++block) engine.advanceTransport();

        auto& graph = engine.getGraph();
        ZV_FUZZ_CHECK(graph.getExecutionOrder().size() == graph.getModules().size());
        ZV_FUZZ_CHECK(engine.getRegistry().size() <= 8);
        for (const auto& module : graph.getModules())
            if (module->getType() == "mix")
                for (const auto& port : module->getInputPorts()) ZV_FUZZ_CHECK(port->queued() <= 1);
        owned.reset();
    }
    ::shm_unlink(IPC::SharedMemory::objectName(in).c_str());
    ::shm_unlink(IPC::SharedMemory::objectName(out).c_str());
    return 0;
}
