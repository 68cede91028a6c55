#include "shared/records/outbound_dispatch.h"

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

void test_n_send(DispatchContext& ctx) {
    ctx.save = ctx.fs.cwd();
    // HOLD's real name on the host (it may be spelt "hold"): the TICs are written there and the
    // message subjects name them by this path.
    Result<std::string> hold = ctx.fs.host_path(hold_of(ctx.save));
    if (!hold) {
        ctx.log << "  Cannot find the HOLD directory: " << hold.status().message()
                << ", nothing sent\n";
        return;
    }
    ctx.dirstr = *hold;
    while (ctx.dirstr.size() > 1 && ctx.dirstr.back() == '/') ctx.dirstr.pop_back();
    if (Status made = ctx.fs.make_directory(ctx.dirstr); !made) {
        ctx.log << "  Cannot create the HOLD directory " << ctx.dirstr << ": " << made.message()
                << ", nothing sent\n";
        return;
    }

    drain_pending(ctx.fs, ctx.settings, ctx.form, ctx.log);

    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (entry.send != 1) continue;
        if (ctx.form == DispatchForm::Forwarding && listed_in_seenby(ctx.tickout.seenby, entry.nodenum))
            continue;
        if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(entry.nodenum);

        if (Status tic = write_tic(ctx, i); !tic) {
            ctx.log << "  " << tic.message() << "\n";
            continue;
        }
        if (!ctx.settings.writes_bso()) {
            if (Status msg = write_msg(ctx, i); !msg) ctx.log << "  " << msg.message() << "\n";
            continue;
        }
        // In mode both either way carries the TIC: it goes only when neither could be written.
        bool carried = false;
        if (ctx.settings.writes_msg()) {
            Status msg = write_message(ctx, i);
            if (!msg) ctx.log << "  " << msg.message() << "\n";
            carried = msg.is_ok();
        }
        Status flow = write_flow(ctx, i);
        if (!flow) ctx.log << "  " << flow.message() << "\n";
        carried = carried || flow.is_ok();
        if (carried) continue;
        if (Status removed = ctx.fs.remove(ctx.dirstr + "/" + ctx.ticname); !removed)
            ctx.log << "  The TIC " << ctx.ticname << " could not be removed: " << removed.message()
                    << "\n";
    }
}

}  // namespace marl
