// One file, one TIC. A file in the inbound directory is bound to its TIC by nothing but its name
// and CRC, so two TICs may name one file: the real one and another linked sender's who knows
// both, for an area of its own. The TICs are taken in the order they arrived (process_tics.cpp),
// and the first that passes its checks holds the file for the rest of the run, as does a claim an
// earlier run left. A later TIC naming that file does not get it: it is refused as a TIC without
// its file once the first has taken the file into its area, and left for the next run while the
// file still waits in the inbound directory for the first.
#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"

namespace marl {

void TicProcessor::hold_file(std::string_view file_name, const std::string& tic, bool taken) {
    FileHold& hold = held_files.try_emplace(ascii_upper(file_name), FileHold{tic, false}).first->second;
    if (hold.tic == tic) hold.taken = hold.taken || taken;
}

int TicProcessor::test_file_held() {
    const std::string_view name = tickout.file_name();
    const auto held = held_files.find(ascii_upper(name));
    if (held == held_files.end() || held->second.tic == tempstr) return 0;
    const FileHold& hold = held->second;
    if (hold.taken) {
        reject(Rejection::NoFile, "file " + std::string(name) + " was taken by " + hold.tic +
                                      ", which named it first");
        return 1;
    }
    deferred_ = true;
    run_log.deferred(tempstr, "its file " + std::string(name) + " is held by " + hold.tic +
                                  ", which named it first");
    return 1;
}

}  // namespace marl
