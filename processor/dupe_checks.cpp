// The duplicate check of one TIC and the end-of-run trim of the duplicate databases.
#include "processor/tic_processor.h"

namespace marl {

int TicProcessor::test_dup() {
    dupstr = make_dupe_record(tickout.file_name(), tickout.crc_text());
    // The matched area's own tag names the database: it equals the TIC's spelling but for case,
    // and the upper-case name keeps every spelling on one file.
    const std::string_view tag = TicArea.name.str();
    dupfile = dupe_file_path(tag);
    Result<bool> duplicate = dupes.contains(tag, dupstr);
    if (!duplicate) {
        // Accepting without the check could pass a duplicate on to every node: leave the TIC as it
        // is for the next run.
        env.log << "  Unable to read " << dupfile << ": " << duplicate.status().message()
                << "; the TIC is left for the next run\n";
        deferred_ = true;
        run_log.deferred(tempstr, "its area's duplicate database could not be read");
        return 1;
    }
    if (!*duplicate && dry_run) *duplicate = would_have_added(tag, dupstr);
    if (!*duplicate) return 0;
    reject(Rejection::Duplicate);
    return 1;
}

void TicProcessor::dup_len_chk() {
    console.heading(" Checking Dupe File lengths\r\n");
    if (Status trimmed = trim_dupe_databases(env.fs, kDupesDir); !trimmed) {
        // The database that could not be cut keeps all its records; only its length suffers.
        env.log << "Unable to trim a duplicate database: " << trimmed.message() << "\n";
    }
}

}  // namespace marl
