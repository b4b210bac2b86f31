/*
 * Builds the transport message as JSON text in a fixed buffer, from left to right. format resets
 * the write position, then calls the put functions in key order, and each appends at used.
 */
#include "engine/TransportReport.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/MessageKeys.hpp"

namespace Engine {

void TransportReport::put(std::string_view text) {
    // Text that does not fit is cut, so used never passes the buffer's end.
    const std::size_t n = std::min(text.size(), buffer.size() - used);
    std::memcpy(buffer.data() + used, text.data(), n);
    used += n;
}

void TransportReport::putNumber(double value) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value)) {
        put("null");
        return;
    }
    char* first = buffer.data() + used;
    const auto [end, ec] = std::to_chars(first, buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return;
    used = static_cast<std::size_t>(end - buffer.data());
    // A whole value comes out without a point: 48000.0 gives "48000" and gets ".0" added, while
    // "0.5" and "1e+20" stay as they are.
    if (std::string_view(first, static_cast<std::size_t>(end - first)).find_first_of(".e") == std::string_view::npos)
        put(".0");
}

void TransportReport::putNumber(std::uint64_t value) { putInteger(value); }

void TransportReport::putNumber(int value) { putInteger(value); }

std::string_view TransportReport::format(double playheadPhase, std::uint64_t bpm, double sampleRate,
                                         int bufferSize) {
    // Keys in sorted order, as the JSON writer puts them.
    auto key = [this](const char* name) {
        put("\"");
        put(name);
        put("\":");
    };
    used = 0;
    put("{");
    key(Key::Data);
    put("{");
    key(Key::Bpm);
    putNumber(bpm);
    put(",");
    key(Key::BufferSize);
    putNumber(bufferSize);
    put(",");
    key(Key::IsPlayingState);
    put("true,");
    key(Key::PlayheadPhase);
    putNumber(playheadPhase);
    put(",");
    key(Key::SampleRate);
    putNumber(sampleRate);
    put("},");
    key(Key::Type);
    put("\"");
    put(Message::TransportState);
    put("\"}");
    // Characters of a longer earlier text may remain after used, so readers must go by the view's
    // length.
    return {buffer.data(), used};
}

} // namespace Engine
