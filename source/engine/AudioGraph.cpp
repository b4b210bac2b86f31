/*
 * Keeps the modules and the links between their ports, derives from them the order in which
 * process runs the modules, and copies, measures and describes the result. The calls that change
 * the graph at once end in updateExecutionOrder, which stores what topologicalSort returns. The
 * sort and clone work on the same scratch lists: indexPortOwners ties ports to module indexes,
 * links become index pairs, and sortLinks turns the pairs into an order. The stored order is made
 * of raw pointers into the module list, so it must be cleared or rebuilt when a module goes. After
 * batch building, updateExecutionOrder has to run before process, blocksInFlight or
 * prepareBuffers, because these read the stored order.
 */
#include "engine/AudioGraph.hpp"

#include <algorithm>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/ModuleGroup.hpp"
#include "engine/Parameters.hpp"

namespace Engine {

namespace {

// True when the clone's ports already are fresh copies of the source's:
// same names and types in the same order, no object shared, nothing
// connected or queued.
bool hasFreshPorts(Module::IModule& source, Module::IModule& copy) {
    auto& srcIn = source.getInputPorts();
    auto& srcOut = source.getOutputPorts();
    auto& cpyIn = copy.getInputPorts();
    auto& cpyOut = copy.getOutputPorts();
    // Equal sizes let the loops below index both lists with one i. A false result makes clone
    // replace both port lists, so a single port that differs is enough to rebuild them.
    if (srcIn.size() != cpyIn.size() || srcOut.size() != cpyOut.size()) return false;
    for (std::size_t i = 0; i < srcIn.size(); ++i) {
        const auto& a = srcIn[i];
        const auto& b = cpyIn[i];
        if (!a || !b || a == b || a->getName() != b->getName() || a->getType() != b->getType() || !b->empty())
            return false;
    }
    for (std::size_t i = 0; i < srcOut.size(); ++i) {
        const auto& a = srcOut[i];
        const auto& b = cpyOut[i];
        if (!a || !b || a == b || a->getName() != b->getName() || a->getType() != b->getType() ||
            !b->getConnections().empty() || b->getLastSignal())
            return false;
    }
    // A port object listed twice in the copy is no fresh list either.
    for (std::size_t i = 0; i < cpyIn.size(); ++i)
        for (std::size_t j = i + 1; j < cpyIn.size(); ++j)
            if (cpyIn[i] == cpyIn[j]) return false;
    for (std::size_t i = 0; i < cpyOut.size(); ++i)
        for (std::size_t j = i + 1; j < cpyOut.size(); ++j)
            if (cpyOut[i] == cpyOut[j]) return false;
    return true;
}

// Shared by topologicalSort, which throws it, and clone, which reports it without throwing, so
// both give the same text.
const char* const kCycleError = "Cycle detected in AudioGraph - cannot process";

// A graph without an order processes nothing; the reason goes to standard error.
void reportOrderError(const char* why) {
    std::cerr << "AudioGraph::updateExecutionOrder error: " << why << std::endl;
}

// Scans the ports of the modules in list order, so for a port listed twice the first module wins,
// as in ownerIndex. It needs no index built beforehand and leaves the scratch lists untouched,
// which suits the reports.
Module::IModule* ownerOfOutput(const AudioGraph::ModuleList& modules, const Port::OutputPort* port) {
    if (!port) return nullptr;
    for (const auto& m : modules)
        for (const auto& p : m->getOutputPorts())
            if (p.get() == port) return m.get();
    return nullptr;
}

Module::IModule* ownerOfInput(const AudioGraph::ModuleList& modules, const Port::InputPort* port) {
    if (!port) return nullptr;
    for (const auto& m : modules)
        for (const auto& p : m->getInputPorts())
            if (p.get() == port) return m.get();
    return nullptr;
}

const char* typeName(Signal::SignalType type) {
    switch (static_cast<int>(type)) {
    case 1: return "Audio";
    case 2: return "Control";
    case 3: return "Event";
    default: return "Unknown";
    }
}

// Appends to whatever the entry already holds, so modules reported under one name collect their
// parameters in one list. Null entries are skipped.
void appendParams(Common::ModuleInfo& entry, const Module::Parameters& params) {
    for (const auto& p : params.getParameters())
        if (p) entry.params.push_back(p);
}

} // namespace

AudioGraph::AudioGraph() = default;

AudioGraph::~AudioGraph() {
    // The raw pointers go first, then the links with their shares of the ports, and last the
    // modules, reset one by one so that they are destroyed in list order.
    executionOrder.clear();
    connections.clear();
    for (auto& m : modules) m.reset();
}

// The moved execution order stays valid because moving the list of unique_ptr leaves the modules
// at their addresses. The scratch lists are not moved: they carry nothing from one sort or clone
// to the next.
AudioGraph::AudioGraph(AudioGraph&& other) noexcept
    : context(other.context),
      modules(std::move(other.modules)),
      connections(std::move(other.connections)),
      executionOrder(std::move(other.executionOrder)) {
    other.modules.clear();
    other.connections.clear();
    other.executionOrder.clear();
    other.context = Core::AudioContext{};
}

AudioGraph& AudioGraph::operator=(AudioGraph&& other) noexcept {
    // Without this check a self-move would delete the graph's own modules in the lines below.
    if (this == &other) return *this;
    executionOrder.clear();
    connections.clear();
    for (auto& m : modules) m.reset();
    modules.clear();

    context = other.context;
    modules = std::move(other.modules);
    connections = std::move(other.connections);
    executionOrder = std::move(other.executionOrder);
    other.modules.clear();
    other.connections.clear();
    other.executionOrder.clear();
    other.context = Core::AudioContext{};
    return *this;
}

void AudioGraph::addModule(std::unique_ptr<Module::IModule> module) {
    // The address is taken before the move, which leaves module null. If the graph already held
    // the module somewhere before the end of its list, the last entry differs from it and the
    // order is not rebuilt.
    Module::IModule* added = module.get();
    addModuleDeferred(std::move(module));
    if (!modules.empty() && modules.back().get() == added) updateExecutionOrder();
}

void AudioGraph::addModuleDeferred(std::unique_ptr<Module::IModule> module) {
    if (!module) throw std::invalid_argument("Cannot add null module to AudioGraph");
    // A second unique_ptr to a module already held would delete it on return and leave the graph's
    // entry dangling, so the list is searched before anything is stored.
    for (const auto& m : modules) {
        if (m.get() == module.get()) {
            // Already ours: the graph's entry keeps owning it.
            (void)module.release();
            return;
        }
    }
    modules.push_back(std::move(module));
}

void AudioGraph::connect(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target) {
    connectDeferred(std::move(source), std::move(target));
    updateExecutionOrder();
}

void AudioGraph::connectDeferred(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target) {
    if (!source || !target) throw std::invalid_argument("Cannot connect null ports");
    // The link is kept in two places that must agree: this record feeds the sort, clone and the
    // reports, while the port's own connection list is what blocksInFlight reads. Duplicates are
    // not filtered, so connecting the same pair twice gives two records.
    connections.push_back(std::make_shared<Port::Connection>(source, target));
    source->connect(target);
}

void AudioGraph::disconnect(std::shared_ptr<Port::OutputPort> source, std::shared_ptr<Port::InputPort> target) {
    if (!source || !target) throw std::invalid_argument("Cannot disconnect null ports");
    // Ports are matched by identity, not by name. A pair without a record throws before the
    // records or the ports are touched.
    auto it = std::find_if(connections.begin(), connections.end(), [&](const auto& c) {
        return c->getSource() == source && c->getTarget() == target;
    });
    if (it == connections.end())
        throw std::invalid_argument("Connection does not exist between the specified ports");
    connections.erase(it);
    source->disconnect(target);
    updateExecutionOrder();
}

void AudioGraph::removeModule(int id) {
    auto it = std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m->getId() == id; });
    if (it == modules.end())
        throw std::invalid_argument("Module ID " + std::to_string(id) + " not found in AudioGraph");
    Module::IModule* module = it->get();

    // Both lambdas read the port lists through the raw pointer, so they may be called only until
    // the module is erased below.
    auto ownsOutput = [&](const Port::OutputPort* p) {
        for (const auto& o : module->getOutputPorts())
            if (o.get() == p) return true;
        return false;
    };
    auto ownsInput = [&](const Port::InputPort* p) {
        for (const auto& i : module->getInputPorts())
            if (i.get() == p) return true;
        return false;
    };

    // The surviving links keep their relative order, which matters because sortLinks visits
    // successors in link order and so may order modules differently if it changed.
    ConnectionList kept;
    kept.reserve(connections.size());
    for (auto& c : connections) {
        const auto src = c->getSource();
        const auto tgt = c->getTarget();
        const bool fromModule = ownsOutput(src.get());
        const bool toModule = ownsInput(tgt.get());
        if (!fromModule && !toModule) {
            kept.push_back(std::move(c));
            continue;
        }
        // Stop other modules feeding the ports that are about to go away.
        if (toModule) src->disconnect(tgt);
    }
    connections = std::move(kept);

    // Cleared before the erase because it still holds a pointer to the module about to be deleted.
    // The iterator is still valid here, since the module list has not changed since the search.
    executionOrder.clear();
    modules.erase(it);
    updateExecutionOrder();
}

