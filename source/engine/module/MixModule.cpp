/*
 * Sums the audio blocks waiting on a fixed set of inputs into one output block, and lends those
 * inputs out to callers that ask for a free one. Each pass collects the blocks into a reused list,
 * mixes them through the strategy and sends the result. Messages handled by name report the level
 * parameters or set them.
 */
#include "engine/module/MixModule.hpp"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "common/IVisitor.hpp"
#include "common/MessageKeys.hpp"
#include "engine/AditiveMix.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/util/ParamMessages.hpp"

namespace Engine::Module {

static AutoRegister oscModuleReg("mix", [](std::string name) -> std::unique_ptr<IModule> {
    return std::make_unique<MixModule>(std::move(name), 8);
});

MixModule::MixModule() : MixModule(std::string("MixModule"), 8) {}

MixModule::MixModule(std::string moduleName) : MixModule(std::move(moduleName), 8) {}

MixModule::MixModule(std::string moduleName, std::size_t count)
    : inputCount(count), mixStrategy(std::make_shared<Core::AditiveMix>()) {
    name = std::move(moduleName);
    initializePorts();
}

// The lists hold shared pointers, so the copy's levels and mixStrategy refer to the same objects
// as the source's. The lending state is copied as well: an input taken in the source counts as
// taken in the copy.
MixModule::MixModule(const MixModule& other)
    : BaseModule(other),
      Parameters(other),
      inputCount(other.inputCount),
      nextFree(other.nextFree),
      released(other.released),
      levels(other.levels),
      mixStrategy(other.mixStrategy) {
    // a voice's copy takes its first block without allocating
    present.reserve(inputCount);
}

MixModule::~MixModule() = default;

void MixModule::initializePorts() {
    outputPorts.push_back(std::make_shared<Port::OutputPort>("out", Signal::SignalType::Audio));
    for (std::size_t i = 0; i < inputCount; ++i) {
        inputPorts.push_back(std::make_shared<Port::InputPort>("in" + std::to_string(i), Signal::SignalType::Audio));
        auto level = std::make_shared<Param<double>>("input" + std::to_string(i) + "level", 0.5);
        levels.push_back(level);
        addParameter(level);
    }
    present.reserve(inputCount);
}

std::unique_ptr<IModule> MixModule::clone() const { return std::unique_ptr<IModule>(new MixModule(*this)); }

std::shared_ptr<Port::InputPort> MixModule::getFree() {
    // Returned inputs go out again before untouched ones, lowest index first. With in0 to in2 lent
    // and in1 given back, the next calls yield in1, then in3. Null means every input is lent.
    if (!released.empty()) {
        const std::size_t index = released.front();
        released.erase(released.begin());
        return inputPorts[index];
    }
    if (nextFree < inputPorts.size()) return inputPorts[nextFree++];
    return nullptr;
}

bool MixModule::release(const std::shared_ptr<Port::InputPort>& port) {
    if (!port) return false;
    // Only indexes below nextFree were ever lent, so a port outside that range, or of another
    // module, is refused.
    for (std::size_t i = 0; i < nextFree && i < inputPorts.size(); ++i) {
        if (inputPorts[i] != port) continue;
        // Inserting at the lower bound keeps released sorted and free of duplicates; getFree
        // relies on this when it takes the front.
        const auto at = std::lower_bound(released.begin(), released.end(), i);
        if (at != released.end() && *at == i) return false; // already given back
        released.insert(at, i);
        port->clear();
        return true;
    }
    return false;
}

void MixModule::process(Core::AudioContext&) {
    present.clear();
    for (const auto& port : inputPorts) {
        if (!port) continue;
        // An empty queue or a signal of another kind casts to null and is left out of the mix.
        if (auto sig = std::dynamic_pointer_cast<Signal::AudioSignal>(port->get())) present.push_back(std::move(sig));
    }
    if (present.empty() || !mixStrategy) return;
    Port::OutputPort* const out = outputPorts.empty() ? nullptr : outputPorts.front().get();
    // The exact type is compared, so a strategy derived from AditiveMix still goes through its own
    // mix().
    if (out && typeid(*mixStrategy) == typeid(Core::AditiveMix)) {
        // the additive sum straight into a reused block
        auto block = out->reuseAudio(present.front()->peekBuffer().size());
        Core::AditiveMix::mixInto(present, block->editBuffer());
        block->setBufferSize(block->peekBuffer().size());
        // Dropping the references before sending keeps this module from holding the input blocks
        // until its next pass.
        present.clear();
        out->send(std::move(block));
        return;
    }
    auto result = mixStrategy->mix(present);
    present.clear();
    if (result && out) out->send(std::move(result));
}

void MixModule::subscribe() {
    subscribeHandler(std::string(Message::GetModuleInfo), [this](const nlohmann::json& p) { handleGetModuleInfo(p); });
    subscribeHandler(std::string(Message::SetParam), [this](const nlohmann::json& p) { handleSetParam(p); });
}

void MixModule::accept(IVisitor& visitor) { visitor.visit(*this); }

nlohmann::json MixModule::parameterReport() const {
    return Util::numberReport(levels);
}

void MixModule::handleGetModuleInfo(const nlohmann::json& payload) {
    if (!isAddressedByName(payload)) return;
    sendModuleInfo(parameterReport(), {{Key::InputCount, static_cast<std::uint64_t>(inputCount)}});
}

void MixModule::handleSetParam(const nlohmann::json& payload) {
    if (!isAddressedByName(payload)) return;
    auto pIt = payload.find(Key::Parameters);
    // A message without a parameter object leaves the levels as they are.
    if (pIt == payload.end() || !pIt->is_object()) return;
    Util::setNumberParams(levels, *pIt);
}

} // namespace Engine::Module
