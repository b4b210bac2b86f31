/*
 * Lets an operation over modules be written outside the module classes, with one function per
 * concrete class and no casts. The overloads differ only in parameter type, so the choice is made
 * at compile time from the static type of the argument; a module therefore has to pass itself from
 * a function of its own class.
 */
#pragma once
// Visitor over the concrete module classes; a module's accept calls the
// overload for its own class. Engine thread only.

namespace Engine::Module {
// Declarations are enough for reference parameters and spare this header the module headers.
class ADSRModule;
class BodyResonatorModule;
class ArpegiatorModule;
class AudioOutModule;
class EnvelopeModule;
class FilterModule;
class Instrument;
class InstrumentAudioOutModule;
class MixModule;
class OscillatorModule;
class PolyrhythmicSequencerModule;
class SamplerModule;
class StepSequencerModule;
class WaveguideStringModule;
} // namespace Engine::Module

namespace Engine {

class IVisitor {
public:
    virtual ~IVisitor() = default;
    // All overloads are pure, so a new one must be implemented by each concrete visitor before it
    // compiles again.
    virtual void visit(Module::ADSRModule& module) = 0;
    virtual void visit(Module::BodyResonatorModule& module) = 0;
    virtual void visit(Module::ArpegiatorModule& module) = 0;
    virtual void visit(Module::AudioOutModule& module) = 0;
    virtual void visit(Module::EnvelopeModule& module) = 0;
    virtual void visit(Module::FilterModule& module) = 0;
    virtual void visit(Module::Instrument& module) = 0;
    virtual void visit(Module::InstrumentAudioOutModule& module) = 0;
    virtual void visit(Module::MixModule& module) = 0;
    virtual void visit(Module::OscillatorModule& module) = 0;
    virtual void visit(Module::PolyrhythmicSequencerModule& module) = 0;
    virtual void visit(Module::SamplerModule& module) = 0;
    virtual void visit(Module::StepSequencerModule& module) = 0;
    virtual void visit(Module::WaveguideStringModule& module) = 0;
};

} // namespace Engine