Module::IModule* AudioGraph::getModuleByName(const std::string& text) const {
    if (modules.empty()) return nullptr;
    if (text.empty()) return modules.front().get();
    // The whole list is tried for an exact match before any partial one. For the text "osc", a
    // module named "osc_3" with id 3 is returned even if "my_osc" stands earlier in the list.
    for (const auto& m : modules) {
        const std::string n = m->getName();
        if (n == text || n == text + "_" + std::to_string(m->getId())) return m.get();
    }
    for (const auto& m : modules) {
        if (m->getName().find(text) != std::string::npos) return m.get();
    }
    return nullptr;
}

Module::IModule* AudioGraph::getModulebyType(const std::string& text) const {
    // Empty text is found at position 0 of any type, so it gives the first module, or null in an
    // empty graph.
    for (const auto& m : modules) {
        if (m->getType().find(text) != std::string::npos) return m.get();
    }
    return nullptr;
}

void AudioGraph::process() {
    for (auto* m : executionOrder) m->process(context);
}

void AudioGraph::updateExecutionOrder() {
    try {
        // The sort builds its result in a local list, so the stored order is replaced only once
        // the sort has succeeded. When it throws, the old order is dropped too, and process runs
        // nothing until a later rebuild succeeds.
        executionOrder = topologicalSort();
    } catch (const std::exception& e) {
        reportOrderError(e.what());
        executionOrder.clear();
    }
}

