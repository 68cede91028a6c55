// The configuration records of AREAS.TIC, NODES.TIC and DIR.TIC, encoded field by field in
// little endian, and the in-memory link entry AREANODE. Layouts: doc/formats/config-files.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/byte_codec.h"

namespace marl {

// A FidoNet 4D address.
struct NetRecord {
    static constexpr std::size_t kSize = 8;
    static constexpr std::size_t kZone = 0, kNet = 2, kNode = 4, kPoint = 6;

    std::uint16_t Zone = 0;
    std::uint16_t Net = 0;
    std::uint16_t Node = 0;
    std::uint16_t Point = 0;

    static NetRecord decode(std::span<const std::uint8_t> bytes);  // bytes.size() >= kSize
    void encode(std::span<std::uint8_t> bytes) const;
    bool operator==(const NetRecord&) const = default;
};
static_assert(NetRecord::kPoint + 2 == NetRecord::kSize);

// "%d:%d/%d", then ".%d" when the point is not 0. Parts are written as unsigned numbers.
std::string short_address(const NetRecord& address);
// "%d:%d/%d.%d": always four numbers (the form the editor shows).
std::string full_address(const NetRecord& address);
// "z:n/f" or "z:n/f.p", each part 0..65535 in plain decimal digits; anything else (blanks, signs,
// a domain, a missing part, a number out of range) gives nothing.
std::optional<NetRecord> parse_address(std::string_view text);

// One node slot of NODES.TIC.
struct TICNODE {
    static constexpr std::size_t kSize = 25;
    static constexpr std::size_t kTo = 0, kFrom = 8, kPassword = 16;

    NetRecord to;          // the other node
    NetRecord from;        // our own address (AKA) towards it
    FixedText<9> password; // up to 8 characters, upper case

    static TICNODE decode(std::span<const std::uint8_t> bytes);
    void encode(std::span<std::uint8_t> bytes) const;
    bool operator==(const TICNODE&) const = default;
};
static_assert(TICNODE::kPassword + 9 == TICNODE::kSize);

// 128 node bits: node k is bit k mod 8 of byte k div 8, least significant bit first.
struct NodeMap {
    static constexpr std::size_t kSize = 16;
    static constexpr int kNodes = 128;
    std::array<std::uint8_t, kSize> bytes{};

    bool test(int k) const { return (bytes[k / 8] >> (k % 8)) & 1; }
    void set(int k, bool on) {
        const auto bit = static_cast<std::uint8_t>(1u << (k % 8));
        bytes[k / 8] = on ? (bytes[k / 8] | bit) : (bytes[k / 8] & ~bit);
    }
    bool operator==(const NodeMap&) const = default;
};

// One area of AREAS.TIC.
struct TICAREA {
    static constexpr std::size_t kSize = 201;
    static constexpr std::size_t kNum = 0, kFpr = 2, kName = 4, kMove = 13, kIvr = 74,
                                 kNodes = 105, kCrash = 121, kHold = 137, kReceive = 153,
                                 kSend = 169, kDirect = 185;

    std::uint16_t num = 0;     // host file area number, 0 = FILES.BBS area
    std::uint16_t fpr = 0;     // host file-path number, 0 = none
    FixedText<9> name;         // area tag
    FixedText<61> move;        // destination directory, ends with a backslash
    FixedText<31> ivr;         // host area name or "NONE"
    NodeMap nodes, crash, hold, receive, send, direct;

    static TICAREA decode(std::span<const std::uint8_t> bytes);
    void encode(std::span<std::uint8_t> bytes) const;
    bool operator==(const TICAREA&) const = default;
};
static_assert(TICAREA::kName == TICAREA::kFpr + 2 && TICAREA::kMove == TICAREA::kName + 9 &&
              TICAREA::kIvr == TICAREA::kMove + 61 && TICAREA::kNodes == TICAREA::kIvr + 31 &&
              TICAREA::kDirect + NodeMap::kSize == TICAREA::kSize);

// DIR.TIC.
struct TICDIR {
    static constexpr std::size_t kSize = 122;
    static constexpr std::size_t kMail = 0, kFile = 61;

    FixedText<61> mail;  // netmail directory
    FixedText<61> file;  // inbound directory

    static TICDIR decode(std::span<const std::uint8_t> bytes);
    void encode(std::span<std::uint8_t> bytes) const;
    bool operator==(const TICDIR&) const = default;
};
static_assert(TICDIR::kFile + 61 == TICDIR::kSize);

// One linked node of the current area (never stored).
struct AREANODE {
    std::int16_t num = 0;       // node index in NODES.TIC
    std::string nodenum;        // short address text of the slot's `to`
    std::string from;           // short address text of the slot's `from`
    std::string password;
    std::uint8_t crash = 0, hold = 0, send = 0, receive = 0, direct = 0;
    bool operator==(const AREANODE&) const = default;
};

using NodeTable = std::array<TICNODE, 128>;

}  // namespace marl
