/*
 * Converts the fixed-size configuration records between raw bytes and structs, and node addresses
 * between struct and text. Each decode and encode pair works from the same offset constants, so a
 * full-sized record that is decoded and encoded again gives back its bytes. TICNODE, TICAREA and
 * TICDIR decode from a zero-padded copy of the input, and encoding checks the size of the output
 * span first. Address parsing consumes its text from the front, part by part, and succeeds only
 * when nothing is left over.
 */
#include "shared/records/config_records.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace marl {

// These offsets are a file layout, not an implementation detail: a changed constant would misread
// files already on disk, so it stops the build here instead.
static_assert(NetRecord::kZone == 0 && NetRecord::kNet == 2 && NetRecord::kNode == 4 &&
              NetRecord::kPoint == 6 && NetRecord::kSize == 8);
static_assert(TICNODE::kTo == 0 && TICNODE::kFrom == TICNODE::kTo + NetRecord::kSize &&
              TICNODE::kPassword == TICNODE::kFrom + NetRecord::kSize && TICNODE::kSize == 25);
// The node maps lie back to back, 16 bytes each, from 105 up to the record's end at 201. The
// header's own assertion chains the text fields before them.
static_assert(TICAREA::kNum == 0 && TICAREA::kFpr == 2 && TICAREA::kCrash == TICAREA::kNodes + 16 &&
              TICAREA::kHold == TICAREA::kCrash + 16 && TICAREA::kReceive == TICAREA::kHold + 16 &&
              TICAREA::kSend == TICAREA::kReceive + 16 && TICAREA::kDirect == TICAREA::kSend + 16 &&
              TICAREA::kSize == 201);
static_assert(TICDIR::kMail == 0 && TICDIR::kSize == 122);

namespace {

// The record's bytes, zero-padded when the caller's span is shorter than the record, so that a
// decoder never reads past the data it was given.
template <std::size_t N>
std::array<std::uint8_t, N> padded(std::span<const std::uint8_t> bytes) {
    // The empty braces zero the array, which supplies the padding. Bytes beyond N are ignored, so
    // a longer span is accepted too.
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
    return out;
}

// Does no bounds check: offset + 16 must lie within the span. The decoder passes its padded array,
// where the last map ends exactly at 185 + 16 = 201.
NodeMap get_map(std::span<const std::uint8_t> bytes, std::size_t offset) {
    NodeMap map;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), NodeMap::kSize,
                map.bytes.begin());
    return map;
}

// Relies on the caller having checked the span with fits() first.
void put_map(std::span<std::uint8_t> bytes, std::size_t offset, const NodeMap& map) {
    std::copy(map.bytes.begin(), map.bytes.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Encoding into a span shorter than the record is a caller's error: asserted in debug builds,
// and in release builds nothing is written rather than writing past the span.
bool fits(std::span<std::uint8_t> bytes, std::size_t size) {
    assert(bytes.size() >= size);
    return bytes.size() >= size;
}

}  // namespace

// Makes no padded copy, unlike the other decoders, so the span must hold all eight bytes.
// TICNODE::decode ensures this by slicing its own padded array.
NetRecord NetRecord::decode(std::span<const std::uint8_t> bytes) {
    NetRecord r;
    r.Zone = get_u16(bytes, kZone);
    r.Net = get_u16(bytes, kNet);
    r.Node = get_u16(bytes, kNode);
    r.Point = get_u16(bytes, kPoint);
    return r;
}

void NetRecord::encode(std::span<std::uint8_t> bytes) const {
    // Tested before the first write, so a span that is too short is left untouched rather than
    // half encoded.
    if (!fits(bytes, kSize)) return;
    put_u16(bytes, kZone, Zone);
    put_u16(bytes, kNet, Net);
    put_u16(bytes, kNode, Node);
    put_u16(bytes, kPoint, Point);
}

// The parts are unsigned 16-bit numbers and are written as such: 65535, never -1.
std::string short_address(const NetRecord& a) {
    std::string text = std::to_string(a.Zone) + ':' + std::to_string(a.Net) + '/' +
                       std::to_string(a.Node);
    // Dropping a zero point loses nothing: parse_address reads "2:250/101" back with Point 0.
    if (a.Point != 0) text += '.' + std::to_string(a.Point);
    return text;
}

std::string full_address(const NetRecord& a) {
    return std::to_string(a.Zone) + ':' + std::to_string(a.Net) + '/' + std::to_string(a.Node) +
           '.' + std::to_string(a.Point);
}

namespace {

// Reads one decimal part of at most 65535 from the front of `text`.
std::optional<std::uint16_t> take_part(std::string_view& text) {
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[n] - '0');
        // Checked after every digit, not once at the end: the value is at most 65535 before a
        // step, so it never exceeds 655359 and cannot wrap, however long the digit run is.
        if (value > 65535) return std::nullopt;
        ++n;
    }
    // Tells a missing part from a zero one. The text is advanced only on success.
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return static_cast<std::uint16_t>(value);
}

