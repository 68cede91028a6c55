// One file, one TIC. A file in the inbound directory is bound to its TIC by nothing but its name
// and CRC, so two TICs may name one file: the real one and another linked sender's who knows
// both, for an area of its own. The TICs are taken in the order they arrived (process_tics.cpp),
// and the first that passes its checks holds the file for the rest of the run, as does a claim an
// earlier run left: a later TIC naming that file is left for the next run, which finds the file
// gone to the first TIC's area (and refuses it as a TIC without its file) or still held.
#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"

namespace marl {

void TicProcessor::hold_file(std::string_view file_name, const std::string& tic) {
    held_files.emplace(ascii_upper(file_name), tic);
}

int TicProcessor::test_file_held() {
    const std::string_view name = tickout.file_name();
    const auto held = held_files.find(ascii_upper(name));
    if (held == held_files.end() || held->second == tempstr) return 0;
    deferred_ = true;
    run_log.deferred(tempstr, "its file " + std::string(name) + " is held by " + held->second +
                                  ", which named it first");
    return 1;
}

}  // namespace marl
