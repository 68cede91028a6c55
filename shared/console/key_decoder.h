// Terminal input bytes to events: a pure, table-driven decoder of the xterm sequences for the
// keys the programs use and of SGR mouse reports ("\e[<b;x;yM"; presses of buttons 0 and 2).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "shared/console/input_event.h"

namespace marl {

enum class DecodeKind {
    Event,     // `event` is set; `consumed` bytes were used
    Ignored,   // a complete sequence that means nothing here (a release, Shift+F1...): skip `consumed`
    NeedMore,  // the bytes are a prefix of a known sequence: wait for more (or for the Esc delay)
    Invalid,   // not a known sequence: `consumed` bytes (at least one) are dropped
};

struct DecodeResult {
    DecodeKind kind = DecodeKind::NeedMore;
    std::size_t consumed = 0;
    std::optional<InputEvent> event;
};

// Decodes the front of `bytes` (not empty). `at_end`: no more bytes will come soon (the Esc delay
// has passed), so a lone Esc, or an unfinished sequence, is the Esc key and what follows it.
// Plain bytes: Enter 13 (LF 10 too), Backspace 8 (127 too), Esc 27, other bytes as they are,
// UTF-8 sequences of a code page 437 glyph as that code, other UTF-8 ignored.
DecodeResult decode_input(std::span<const std::uint8_t> bytes, bool at_end);

// Keeps the bytes not yet decoded and when they came, so a lone Esc becomes the Esc key once
// `esc_delay` has passed with nothing after it. Time comes from the caller (a monotonic clock).
class InputDecoder {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    explicit InputDecoder(std::chrono::milliseconds esc_delay = std::chrono::milliseconds{50})
        : esc_delay_(esc_delay) {}

    void feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // The next event, decoding what is buffered; a held prefix is released once the delay passed.
    std::optional<InputEvent> next(TimePoint now);
    // How long the caller may block before next() should be asked again: none while nothing is
    // held (wait for bytes without limit), else the rest of the Esc delay.
    std::optional<std::chrono::milliseconds> wait_limit(TimePoint now) const;
    bool holding() const { return !pending_.empty(); }

private:
    std::chrono::milliseconds esc_delay_;
    std::deque<std::uint8_t> pending_;
    TimePoint last_byte_{};
};

}  // namespace marl
