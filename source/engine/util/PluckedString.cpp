#include "engine/util/PluckedString.hpp"

#include "engine/util/VectorIsa.hpp"

namespace Engine::Util {

namespace {

// Samples per chunk at most (scratch arrays on the stack).
constexpr std::size_t kChunk = 128;

using Lane = std::int32_t;

constexpr double kSizeD = static_cast<double>(StringLoop::kSize);
constexpr Lane kMaskLane = static_cast<Lane>(StringLoop::kMask);

// Reads of consecutive lanes from base = buffer + whole0, the wrap the same for every lane
// (given, not tested). Returns nonzero when a lane's slot is not whole0 + lane.
template <bool Wrapped>
__attribute__((always_inline)) inline Lane runOfReads(const double* __restrict base, Lane first, Lane whole0,
                                                      double delay, double* __restrict r, std::size_t c) {
    Lane mismatch = 0;
    const Lane n = static_cast<Lane>(c);
    for (Lane j = 0; j < n; ++j) {
        double pos = static_cast<double>(first + j) - delay;
        if constexpr (Wrapped) pos += kSizeD;
        const Lane whole = static_cast<Lane>(pos);
        const double frac = pos - static_cast<double>(whole);
        mismatch |= whole ^ (whole0 + j);
        r[j] = base[j + 1] * frac + (1.0 - frac) * base[j];
    }
    return mismatch;
}

// r[j] = loop.readAt(w0 + j, delay) for j < c, with w0 + c <= kSize: the same position,
// truncation and fraction per lane. Where the c reads start at consecutive buffer slots
// short of the buffer's end, the slots are loaded in a row, else one by one.
__attribute__((always_inline)) inline void readChunk(const StringLoop& loop, std::size_t w0, double delay,
                                                     double* __restrict r, std::size_t c) {
    if (!(delay >= 0.0 && delay < kSizeD)) {
        for (std::size_t j = 0; j < c; ++j) r[j] = loop.readAt(w0 + j, delay);
        return;
    }
    // from here on every position lies in [0, kSize]
    const double* __restrict buffer = loop.buffer.data();
    const Lane first = static_cast<Lane>(w0);
    const double posFirst = static_cast<double>(w0) - delay;
    const double posLast = static_cast<double>(w0 + c - 1) - delay;
    // positions grow with the lane: the first and last tell whether every lane wraps alike
    if ((posFirst < 0.0) == (posLast < 0.0)) {
        const bool wrapped = posFirst < 0.0;
        const Lane whole0 = static_cast<Lane>(wrapped ? posFirst + kSizeD : posFirst);
        if (whole0 + static_cast<Lane>(c) <= kMaskLane) {
            const double* base = buffer + whole0;
            const Lane mismatch = wrapped ? runOfReads<true>(base, first, whole0, delay, r, c)
                                          : runOfReads<false>(base, first, whole0, delay, r, c);
            if (mismatch == 0) return;
        }
    }
    const Lane n = static_cast<Lane>(c);
    for (Lane j = 0; j < n; ++j) {
        double pos = static_cast<double>(first + j) - delay;
        pos = pos < 0.0 ? pos + kSizeD : pos;
        const Lane whole = static_cast<Lane>(pos);
        const double frac = pos - static_cast<double>(whole);
        const Lane i = whole & kMaskLane;
        r[j] = buffer[(i + 1) & kMaskLane] * frac + (1.0 - frac) * buffer[i];
    }
}

// One loop over c samples whose reads all lie behind the chunk's first write:
// reads first, then the low-pass, gain and writes. term[j] is the loop's share of the output.
__attribute__((always_inline)) inline void loopChunk(StringLoop& loop, double D, double S, double G, double L,
                                                     bool comb, const double* __restrict e,
                                                     double* __restrict term, std::size_t c) {
    const std::size_t w0 = loop.writeIndex;
    double reads[kChunk + 1];
    double strikes[kChunk];
    reads[0] = loop.prevSample;
    double* __restrict r = reads + 1;
    readChunk(loop, w0, D, r, c);
    if (comb) readChunk(loop, w0, S, strikes, c);
    double* __restrict dst = loop.buffer.data() + w0;
    for (std::size_t j = 0; j < c; ++j) {
        term[j] = comb ? (r[j] - strikes[j]) * 0.707 : r[j];
        const double u = L * reads[j] + (1.0 - L) * r[j];
        const double z = u * G + e[j];
        dst[j] = std::abs(z) < 1e-30 ? 0.0 : z;
    }
    loop.prevSample = r[c - 1];
    loop.writeIndex = (w0 + c) & StringLoop::kMask;
}

__attribute__((always_inline)) inline void chunkBody(std::array<StringLoop, 2>& loops, const PluckedStringBlock& b,
                                                     bool comb, const double* e, double* __restrict out,
                                                     std::size_t c) {
    double second[kChunk];
    loopChunk(loops[0], b.D[0], b.S[0], b.G[0], b.L, comb, e, out, c);
    loopChunk(loops[1], b.D[1], b.S[1], b.G[1], b.L, comb, e, second, c);
    for (std::size_t j = 0; j < c; ++j) out[j] = 0.5 * ((0.0 + out[j]) + second[j]);
}

__attribute__((target("avx2"))) void chunkAvx2(std::array<StringLoop, 2>& loops, const PluckedStringBlock& b,
                                               bool comb, const double* e, double* out, std::size_t c) {
    chunkBody(loops, b, comb, e, out, c);
}

void chunkPortable(std::array<StringLoop, 2>& loops, const PluckedStringBlock& b, bool comb, const double* e,
                   double* out, std::size_t c) {
    chunkBody(loops, b, comb, e, out, c);
}

using ChunkFn = void (*)(std::array<StringLoop, 2>&, const PluckedStringBlock&, bool, const double*, double*,
                         std::size_t);

ChunkFn chosenChunk() {
    static const ChunkFn chosen = machineRuns(VectorIsa::Avx2) ? &chunkAvx2 : &chunkPortable;
    return chosen;
}

} // namespace

void PluckedString::excite(const double* in, std::size_t inCount, std::size_t i0, std::size_t c,
                           const PluckedStringBlock& b, double* e, std::size_t& resting) {
    if (burstRemaining == 0 && (!in || i0 >= inCount)) {
        // no input: once a step leaves the state where it is, it stays there
        const double next = exciteState + (0.0 - exciteState) * b.c;
        if (next == exciteState) {
            exciteState = next;
            if (resting < c) {
                const double v = b.Hc * next;
                for (std::size_t j = 0; j < c; ++j) e[j] = v;
                resting = c;
            }
            return;
        }
    }
    resting = 0;
    for (std::size_t j = 0; j < c; ++j) {
        const std::size_t i = i0 + j;
        double x = (in && i < inCount) ? in[i] : 0.0;
        if (burstRemaining > 0) {
            --burstRemaining;
            x += nextNoise() * b.amp;
        }
        exciteState = exciteState + (x - exciteState) * b.c;
        e[j] = b.Hc * exciteState;
    }
}

void PluckedString::process(const double* in, std::size_t inCount, double* out, std::size_t n, bool gate,
                            const PluckedStringBlock& b) {
    if (gate && !prevGate) burstRemaining = static_cast<std::size_t>(b.D[0]);
    prevGate = gate;
    const bool comb = b.strike >= 0.01;
    // A chunk shorter than the shortest delay less one reads only what was written before it.
    std::size_t reach = kChunk;
    const auto bound = [&reach](double delay) {
        if (!(delay >= 2.0)) reach = 1;
        else if (delay < static_cast<double>(kChunk + 1)) reach = std::min(reach, static_cast<std::size_t>(delay) - 1);
    };
    bound(b.D[0]);
    bound(b.D[1]);
    if (comb) {
        bound(b.S[0]);
        bound(b.S[1]);
    }
    const ChunkFn chunk = chosenChunk();
    double e[kChunk];
    std::size_t resting = 0;
    for (std::size_t i = 0; i < n;) {
        const std::size_t c = std::min({n - i, reach, StringLoop::kSize - loops[0].writeIndex,
                                        StringLoop::kSize - loops[1].writeIndex});
        excite(in, inCount, i, c, b, e, resting);
        chunk(loops, b, comb, e, out + i, c);
        i += c;
    }
}

} // namespace Engine::Util
