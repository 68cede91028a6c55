// The renaming of refused TICs: NAME.TIC becomes NAME.<code> in the inbound directory, after two
// lines on standard output that say why and where it went.
#include <array>
#include <cerrno>

#include "processor/tic_processor.h"

namespace marl {
namespace {

struct RejectionText {
    Rejection why;
    std::string_view code;
    std::string_view reason;       // the first line, line end included
    std::string_view rename_head;  // the second line up to the new name
    std::string_view rename_tail;  // and after it
    std::string_view cause = {};   // a line before them that says what the first alone would not
};

constexpr std::array<RejectionText, 18> kRejections{{
    {Rejection::UnknownArea, "BAR", "Bad Tic: Unknown Area\n", "rename to ", "\n"},
    {Rejection::UnknownDir, "BDR", "  Bad Tic: Unknown Dir to move file to.\n", "  rename to ",
     "\n"},
    {Rejection::Duplicate, "BDP", "  Bad Tic: Duplicate File.\n", "  rename to ", "\n"},
    {Rejection::UnknownNode, "BND", "  Bad Tic: Unknown node number.\n", "  rename to ", "\n\n"},
    {Rejection::SendOnly, "BRC", "  Bad Tic: Tick from send only node.\n", "  rename to ",
     "\n\n"},
    {Rejection::BadPassword, "BPW", "  Bad Tic: Password incorrect.\n", "  rename to ", "\n\n"},
    {Rejection::NoFile, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n"},
    {Rejection::UnsafeName, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n",
     "  file name is not a plain name in the inbound directory\n"},
    {Rejection::ReservedName, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n",
     "  file name is one the area keeps for its own files\n"},
    {Rejection::NotRegularFile, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n",
     "  file is not a regular file in the inbound directory\n"},
    {Rejection::NotInboundsAlone, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n"},
    {Rejection::ReplacedAfterCheck, "BDE", "  Bad Tic: file doesn't exist\n", "  rename to ", "\n",
     "  file was replaced in the inbound directory after its check\n"},
    {Rejection::BadCrc, "BCR", "  Bad Tic: CRC is incorrect\n", "  rename to ", "\n"},
    {Rejection::BadSize, "BCR", "  Bad Tic: Size is incorrect\n", "  rename to ", "\n"},
    {Rejection::TooLarge, "BSZ", "  Bad Tic: larger than 1048576 bytes, not read\n",
     "  rename to ", "\n"},
    {Rejection::TooLargeToList, "BSZ", "  Bad Tic: file too large for the host file base\n",
     "  rename to ", "\n"},
    {Rejection::Unreadable, "BRD", "  Bad Tic: cannot be read\n", "  rename to ", "\n"},
    {Rejection::NotForUs, "BTO", "  Bad Tic: addressed to another system\n", "  rename to ",
     "\n"},
}};

const RejectionText& text_of(Rejection why) {
    for (const RejectionText& t : kRejections) {
        if (t.why == why) return t;
    }
    return kRejections.front();  // unreachable: every Rejection is in the table
}

}  // namespace

std::string TicProcessor::bad_tic_name(std::string_view code) const {
    // The scan only takes names ending in "TIC", so the last three characters are the extension.
    return tempstr.substr(0, tempstr.size() - 3) + std::string(code);
}

void TicProcessor::reject(Rejection why, std::string_view cause) {
    const RejectionText& t = text_of(why);
    const std::string bad = bad_tic_name(t.code);
    env.log << t.cause;
    if (!cause.empty()) env.log << "  " << cause << "\n";
    env.log << t.reason << t.rename_head << bad << t.rename_tail;
    run_log.refused(t.code);
    if (dry_run) {
        env.log.flush();
        run_log.dry_run("refused " + std::string(t.code) + ": not renamed, " + tempstr +
                        " stays as it is");
        return;
    }
    // When the rename fails the TIC keeps its name and the next run looks at it again: nothing
    // is lost, but the line above named a rename that did not happen, so say why.
    if (Status renamed = env.fs.rename_noreplace(tempstr, bad); !renamed) {
        const std::string why =
            renamed.error_code() == EEXIST
                ? bad + " exists already, the TIC keeps its name"
                : "cannot write the inbound directory, the TIC keeps its name: " + renamed.message();
        run_log.deferred(tempstr, why);
        // The refusal is not recorded, so the TIC is looked at again: work left for later.
        env.console << "  Work deferred to the next run: " << why << "\n";
        deferred_ = true;
    }
    env.log.flush();
}

}  // namespace marl
