// The TIC parser: the bytes of one inbound TIC into a TicRecord (`tickout`).
//
// Lines end in CR LF, LF alone or CR alone, and the last line may have no line end at all. Lines
// are taken while at least 3 bytes remain, so one or two trailing bytes (a lone CR LF, an
// end-of-file mark) are ignored. Each line is matched against the keyword table without regard
// to case over the keyword and its trailing blank; the first match decides. Single-line fields
// hold the whole last line of their keyword; Path, Seenby and unmatched lines are appended, each
// followed by CR LF. The Pw and CRC values are upper-cased (ASCII letters only). Lines are kept
// whole, never cut; the caller bounds the size of what it reads (kMaxTicBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shared/records/tic_record.h"

namespace marl {

// The largest TIC the processor reads; a larger one is rejected unread. Real TICs are a few
// kilobytes, so this only stops a hostile or broken file from taking the memory of the run.
inline constexpr std::size_t kMaxTicBytes = std::size_t{1} << 20;

TicRecord parse_tic(std::span<const std::uint8_t> data);

// The echo of a parsed TIC: "  %s\n" for each filled field in the order area, file, desc,
// origin, from, crc, replaces, release, size, date, created (each cut at a NUL byte, as a C
// string would be). The password is never echoed.
std::string tic_echo(const TicRecord& tic);

}  // namespace marl
