/*
 * Joins the dispatch to the flow files and the pending list. write_flow turns one node's entry
 * into flow lines and appends them, or stores them as pending when the node stays busy;
 * drain_pending tries the stored ones again. Both take the outbound's place from bso_place, so
 * that they reach the same files, and both use the pending list in the current directory of DosFs.
 * check_bso_root tests that the root is there, because nothing here makes it.
 */
#include "shared/records/bso_outbound.h"

#include <sys/stat.h>

#include <cerrno>

#include "shared/records/bso_flow.h"

namespace marl {

namespace {

std::string joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(name);
}

}  // namespace

BsoPlace bso_place(const NodeSettings& settings, std::string_view config_dir) {
    BsoPlace place;
    std::string root = settings.bso_root;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    // A drive such as "C:" counts as absolute too, and so does a leading backslash.
    const bool absolute = !root.empty() && (root.front() == '/' || root.front() == '\\' ||
                                            (root.size() >= 2 && root[1] == ':'));
    place.root = absolute ? root : joined(config_dir, root);
    place.zone = settings.bso_zone;
    place.bsy_stale_minutes = settings.bsy_stale_minutes;
    return place;
}

Status check_bso_root(DosFs& fs, const NodeSettings& settings, std::string_view settings_file) {
    if (!settings.writes_bso()) return Status::ok();
    const BsoPlace place = bso_place(settings, fs.cwd());
    Result<std::string> host = fs.host_path(place.root);
    // Holds the reason from host_path, or is replaced below when stat fails or finds no directory.
    // stat follows links, so a root that is a link to a directory is accepted.
    Status why = host.status();
    if (host) {
        struct stat st {};
        if (::stat(host->c_str(), &st) != 0) {
            why = Status::from_errno(*host, errno);
        } else if (!S_ISDIR(st.st_mode)) {
            why = Status::error(*host + ": not a directory", ENOTDIR);
        }
    }
    // A Status is true when all went well, so only failures reach the message below.
    if (why) return why;
    return Status::error("Unable to use the outbound root " + why.message() + "\n  set by [outbound] bso = \"" +
                             settings.bso_root + "\" in " + std::string(settings_file) +
                             "; it is not made, binkd reads the outbound there",
                         why.error_code());
}

std::string pending_list_path(std::string_view config_dir) {
    return joined(config_dir, kPendingFileName);
}

void drain_pending(DosFs& fs, const NodeSettings& settings, DispatchForm form, std::ostream& log,
                   BusyMemory& memory, const PathRoots* known) {
    if (!settings.writes_bso()) return;
    const std::string path = pending_list_path(fs.cwd());
    Result<DrainResult> drained = drain_pending(fs, path, bso_place(settings, fs.cwd()),
                                                program_name(form), log, &memory, known);
    // A failed drain is only logged: the entries stay in the list and the caller goes on.
    if (!drained)
        log << "  Unable to read the pending list " << path << ": " << drained.status().message()
            << "\n";
}

Status write_flow(DispatchContext& ctx, std::size_t i, FlowRepeat repeat) {
    const AREANODE& entry = ctx.AreaNodes.at(i);
    const NetRecord& to = ctx.TicNode.at(static_cast<std::size_t>(entry.num)).to;
    Result<std::string> file = ctx.fs.host_path(ctx.attached_file);
    // The mailer needs the file's path as the host names it, so without one there is nothing to
    // list.
    if (!file)
        return Status::error("No flow file written for " + entry.nodenum + ": " +
                             file.status().message());
    const FlowLines lines{*file, ctx.dirstr + "/" + ctx.ticname};
    const char flavour = flow_flavour(entry);
    BsoPlace place = bso_place(ctx.settings, ctx.fs.cwd());
    // The root as the host names it (its "..", a drive, the case of existing directories), for
    // the log and the journal.
    if (Result<std::string> root = ctx.fs.host_path(place.root); root) place.root = *root;
    const FlowFile flow = flow_file(place.root, place.zone, to, flavour);

    // Without ctx.directories there is no memory of busy nodes, and each call waits on its own.
    Result<FlowAppend> appended = append_flow_lines(ctx.fs, flow, lines, repeat,
                                                    place.bsy_stale_minutes, kBusyWait,
                                                    program_name(ctx.form), ctx.log,
                                                    ctx.directories ? &ctx.directories->busy
                                                                    : nullptr);
    if (!appended)
        return Status::error("No flow file written for " + entry.nodenum + ": " +
                             appended.status().message(), appended.status().error_code());
    // AlreadyListed is a success as well: the flow file carries the TIC either way. flowlk then
    // names the file that holds the lines.
    if (*appended != FlowAppend::Busy) {
        ctx.flowlk = flow.flow_path();
        return Status::ok();
    }

    const std::string pending = pending_list_path(ctx.fs.cwd());
    // The entry keeps the address and flavour, not the flow file's path, so a later drain works
    // the path out from the settings of that time.
    if (Status added = add_pending(ctx.fs, pending, {to, flavour, lines}); !added)
        return Status::error(entry.nodenum + " busy, and its files could not be kept in " +
                             pending + ": " + added.message(), added.error_code());
    ctx.log << "  " << entry.nodenum << " busy (" << flow.busy_path() << "), " << ctx.ticname
            << " kept in " << pending << " for the next run\n";
    ctx.flowlk = pending;
    return Status::ok();
}

}  // namespace marl
