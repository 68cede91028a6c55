// The scan of the inbound directory and the road of one TIC through the checks.
#include <sys/stat.h>

#include <cerrno>

#include <new>
#include <vector>

#include "processor/arrival.h"
#include "processor/plain_file_name.h"
#include "processor/regular_file.h"
#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"
#include "shared/records/tic_parser.h"
#include "shared/records/toml_text.h"

namespace marl {

namespace {

// Whether the path text names the same directory as the host path `cwd` (an empty text does).
bool is_directory_of(DosFs& fs, std::string_view path, const std::string& cwd) {
    Result<std::string> host = fs.host_path(path.empty() ? std::string_view(".") : path);
    struct stat a {}, b {};
    return host && ::stat(host->c_str(), &a) == 0 && ::stat(cwd.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void TicProcessor::process_tics() {
    const std::string inbound(TicDir.file.str());
    // There AREAS.TIC, NODES.TIC and DIR.TIC would be taken for TICs and renamed away. An empty
    // DIR.TIC, as the editor first creates it, names no directory: the working directory too.
    if (is_directory_of(env.fs, inbound, env.fs.cwd())) {
        fatal("The inbound directory is the configuration directory: no TIC processed\n");
        return;
    }
    sweep_leftovers();
    // The work a killed run left claimed comes first; its TICs are not taken up again.
    if (dry_run) {
        note_claimed_work();
    } else {
        finish_claimed();
    }
    if (failed_) return;
    if (retoss_codes) retoss(*retoss_codes);
    take_back_arrived();
    // One listing for the whole run, taken in the order the TICs arrived: names only, by the
    // entries' types, and not kept by the file system's look-up cache.
    std::vector<std::string> names;
    Result<Directory> dir = env.fs.open_directory(inbound.empty() ? std::string(".") : inbound);
    Status listed = dir ? dir->for_each_file("*.TIC", [&](std::string_view n) { names.emplace_back(n); })
                        : dir.status();
    if (!listed && listed.error_code() != ENOENT && listed.error_code() != ENOTDIR) {
        fatal("Unable to search " + inbound + ": " + listed.message() + "\n");
        return;
    }
    // Of two TICs that name one file, the first to arrive holds it (file_holds.cpp).
    if (dir) order_by_arrival(*dir, names);
    for (const std::string& name : names) {
        if (claimed.count(ascii_upper(name)) != 0) continue;  // deferred, said above
        process_one(name);
        if (failed_) break;
    }
    // The last forwards are finished; the last batch is flushed while the run cleans up, and
    // run() waits for it.
    finish_in_flight();
    acknowledge(false);
}

void TicProcessor::process_one(const std::string& name) {
    tempstr = std::string(TicDir.file.str()) + name;
    // The name is the sender's (or a local user's) choice and is shown before it is checked: a
    // line feed or an escape sequence in it is shown escaped, never written raw.
    const std::string shown = shown_on_one_line(tempstr);
    console.text("  Processing " + shown + "\r\n");
    curtime = env.clock.now();
    stm = env.clock.local(curtime);
    std::string stamp = format_time("Processed on %a. %b. %d %Y at %H:%M:%S", stm);
    if (stamp.size() > 79) stamp.resize(79);
    env.log << "\n" << stamp << "\n" << "TIC FILE: " << shown << "\n";

    // A name that holds a separator, a drive or ".." would, joined to the inbound directory, name
    // another file (the configuration, say) that a rejection would rename or an acceptance delete.
    // Such a TIC, and one that is a link or no regular file, is neither read nor renamed.
    if (!is_plain_file_name(name)) {
        env.log << "  TIC name is not a plain file name, left as it is\n";
        return;
    }
    TicArea = TICAREA{};
    tickout = TicRecord{};
    checked_file.reset();
    tic_file.reset();
    Result<File> file = open_regular_file(env.fs, tempstr, OpenMode::Read);
    if (!file && file.status().error_code() == kNotRegularFile) {
        env.log << "  TIC is not a regular file, left as it is\n";
        return;
    }
    Result<std::uint64_t> size = file ? file->size() : Result<std::uint64_t>(file.status());
    if (!size) {
        unreadable_tic(size.status());
        return;
    }
    if (*size > kMaxTicBytes) {
        reject(Rejection::TooLarge);
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(*size));
    } catch (const std::bad_alloc&) {
        fatal("Not enough memory!\n");
        return;
    }
    Result<std::size_t> got = file->read(bytes);
    if (!got) {
        unreadable_tic(got.status());
        return;
    }
    bytes.resize(*got);
    // What is deleted once its work is done is this file, not another of its name.
    if (Result<FileIdentity> read = identity_of(*file); read && read->size == *got) tic_file = *read;
    (void)file->close();  // opened for reading only: a close error loses nothing
    parse_tic(bytes);

    if (test_to() != 0) return;
    if (match_area() != 0) return;
    if (test_dir() != 0) return;
    if (test_dup() != 0) return;
    get_nodes();
    if (test_from_rec_pass() != 0) return;
    if (test_file_held() != 0) return;
    if (test_file_crc() != 0) return;
    hold_file(tickout.file_name(), tempstr, dry_run);
    if (dry_run) {
        report_would_accept();
        return;
    }
    (void)claim_and_work(std::string(bytes.begin(), bytes.end()));
}

void TicProcessor::unreadable_tic(const Status& why) {
    env.log << "  Unable to read " << tempstr << ": " << why.message() << "\n";
    // It may be half written, gone, or its permissions put right soon: the next run looks at it
    // again. One that stays unreadable would defer every run for ever, so once it has been in
    // the inbound for unreadable_tic_hours it is refused.
    const std::optional<std::int64_t> arrived = arrival_ns(env.fs, tempstr);
    const long limit = static_cast<long>(settings.unreadable_tic_hours) * 3600;
    if (arrived && seconds_since(*arrived, env.clock.now()) >= limit) {
        reject(Rejection::Unreadable, "unreadable, and in the inbound for " +
                                          age_text(seconds_since(*arrived, env.clock.now())));
        return;
    }
    deferred_ = true;
}

void TicProcessor::parse_tic(std::span<const std::uint8_t> bytes) {
    tickout = marl::parse_tic(bytes);
    env.log << tic_echo(tickout);
    env.log.flush();
}

}  // namespace marl
