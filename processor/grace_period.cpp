// TICs that come before their files. Mailers often deliver the TIC first, or a session breaks
// between the two; with bde_grace_hours in marlock.toml a TIC whose file is not in the inbound
// directory yet is left as it is until it has been there that long (since its arrival, see
// arrival.h), and only then refused with BDE. Such a TIC waits: the run that leaves it is not a
// failed one. A file that comes after the refusal, within one more grace period, is caught: the
// refused TIC gets its name back and is processed again, as --retoss would.
#include "processor/arrival.h"
#include "processor/plain_file_name.h"
#include "processor/regular_file.h"
#include "processor/tic_processor.h"
#include "shared/records/tic_parser.h"

namespace marl {

bool TicProcessor::waiting_for_file() {
    if (settings.bde_grace_hours == 0) return false;
    const std::optional<std::int64_t> arrived = arrival_ns(env.fs, tempstr);
    if (!arrived) return false;
    const long grace = static_cast<long>(settings.bde_grace_hours) * 3600;
    const long age = seconds_since(*arrived, env.clock.now());
    if (age >= grace) return false;
    // Left for the next run, but no work was deferred by a fault: the run's status stays 0.
    run_log.deferred(tempstr, "its file " + std::string(tickout.file_name()) +
                                  " is not here yet; the TIC arrived " + age_text(age) +
                                  " ago and is refused when it has waited " +
                                  std::to_string(settings.bde_grace_hours) + " hours");
    return true;
}

namespace {

// The File line of a refused TIC, when it is a plain name; empty otherwise.
std::string announced_file(DosFs& fs, const std::string& refused) {
    Result<File> file = open_regular_file(fs, refused, OpenMode::Read);
    if (!file) return {};
    Result<std::uint64_t> size = file->size();
    if (!size || *size > kMaxTicBytes) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    Result<std::size_t> got = file->read(bytes);
    if (!got) return {};
    bytes.resize(*got);
    const TicRecord tic = parse_tic(bytes);
    const std::string name(tic.file_name());
    return is_plain_file_name(name) ? name : std::string();
}

}  // namespace

void TicProcessor::take_back_arrived() {
    if (settings.bde_grace_hours == 0) return;
    const std::string inbound(TicDir.file.str());
    Result<std::vector<DirEntry>> found = env.fs.find(inbound + "*.BDE");
    if (!found) return;  // the scan says what is wrong with the inbound
    const long grace = static_cast<long>(settings.bde_grace_hours) * 3600;
    for (const DirEntry& entry : *found) {
        if (!is_plain_file_name(entry.name) || entry.name.size() < 4) continue;
        const std::string refused = inbound + entry.name;
        // The refusal's rename set the refused TIC's arrival.
        const std::optional<std::int64_t> refusal = arrival_ns(env.fs, refused);
        if (!refusal || seconds_since(*refusal, env.clock.now()) >= grace) continue;
        const std::string name = announced_file(env.fs, refused);
        if (name.empty()) continue;
        // Only a file that has come since: one that was there already (unreadable, say) was
        // refused for what it is, and a TIC taken back for it would be refused again each run.
        const std::string file = inbound + name;
        const std::optional<std::int64_t> arrived = arrival_ns(env.fs, file);
        if (!arrived || *arrived < *refusal) continue;
        Result<File> regular = open_regular_file(env.fs, file, OpenMode::Read);
        if (!regular) continue;
        (void)regular->close();
        if (dry_run) {
            run_log.dry_run(refused + " would get its .TIC name back: its file " + name +
                            " has arrived");
            continue;
        }
        give_back(refused, "its file " + name + " has arrived");
    }
}

}  // namespace marl
