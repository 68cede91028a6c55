/*
 * Builds the fixed table that pairs each fuzz entry point with its seed directories, splice tokens
 * and input limit. The seed and token arrays are defined ahead of kTargets because it holds only
 * spans over them; their static storage keeps those spans valid for the whole run. Callers reach
 * the table through all_targets or find_target and then call a target's run pointer. Nothing here
 * opens a directory or runs a parser.
 */
#include "fuzz/targets.h"

#include <array>

namespace marl::fuzz {
namespace {

using namespace std::string_view_literals;

constexpr std::array kTicSeeds{SeedSource{"tests/fixtures/tics", ".tic"},
                               SeedSource{"fuzz/corpus/tic_parser", ""}};
// The sv suffix takes the length from the literal, so "\0"sv is a token of one NUL byte; made from
// a plain char pointer it would stop at the NUL and be empty.
constexpr std::array kTicTokens{"\r\n"sv, "\n"sv,         "\r"sv,      "Area "sv,  "File "sv,
                                "Desc "sv, "Origin "sv,   "From "sv,   "Pw "sv,    "pw "sv,
                                "CRC "sv,  "Replaces "sv, "Release "sv, "Size "sv, "Date "sv,
                                "Created "sv, "Path "sv,  "SEENBY "sv, "\0"sv,     "\x1a"sv,
                                "\t"sv,    " "sv,         "Area\t"sv,  "To\t"sv,   "\x1b"sv};

constexpr std::array kConfigFilesSeeds{SeedSource{"fuzz/corpus/config_files", ""}};
constexpr std::array kHostRecordsSeeds{SeedSource{"fuzz/corpus/host_records", ""}};
constexpr std::array kFileBaseSeeds{SeedSource{"fuzz/corpus/file_base_records", ""}};
constexpr std::array kRecordTokens{"\0"sv, "\xff"sv, "\x0c"sv, "\x3c"sv, "\x3d"sv, "\xff\xff"sv,
                                   "NONE\0"sv, "C:\\FILES\\"sv};

constexpr std::array kDupeSeeds{SeedSource{"fuzz/corpus/dupe_database", ""}};
constexpr std::array kDupeTokens{"    FILE.ZIP 1234ABCD\0"sv, "\0"sv, "file.zip"sv, " "sv};

constexpr std::array kOrphanSeeds{SeedSource{"fuzz/corpus/orphan_subject", ""}};
constexpr std::array kOrphanTokens{".TIC"sv, "VQ000001.TIC"sv, "vq123456.TIC"sv, "\0"sv, ".tic"sv};

constexpr std::array kKeySeeds{SeedSource{"fuzz/corpus/key_decoder", ""}};
// Pieces rather than whole sequences, so splicing can complete one or cut it short: "\x1b[<"
// followed by "0;80;25M" makes a mouse press at column 80, row 25.
constexpr std::array kKeyTokens{"\x1b"sv,  "\x1b["sv, "\x1bO"sv, "\x1b[<"sv, "\x1b[["sv, ";"sv,
                                "M"sv,     "m"sv,     "~"sv,     "0;80;25M"sv, "\x1b[M"sv,
                                "\xe2\x94\x80"sv, "\xc3\xa9"sv, "\xf0\x9f"sv, "99999999"sv};

constexpr std::array kScreenSeeds{SeedSource{"screens", ".scr"},
                                  SeedSource{"fuzz/corpus/screen_source", ""}};
constexpr std::array kScreenTokens{"legend "sv, "chars\n"sv, "colours\n"sv, "|"sv, "\n"sv,
                                   "\r\n"sv,    "#"sv,       "\xe2\x96\x88"sv, "\xe2\x95\x90"sv,
                                   " 1F "sv,    "\0"sv,      "\xc0\x80"sv};

constexpr std::array kDocumentSeeds{SeedSource{"examples", ".toml"},
                                    SeedSource{"fuzz/corpus/config_document", ""}};
constexpr std::array kDocumentTokens{
    "[dirs]\n"sv,      "[[node]]\n"sv, "[[area]]\n"sv, "[host]\n"sv, "[host.areas]\n"sv,
    "number = 1\n"sv,  "\""sv,         "'"sv,          " = "sv,      "\n"sv,
    "links = [ { node = 1, send = true } ]\n"sv, "true"sv, "65535"sv, "0"sv, "\\"sv,
    "file_path = 1\n"sv, "host_area = 1\n"sv, "\\u0000"sv};

constexpr std::size_t kSmall = 4096;

// The 9 is kept by hand: an entry too many does not compile, but one too few leaves a last Target
// with an empty name and a null run pointer.
const std::array<Target, 9> kTargets{{
    {"tic_parser", run_tic_parser, kTicSeeds, kTicTokens, kSmall},
    {"config_files", run_config_files, kConfigFilesSeeds, kRecordTokens, 8192},
    {"host_records", run_host_records, kHostRecordsSeeds, kRecordTokens, 8192},
    {"file_base_records", run_file_base_records, kFileBaseSeeds, kRecordTokens, 256},
    // Past the reader's chunk of 512 records, so a record split across two reads is tried.
    {"dupe_database", run_dupe_database, kDupeSeeds, kDupeTokens, 24 * 1024},
    {"orphan_subject", run_orphan_subject, kOrphanSeeds, kOrphanTokens, 512},
    {"key_decoder", run_key_decoder, kKeySeeds, kKeyTokens, 512},
    {"screen_source", run_screen_source, kScreenSeeds, kScreenTokens, 16 * 1024},
    {"config_document", run_config_document, kDocumentSeeds, kDocumentTokens, 8192},
}};

}  // namespace

std::span<const Target> all_targets() { return kTargets; }

// Compares names exactly, case included, and the first match wins, so names must stay unique. The
// pointer leads into kTargets and stays valid; the caller does not own it.
const Target* find_target(std::string_view name) {
    for (const Target& t : kTargets) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

}  // namespace marl::fuzz
