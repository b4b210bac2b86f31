// Assembles a small graph of test modules, orders it and runs ten blocks.
#include <iostream>
#include <memory>

#include "TestModules.hpp"
#include "engine/AudioGraph.hpp"
#include "engine/ModuleFactory.hpp"
#include "engine/ModuleGroup.hpp"

using namespace GraphTest;
using Engine::Module::ModuleFactory;

namespace {

// These objects are initialized before main starts, so the factory already knows the three types
// there. The numbers passed to TestModule are its input and output counts.
const Engine::Module::AutoRegister demoSourceReg("demo_source", [](std::string n) {
    return std::make_unique<TestModule>(std::move(n), 0, 1);
});
const Engine::Module::AutoRegister demoMixReg("demo_mix", [](std::string n) {
    return std::make_unique<TestModule>(std::move(n), 2, 1);
});
const Engine::Module::AutoRegister demoSinkReg("demo_sink", [](std::string n) {
    return std::make_unique<TestModule>(std::move(n), 1, 0);
});

} // namespace

// Returns 1 when the final values are off, so the demo can serve as a test as well as an example.
int main() {
    auto& factory = ModuleFactory::instance();
    Engine::AudioGraph graph;
    Trace trace;

    auto sinkPtr = factory.create("demo_sink");
    auto mixPtr = factory.create("demo_mix");
    auto srcA = factory.create("demo_source");
    auto srcB = factory.create("demo_source");
    // These raw pointers stay valid after the moves below, because moving a unique_ptr hands over
    // ownership without relocating the module.
    auto* sink = dynamic_cast<TestModule*>(sinkPtr.get());
    auto* mix = mixPtr.get();
    dynamic_cast<TestModule&>(*srcA).level->value = 0.25;
    dynamic_cast<TestModule&>(*srcB).level->value = 0.5;
    // All four modules write to one trace, whose length then counts their runs together.
    for (auto* m : {sink, dynamic_cast<TestModule*>(mix), dynamic_cast<TestModule*>(srcA.get()),
                    dynamic_cast<TestModule*>(srcB.get())})
        m->trace = &trace;

    // A group holding a source of its own, feeding nothing outside: it only runs.
    auto group = std::make_unique<Engine::Module::ModuleGroup>("group");
    // This source gets no trace, so its runs are not part of the total checked at the end.
    group->getAudioGraph().addModule(factory.create("demo_source"));

    // Linking comes before adding, since srcA and srcB are null once they have been moved into the
    // graph.
    graph.connect(srcA->getOutputPorts()[0], mix->getInputPorts()[0]);
    graph.connect(srcB->getOutputPorts()[0], mix->getInputPorts()[1]);
    graph.connect(mix->getOutputPorts()[0], sink->getInputPorts()[0]);
    graph.addModule(std::move(sinkPtr));
    graph.addModule(std::move(mixPtr));
    graph.addModule(std::move(srcA));
    graph.addModule(std::move(srcB));
    graph.addModule(std::move(group));

    graph.printGraph(std::cout);
    std::cout << "Execution order:";
    for (auto* m : graph.getExecutionOrder()) std::cout << ' ' << m->getName();
    std::cout << '\n';

    int blocks = 0;
    for (; blocks < 10; ++blocks) graph.process();

    // The mix adds 0.25 and 0.5 to give 0.75, and four traced modules over ten blocks make 40
    // entries.
    const bool ok = sink->processed == 10 && sink->lastValue == 0.75 && trace.size() == 40;
    std::cout << "sink value " << sink->lastValue << " after " << sink->processed << " runs\n";
    if (!ok) {
        std::cout << "demo FAILED\n";
        return 1;
    }
    std::cout << "processed " << blocks << " blocks\n";
    return 0;
}
