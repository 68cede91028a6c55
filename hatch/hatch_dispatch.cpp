// The one hatch of marlpost, behind both F6 and `marlpost hatch`: the checks that refuse a hatch
// before anything is written, the TIC record composed from the form, the shared outbound
// dispatch (one TIC in HOLD and one netmail message per node linked for sending), and the
// duplicate record. The file itself stays where it lies.
#include <cstdio>
#include <sstream>

#include "hatch/hatch_checks.h"
#include "hatch/marlpost.h"
#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"
#include "shared/records/config_files.h"
#include "shared/records/dupe_database.h"
#include "shared/records/link_expansion.h"

namespace marl {

namespace {

HatchRefusal refusal(RefusalKind kind, std::string message, std::string brief = {}) {
    if (brief.empty()) brief = message;
    return HatchRefusal{kind, std::move(message), std::move(brief)};
}

}  // namespace

std::variant<HatchRefusal, HatchReport> Marlpost::hatch_file(
    const HatchRules& rules, const std::function<void(std::string_view)>& on_node) {
    // The node links come from TicArea and the tag from the form: when they name different areas
    // (a typed tag that matched nothing) the file would go to another area's nodes.
    if (hatch.area.empty() || !iequals(hatch.area, TicArea.name.str())) {
        return refusal(RefusalKind::UnknownArea,
                       "unknown area " + (hatch.area.empty() ? std::string("(none)") : hatch.area) +
                           ": no such tag in " + std::string(kAreasFile));
    }
    Result<std::uint32_t> fcrc = hatch_file_crc(fs_, hatch.file);
    if (!fcrc) {
        const std::string& cause = fcrc.status().message();
        if (hatch.file.empty()) return refusal(RefusalKind::File, "cannot hatch: " + cause);
        // The host path, as the file's existing directories are really spelt.
        Result<std::string> host = fs_.host_path(hatch.file);
        return refusal(RefusalKind::File, "cannot hatch " + (host ? *host : hatch.file) + ": " + cause,
                       "cannot hatch the file: " + cause);
    }

    // The forwarding form's lines (the hatching form writes none) and the failures of single
    // nodes, which the callers show in their own ways.
    std::ostringstream console, failures;
    DispatchContext ctx(fs_, random_, console, failures, DispatchForm::Hatching, TicDir, TicNode);
    ctx.AreaNodes = get_nodes(TicArea, TicNode);

    char crc_text[9];
    std::snprintf(crc_text, sizeof crc_text, "%X", static_cast<unsigned>(*fcrc));
    ctx.tickout.crc = crc_text;
    // The Size line: the file's length in bytes, as a receiver checks it beside the CRC.
    if (Result<DirEntry> stored = fs_.stat(hatch.file); stored) {
        ctx.tickout.size = std::to_string(stored->size);
    }
    ctx.tickout.area = hatch.area.substr(0, HatchForm::kAreaLength);
    // The file's name whole: names longer than a DOS name are written whole too, so that the TIC
    // names the file the message attaches.
    ctx.tickout.file = std::string(last_path_component(hatch.file));
    ctx.tickout.desc = hatch.desc.substr(0, HatchForm::kDescLength);
    ctx.tickout.replaces = hatch.replace.substr(0, HatchForm::kReplaceLength);

    HatchReport report;
    report.area = ctx.tickout.area;
    report.file_name = ctx.tickout.file;
    report.crc = ctx.tickout.crc;
    report.dry_run = rules.dry_run;
    report.dupfile = dupe_file_path(ctx.tickout.area);

    std::size_t to_serve = 0;
    for (const AREANODE& entry : ctx.AreaNodes) to_serve += to_be_served(ctx, entry) ? 1 : 0;
    if (rules.refuse_without_sending_node && to_serve == 0) {
        return refusal(RefusalKind::NoSendingNode,
                       "no node of area " + report.area + " is linked for sending: nothing hatched");
    }
    if (rules.refuse_duplicate) {
        Result<bool> known = already_recorded(fs_, report.dupfile, report.file_name, *fcrc);
        if (!known) {
            return refusal(RefusalKind::Duplicate,
                           "cannot read " + report.dupfile + ": " + known.status().message() +
                               ": not hatched (--force hatches without the check)");
        }
        if (*known) {
            return refusal(RefusalKind::Duplicate,
                           report.file_name + " with CRC " + report.crc + " is already in " +
                               report.dupfile + ": not hatched again (--force hatches it)");
        }
    }

    if (rules.dry_run) {
        for (const AREANODE& entry : ctx.AreaNodes) {
            if (to_be_served(ctx, entry)) report.nodes.push_back(NodeOutcome{entry.nodenum, {}, {}, {}, {}});
        }
        return report;
    }

    ctx.curtime = curtime;
    ctx.stm = stm;
    ctx.newmsg = newmsg;
    ctx.attached_file = hatch.file;
    ctx.settings = settings;
    if (on_node) ctx.on_node = on_node;
    // Without a journal every attempt starts afresh: what was not sent is in the outcomes.
    static_cast<void>(test_n_send(ctx));
    newmsg = ctx.newmsg;
    report.nodes = std::move(ctx.outcomes);
    report.log = failures.str();

    // Recorded once it has gone out somewhere, so that a hatch that reached no node can be
    // retried; an area that no node takes files from keeps its record as ever.
    if (report.sent() > 0 || report.nodes.empty()) {
        report.record_status =
            append_dupe(fs_, report.dupfile, make_dupe_record(report.file_name, report.crc));
        report.recorded = report.record_status.is_ok();
    }
    return report;
}

}  // namespace marl
