#pragma once
// A graph of modules and the links between their ports, processed once per
// block in a topological order that is rebuilt after every change. Changes
// and processing run on the engine thread; the graph has no lock.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/ConnectionInfo.hpp"
#include "common/ModuleInfo.hpp"
#include "engine/AudioContext.hpp"
#include "engine/Connection.hpp"
#include "engine/IModule.hpp"
#include "engine/InputPort.hpp"
#include "engine/OutputPort.hpp"

namespace Engine {

class AudioGraph {
public:
    using ModuleList = std::vector<std::unique_ptr<Module::IModule>>;
    using ConnectionList = std::vector<std::shared_ptr<Port::Connection>>;
    using ExecutionOrder = std::vector<Module::IModule*>;
    using ParamReport = std::map<std::string, Common::ModuleInfo>;
    using ConnectionTable = std::vector<std::shared_ptr<ConnectionInfo>>;

    AudioGraph();
    virtual ~AudioGraph();
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;
    // Leaves the source empty.
    AudioGraph(AudioGraph&& other) noexcept;
    AudioGraph& operator=(AudioGraph&& other) noexcept;

    // Takes the module over. Null throws std::invalid_argument; a module
    // already held is left as it is.
    void addModule(std::unique_ptr<Module::IModule> module);
    // Records the link and connects the ports. Null throws std::invalid_argument.
    void connect(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target);
    // Drops the first record of this link and every port link between the two.
    // Null or unknown link throws std::invalid_argument.
    void disconnect(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target);
    // Drops the module's links, then deletes it. Unknown id throws std::invalid_argument.
    void removeModule(int id);

    // Batch building: addModule and connect without rebuilding the order.
    // Call updateExecutionOrder once after the last change; the order is the
    // one the step-by-step calls would have left (it depends only on the
    // final modules and links). Until then the old order is processed.
    void addModuleDeferred(std::unique_ptr<Module::IModule> module);
    void connectDeferred(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target);

    // Exact name (or name + "_" + id) first, else the first name containing
    // the text; empty text gives the first module; null when none.
    Module::IModule* getModuleByName(const std::string& text) const;
    // First module whose type contains the text; null when none.
    Module::IModule* getModulebyType(const std::string& text) const;

    // Processes every module of the execution order with `context`.
    void process();

    // Rebuilds the order; on a cycle logs it and leaves the order empty.
    void updateExecutionOrder();
    // Kahn's order (ready list used as a stack); throws std::runtime_error on a cycle.
    ExecutionOrder topologicalSort() const;

    // Clones of every module with fresh ports, links re-made by port name,
    // default context.
    std::unique_ptr<AudioGraph> clone() const;

    // Between blocks, for a graph about to play: its audio output ports draw
    // their blocks from one pool of the graph, made now with as many blocks
    // of `frames` as a pass holds at once (blocksInFlight); every other
    // output port makes its first block now, and every linked input has room
    // for its queue. The first pass then allocates (and first touches) none
    // of it, and every pass writes the same few blocks.
    void prepareBuffers(std::size_t frames);
    // Audio blocks a pass in the execution order holds at once, at most: a
    // block lives from its making until the last of its receivers has run,
    // one that reaches no input stays with its port; plus one.
    std::size_t blocksInFlight() const;

    const ModuleList& getModules() const { return modules; }
    const ConnectionList& getConnections() const { return connections; }
    const ExecutionOrder& getExecutionOrder() const { return executionOrder; }

    // Reports (read-only).
    ParamReport getAllParams() const;
    ParamReport getScopedParams(unsigned scope) const;
    ConnectionTable getConnectionInfos(unsigned scope) const;
    void printGraph(std::ostream& out) const;

    Core::AudioContext context;

private:
    static constexpr std::size_t kNoModule = static_cast<std::size_t>(-1);
    // Working lists of the sort and the clone, kept so that cloning a
    // template again allocates none of them.
    struct Scratch {
        using Owner = std::pair<const void*, std::size_t>;
        std::vector<Owner> outOwner;
        std::vector<Owner> inOwner;
        std::vector<std::pair<std::size_t, std::size_t>> links;
        std::vector<std::size_t> inDegree, first, fill, successors, ready, cloneAt;
    };

    // Port owners of `modules` into the scratch lists.
    void indexPortOwners() const;
    // Index of the module owning the port; kNoModule when none does.
    static std::size_t ownerIndex(const std::vector<Scratch::Owner>& owners, const void* port);
    // Kahn's order of nodes over scratch.links; false on a cycle.
    bool sortLinks(const ModuleList& nodes, ExecutionOrder& order) const;

    ModuleList modules;
    ConnectionList connections;
    ExecutionOrder executionOrder;
    mutable Scratch scratch;
};

} // namespace Engine
