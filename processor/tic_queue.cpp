// The run as a queue: claim, work, acknowledge.
//
//   claimed --move--> moved --write_data--> listed --add_dupe--> recorded --test_n_send--> forwarded
//   forwarded --flushed to disk with its batch--> the inbound TIC deleted --> the journal deleted
//
// Each arrow is a step of accept_hooks.cpp, marked in the TIC's journal (tic_job.h) once done; a
// step that cannot be done leaves the job claimed for the next run, which starts here with
// finish_claimed() and does only what is not marked. The writes of a batch of TICs are flushed
// with one sync per file system before any of its TICs is deleted.
#include <algorithm>
#include <charconv>
#include <vector>

#include "processor/regular_file.h"
#include "processor/tic_processor.h"
#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/bso_references.h"
#include "shared/records/link_expansion.h"
#include "shared/records/tic_parser.h"
#include "shared/records/toml_text.h"

namespace marl {

namespace {

// TICs acknowledged together, with one sync per file system.
constexpr std::size_t kAcknowledgeBatch = 500;
// Finished TICs that may wait for a busy disk before the run waits for it too.
constexpr std::size_t kMostWaiting = 2000;

}  // namespace

void TicProcessor::defer(std::string_view reason) {
    run_log.deferred(tempstr, reason);
    env.console << "  Work deferred to the next run: " << reason << "\n";
    job_deferred_ = true;
    deferred_ = true;
}

std::optional<std::vector<std::string>> TicProcessor::find_journals() {
    Result<std::vector<DirEntry>> found = env.fs.find(kWorkDir, "*.JOB");
    if (!found) {
        // Without the journals the scan could take claimed TICs for new ones: leave them all.
        fatal("Unable to search " + std::string(kWorkDir) + ": " + found.status().message() + "\n");
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const DirEntry& entry : *found) names.push_back(entry.name);
    return names;
}

std::string TicProcessor::host_text(const std::string& path) {
    Result<std::string> host = env.fs.host_path(path);
    return host ? *host : path;
}

void TicProcessor::finish_claimed() {
    const std::optional<std::vector<std::string>> journals = find_journals();
    if (!journals) return;
    if (!journals->empty() && settings.writes_bso()) {
        // The run that left them may have been killed holding busy flags for its batch: those
        // of nodes this run has nothing more for would stay until they go stale.
        if (Status swept = take_over_flags_of_gone_runs(env.fs, bso_place(settings, env.fs.cwd()),
                                                        env.log);
            !swept)
            env.log << "Unable to look for busy flags left by a run that is gone: "
                    << swept.message() << "\n";
    }
    // Every journal is read before any work is finished: the names of the TICs on record in any
    // of them stay out of the draw while they are open, done or not.
    struct Found {
        std::string name, path;
        JournalContents contents;
    };
    std::vector<Found> found;
    for (const std::string& name : *journals) {
        std::string path = join_dos_path(kWorkDir, name);
        Result<JournalContents> contents = read_journal(env.fs, path);
        if (!contents) {
            fatal("Unable to read the work journal " + path + ": " + contents.status().message() +
                  "\n");
            return;
        }
        for (const JournalEntry& entry : contents->entries)
            note_recorded_tics(entry, outbound.tics_on_record);
        found.push_back({name, std::move(path), std::move(*contents)});
    }
    for (Found& journal : found) {
        const std::string& name = journal.name;
        const std::string& path = journal.path;
        JournalContents& contents = journal.contents;
        auto cannot_read = [&](const Status& why) {
            fatal("Unable to read the work journal " + path + ": " + why.message() + "\n");
        };
        const std::string shown = host_text(path);
        const JournalFate fate = fate_of(contents);
        if (fate == JournalFate::KeepDamaged) {
            // Kept for a look, never replayed from what could be read of it.
            Result<std::string> kept = keep_damaged_journal(env.fs, kWorkDir, name);
            if (!kept) {
                fatal("Unable to keep the damaged work journal " + shown + " (" +
                      contents.damage + "): " + kept.status().message() + "\n");
                return;
            }
            const std::string said = "The work journal " + shown + " cannot be read (" +
                                     contents.damage + "): kept as " + host_text(*kept) +
                                     ", not replayed; its TICs are looked at as new\n";
            env.log << said;
            env.console << said;
            continue;
        }
        if (contents.torn_length() > 0) {
            env.log << "The work journal " << shown << " ends in " << contents.torn_length()
                    << " bytes cut short by a crash: "
                    << (fate == JournalFate::Remove ? "it holds no whole claim, removed\n"
                                                    : "cut off\n");
        }
        if (fate == JournalFate::Remove) {
            // Claims cut short, or none: nothing was written for them.
            if (Status gone = env.fs.remove(path); !gone) return cannot_read(gone);
            continue;
        }
        Result<std::shared_ptr<JournalFile>> file = JournalFile::reopen(env.fs, path, contents);
        if (!file) return cannot_read(file.status());
        journals_.push_back(*file);
        for (JournalEntry& left : contents.entries) {
            if (left.done) continue;
            // A journal is read back from disk: its claim is worked only when every path it
            // names lies in the node's directories; otherwise it is dropped, nothing it names
            // touched (a TIC of the inbound is then read afresh by the scan).
            const JobClaim& c = left.claim;
            const std::string& outside = !known_directories.holds(env.fs, c.tic)    ? c.tic
                                         : !known_directories.holds(env.fs, c.from) ? c.from
                                         : !known_directories.holds(env.fs, c.move) ? c.move
                                                                                    : std::string();
            if (!outside.empty()) {
                env.log << "Claim in " << path << " refused and dropped: " << outside
                        << " is outside the node's directories\n";
                continue;
            }
            TicJob j = TicJob::resume(*file, std::move(left));
            finish_left(j);
        }
    }
    acknowledge(true);
}

void TicProcessor::finish_left(TicJob& j) {
    const JobClaim& c = j.claimed();
    claimed.insert(ascii_upper(last_path_component(c.tic)));
    hold_file(last_path_component(c.from), c.tic, false);

    tempstr = c.tic;
    const std::string shown = shown_on_one_line(tempstr);
    console.text("  Finishing " + shown + "\r\n");
    env.log << "\nTIC FILE: " << shown << "\n  Finishing the work an earlier run claimed\n";
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    tickout = marl::parse_tic({data, c.bytes.size()});
    TicArea = c.area;
    from = c.from;
    move = c.move;
    curtime = c.curtime;
    std::optional<std::time_t> base_time;
    for (const std::string& base : j.values("base")) {
        long long t = 0;
        std::from_chars(base.data(), base.data() + base.size(), t);
        base_time = static_cast<std::time_t>(t);
    }
    if (base_time && TicArea.num != 0) curtime = *base_time;
    stm = env.clock.local(curtime);
    dupstr = make_dupe_record(tickout.file_name(), tickout.crc_text());
    dupfile = dupe_file_path(TicArea.name.str());
    get_nodes();
    work(j);
}

bool TicProcessor::claim_and_work(std::string bytes) {
    if (!journal_ || journal_->claims() >= kJournalClaims) {
        // The full file takes no more claims; it goes once they are all done.
        if (journal_) journal_->seal();
        Result<std::shared_ptr<JournalFile>> file =
            JournalFile::create(env.fs, kWorkDir, journal_number_, !work_dir_made_);
        if (!file) {
            journal_.reset();
            defer("the TIC could not be claimed: " + file.status().message());
            return false;
        }
        work_dir_made_ = true;
        journal_ = *file;
        journals_.push_back(journal_);
    }
    JobClaim c{tempstr, from, move, curtime, TicArea, std::move(bytes), tic_file};
    Result<TicJob> j = TicJob::claim(journal_, c);
    if (!j) {
        defer("the TIC could not be claimed: " + j.status().message());
        return false;
    }
    work(*j);
    return true;
}

void TicProcessor::work(TicJob& j) {
    job = &j;
    job_deferred_ = false;
    // The later steps do not depend on one another: each that can be done is done now.
    const MoveOutcome outcome = move_file();
    if (outcome == MoveOutcome::Refused) {
        job = nullptr;
        refuse_claimed(std::move(j), move_refusal, move_refusal_cause);
        return;
    }
    const bool moved = outcome == MoveOutcome::Moved;
    bool listed = false;
    if (moved) {
        hold_file(last_path_component(from), j.claimed().tic, true);
        listed = write_data();
        if (listed) (void)apply_replaces();
        (void)add_dupe();
    }
    job = nullptr;
    // The batch sync covers the file systems of what the job wrote: the area's directory (the
    // file and FILES.BBS) and, for an area of the host file base, the base's directories.
    note_run_dirs();
    // A job an earlier run left may have written its messages then (the forwards note their own).
    if (j.resumed() && settings.writes_msg()) note_written(TicDir.mail.str());
    if (moved) {
        note_written(TicArea.move.str());
        if (listed && TicArea.num != 0) {
            note_written(filepath);
            note_written(fastidx);
        }
    }
    // The forward is finished (and the job with it) once its files are written, which with the
    // pool is while the next TICs are checked (accept_hooks.cpp).
    if (moved && !j.has(kStepForwarded)) {
        start_forwarding(std::move(j));
        return;
    }
    finish_work(std::move(j), job_deferred_);
}

void TicProcessor::finish_work(TicJob j, bool job_deferred) {
    if (Status st = job_deferred ? j.flush() : j.close(); !st && !job_deferred) {
        defer(st.message());
        job_deferred = true;
    }
    if (job_deferred) {
        claimed.insert(ascii_upper(last_path_component(j.claimed().tic)));
        return;
    }
    finished.push_back(std::move(j));
    if (finished.size() >= kAcknowledgeBatch) acknowledge(false);
}

bool TicProcessor::tic_still_claimed(const TicJob& j) {
    const JobClaim& c = j.claimed();
    Result<File> file = open_regular_file(env.fs, c.tic, OpenMode::Read);
    if (!file) return false;  // gone, or no regular file: nothing that was claimed
    if (c.tic_file) {
        Result<FileIdentity> now = identity_of(*file);
        return now && *now == *c.tic_file;
    }
    std::string now(c.bytes.size() + 1, '\0');
    Result<std::size_t> got = file->read({reinterpret_cast<std::uint8_t*>(now.data()), now.size()});
    return got && now.substr(0, *got) == c.bytes;
}

// Deletes the inbound TIC of a job whose work is on disk; false when it stays (deferred).
bool TicProcessor::delete_tic(TicJob& j) {
    const std::string& tic = j.claimed().tic;
    // Only the TIC that was claimed goes: one of the same name that arrived meanwhile is read by
    // the next run.
    if (tic_still_claimed(j)) {
        Status gone = env.fs.remove(tic);
        if (!gone && gone.error_code() != ENOENT) {
            env.log << "Unable to delete " << tic << ": " << gone.message() << "\n";
            defer("the TIC " + tic + " could not be deleted: " + gone.message());
            return false;
        }
    }
    claimed.erase(ascii_upper(last_path_component(tic)));
    return true;
}

void TicProcessor::refuse_claimed(TicJob j, Rejection why, std::string_view cause) {
    tempstr = j.claimed().tic;
    if (tic_still_claimed(j)) {
        // A TIC whose rename fails keeps its name, and the next run checks it afresh.
        reject(why, cause);
    } else {
        env.log << "  " << tempstr << " is not the TIC that was claimed: left as it is\n";
        env.log.flush();
    }
    // Nothing was written for the claim: it is done, and its TIC is not looked at again by this
    // run.
    claimed.insert(ascii_upper(last_path_component(tempstr)));
    (void)j.close();
    j.acknowledged();
}

// The acknowledgements run as a pipeline, so the disk writes while the next batch is worked on:
//   finished   work done, its writes perhaps not yet on disk
//   syncing    a sync of their file systems is running
//   tics_gone  on disk, and their TICs deleted; the journals go once a later sync has carried
//              the deletions to disk, so no crash can leave a TIC whose journal is gone
void TicProcessor::acknowledge(bool last) {
    if (last) {
        finish_in_flight();
        if (journal_) journal_->seal();  // the run claims nothing more
    }
    // The flow files' busy flags the batch held go before its sync: the mailer waits for one
    // batch at most. (The flow lines reach the disk with the sync, before any TIC is deleted.)
    if (!outbound.busy.held.empty()) (void)release_held_flows(env.fs, outbound.busy, env.log);
    // While the disk is still busy with the batch before, the run goes on; the batches that
    // finish meanwhile join the next sync.
    if (!last && touched.busy() && finished.size() < kMostWaiting) return;
    do {
        const Status synced = touched.wait();
        if (synced) {
            for (const std::shared_ptr<JournalFile>& file : journals_gone_) {
                if (Status gone = file->remove(); !gone) {
                    env.log << "Unable to delete " << file->path() << ": " << gone.message()
                            << "\n";
                }
                std::erase(journals_, file);
            }
            journals_gone_.clear();
        }
        for (TicJob& j : syncing_) {
            if (!synced) {
                // Nothing of the batch is known to be on disk: its TICs stay claimed.
                defer("the work of " + j.claimed().tic +
                      " could not be flushed to disk: " + synced.message());
                claimed.insert(ascii_upper(last_path_component(j.claimed().tic)));
            } else if (delete_tic(j)) {
                run_log.accepted();
                j.acknowledged();
            }
        }
        syncing_ = std::move(finished);
        finished.clear();
        // The done lines in one write per file; a file whose claims are all done goes once the
        // deletions of their TICs are on disk too, after the next sync.
        for (const std::shared_ptr<JournalFile>& file : journals_) {
            if (Status written = file->flush_done(); !written) {
                // The next run finds those claims open, and their TICs gone.
                env.log << written.message() << "\n";
            }
            if (file->finished() && std::find(journals_gone_.begin(), journals_gone_.end(),
                                              file) == journals_gone_.end())
                journals_gone_.push_back(file);
        }
        // A disk that cannot be synced at the end keeps them: the next run finds their claims
        // done and deletes them.
        if (!synced && last) journals_gone_.clear();
        if (syncing_.empty() && journals_gone_.empty()) return;
        note_run_dirs();
        for (const std::string& dir : run_dirs_) touched.touched(dir);
        touched.start();
    } while (last);
}

// The directories every TIC's work writes into: the working directory (the journals, HOLD, the
// duplicate databases) and the inbound (the file moved out of it, the TIC deleted). One sync per
// file system covers them; the others join as a job writes into them (note_written).
void TicProcessor::note_run_dirs() {
    if (!run_dirs_.empty()) return;
    run_dirs_.push_back(env.fs.cwd());
    note_written(TicDir.file.str());
}

// A directory that a job wrote into joins the batch syncs of the rest of the run. Only what was
// written is synced: a directory the run never wrote into (a host path that does not exist on a
// node whose areas are FILES.BBS areas) holds nothing to flush.
void TicProcessor::note_written(std::string_view dir) {
    if (dir.empty() || !written_dirs_.insert(std::string(dir)).second) return;
    if (Result<std::string> host = env.fs.host_path(dir); host) run_dirs_.push_back(*host);
}

}  // namespace marl
