// TICs that come before their files. Mailers often deliver the TIC first, or a session breaks
// between the two; with bde_grace_hours in marlock.toml a TIC whose file is not in the inbound
// directory yet is left as it is until it is that old (by its modification time), and only then
// refused with BDE.
#include <sys/stat.h>

#include "processor/tic_processor.h"

namespace marl {
namespace {

std::string age_text(long seconds) {
    if (seconds < 120) return std::to_string(seconds) + " seconds";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minutes";
    return std::to_string(seconds / 3600) + " hours";
}

}  // namespace

bool TicProcessor::waiting_for_file() {
    if (settings.bde_grace_hours == 0) return false;
    Result<std::string> host = env.fs.host_path(tempstr);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return false;
    const long grace = static_cast<long>(settings.bde_grace_hours) * 3600;
    // A stamp in the future (a clock set wrong somewhere) counts as just arrived.
    const long age = std::max(0L, static_cast<long>(env.clock.now() - st.st_mtime));
    if (age >= grace) return false;
    deferred_ = true;
    run_log.deferred(tempstr, "its file " + std::string(tickout.file_name()) +
                                  " is not here yet; the TIC is " + age_text(age) +
                                  " old and is refused when it is " +
                                  std::to_string(settings.bde_grace_hours) + " hours old");
    return true;
}

}  // namespace marl