void AudioGraph::indexPortOwners() const {
    // (port, module index) sorted by port, then by module: for a port listed
    // by more than one module the first of them owns it.
    scratch.outOwner.clear();
    // The entries are plain addresses and indexes, valid only while the modules and their port
    // lists stay unchanged, so topologicalSort and clone refill them before looking anything up.
    // Being const does not make these calls independent: they write the same scratch lists, so two
    // of them must not overlap on one graph.
    scratch.inOwner.clear();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        for (const auto& p : modules[i]->getOutputPorts()) scratch.outOwner.emplace_back(p.get(), i);
        for (const auto& p : modules[i]->getInputPorts()) scratch.inOwner.emplace_back(p.get(), i);
    }
    const auto byPort = [](const Scratch::Owner& a, const Scratch::Owner& b) {
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // comparison does not promise.
        if (a.first != b.first) return std::less<const void*>()(a.first, b.first);
        return a.second < b.second;
    };
    std::sort(scratch.outOwner.begin(), scratch.outOwner.end(), byPort);
    std::sort(scratch.inOwner.begin(), scratch.inOwner.end(), byPort);
}

std::size_t AudioGraph::ownerIndex(const std::vector<Scratch::Owner>& owners, const void* port) {
    if (!port) return kNoModule;
    // Needs a list sorted by indexPortOwners. The search compares ports only and lands on the
    // first entry for the port, which has the lowest module index: with (p, 0) and (p, 2) in the
    // list the answer is 0.
    const auto it = std::lower_bound(owners.begin(), owners.end(), port, [](const Scratch::Owner& o, const void* p) {
        return std::less<const void*>()(o.first, p);
    });
    return it != owners.end() && it->first == port ? it->second : kNoModule;
}

