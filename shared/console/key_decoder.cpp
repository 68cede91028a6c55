/*
 * Raw terminal bytes are queued in pending_ and turned into events one sequence at a time. feed()
 * appends bytes and stamps their arrival; next() copies the front of the queue into a fixed
 * window, lets decode_input() choose the escape, plain or UTF-8 path from the first byte, then
 * removes what the result consumed. Except for NeedMore, a result consumes at least one byte, so
 * the loop in next() ends. The decoding functions keep no state: an unfinished sequence is decoded
 * again from its first byte when more arrives.
 */
#include "shared/console/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "shared/console/cp437.h"

namespace marl {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;  // longer escape sequences are garbage

struct SequenceKey {
    std::string_view bytes;  // after the leading Esc
    std::uint8_t scan;
};

// xterm (normal and application cursor modes), VT220 editing keys, rxvt and the Linux console.
constexpr std::array<SequenceKey, 40> kSequences = {{
    {"OP", scan::kF1},    {"OQ", scan::kF2},    {"OR", scan::kF3},    {"OS", scan::kF4},
    {"[11~", scan::kF1},  {"[12~", scan::kF2},  {"[13~", scan::kF3},  {"[14~", scan::kF4},
    {"[15~", scan::kF5},  {"[17~", scan::kF6},  {"[18~", scan::kF7},  {"[19~", scan::kF8},
    {"[20~", scan::kF9},  {"[21~", scan::kF10}, {"[[A", scan::kF1},   {"[[B", scan::kF2},
    {"[[C", scan::kF3},   {"[[D", scan::kF4},   {"[[E", scan::kF5},   {"[A", scan::kUp},
    {"[B", scan::kDown},  {"[C", scan::kRight}, {"[D", scan::kLeft},  {"[H", scan::kHome},
    {"[F", scan::kEnd},   {"OA", scan::kUp},    {"OB", scan::kDown},  {"OC", scan::kRight},
    {"OD", scan::kLeft},  {"OH", scan::kHome},  {"OF", scan::kEnd},   {"[1~", scan::kHome},
    {"[2~", scan::kIns},  {"[3~", scan::kDel},  {"[4~", scan::kEnd},  {"[5~", scan::kPgUp},
    {"[6~", scan::kPgDn}, {"[7~", scan::kHome}, {"[8~", scan::kEnd},  {"[G", 0x4C},  // keypad 5
}};

DecodeResult event(std::size_t consumed, InputEvent e) { return {DecodeKind::Event, consumed, e}; }
DecodeResult ignored(std::size_t consumed) { return {DecodeKind::Ignored, consumed, std::nullopt}; }
DecodeResult invalid(std::size_t consumed) { return {DecodeKind::Invalid, consumed, std::nullopt}; }
DecodeResult need_more() { return {DecodeKind::NeedMore, 0, std::nullopt}; }

// The three ranges do not overlap, so each scan stops where the next part begins. Digits, ';' and
// the '<' of mouse reports are all parameter bytes.
bool is_csi_param(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_csi_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_csi_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The match covers the whole sequence: "[1;5A" does not find "[A", so Ctrl+Up is not taken for Up.
std::optional<std::uint8_t> lookup(std::span<const std::uint8_t> after_esc) {
    const std::string_view s(reinterpret_cast<const char*>(after_esc.data()), after_esc.size());
    for (const SequenceKey& k : kSequences) {
        if (k.bytes == s) return k.scan;
    }
    return std::nullopt;
}

// "<b;x;y" then M (press) or m (release). Only plain presses of the left and right buttons (with
// or without Shift, Alt, Ctrl) inside the 80 x 25 screen are events.
DecodeResult decode_sgr_mouse(std::span<const std::uint8_t> params, std::uint8_t final_byte,
                              std::size_t consumed) {
    std::array<long, 3> v{};
    std::size_t n = 0;
    bool digit_seen = false;
    for (std::size_t i = 1; i < params.size(); ++i) {  // params[0] is '<'
        const std::uint8_t b = params[i];
        if (b >= '0' && b <= '9') {
            // Tested before multiplying, so a value reaches at most 100000 * 10 + 9 = 1000009,
            // which fits a 32-bit long.
            if (v[n] > 100000) return ignored(consumed);
            v[n] = v[n] * 10 + (b - '0');
            digit_seen = true;
        } else if (b == ';' && digit_seen && n < 2) {
            // The n < 2 test above keeps v[n] inside the array, and digit_seen refuses an empty
            // field, as in "<0;;5".
            ++n;
            digit_seen = false;
        } else {
            return ignored(consumed);
        }
    }
    if (n != 2 || !digit_seen || final_byte != 'M') return ignored(consumed);
    // Clears the Shift, Alt and Ctrl bits: 18 (Ctrl + right) becomes 2, while 32 (motion) and 64
    // (wheel) survive and are refused below.
    const long button = v[0] & ~(4L | 8L | 16L);
    if (button != 0 && button != 2) return ignored(consumed);  // middle, motion, wheel
    if (v[1] < 1 || v[1] > 80 || v[2] < 1 || v[2] > 25) return ignored(consumed);
    return event(consumed, MousePress{button == 0 ? MouseButton::Left : MouseButton::Right,
                                      static_cast<int>(v[1]), static_cast<int>(v[2])});
}

// With at_end, an unfinished key sequence gives up only its Esc: "\e[1" becomes the Esc key, and
// later calls return '[' and '1' as ordinary keys.
DecodeResult decode_escape(std::span<const std::uint8_t> bytes, bool at_end) {
    const DecodeResult lone_esc = event(1, Key::ch(kEsc));
    if (bytes.size() == 1) return at_end ? lone_esc : need_more();
    const std::uint8_t second = bytes[1];
    // Only the first Esc is consumed, since the second may start a sequence: Esc Esc [ A gives
    // Esc, then Up.
    if (second == kEsc) return lone_esc;
    if (second == 'O') {  // SS3: one more byte
        if (bytes.size() < 3) return at_end ? lone_esc : need_more();
        if (auto scan_code = lookup(bytes.subspan(1, 2))) return event(3, Key::ext(*scan_code));
        return ignored(3);
    }
    if (second != '[') {
        if (second < 0x20 || second >= 0x7F) return lone_esc;  // Esc, then that byte on its own
        return ignored(2);                                     // Alt+key: not used
    }
    // CSI: parameters, intermediates, one final byte.
    if (bytes.size() >= 3 && bytes[2] == '[') {  // the Linux console's F1-F5: "\e[[A"
        if (bytes.size() < 4) return at_end ? lone_esc : need_more();
        if (auto scan_code = lookup(bytes.subspan(1, 3))) return event(4, Key::ext(*scan_code));
        return ignored(4);
    }
    std::size_t i = 2;
    while (i < bytes.size() && is_csi_param(bytes[i])) ++i;
    const std::size_t params_end = i;
    while (i < bytes.size() && is_csi_intermediate(bytes[i])) ++i;
    if (i >= bytes.size()) {
        // This comes before the at_end test, so an overlong run is dropped in one piece, not
        // replayed as typed keys.
        if (i >= kMaxSequence) return invalid(i);
        return at_end ? lone_esc : need_more();
    }
    // The offending byte stays: "\e[1" followed by 0x01 drops three bytes, and 0x01 is decoded
    // next. An Esc in that place can begin a new sequence.
    if (!is_csi_final(bytes[i])) return invalid(i);  // broken sequence: drop what was read
    const std::size_t consumed = i + 1;
    const std::uint8_t final_byte = bytes[i];
    // The raw bytes are skipped with the report, or they would come out as typed characters.
    if (params_end == 2 && final_byte == 'M') {  // old X10 mouse report: three raw bytes follow
        if (bytes.size() < 6) return at_end ? ignored(bytes.size()) : need_more();
        return ignored(6);
    }
    const auto params = bytes.subspan(2, params_end - 2);
    if (!params.empty() && params[0] == '<') return decode_sgr_mouse(params, final_byte, consumed);
    if (auto scan_code = lookup(bytes.subspan(1, consumed - 1))) return event(consumed, Key::ext(*scan_code));
    return ignored(consumed);  // a key with modifiers, a report: nothing the programs use
}

// Builds the code point six bits at a time: C3 A9 starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9,
// which is é, code 0x82. A sequence cut off at the end is dropped.
DecodeResult decode_utf8(std::span<const std::uint8_t> bytes, bool at_end) {
    const std::uint8_t lead = bytes[0];
    std::size_t length;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return invalid(1);
    }
    const std::size_t have = std::min(length, bytes.size());
    for (std::size_t i = 1; i < have; ++i) {
        // Checked even before the sequence is complete, so a bad byte is reported without waiting.
        // It is left in place: C3 then '(' drops one byte, and '(' is read next.
        if ((bytes[i] & 0xC0) != 0x80) return invalid(i);
        cp = (cp << 6) | (bytes[i] & 0x3F);
    }
    if (have < length) return at_end ? invalid(have) : need_more();
    // A code below 0x80 could not be told from an ASCII or control key, so only the upper half
    // passes.
    if (auto code = unicode_to_cp437(cp); code && *code >= 0x80) return event(length, Key::ch(*code));
    return ignored(length);
}

}  // namespace

