// Entry points of the readers that go through the file system: the duplicate database and the
// orphan clean-up's scan of netmail subjects. Each input is laid out in a scratch directory.
#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "fuzz/targets.h"
#include "processor/orphan_cleanup.h"
#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/dupe_database.h"

namespace marl::fuzz {
namespace {

// The key of a record as the database defines it: the text up to its NUL, upper-cased.
std::string expected_key(std::string_view record) {
    return upper_ascii(record.substr(0, record.find('\0')));
}

}  // namespace

std::string run_dupe_database(Bytes data) {
    Checker c;
    ScratchTree tree;
    if (!tree.ok() || !tree.write("DUPES/AREA.DUP", data)) return "scratch directory unusable";
    FixedClock clock(0);
    DosFs fs(tree.root(), DriveMap{}, clock);
    const std::string path = dupe_file_path("area");
    const std::string_view input = as_text(data);
    const std::size_t whole = data.size() - data.size() % kDupeRecordSize;

    // Exactly the whole records are read, whatever chunks the reader takes them in.
    std::unordered_set<std::string> expected;
    for (std::size_t at = 0; at < whole; at += kDupeRecordSize) {
        expected.insert(expected_key(input.substr(at, kDupeRecordSize)));
    }
    const auto keys = read_dupe_keys(fs, path);
    if (!keys) return "reading failed: " + keys.status().message();
    c.check(*keys == expected, "the keys read are not those of the whole records");

    // The newest whole record is found by the cache.
    if (whole > 0) {
        DupeRecord newest{};
        std::copy_n(input.substr(whole - kDupeRecordSize).begin(), kDupeRecordSize, newest.begin());
        DupeCache cache(fs);
        const auto found = cache.contains("Area", newest);
        c.check(found && *found, "the cache does not find the newest record");
    }

    // A trim keeps the newest whole records and drops a torn tail with the cut.
    const std::size_t kept = kDupeRecordSize * kDupeRecordsKept;
    const Status trimmed = trim_dupe_file(fs, path);
    if (!trimmed) return "trim failed: " + trimmed.message();
    const std::string after = tree.read("DUPES/AREA.DUP");
    if (data.size() <= kept) {
        c.check(after == input, "a database within the limit changed in a trim");
    } else {
        c.check(after == input.substr(whole - kept, kept),
                "a trim did not keep exactly the newest records");
    }
    return c.result();
}

namespace {

// A name the scratch tree can hold as it stands (letters, digits and a few signs).
bool plain_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char ch : name) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                           (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string run_orphan_subject(Bytes data) {
    Checker c;
    const std::string_view input = as_text(data);

    // The name a subject carries is 12 of its own characters, upper-cased, ending in ".TIC".
    const std::string named = tic_named_by_subject(input);
    if (!named.empty()) {
        c.check(named.size() == 12 && named.ends_with(".TIC"), "named TIC is not 12 characters with .TIC");
        c.check(named == upper_ascii(named), "named TIC is not upper-cased");
        c.check(upper_ascii(input).find(named) != std::string::npos,
                "named TIC is not a part of the subject");
    } else {
        const std::size_t dot = input.find(".TIC");
        c.check(dot == std::string_view::npos || dot < 8, "a subject with a name gave none");
    }

    // The input as a whole message: what it names survives the clean-up, the rest goes; a
    // message shorter than its header stops every deletion.
    ScratchTree tree;
    constexpr std::string_view kEmpty;
    const std::string orphan = "VQ000001.TIC";
    if (!tree.ok() || !tree.write("MAIL/1.MSG", data) || !tree.write("HOLD/" + orphan, as_bytes(kEmpty))) {
        return "scratch directory unusable";
    }
    const std::string_view subject =
        input.size() > kSubjectOffset ? input.substr(kSubjectOffset, kSubjectWidth) : std::string_view{};
    const std::string protected_name = tic_named_by_subject(subject.substr(0, subject.find('\0')));
    const bool keeps_named = plain_file_name(protected_name) && protected_name != orphan;
    if (keeps_named && !tree.write("HOLD/" + protected_name, as_bytes(kEmpty))) {
        return "scratch directory unusable";
    }
    FixedClock clock(0);
    DosFs fs(tree.root(), DriveMap{}, clock);
    std::ostringstream console, log;
    const OrphanCleanupResult result = del_old_tics(fs, "MAIL", "HOLD", console, log);
    if (data.size() < kMessageHeaderSize) {
        c.check(result.withheld && result.deleted == 0, "a short message did not stop the clean-up");
        c.check(tree.exists("HOLD/" + orphan), "a TIC went although the clean-up was withheld");
    } else {
        c.check(!result.withheld, "a whole message withheld the clean-up");
        const bool orphan_named = protected_name == orphan;
        c.check(tree.exists("HOLD/" + orphan) == orphan_named,
                orphan_named ? "the TIC a message names was deleted" : "an orphan TIC was kept");
        c.check(result.deleted == (orphan_named ? 0u : 1u), "the count of deleted TICs is wrong");
    }
    if (keeps_named) c.check(tree.exists("HOLD/" + protected_name), "the TIC a message names was deleted");
    return c.result();
}

}  // namespace marl::fuzz
