#include "shared/records/outbound_dispatch.h"

#include <optional>

#include "shared/records/netmail_writer.h"
#include "shared/records/tic_writer.h"

namespace marl {

namespace {

// The keyword of a stored Seenby line as received ("Seenby ", "SEENBY ", "SeenBy "...).
constexpr std::size_t kSeenbyKeyword = 7;

std::string hold_of(const std::string& save) {
    if (!save.empty() && save.back() == '/') return save + "HOLD";
    return save + "/HOLD";
}

}  // namespace

std::string_view program_name(DispatchForm form) {
    return form == DispatchForm::Forwarding ? "Marlock v2.03" : "Marlock v2.00";
}

bool listed_in_seenby(std::string_view seenby_block, std::string_view nodenum) {
    while (!seenby_block.empty()) {
        const std::size_t eol = seenby_block.find('\n');
        std::string_view line = seenby_block.substr(0, eol);
        seenby_block = eol == std::string_view::npos ? std::string_view{} : seenby_block.substr(eol + 1);
        line = line.substr(0, line.find('\r'));
        if (line.size() >= kSeenbyKeyword && line.substr(kSeenbyKeyword) == nodenum) return true;
    }
    return false;
}

bool to_be_served(const DispatchContext& ctx, const AREANODE& entry) {
    if (entry.send != 1) return false;
    return ctx.form != DispatchForm::Forwarding || !listed_in_seenby(ctx.tickout.seenby, entry.nodenum);
}

namespace {

// Whether a failure is worth trying again: a system error (a full disk, a read-only directory)
// is, a refusal of the node's own data (a subject that does not fit, whose codes are negative)
// is not.
bool retryable(const Status& failure) { return failure.error_code() > 0; }

// Serves one node, its outcome in `outcome`; the text of a failure to be tried again, or nothing.
std::optional<std::string> serve_node(DispatchContext& ctx, std::size_t i, NodeOutcome& outcome) {
    const AREANODE& entry = ctx.AreaNodes[i];
    DispatchJournal* journal = ctx.journal;
    if (journal && journal->done(entry.nodenum, kOutputNetmail)) return std::nullopt;

    std::optional<std::string> tic = journal ? journal->done(entry.nodenum, kOutputTic)
                                             : std::nullopt;
    // A TIC recorded by an earlier attempt is used again while it is in HOLD; one that is gone
    // (removed with its failed message, or as an orphan) is written anew.
    if (tic && ctx.fs.exists(ctx.dirstr + "/" + *tic)) {
        ctx.ticname = *tic;
    } else {
        if (Status written = write_tic(ctx, i); !written) {
            ctx.log << "  " << written.message() << "\n";
            outcome.status = written;
            return written.message();
        }
        if (journal) {
            if (Status st = journal->record(entry.nodenum, kOutputTic, ctx.ticname); !st) {
                ctx.log << "  " << st.message() << "\n";
                outcome.status = st;
                return st.message();
            }
        }
    }
    ctx.maillk.clear();
    Status msg = write_msg(ctx, i);
    if (!msg) {
        ctx.log << "  " << msg.message() << "\n";
        outcome.status = msg;  // write_msg removed the TIC, which nothing would carry
    } else {
        outcome.ticname = ctx.ticname;
        outcome.message = ctx.maillk;
    }
    if (!msg && retryable(msg)) return msg.message();
    if (journal) {
        const std::string_view detail = msg ? std::string_view(ctx.maillk) : kOutputPassedOver;
        if (Status st = journal->record(entry.nodenum, kOutputNetmail, detail); !st) {
            ctx.log << "  " << st.message() << "\n";
            outcome.status = st;
            return st.message();
        }
    }
    if (msg && ctx.on_sent) {
        ctx.on_sent(entry.nodenum, ctx.dirstr + "/" + ctx.ticname, "message " + ctx.maillk);
    }
    return std::nullopt;
}

// Sets save and dirstr and makes sure HOLD exists; a failure has been reported on the log.
Status enter_hold(DispatchContext& ctx) {
    ctx.save = ctx.fs.cwd();
    // HOLD's real name on the host (it may be spelt "hold"): the TICs are written there and the
    // message subjects name them by this path.
    Result<std::string> hold = ctx.fs.host_path(hold_of(ctx.save));
    if (!hold) {
        ctx.log << "  Cannot find the HOLD directory: " << hold.status().message()
                << ", nothing sent\n";
        return hold.status();
    }
    ctx.dirstr = *hold;
    while (ctx.dirstr.size() > 1 && ctx.dirstr.back() == '/') ctx.dirstr.pop_back();
    if (Status made = ctx.fs.make_directory(ctx.dirstr); !made) {
        ctx.log << "  Cannot create the HOLD directory " << ctx.dirstr << ": " << made.message()
                << ", nothing sent\n";
        return made;
    }
    return Status::ok();
}

}  // namespace

DispatchResult test_n_send(DispatchContext& ctx) {
    DispatchResult result;
    ctx.outcomes.clear();
    const Status hold = enter_hold(ctx);
    if (!hold) result.deferred.push_back(hold.message());

    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (!to_be_served(ctx, entry)) continue;
        NodeOutcome& outcome = ctx.outcomes.emplace_back();
        outcome.nodenum = entry.nodenum;
        if (!hold) {
            outcome.status = hold;
            continue;
        }
        if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(entry.nodenum);
        if (std::optional<std::string> failed = serve_node(ctx, i, outcome)) {
            result.deferred.push_back(*failed);
        }
    }
    return result;
}

}  // namespace marl