DecodeResult decode_input(std::span<const std::uint8_t> bytes, bool at_end) {
    if (bytes.empty()) return need_more();
    const std::uint8_t b = bytes[0];
    if (b == kEsc) return decode_escape(bytes, at_end);
    if (b == '\r' || b == '\n') return event(1, Key::ch(kKeyEnter));
    if (b == 0x7F || b == 0x08) return event(1, Key::ch(kKeyBackspace));
    if (b == 0x00) return ignored(1);  // Ctrl+Space: a 0 would read as an extended-key prefix
    if (b < 0x80) return event(1, Key::ch(b));
    return decode_utf8(bytes, at_end);
}

void InputDecoder::feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    // An empty read must not restart the Esc delay.
    if (bytes.empty()) return;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    last_byte_ = now;
}

std::optional<InputEvent> InputDecoder::next(TimePoint now) {
    const bool at_end = now - last_byte_ >= esc_delay_;
    // A deque is not contiguous, so the span needs this copy.
    std::array<std::uint8_t, kMaxSequence> window{};
    while (!pending_.empty()) {
        const std::size_t n = std::min(pending_.size(), window.size());
        std::copy_n(pending_.begin(), n, window.begin());
        // A window shorter than what is held is never "at the end": more bytes do follow.
        const DecodeResult r = decode_input(std::span(window.data(), n), at_end && n == pending_.size());
        if (r.kind == DecodeKind::NeedMore) {
            if (n < pending_.size()) {  // a sequence longer than any we know: drop its lead byte
                pending_.pop_front();
                continue;
            }
            return std::nullopt;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(r.consumed));
        if (r.kind == DecodeKind::Event) return r.event;
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> InputDecoder::wait_limit(TimePoint now) const {
    if (pending_.empty()) return std::nullopt;
    // Elapsed time is rounded down, so the limit is never too short: 20.9 ms counts as 20 and
    // leaves 30 of a 50 ms delay. Once the delay is over, the difference turns negative and max()
    // gives 0.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_byte_);
    return std::max(std::chrono::milliseconds{0}, esc_delay_ - waited);
}

}  // namespace marl