bool AudioGraph::sortLinks(const ModuleList& nodes, ExecutionOrder& order) const {
    // Each module's successors in one array, in link order.
    const std::size_t n = nodes.size();
    auto& inDegree = scratch.inDegree;
    auto& first = scratch.first;
    auto& successors = scratch.successors;
    auto& ready = scratch.ready;
    // Expects scratch.links to hold index pairs below n. A repeated link is counted twice here and
    // taken off twice in the main loop, so it does no harm to the result.
    inDegree.assign(n, 0);
    first.assign(n + 1, 0);
    for (const auto& [from, to] : scratch.links) {
        ++first[from + 1];
        ++inDegree[to];
    }
    // Running sums turn the counts into start positions. Three nodes with links 0-1, 0-2 and 1-2
    // give counts {0, 2, 1, 0} and then {0, 2, 3, 3}: node 0 has successors 0 and 1 of the array,
    // node 1 has successor 2, and node 2 has none.
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    successors.resize(scratch.links.size());
    // A second copy of the starts moves forward as the successors are written, because first must
    // stay intact for the main loop. In the example above the array becomes {1, 2, 2}.
    scratch.fill.assign(first.begin(), first.end() - 1);
    for (const auto& [from, to] : scratch.links) successors[scratch.fill[from]++] = to;

    ready.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (inDegree[i] == 0) ready.push_back(i);

    order.clear();
    order.reserve(n);
    while (!ready.empty()) {
        // Taking from the back means that modules free to run go in reverse: three modules without
        // links are ordered 2, 1, 0. A module enters the list when its last incoming link is taken
        // off, so it follows everything that feeds it.
        const std::size_t i = ready.back();
        ready.pop_back();
        order.push_back(nodes[i].get());
        for (std::size_t k = first[i]; k < first[i + 1]; ++k) {
            if (--inDegree[successors[k]] == 0) ready.push_back(successors[k]);
        }
    }
    // Modules on a cycle, and those fed from one, never reach zero and are missing from the order.
    // On false the order is therefore partial, and the caller must not keep it.
    return order.size() == n;
}

AudioGraph::ExecutionOrder AudioGraph::topologicalSort() const {
    indexPortOwners();
    scratch.links.clear();
    for (const auto& c : connections) {
        const std::size_t s = ownerIndex(scratch.outOwner, c->getSource().get());
        const std::size_t t = ownerIndex(scratch.inOwner, c->getTarget().get());
        // A link with an end that no module owns cannot order anything. A module linked to itself
        // is left out as well, since its count would never reach zero and it would be reported as
        // a cycle.
        if (s == kNoModule || t == kNoModule || s == t) continue;
        scratch.links.emplace_back(s, t);
    }
    ExecutionOrder order;
    if (!sortLinks(modules, order)) throw std::runtime_error(kCycleError);
    return order;
}

