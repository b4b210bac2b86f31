#pragma once
// The engine as the GUI sees it: a peer on the GUI ends of the two mailboxes,
// the engine's loop on a thread of its own, and helpers to read the audio
// the test devices captured.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/AudioEngine.hpp"
#include "ipc/SharedMemory/SharedMemory.hpp"

namespace ZvTest {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Segment names of one engine, unique per process and call.
struct SegmentNames {
    std::string toEngine;
    std::string toGui;
};

inline SegmentNames uniqueSegments() {
    static int serial = 0;
    const std::string stem = "zv_test_engine_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    return {stem + "_in", stem + "_out"};
}

// Segments outlive their processes; tests remove theirs once both ends are open.
inline void unlinkSegments(const SegmentNames& names) {
    ::shm_unlink(IPC::SharedMemory::objectName(names.toEngine).c_str());
    ::shm_unlink(IPC::SharedMemory::objectName(names.toGui).c_str());
}

inline std::string presetPath(const std::string& file) { return std::string(ZV_SOURCE_PRESETS_DIR) + "/" + file; }

// The GUI end: sends requests and keeps every message the engine sent.
class GuiPeer {
public:
    explicit GuiPeer(const SegmentNames& names) : toEngine(names.toEngine, "gui"), fromEngine(names.toGui, "gui") {
        fromEngine.startReaderThread();
    }
    ~GuiPeer() { fromEngine.stopReaderThread(); }

    bool send(const json& message) { return toEngine.send(message.dump()); }
    bool send(const std::string& type, const json& data) { return send(json{{"type", type}, {"data", data}}); }
    bool sendRaw(const std::string& text) { return toEngine.send(text); }

    // Moves what arrived into `received`, in order.
    void pump() {
        std::lock_guard<std::mutex> lock(fromEngine.inboxMutex);
        while (!fromEngine.inbox.empty()) {
            received.push_back(json::parse(fromEngine.inbox.front(), nullptr, false));
            fromEngine.inbox.pop_front();
        }
    }

    // The next message of that type after the last one taken; none after timeout.
    std::optional<json> waitFor(const std::string& type, std::chrono::milliseconds timeout = 3000ms) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pump();
            for (; cursor < received.size(); ++cursor) {
                const json& m = received[cursor];
                if (m.is_object() && m.value("type", "") == type) return received[cursor++];
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Messages of that type that arrived within the given time.
    std::vector<json> collect(const std::string& type, std::chrono::milliseconds during) {
        std::this_thread::sleep_for(during);
        pump();
        std::vector<json> out;
        for (; cursor < received.size(); ++cursor)
            if (received[cursor].is_object() && received[cursor].value("type", "") == type)
                out.push_back(received[cursor]);
        return out;
    }

    IPC::SharedMemory toEngine;
    IPC::SharedMemory fromEngine;
    std::vector<json> received;
    std::size_t cursor = 0;
};

// An engine constructed, initialised and running its loop on its own thread,
// with a GUI peer. Destruction asks the loop to quit and joins it, so the
// device is closed (and a captured file complete) once this is gone.
class RunningEngine {
public:
    using Init = std::function<bool(Engine::AudioEngine&)>;

    explicit RunningEngine(Init init = [](Engine::AudioEngine& e) { return e.initialize(); })
        : names(uniqueSegments()) {
        std::promise<bool> ready;
        auto readyFuture = ready.get_future();
        thread = std::thread([this, init, ready = std::move(ready)]() mutable {
            std::unique_ptr<Engine::AudioEngine> engine;
            try {
                engine = std::make_unique<Engine::AudioEngine>(names.toEngine, names.toGui);
            } catch (...) {
                ready.set_exception(std::current_exception());
                return;
            }
            ready.set_value(init(*engine));
            engine->start();
            returned = true;
        });
        initialized = readyFuture.get();
        peer.emplace(names);
        unlinkSegments(names);
    }

    ~RunningEngine() {
        if (thread.joinable()) {
            if (!returned) peer->send(json{{"type", "QuitApplication"}});
            thread.join();
        }
        peer.reset();
    }

    // Waits for start to return; false when it did not within the timeout.
    bool join(std::chrono::milliseconds timeout = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        if (!returned) return false;
        thread.join();
        return true;
    }

    GuiPeer& gui() { return *peer; }

    SegmentNames names;
    bool initialized = false;
    std::atomic<bool> returned{false};

private:
    std::thread thread;
    std::optional<GuiPeer> peer;
};

// One circle with one division of the given notes, all active, as the GUI
// sends it after "GetCircleUpdate".
inline json circleUpdate(int track, const std::vector<int>& notes, int velocity = 100) {
    json list = json::array();
    for (int n : notes) list.push_back({{"active", true}, {"value", n}, {"velocity", velocity}, {"duration", 4}});
    json division = {{"subdivision", static_cast<int>(notes.size())}, {"mod", "normal"}, {"notes", list}};
    return {{"track", track},         {"circle_idx", 0},
            {"reset", true},          {"deleted", false},
            {"circles", json::array({{{"subdivisions", json::array({division})}}})}};
}

// Indices where the signal rises above threshold after at least `quiet`
// samples below it.
inline std::vector<std::size_t> onsets(const std::vector<double>& s, double threshold = 0.02,
                                       std::size_t quiet = 1000) {
    std::vector<std::size_t> out;
    bool any = false;
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) <= threshold) continue;
        if (!any || i - lastLoud > quiet) out.push_back(i);
        any = true;
        lastLoud = i;
    }
    return out;
}

