#include "shared/records/outbound_dispatch.h"

#include "shared/records/netmail_writer.h"
#include "shared/records/tic_writer.h"

namespace marl {

namespace {

// The keyword of a stored Seenby line as received ("Seenby ", "SEENBY ", "SeenBy "...).
constexpr std::size_t kSeenbyKeyword = 7;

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
    OutboundDirectories own;
    const bool shared = ctx.directories != nullptr;
    OutboundDirectories& dirs = shared ? *ctx.directories : own;
    open_outbound_directories(ctx.fs, dirs, ctx.TicDir.mail.str(),
                              shared ? std::nullopt : std::optional<std::uint32_t>(ctx.newmsg));
    if (!dirs.hold.is_open()) {
        ctx.log << "  " << dirs.hold_error.message() << ", nothing sent\n";
        return;
    }
    // The message subjects name the TICs by this path.
    ctx.dirstr = dirs.hold.path();
    // The attached file is resolved once for all its nodes.
    Result<std::string> attached = ctx.fs.host_path(ctx.attached_file);
    ctx.attached_host = attached ? *attached : std::string();
    ctx.attached_error = attached ? Status::ok() : attached.status();
    if (dirs.next_number == 0) dirs.first_number = dirs.next_number = ctx.newmsg;
    ctx.directories = &dirs;

    // The console lines of consecutive nodes go out in one write (the console is unbuffered);
    // a log line in between first sends what came before it, so a terminal that shows both
    // reads in the order of the nodes.
    std::string console_lines;
    const auto to_log = [&](const Status& failure) {
        if (!console_lines.empty()) ctx.console << console_lines;
        console_lines.clear();
        ctx.log << "  " << failure.message() << "\n";
    };
    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (entry.send != 1) continue;
        if (ctx.form == DispatchForm::Forwarding && listed_in_seenby(ctx.tickout.seenby, entry.nodenum))
            continue;
        if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(entry.nodenum);

        if (Status tic = write_tic(ctx, i); !tic) {
            to_log(tic);
            continue;
        }
        if (ctx.form == DispatchForm::Forwarding)
            console_lines += "  " + entry.nodenum + " tic file: " + ctx.ticname + "\n";
        if (Status msg = write_msg(ctx, i); !msg) to_log(msg);
    }
    if (!console_lines.empty()) ctx.console << console_lines;
    if (!shared) ctx.directories = nullptr;
}

}  // namespace marl