std::unique_ptr<AudioGraph> AudioGraph::clone() const {
    auto copy = std::make_unique<AudioGraph>();
    // Index of each module's clone in the copy (kNoModule when it gave none).
    auto& cloneAt = scratch.cloneAt;
    // Modules that give no clone are skipped, so indexes in the copy can shift. If the second of
    // three gives none, the list ends as {0, kNoModule, 1}.
    cloneAt.assign(modules.size(), kNoModule);
    copy->modules.reserve(modules.size());
    copy->connections.reserve(connections.size());

    for (std::size_t i = 0; i < modules.size(); ++i) {
        const auto& m = modules[i];
        std::unique_ptr<Module::IModule> c = m->clone();
        if (!c) continue;
        // The links are re-made by port name on the clone, so its ports must be its own. Shared or
        // already connected ports would tie the copy to the original, and are replaced by new ones
        // with the same names and types.
        if (!hasFreshPorts(*m, *c)) {
            Module::InputPortList ins;
            for (const auto& p : m->getInputPorts())
                ins.push_back(std::make_shared<Port::InputPort>(p->getName(), p->getType()));
            Module::OutputPortList outs;
            for (const auto& p : m->getOutputPorts())
                outs.push_back(std::make_shared<Port::OutputPort>(p->getName(), p->getType()));
            c->getInputPorts() = std::move(ins);
            c->getOutputPorts() = std::move(outs);
        }
        cloneAt[i] = copy->modules.size();
        copy->modules.push_back(std::move(c));
    }

    // The copy's links between its modules, for its order.
    indexPortOwners();
    scratch.links.clear();
    for (const auto& conn : connections) {
        const auto& src = conn->getSource();
        const auto& tgt = conn->getTarget();
        const std::size_t s = ownerIndex(scratch.outOwner, src.get());
        const std::size_t t = ownerIndex(scratch.inOwner, tgt.get());
        // Two steps lead from a port to its clone: port to module index in this graph, then that
        // index to one in the copy. Either may fail, and the link is then logged and left out
        // while the rest of the copy goes on.
        const std::size_t sc = s == kNoModule ? kNoModule : cloneAt[s];
        const std::size_t tc = t == kNoModule ? kNoModule : cloneAt[t];
        if (sc == kNoModule || tc == kNoModule) {
            std::cerr << "AudioGraph::clone: can't find original modules for connection\n";
            continue;
        }
        auto out = copy->modules[sc]->getOutputPortByName(src->getName());
        auto in = copy->modules[tc]->getInputPortByName(tgt->getName());
        if (!out || !in) {
            std::cerr << "AudioGraph::clone: missing cloned ports for connection\n";
            continue;
        }
        // The deferred call spares a sort for each link; the single sort below covers them all.
        copy->connectDeferred(std::move(out), std::move(in));
        // Fresh ports belong to their clone alone, so the copy's sort would
        // find the same owners.
        if (sc != tc) scratch.links.emplace_back(sc, tc);
    }
    // Runs on this graph's scratch lists but with the copy's modules as nodes, so the pointers
    // stored are the copy's. On a cycle the copy is still returned, with an empty order, just as
    // updateExecutionOrder leaves a graph.
    if (!sortLinks(copy->modules, copy->executionOrder)) {
        reportOrderError(kCycleError);
        copy->executionOrder.clear();
    }
    return copy;
}

std::size_t AudioGraph::blocksInFlight() const {
    // Has two uses for lastUse: no audio receiver found yet, and a block never released during the
    // pass.
    constexpr std::size_t kKept = static_cast<std::size_t>(-1);
    std::unordered_map<const Port::InputPort*, std::size_t> place;
    // Maps an input port to the position at which its module runs. With an empty execution order
    // nothing is counted and the result is 1.
    for (std::size_t i = 0; i < executionOrder.size(); ++i)
        for (const auto& in : executionOrder[i]->getInputPorts())
            if (in) place.emplace(in.get(), i);
    // how many blocks are let go of after each place
    std::vector<std::size_t> freed(executionOrder.size(), 0);
    std::size_t live = 0, most = 0;
    for (std::size_t i = 0; i < executionOrder.size(); ++i) {
        for (const auto& out : executionOrder[i]->getOutputPorts()) {
            if (!out || out->getType() != Signal::SignalType::Audio) continue;
            std::size_t lastUse = kKept;
            for (const auto& in : out->getConnections()) {
                if (!in || in->getType() != Signal::SignalType::Audio) continue;
                const auto at = place.find(in.get());
                // a receiver outside the order, or one run before the sender, holds it on
                if (at == place.end() || at->second <= i) {
                    lastUse = kKept;
                    break;
                }
                lastUse = lastUse == kKept ? at->second : std::max(lastUse, at->second);
            }
            ++live;
            if (lastUse != kKept) ++freed[lastUse];
        }
        // The peak is taken before the release, because a module's inputs are still held while it
        // makes its outputs. For A to B to C with an unlinked output on C, the live count peaks at
        // 1, 2 and 2, so the result is 3.
        most = std::max(most, live);
        live -= freed[i];
    }
    return most + 1;
}