// Requests the engine must refuse without changing anything, each with a
// piece of the error line it prints (empty: none expected). Files for the
// path cases are made in dir.
struct Malformed {
    std::string text;
    std::string error;
};

inline std::vector<Malformed> malformedRequests(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const std::string wrongExt = (dir / "mallet.txt").string();
    fs::copy_file(presetPath("mallet.json"), wrongExt, fs::copy_options::overwrite_existing);
    const std::string fifo = (dir / "fifo.json").string();
    ::mkfifo(fifo.c_str(), 0600);
    const std::string folder = (dir / "folder.json").string();
    fs::create_directories(folder);
    const std::string broken = (dir / "broken.json").string();
    std::ofstream(broken) << "{\"name\": \"Broken\", \"modules\": [";
    const std::string unknownType = (dir / "unknown.json").string();
    std::ofstream(unknownType) << R"({"name":"U","modules":[{"type":"theremin","name":"t"}],"connections":[]})";
    auto path = [](const std::string& p) {
        return json{{"type", "instr_path"}, {"data", {{"instr", "X"}, {"path", p}, {"track", 0}}}}.dump();
    };
    // More modules than an instrument may hold, and two sources into one audio input.
    const std::string tooLarge = (dir / "too_large.json").string();
    {
        json modules = json::array();
        for (int i = 0; i < 257; ++i) {
            std::string name = std::to_string(i);
            name.insert(0, 1, 'o');
            modules.push_back({{"type", "oscillator"}, {"name", name}});
        }
        std::ofstream(tooLarge) << json{{"name", "L"}, {"modules", modules}, {"connections", json::array()}}.dump();
    }
    const std::string twoSources = (dir / "two_sources.json").string();
    std::ofstream(twoSources) << R"({"name":"T","modules":[{"type":"oscillator","name":"a"},{"type":"oscillator","name":"b"},
        {"type":"instrument_audio_out","name":"instrument_audio_out"}],
        "connections":[{"from":"a:out","to":"instrument_audio_out:in"},{"from":"b:out","to":"instrument_audio_out:in"}]})";
    std::string withNul = presetPath("mallet.json");
    withNul.push_back('\0');
    withNul += ".json";
    const std::string deep = R"({"type":"instr_path","data":)" + std::string(15000, '[') + std::string(15000, ']') + "}";
    return {
        {R"({"type":"set_bpm","data":{"bpm":"120"}})", "type must be number, but is string"},
        {R"({"type":"set_bpm","data":{"bpm":true}})", "type must be number, but is boolean"},
        {R"({"type":"set_bpm","data":{"bpm":-30}})", "Tempo refused"},
        {R"({"type":"set_bpm","data":{"bpm":1000.5}})", "Tempo refused"},
        {R"({"type":"set_bpm","data":{"bpm":1e400}})", "invalid IPC message"},
        {R"({"type":"set_bpm","data":"fast"})", ""},
        {R"({"type":"set_bpm","data":{}})", ""},
        {R"({"type":"PlayStateChanged","data":{"isPlaying":1}})", "type must be boolean, but is number"},
        {R"({"type":"PlayStateChanged","data":{"isPlaying":"yes"}})", "type must be boolean, but is string"},
        {R"({"type":"PlayStateChanged"})", ""},
        {R"({"type":"PlayStateChanged","data":{}})", ""},
        {R"({"type":"InstrumentLoaded","data":{"instr":5}})", "type must be string, but is number"},
        {R"({"type":"InstrumentLoaded","data":{}})", "key 'instr' not found"},
        {R"({"type":"InstrumentLoaded","data":"Mallet"})", "cannot use operator[] with a string argument with string"},
        {R"({"type":"InstrumentLoaded","data":null})", "cannot use operator[] with a string argument with null"},
        {R"({"type":"InstrumentLoaded"})", "IPC message parse error"},
        {R"({"type":"instr_delete","data":{"slot":"2"}})", "type must be number, but is string"},
        {R"({"type":"instr_delete","data":{}})", "key 'slot' not found"},
        {R"({"type":"instr_delete","data":{"slot":1e12}})", "out of int range"},
        {R"({"type":"instr_delete","data":[2]})", "cannot use operator[] with a string argument with array"},
        {R"({"type":"instr_path","data":{"instr":"X"}})", "key 'path' not found"},
        {R"({"type":"instr_path","data":{"instr":"X","path":7}})", "type must be string, but is number"},
        {json{{"type", "instr_path"}, {"data", {{"instr", "X"}, {"path", presetPath("mallet.json")}, {"track", "0"}}}}
             .dump(),
         "type must be number, but is string"},
        {path("/nonexistent/zv.json"), "Could not open file: /nonexistent/zv.json"},
        {path(wrongExt), "Error loading instrument from path: Not an instrument file"},
        {path(fifo), "Could not open file: " + fifo},
        {path(folder), "Could not open file: " + folder},
        {path(broken), "Error loading instrument from path: "},
        {path(unknownType), "unknown module: theremin"},
        {path(withNul), "Path holds a NUL character"},
        {path(tooLarge), "Too many modules in instrument: 257 (at most 256)"},
        {path(twoSources), "Input port already connected in connection: instrument_audio_out:in"},
        {deep, "Received invalid IPC message"},
        {R"({"type":"get_module_info","data":{"module_name":5}})", ""},
        {"not json at all", "Received invalid IPC message"},
        {"[1,2]", "Received invalid IPC message"},
        {R"({"type":5})", "IPC message parse error"},
        {R"({"data":{}})", "Received invalid IPC message"},
        {R"({"type":"no_such_type"})", "No handlers for event type: no_such_type"},
    };
}

} // namespace ZvTest
