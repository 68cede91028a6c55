// The one hatch of marlpost, behind both F6 and `marlpost hatch`: the checks that refuse a hatch
// before anything is written, the TIC record composed from the form, the shared outbound
// dispatch (one TIC in HOLD and one netmail message per node linked for sending), and the
// duplicate record. What goes out is the file's copy in the spool (hatch_spool.h).
#include <cstdio>
#include <optional>
#include <sstream>

#include "hatch/hatch_checks.h"
#include "hatch/hatch_spool.h"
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

// The spooled copy of a hatch that is refused after spooling goes again.
struct SpoolGuard {
    explicit SpoolGuard(DosFs& fs) : fs(fs) {}
    ~SpoolGuard() {
        if (file) unspool(fs, *file);
    }
    SpoolGuard(const SpoolGuard&) = delete;
    SpoolGuard& operator=(const SpoolGuard&) = delete;
    DosFs& fs;
    std::optional<SpooledFile> file;
};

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
    const auto file_refusal = [this](const Status& why) {
        const std::string& cause = why.message();
        if (hatch.file.empty()) return refusal(RefusalKind::File, "cannot hatch: " + cause);
        // The host path, as the file's existing directories are really spelt.
        Result<std::string> host = fs_.host_path(hatch.file);
        return refusal(RefusalKind::File, "cannot hatch " + (host ? *host : hatch.file) + ": " + cause,
                       "cannot hatch the file: " + cause);
    };
    // Checked before anything is written; the spool below opens and checks it again.
    if (Result<File> file = open_hatch_file(fs_, hatch.file, rules.follow); !file) {
        return file_refusal(file.status());
    }

    // The forwarding form's lines (the hatching form writes none) and the failures of single
    // nodes, which the callers show in their own ways.
    std::ostringstream console, failures;
    DispatchContext ctx(fs_, random_, console, failures, DispatchForm::Hatching, TicDir, TicNode);
    ctx.AreaNodes = get_nodes(TicArea, TicNode);

    ctx.tickout.area = hatch.area.substr(0, HatchForm::kAreaLength);
    // The file's name whole: names longer than a DOS name are written whole too, so that the TIC
    // names the file the message attaches.
    ctx.tickout.file = std::string(last_path_component(hatch.file));
    ctx.tickout.desc = hatch.desc.substr(0, HatchForm::kDescLength);
    ctx.tickout.replaces = hatch.replace.substr(0, HatchForm::kReplaceLength);

    HatchReport report;
    report.area = ctx.tickout.area;
    report.file_name = ctx.tickout.file;
    report.dry_run = rules.dry_run;
    report.dupfile = dupe_file_path(ctx.tickout.area);

    std::size_t to_serve = 0;
    for (const AREANODE& entry : ctx.AreaNodes) to_serve += to_be_served(ctx, entry) ? 1 : 0;
    if (rules.refuse_without_sending_node && to_serve == 0) {
        return refusal(RefusalKind::NoSendingNode,
                       "no node of area " + report.area + " is linked for sending: nothing hatched");
    }
    // The duplicate check and the record are made under the area's lock, so of two hatches of
    // one file at once the second sees the first's record and is refused. HOLD is held shared
    // from the spooling on, so the clean-up never takes the spooled file for one no TIC names.
    std::optional<NodeLock> one_hatch, spooling;
    SpoolGuard spooled(fs_);
    Result<std::uint32_t> fcrc = Status::error("not read");
    if (rules.dry_run) {
        fcrc = hatch_file_crc(fs_, hatch.file, rules.follow);
    } else {
        Result<NodeLock> lock = lock_dupe_file(fs_, report.dupfile);
        if (!lock) {
            return refusal(RefusalKind::Duplicate, "cannot lock " + report.dupfile + ": " +
                                                       lock.status().message() + ": not hatched");
        }
        one_hatch.emplace(std::move(*lock));
        Result<NodeLock> hold = NodeLock::take(fs_.cwd(), kHoldLock, NodeLock::Mode::Shared,
                                               fs_.clock(), std::chrono::seconds(30),
                                               "marlock is cleaning it up");
        if (!hold) return file_refusal(hold.status());
        spooling.emplace(std::move(*hold));
        Result<SpooledFile> copy = spool_hatch_file(fs_, hatch.file, rules.follow);
        if (copy) {
            fcrc = copy->crc;
            // The Size line: the length of what the CRC was taken over, as a receiver checks
            // it beside the CRC.
            ctx.tickout.size = std::to_string(copy->size);
            spooled.file = std::move(*copy);
        } else {
            fcrc = copy.status();
        }
    }
    if (!fcrc) return file_refusal(fcrc.status());
    char crc_text[9];
    std::snprintf(crc_text, sizeof crc_text, "%X", static_cast<unsigned>(*fcrc));
    ctx.tickout.crc = crc_text;
    report.crc = ctx.tickout.crc;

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
    // What is announced is what is sent: the spooled copy, whose CRC the TICs carry. It stays
    // once the dispatch has begun (the clean-up removes it when no TIC names it any more).
    ctx.attached_file = spooled.file->host_path;
    spooled.file.reset();
    ctx.settings = settings;
    ctx.known_directories = &known_directories;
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
            append_dupe_locked(fs_, report.dupfile, make_dupe_record(report.file_name, report.crc));
        report.recorded = report.record_status.is_ok();
    }
    return report;
}

}  // namespace marl