// The order must be current, as the pool's size comes from it. A new pool is made on each call and
// handed to the audio outputs of this graph's own modules.
void AudioGraph::prepareBuffers(std::size_t frames) {
    auto pool = std::make_shared<Signal::AudioBlockPool>();
    pool->reserve(blocksInFlight(), frames);
    for (const auto& m : modules)
        for (const auto& p : m->getOutputPorts()) {
            if (!p) continue;
            if (p->getType() == Signal::SignalType::Audio) p->drawBlocksFrom(pool);
            else p->prepareBlock(frames);
        }
    // Only linked inputs receive; one fed by several outputs queues one
    // signal from each.
    constexpr std::size_t kQueued = 4;
    // Runs once per link, so an input with three links gets the same request three times.
    for (const auto& c : connections) c->getTarget()->reserve(kQueued);
}

// ---- reports ----

AudioGraph::ParamReport AudioGraph::getAllParams() const {
    ParamReport report;
    for (const auto& m : modules) {
        // Tested before the group case, so a module that is both reports its own parameters and
        // its inner graph is not walked.
        if (const auto* params = dynamic_cast<const Module::Parameters*>(m.get())) {
            auto& entry = report[m->getName()];
            entry.type = m->getType();
            entry.id = m->getId();
            entry.name = m->getName();
            appendParams(entry, *params);
        } else if (const auto* group = dynamic_cast<const Module::ModuleGroup*>(m.get())) {
            // Recursion brings in nested groups too. An inner entry keeps its own name but takes
            // the type and id of the group holding it, and the outermost group wins because it
            // writes them last.
            for (const auto& [key, inner] : group->getAudioGraph().getAllParams()) {
                auto& entry = report[key];
                entry.name = key;
                entry.type = m->getType();
                entry.id = m->getId();
                entry.params.insert(entry.params.end(), inner.params.begin(), inner.params.end());
            }
        }
    }
    return report;
}

AudioGraph::ParamReport AudioGraph::getScopedParams(unsigned scope) const {
    ExecutionOrder inScope;
    if (scope == 0) {
        // Scope 0 reads the execution order rather than the module list, so a graph left without
        // an order reports nothing.
        inScope = executionOrder;
    } else {
        const std::string digits = std::to_string(scope);
        for (const auto& m : modules) {
            if (m->getName().find(digits) == std::string::npos) continue;
            if (const auto* group = dynamic_cast<const Module::ModuleGroup*>(m.get())) {
                const auto& order = group->getAudioGraph().getExecutionOrder();
                inScope.insert(inScope.end(), order.begin(), order.end());
            }
        }
    }
    ParamReport report;
    for (auto* m : inScope) {
        // A module without parameters still gets an entry. Groups are not opened here, unlike in
        // getAllParams.
        auto& entry = report[m->getName()];
        entry.type = m->getType();
        entry.id = m->getId();
        entry.name = m->getName();
        if (const auto* params = dynamic_cast<const Module::Parameters*>(m)) appendParams(entry, *params);
    }
    return report;
}

