// The fuzz entry points: one per parser of hostile input. Each runs its parser over arbitrary
// bytes and checks what must hold for every input (fields made only of input bytes, records that
// encode back to their bytes, a decoder that always makes progress...), not only that nothing
// crashes. The libFuzzer mains and the replay test both run these, so both check the same things.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace marl::fuzz {

// Where the seed inputs of a target lie: the regular files of `dir` (relative to the source
// tree) whose names end with `suffix` (any name when empty).
struct SeedSource {
    std::string_view dir;
    std::string_view suffix;
};

struct Target {
    std::string_view name;
    // The first broken invariant, or empty when every one held.
    std::string (*run)(Bytes data);
    std::span<const SeedSource> seeds;
    // Byte strings that mean something to the parser, for mutations to splice in.
    std::span<const std::string_view> tokens;
    // The longest input worth trying (a reader that works in chunks needs inputs past a chunk).
    std::size_t max_input;
};

std::span<const Target> all_targets();
// The target of that name, or nullptr.
const Target* find_target(std::string_view name);

// The entry points themselves.
std::string run_tic_parser(Bytes data);
std::string run_config_files(Bytes data);
std::string run_host_records(Bytes data);
std::string run_file_base_records(Bytes data);
std::string run_dupe_database(Bytes data);
std::string run_orphan_subject(Bytes data);
std::string run_key_decoder(Bytes data);
std::string run_screen_source(Bytes data);
std::string run_config_document(Bytes data);

}  // namespace marl::fuzz
