#pragma once
// The "transport_state" text, written into a buffer of its own: compact,
// keys in sorted order, numbers as the JSON writer gives them (a whole
// floating-point value keeps ".0"). Formatting allocates nothing, so the
// engine loop can report while it plays. Engine thread only.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Engine {

class TransportReport {
public:
    // The text for a playing transport; valid until the next call.
    std::string_view format(double playheadPhase, std::uint64_t bpm, double sampleRate, int bufferSize);

private:
    void put(std::string_view text);
    void putNumber(double value);
    void putNumber(std::uint64_t value);
    void putNumber(int value);
    template <typename Integer>
    void putInteger(Integer value) {
        const auto [end, ec] = std::to_chars(buffer.data() + used, buffer.data() + buffer.size(), value);
        if (ec == std::errc()) used = static_cast<std::size_t>(end - buffer.data());
    }

    std::array<char, 320> buffer{};
    std::size_t used = 0;
};

} // namespace Engine