AudioGraph::ConnectionTable AudioGraph::getConnectionInfos(unsigned scope) const {
    const AudioGraph* chosen = this;
    if (scope != 0) {
        const std::string key = "instrument_" + std::to_string(scope);
        for (const auto& m : modules) {
            // The first module whose name contains the key decides. If there is none, or it is not
            // a group, the table describes this graph itself.
            if (m->getName().find(key) == std::string::npos) continue;
            if (const auto* group = dynamic_cast<const Module::ModuleGroup*>(m.get()))
                chosen = &group->getAudioGraph();
            break;
        }
    }

    std::unordered_map<const Port::OutputPort*, std::vector<const Port::InputPort*>> linked;
    std::unordered_set<const Port::InputPort*> targeted;
    for (const auto& c : chosen->connections) {
        // Grouping by output port keeps the targets in link order, and the set lets the input loop
        // below skip ports that already appear in an output's row.
        linked[c->getSource().get()].push_back(c->getTarget().get());
        targeted.insert(c->getTarget().get());
    }

    ConnectionTable rows;
    auto row = [&](std::string sm, std::string sp, std::string tm, std::string tp, Signal::SignalType t) {
        rows.push_back(std::make_shared<ConnectionInfo>(
            ConnectionInfo{std::move(sm), std::move(sp), std::move(tm), std::move(tp), typeName(t)}));
    };
    // Gives one row per link, plus one for each unlinked port. With osc.out linked to filter.in
    // and filter.out free, the rows are osc, out, filter, in and then filter, out, "none" with an
    // empty port name.
    for (const auto& m : chosen->modules) {
        for (const auto& p : m->getOutputPorts()) {
            if (!p) continue;
            auto it = linked.find(p.get());
            if (it == linked.end()) {
                row(m->getName(), p->getName(), "none", "", p->getType());
                continue;
            }
            for (const auto* target : it->second) {
                const Module::IModule* owner = ownerOfInput(chosen->modules, target);
                // A target that no module of the chosen graph lists leaves both names empty, which
                // sets it apart from the "none" of an unlinked output.
                if (owner && target)
                    row(m->getName(), p->getName(), owner->getName(), target->getName(), p->getType());
                else
                    row(m->getName(), p->getName(), "", "", p->getType());
            }
        }
        for (const auto& i : m->getInputPorts()) {
            if (i && !targeted.count(i.get())) row("none", "", m->getName(), i->getName(), i->getType());
        }
    }
    return rows;
}

void AudioGraph::printGraph(std::ostream& out) const {
    out << "AudioGraph summary\n";
    out << "Modules: " << modules.size() << "\n";
    out << "Connections: " << connections.size() << "\n";
    auto portList = [&out](const char* label, const auto& ports) {
        out << label;
        if (ports.empty()) {
            out << "(none)";
        } else {
            for (const auto& p : ports) out << (p ? p->getName() : std::string("null")) << ' ';
        }
        out << "\n";
    };
    for (const auto& m : modules) {
        out << "- Module: " << m->getName() << " [type=" << m->getType() << ", id=" << m->getId() << "]\n";
        portList("  Inputs: ", m->getInputPorts());
        portList("  Outputs: ", m->getOutputPorts());
    }
    out << "Connections:\n";
    if (connections.empty()) {
        out << "  (none)\n";
        return;
    }
    for (const auto& c : connections) {
        const auto src = c->getSource();
        const auto tgt = c->getTarget();
        // Owners are searched afresh for each link. A port that no module lists is printed as
        // "(unknown)" with its own name still shown.
        const Module::IModule* from = ownerOfOutput(modules, src.get());
        const Module::IModule* to = ownerOfInput(modules, tgt.get());
        out << "  " << (from ? from->getName() : std::string("(unknown)")) << "."
            << (src ? src->getName() : std::string("null")) << " -> "
            << (to ? to->getName() : std::string("(unknown)")) << "."
            << (tgt ? tgt->getName() : std::string("null")) << "\n";
    }
}

} // namespace Engine
