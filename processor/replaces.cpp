// The Replaces step of a claimed TIC, on an area that applies Replaces ([areas.<TAG>] replaces
// in marlock.toml): the files the TIC's Replaces line names are removed from the area's
// directory, with their FILES.BBS entries, after the new file is stored and listed.
//
// The line names one bare name, `?` and `*` matched within the area's directory without regard
// to case. A name with a path, a drive or "..", a control byte, or one that starts with a
// wildcard (which could take the whole area) is refused on the log and nothing is removed. Never
// removed: the file just stored, the names the area keeps for its own files
// (is_reserved_file_name), directories and hidden files.
//
// The names matched are noted in the job before the first removal, so that a repeat after a crash
// removes those names and nothing else (a file that arrived since, matching the pattern, is not
// touched); a name already gone is passed over.
#include <algorithm>

#include "processor/host_file_base.h"
#include "processor/plain_file_name.h"
#include "processor/tic_processor.h"
#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"
#include "shared/records/toml_text.h"

namespace marl {
namespace {

constexpr std::size_t kReplacesKeyword = 9;  // "Replaces "

// Why a Replaces pattern names no file of the area alone, or nothing when it is a bare name.
std::optional<std::string_view> hostile_pattern(std::string_view pattern) {
    if (!is_plain_file_name(pattern)) return "not a bare file name";
    if (pattern.front() == '*' || pattern.front() == '?') return "it starts with a wildcard";
    return std::nullopt;
}

}  // namespace

bool TicProcessor::apply_replaces() {
    if (job->has(kStepReplaced)) return true;
    const std::string_view pattern = TicRecord::value(tickout.replaces, kReplacesKeyword);
    if (pattern.empty() || !settings.applies_replaces(TicArea.name.str())) return true;
    const std::string shown = shown_on_one_line(pattern);
    auto done = [this] {
        if (Status st = job->mark(kStepReplaced); !st) {
            defer(st.message());
            return false;
        }
        return true;
    };
    if (TicArea.num != 0) {
        // The host file base's records are appended to, never rewritten: a file removed from
        // under its entry would stay listed.
        env.log << "  Replaces " << shown
                << " not applied: the area is listed in the host file base\n";
        return done();
    }
    if (const std::optional<std::string_view> why = hostile_pattern(pattern)) {
        env.log << "  Replaces " << shown << " refused (" << *why << "): nothing removed\n";
        return done();
    }
    const std::string dir(TicArea.move.str());
    const std::string_view stored = tickout.file_name();
    std::vector<std::string> names = job->values(kReplaceNote);
    if (names.empty()) {
        Result<std::vector<DirEntry>> found = env.fs.find(dir, pattern);
        if (!found) {
            defer("the files Replaces names could not be looked up: " + found.status().message());
            return false;
        }
        for (const DirEntry& entry : *found) {
            if (entry.is_directory() || iequals(entry.name, stored) ||
                !is_plain_file_name(entry.name) || is_reserved_file_name(entry.name))
                continue;
            if (Status st = job->note(kReplaceNote, entry.name); !st) {
                defer(st.message());
                return false;
            }
            names.push_back(entry.name);
        }
    }
    std::vector<std::string_view> removed;
    for (const std::string& name : names) {
        if (iequals(name, stored)) continue;  // never the file just stored
        const std::string path = join_dos_path(dir, name);
        if (env.fs.exists(path)) {
            if (Status gone = env.fs.remove(path); !gone) {
                env.log << "  Replaces " << shown << ": unable to remove "
                        << shown_on_one_line(path) << ": " << gone.message() << "\n";
                defer("a file Replaces names was not removed: " + gone.message());
                return false;
            }
            env.log << "  Replaces " << shown << ": removed " << shown_on_one_line(path) << "\n";
        }
        removed.push_back(name);
    }
    if (!removed.empty()) {
        const std::string listing = join_dos_path(dir, "FILES.BBS");
        Result<std::size_t> unlisted = remove_listed_entries(env.fs, listing, removed);
        if (!unlisted) {
            env.log << "Unable to write " << listing << ": " << unlisted.status().message() << "\n";
            defer("FILES.BBS was not written: " + unlisted.status().message());
            return false;
        }
    }
    return done();
}

}  // namespace marl
