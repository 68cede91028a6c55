#include "shared/records/outbound_dispatch.h"

#include <optional>

#include "shared/records/bso_outbound.h"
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

namespace {

// Whether a failure is worth trying again: a system error (a full disk, a read-only directory)
// is, a refusal of the node's own data (a subject that does not fit) is not.
bool retryable(const Status& failure) { return failure.error_code() != 0; }

// Records an output of the node; false (said on `log`) when the record cannot be written.
bool recorded(DispatchContext& ctx, const AREANODE& entry, std::string_view kind,
              std::string_view detail) {
    if (!ctx.journal) return true;
    if (Status st = ctx.journal->record(entry.nodenum, kind, detail); !st) {
        ctx.log << "  " << st.message() << "\n";
        return false;
    }
    return true;
}

// An earlier attempt's output of this kind, or nothing.
std::optional<std::string> done_before(DispatchContext& ctx, const AREANODE& entry,
                                       std::string_view kind) {
    return ctx.journal ? ctx.journal->done(entry.nodenum, kind) : std::nullopt;
}

// Serves one node; the text of a failure to be tried again, or nothing. Its outputs are the
// message (modes msg and both) and the flow lines (bso and both), each done once.
std::optional<std::string> serve_node(DispatchContext& ctx, std::size_t i) {
    const AREANODE& entry = ctx.AreaNodes[i];
    const bool want_msg = ctx.settings.writes_msg(), want_flow = ctx.settings.writes_bso();
    const std::optional<std::string> msg_before =
        want_msg ? done_before(ctx, entry, kOutputNetmail) : std::nullopt;
    const std::optional<std::string> flow_before =
        want_flow ? done_before(ctx, entry, kOutputFlow) : std::nullopt;
    if ((!want_msg || msg_before) && (!want_flow || flow_before)) return std::nullopt;

    const std::optional<std::string> tic = done_before(ctx, entry, kOutputTic);
    // A TIC recorded by an earlier attempt is used again while it is in HOLD; one that is gone
    // (removed with its failed message, or as an orphan) is written anew.
    const bool reused = tic && ctx.fs.exists(ctx.dirstr + "/" + *tic);
    if (reused) {
        ctx.ticname = *tic;
    } else {
        if (Status written = write_tic(ctx, i); !written) {
            ctx.log << "  " << written.message() << "\n";
            return written.message();
        }
        if (!recorded(ctx, entry, kOutputTic, ctx.ticname)) return "the TIC was not recorded";
    }

    auto carries = [](const std::optional<std::string>& detail) {
        return detail && *detail != kOutputPassedOver;
    };
    bool carried = carries(msg_before) || carries(flow_before);
    std::optional<std::string> retry;
    bool sent_msg = false, sent_flow = false;
    if (want_msg && !msg_before) {
        // Alone, the message takes its TIC with it when it fails; beside flow lines the TIC stays
        // for them.
        Status msg = want_flow ? write_message(ctx, i) : write_msg(ctx, i);
        if (!msg) ctx.log << "  " << msg.message() << "\n";
        if (!msg && retryable(msg)) {
            retry = msg.message();
        } else if (!recorded(ctx, entry, kOutputNetmail,
                             msg ? std::string_view(ctx.maillk) : kOutputPassedOver)) {
            return "the message was not recorded";
        }
        carried = carried || msg.is_ok();
        sent_msg = msg.is_ok();
    }
    if (want_flow && !flow_before) {
        Status flow = write_flow(ctx, i, reused ? FlowRepeat::MaybeDone : FlowRepeat::First);
        if (!flow) ctx.log << "  " << flow.message() << "\n";
        if (!flow && retryable(flow)) {
            if (!retry) retry = flow.message();
        } else if (!recorded(ctx, entry, kOutputFlow,
                             flow ? std::string_view(ctx.flowlk) : kOutputPassedOver)) {
            return "the flow lines were not recorded";
        }
        carried = carried || flow.is_ok();
        sent_flow = flow.is_ok();
        // Nothing carries the TIC to the node: it goes (a later attempt writes it anew).
        if (!carried) {
            if (Status removed = ctx.fs.remove(ctx.dirstr + "/" + ctx.ticname); !removed)
                ctx.log << "  The TIC " << ctx.ticname
                        << " could not be removed: " << removed.message() << "\n";
        }
    }
    if (ctx.on_sent) {
        std::string carriers;
        if (sent_msg) carriers = "message " + ctx.maillk;
        if (sent_flow) carriers += (carriers.empty() ? "flow file " : ", flow file ") + ctx.flowlk;
        if (!carriers.empty()) ctx.on_sent(entry.nodenum, ctx.dirstr + "/" + ctx.ticname, carriers);
    }
    return retry;
}

}  // namespace

DispatchResult test_n_send(DispatchContext& ctx) {
    DispatchResult result;
    ctx.save = ctx.fs.cwd();
    // HOLD's real name on the host (it may be spelt "hold"): the TICs are written there and the
    // message subjects name them by this path.
    Result<std::string> hold = ctx.fs.host_path(hold_of(ctx.save));
    if (!hold) {
        ctx.log << "  Cannot find the HOLD directory: " << hold.status().message()
                << ", nothing sent\n";
        result.deferred.push_back(hold.status().message());
        return result;
    }
    ctx.dirstr = *hold;
    while (ctx.dirstr.size() > 1 && ctx.dirstr.back() == '/') ctx.dirstr.pop_back();
    if (Status made = ctx.fs.make_directory(ctx.dirstr); !made) {
        ctx.log << "  Cannot create the HOLD directory " << ctx.dirstr << ": " << made.message()
                << ", nothing sent\n";
        result.deferred.push_back(made.message());
        return result;
    }

    drain_pending(ctx.fs, ctx.settings, ctx.form, ctx.log);

    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (entry.send != 1) continue;
        if (ctx.form == DispatchForm::Forwarding && listed_in_seenby(ctx.tickout.seenby, entry.nodenum))
            continue;
        if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(entry.nodenum);
        if (std::optional<std::string> failed = serve_node(ctx, i)) {
            result.deferred.push_back(*failed);
        }
    }
    return result;
}

}  // namespace marl
