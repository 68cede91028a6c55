// The TIC parser: the bytes of one inbound TIC into a TicRecord (`tickout`).
//
// Lines end in CR LF, LF alone or CR alone, and the last line may have no line end at all. Lines
// are taken while at least 3 bytes remain, so one or two trailing bytes (a lone CR LF, an
// end-of-file mark) are ignored. Each line is read as a reader that splits on blanks and tabs
// reads it (split_tic_line): blanks before the keyword are not part of it, and the keyword is
// matched without regard to case, whatever separates it from its value (blanks, tabs, nothing at
// the line's end). A line of a known keyword is kept in one form, "<keyword as it came> <value>",
// so that what goes onward reads the same to every reader, its value without the blanks and tabs
// that end it: single-line fields hold the last line of their keyword (an earlier one is dropped,
// never passed on); Path and Seenby lines are appended, each followed by CR LF; the first Desc
// line fills `desc` and every later one is appended to `more_desc`, each followed by CR LF. Every other line goes to `extra` as it came, followed by
// CR LF; none of them reads as a known keyword to such a reader. The Pw and CRC values are
// upper-cased (ASCII letters only). Lines are never cut; the caller bounds the size of what it
// reads (kMaxTicBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/tic_record.h"

namespace marl {

// The largest TIC the processor reads; a larger one is rejected unread. Real TICs are a few
// kilobytes, so this only stops a hostile or broken file from taking the memory of the run.
inline constexpr std::size_t kMaxTicBytes = std::size_t{1} << 20;

TicRecord parse_tic(std::span<const std::uint8_t> data);

// One line (without its line end) split as a blank- or tab-separated reader splits it. Blanks
// are the white space of a line: blank, tab, vertical tab and form feed. The keyword is the first
// run of other bytes after any blanks, ended by a blank or a NUL (where a C string ends); the
// value is the rest after the blanks (and NULs) that follow it. Trailing blanks stay in the value
// here (the parser takes them off a keyword line's value).
struct TicLineParts {
    std::string_view keyword;
    std::string_view value;
};
TicLineParts split_tic_line(std::string_view line);

// The values of the lines of `block` (lines each ended by CR LF or LF, as the record's blocks
// are) whose keyword, as split_tic_line reads it, is `keyword` without regard to case: in order,
// each without the blanks and tabs that end it. Reads the received LDesc and To lines out of
// `extra`, the later Desc lines out of `more_desc`, the addresses out of `seenby`.
std::vector<std::string_view> keyword_values(std::string_view block, std::string_view keyword);

// The echo of a parsed TIC: "  %s\n" for each filled field in the order area, file, desc,
// origin, from, crc, replaces, release, size, date, created, each whole with its control bytes
// shown as \xNN (shown_on_one_line), so that nothing raw reaches a terminal and a NUL does not
// hide the rest of the line. The password is never echoed.
std::string tic_echo(const TicRecord& tic);

}  // namespace marl
