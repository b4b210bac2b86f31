#pragma once
// Vector instruction sets a block loop is compiled for: a loop body is built
// once per set (target attributes) and the widest one the machine runs is
// picked once at run time. Every set gives the same bits; the engine builds
// without fused multiply-adds. Pure functions, callable from any thread.

namespace Engine::Util {

enum class VectorIsa { Portable, Avx2, Avx512 };

// The widest set this machine runs.
inline VectorIsa machineVectorIsa() {
    static const VectorIsa isa = __builtin_cpu_supports("avx512f") ? VectorIsa::Avx512
                                 : __builtin_cpu_supports("avx2")  ? VectorIsa::Avx2
                                                                   : VectorIsa::Portable;
    return isa;
}

// Whether this machine runs isa.
inline bool machineRuns(VectorIsa isa) { return static_cast<int>(isa) <= static_cast<int>(machineVectorIsa()); }

} // namespace Engine::Util
