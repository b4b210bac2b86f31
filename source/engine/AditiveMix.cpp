/*
 * Mixes any number of signals into one buffer by adding them scaled and passing the sum through
 * tanh. mixInto collects full-length inputs in groups of up to four and hands each group to a loop
 * compiled for the machine's instruction set, while shorter inputs go through a plain loop. The
 * first write to the buffer overwrites or clears it, and later ones add to it. mix wraps the
 * result in a new signal.
 */
#include "engine/AditiveMix.hpp"

#include <algorithm>
#include <cmath>

#include "engine/util/FastMath.hpp"
#include "engine/util/VectorIsa.hpp"

namespace Engine::Core {

namespace {

constexpr std::size_t kGroup = 4;

// Adds up to four inputs' terms per sample, in input order, onto out (onto zero
// for the first group): the same sums as adding one input after another.
template <std::size_t K, bool First>
__attribute__((always_inline)) inline void addGroupLoop(double* __restrict out, const double* const* src, double g,
                                                        std::size_t n) {
    // Slots from K on hold no pointer of this group, so they are not read.
    const double* a = src[0];
    const double* b = K > 1 ? src[1] : nullptr;
    const double* c = K > 2 ? src[2] : nullptr;
    const double* d = K > 3 ? src[3] : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        double s = First ? 0.0 : out[i];
        s += g * a[i];
        if constexpr (K > 1) s += g * b[i];
        if constexpr (K > 2) s += g * c[i];
        if constexpr (K > 3) s += g * d[i];
        out[i] = s;
    }
}

// The always-inline loop is compiled here under this target attribute, so it may only be called
// where the processor has AVX2; machineTable makes that choice.
template <std::size_t K, bool First>
__attribute__((target("avx2"))) void addGroupAvx2(double* out, const double* const* src, double g, std::size_t n) {
    addGroupLoop<K, First>(out, src, g, n);
}

template <std::size_t K, bool First>
__attribute__((target("avx512f"))) void addGroupAvx512(double* out, const double* const* src, double g,
                                                       std::size_t n) {
    addGroupLoop<K, First>(out, src, g, n);
}

template <std::size_t K, bool First>
void addGroupPortable(double* out, const double* const* src, double g, std::size_t n) {
    addGroupLoop<K, First>(out, src, g, n);
}

using AddFn = void (*)(double*, const double* const*, double, std::size_t);
using AddTable = AddFn[2][kGroup]; // [first][K - 1]

constexpr AddTable kAvx512 = {
    {&addGroupAvx512<1, false>, &addGroupAvx512<2, false>, &addGroupAvx512<3, false>, &addGroupAvx512<4, false>},
    {&addGroupAvx512<1, true>, &addGroupAvx512<2, true>, &addGroupAvx512<3, true>, &addGroupAvx512<4, true>}};
constexpr AddTable kAvx2 = {
    {&addGroupAvx2<1, false>, &addGroupAvx2<2, false>, &addGroupAvx2<3, false>, &addGroupAvx2<4, false>},
    {&addGroupAvx2<1, true>, &addGroupAvx2<2, true>, &addGroupAvx2<3, true>, &addGroupAvx2<4, true>}};
constexpr AddTable kPortable = {
    {&addGroupPortable<1, false>, &addGroupPortable<2, false>, &addGroupPortable<3, false>,
     &addGroupPortable<4, false>},
    {&addGroupPortable<1, true>, &addGroupPortable<2, true>, &addGroupPortable<3, true>,
     &addGroupPortable<4, true>}};

const AddTable& machineTable() {
    switch (Util::machineVectorIsa()) {
        case Util::VectorIsa::Avx512: return kAvx512;
        case Util::VectorIsa::Avx2: return kAvx2;
        default: return kPortable;
    }
}

} // namespace

bool AditiveMix::mixInto(const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs,
                         std::vector<double>& out) {
    if (inputs.empty()) return false;
    // Chosen once, at the first call, and kept for the process.
    static const AddTable& table = machineTable();
    const std::size_t n = inputs.front() ? inputs.front()->peekBuffer().size() : 0;
    // The count includes null entries: four entries give 0.9 / 2 = 0.45 even if one of them is
    // null.
    const double g = 0.9 / std::sqrt(static_cast<double>(inputs.size()));
    out.resize(n);
    double* dst = out.data();
    bool first = true;
    const double* group[kGroup];
    std::size_t grouped = 0;
    const auto flush = [&] {
        if (grouped == 0) return;
        // Six full-length inputs make two calls: table[1][3] overwrites dst with the first four,
        // then table[0][1] adds the other two.
        table[first ? 1 : 0][grouped - 1](dst, group, g, n);
        first = false;
        grouped = 0;
    };
    for (const auto& in : inputs) {
        if (!in) continue;
        const auto& buf = in->peekBuffer();
        if (buf.size() >= n) {
            group[grouped++] = buf.data();
            if (grouped == kGroup) flush();
            continue;
        }
        // a shorter input adds onto its own length only
        flush();
        // flush has just run, so first still being true means nothing was written yet and dst may
        // hold the previous contents of out.
        if (first) std::fill(out.begin(), out.end(), 0.0);
        first = false;
        for (std::size_t i = 0; i < buf.size(); ++i) dst[i] += g * buf[i];
    }
    flush();
    if (first) std::fill(out.begin(), out.end(), 0.0);
    Util::FastMath::tanhInPlace(dst, n);
    return true;
}

// An empty list gives a null signal; a null first entry gives a signal with no frames.
std::shared_ptr<Signal::AudioSignal> AditiveMix::mix(
    const std::vector<std::shared_ptr<Signal::AudioSignal>>& inputs) {
    std::vector<double> out;
    if (!mixInto(inputs, out)) return nullptr;
    const std::size_t n = out.size();
    return std::make_shared<Signal::AudioSignal>(std::move(out), n);
}

} // namespace Engine::Core
