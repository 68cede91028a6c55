// A node's outbound TIC as the dispatch's journal records it, and the test a later attempt makes
// before it takes the TIC in HOLD for its own.
//
// The record is "NAME SIZE CRC": the TIC's name in HOLD, its length in bytes and the CRC-32 of
// its bytes (eight hex digits). A name alone proves nothing: once the TIC is removed (its message
// could not be written) another TIC can be written under the same name (by another program, such
// as the hatch, or by an earlier version of this one, which drew such names again), and a later
// attempt that took it for the node's own would send the node another node's TIC. Records of earlier versions hold the name alone; such a TIC
// is the node's only when its bytes are those the dispatch would write for the node now.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/dos/directory.h"

namespace marl {

struct RecordedTic {
    std::string name;
    // Both set, or neither (a record of an earlier version, or one that does not read as ours).
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> crc;
};

// The record of the TIC `name` holding `bytes`.
std::string tic_record(std::string_view name, std::string_view bytes);
// Reads a record; a text that is not one holds its first word as the name and nothing else.
RecordedTic read_tic_record(std::string_view detail);

enum class HeldTic {
    Absent,    // no file of that name in HOLD (removed, or taken by a mailer)
    Recorded,  // the recorded TIC: its size and CRC (or, for a bare name, its bytes) match
    Other,     // a file of that name that is not provably the recorded one
};

// What HOLD holds under the recorded name. `expected` gives the bytes the dispatch would write
// for the node now; it is asked only for a record without size and CRC. A file that cannot be
// read counts as Other (it is not reused).
HeldTic find_recorded_tic(const Directory& hold, const RecordedTic& record,
                          const std::function<std::string()>& expected);

}  // namespace marl