// Consumes the character only when it matches, so a failed try leaves the text as it was and an
// optional separator can be probed.
bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<NetRecord> parse_address(std::string_view text) {
    NetRecord address;
    const auto zone = take_part(text);
    if (!zone || !take_char(text, ':')) return std::nullopt;
    const auto net = take_part(text);
    if (!net || !take_char(text, '/')) return std::nullopt;
    const auto node = take_part(text);
    if (!node) return std::nullopt;
    address.Zone = *zone;
    address.Net = *net;
    address.Node = *node;
    // The point is optional, but a dot commits to it: "2:250/1" keeps Point 0, while "2:250/1." is
    // refused.
    if (take_char(text, '.')) {
        const auto point = take_part(text);
        if (!point) return std::nullopt;
        address.Point = *point;
    }
    // Leftover text refuses the whole address: "2:250/1.2.3" still holds ".3" here.
    if (!text.empty()) return std::nullopt;
    return address;
}

TICNODE TICNODE::decode(std::span<const std::uint8_t> bytes) {
    const auto b = padded<kSize>(bytes);
    TICNODE n;
    n.to = NetRecord::decode(std::span(b).subspan(kTo, NetRecord::kSize));
    n.from = NetRecord::decode(std::span(b).subspan(kFrom, NetRecord::kSize));
    n.password = get_fixed_text<9>(b, kPassword);
    return n;
}

void TICNODE::encode(std::span<std::uint8_t> bytes) const {
    if (!fits(bytes, kSize)) return;
    // Both subspans are exactly NetRecord::kSize long, so the nested size checks hold once the
    // outer one has.
    to.encode(bytes.subspan(kTo, NetRecord::kSize));
    from.encode(bytes.subspan(kFrom, NetRecord::kSize));
    put_fixed_text(bytes, kPassword, password);
}

TICAREA TICAREA::decode(std::span<const std::uint8_t> bytes) {
    const auto b = padded<kSize>(bytes);
    TICAREA a;
    a.num = get_u16(b, kNum);
    a.fpr = get_u16(b, kFpr);
    a.name = get_fixed_text<9>(b, kName);
    a.move = get_fixed_text<61>(b, kMove);
    a.ivr = get_fixed_text<31>(b, kIvr);
    a.nodes = get_map(b, kNodes);
    a.crash = get_map(b, kCrash);
    a.hold = get_map(b, kHold);
    a.receive = get_map(b, kReceive);
    a.send = get_map(b, kSend);
    a.direct = get_map(b, kDirect);
    return a;
}

void TICAREA::encode(std::span<std::uint8_t> bytes) const {
    if (!fits(bytes, kSize)) return;
    put_u16(bytes, kNum, num);
    put_u16(bytes, kFpr, fpr);
    // Text fields are written at their full width, bytes after the first NUL included, so nothing
    // stale from the output buffer remains between fields.
    put_fixed_text(bytes, kName, name);
    put_fixed_text(bytes, kMove, move);
    put_fixed_text(bytes, kIvr, ivr);
    put_map(bytes, kNodes, nodes);
    put_map(bytes, kCrash, crash);
    put_map(bytes, kHold, hold);
    put_map(bytes, kReceive, receive);
    put_map(bytes, kSend, send);
    put_map(bytes, kDirect, direct);
}

// An empty span is valid input and gives the same value as a default-constructed TICDIR.
TICDIR TICDIR::decode(std::span<const std::uint8_t> bytes) {
    const auto b = padded<kSize>(bytes);
    TICDIR d;
    d.mail = get_fixed_text<61>(b, kMail);
    d.file = get_fixed_text<61>(b, kFile);
    return d;
}

void TICDIR::encode(std::span<std::uint8_t> bytes) const {
    if (!fits(bytes, kSize)) return;
    put_fixed_text(bytes, kMail, mail);
    put_fixed_text(bytes, kFile, file);
}

}  // namespace marl
