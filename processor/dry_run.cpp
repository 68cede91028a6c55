// --dry-run: the verdict on a TIC that passed every check. Nothing is moved, listed, recorded or
// sent; the log says where the file would be stored, where it would be listed and which nodes
// would receive it.
#include "processor/tic_processor.h"
#include "shared/records/file_base_records.h"
#include "shared/records/outbound_dispatch.h"
#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"

namespace marl {

// Area number 0 has its list beside the files. The name is appended with nothing between, so the
// area's move path has to end in its own separator.
std::string TicProcessor::listing_place() const {
    if (TicArea.num == 0) return std::string(TicArea.move.str()) + "FILES.BBS";
    return "host file area " + std::to_string(TicArea.num) + ": " + flh_path(filepath, TicArea.num);
}

// Stands in for the records a real run would have written. test_dup asks here when the database
// knows no duplicate: of two TICs with the same key for one area, the first is reported as
// accepted and the second as a duplicate.
bool TicProcessor::would_have_added(std::string_view area, const DupeRecord& record) const {
    for (const auto& [tag, added] : dry_run_dupes) {
        if (iequals(tag, area) && dupe_match_key(dupe_key(added)) == dupe_match_key(dupe_key(record)))
            return true;
    }
    return false;
}

// Enters the unfinished claims of earlier runs in claimed and held_files. It has to come before
// the TICs are checked, since test_file_held sees only holds already made.
void TicProcessor::note_claimed_work() {
    const std::optional<std::vector<std::string>> journals = find_journals();
    if (!journals) return;
    for (const std::string& name : *journals) {
        const std::string path = join_dos_path(kWorkDir, name);
        const std::string shown = host_text(path);
        Result<JournalContents> contents = read_journal(env.fs, path);
        if (!contents) {
            run_log.dry_run("the work journal " + shown + " cannot be read (" +
                            contents.status().message() + "): a run would stop here");
            // A real run would end at this journal; the dry run goes on, to report the others too.
            continue;
        }
        const JournalFate fate = fate_of(*contents);
        if (fate == JournalFate::KeepDamaged) {
            Result<std::string> place = first_free_damaged_place(env.fs, kWorkDir, name);
            run_log.dry_run("the work journal " + shown + " cannot be read (" + contents->damage +
                            "): a run would keep it as " +
                            (place ? host_text(*place) : place.status().message()) +
                            ", not replay it, and look at its TICs as new");
            // None of its claims are entered, so its TICs are judged as new, just as the message
            // says.
            continue;
        }
        // No continue here: the entries read from before the torn end still count and are entered
        // below.
        if (contents->torn_length() > 0) {
            run_log.dry_run("the work journal " + shown + " ends in " +
                            std::to_string(contents->torn_length()) +
                            " bytes cut short by a crash: a run would " +
                            (fate == JournalFate::Remove ? "remove it, as it holds no whole claim"
                                                         : "cut them off"));
        }
        for (const JournalEntry& left : contents->entries) {
            if (left.done) continue;
            claimed.insert(ascii_upper(last_path_component(left.claim.tic)));
            // Entered as taken, so another TIC naming this file is refused as one without its
            // file, not deferred.
            hold_file(last_path_component(left.claim.from), left.claim.tic, true);
            run_log.dry_run(left.claim.tic + " is claimed by an earlier run (" + path +
                            "): a run would finish its work first");
        }
    }
}

// Uses dupstr as test_dup left it, so it must follow that check for the same TIC. Keeping the
// record in dry_run_dupes is what lets would_have_added find it later.
void TicProcessor::report_would_accept() {
    run_log.accepted();
    dry_run_dupes.emplace_back(std::string(TicArea.name.str()), dupstr);
    std::string stored = "accepted: the file would be stored as " + move;
    if (env.fs.exists(move)) stored += ", replacing the older file of that name";
    run_log.dry_run(stored);
    run_log.dry_run("it would be listed in " + listing_place());
    std::string nodes;
    for (const AREANODE& entry : AreaNodes) {
        // The nodes named and the would_send count come from the same filter, one call for each
        // receiving node, so the two agree.
        if (!passed_on_to(tickout, entry)) continue;
        nodes += (nodes.empty() ? "" : ", ") + entry.nodenum;
        run_log.would_send();
    }
    run_log.dry_run(nodes.empty() ? "it would be sent to no node"
                                  : "it would be sent to " + nodes);
}

}  // namespace marl
