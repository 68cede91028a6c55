#include "shared/records/outbound_dispatch.h"

#include <cerrno>
#include <optional>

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

namespace {

// Whether a failure is worth trying again: a system error (a full disk, a read-only directory)
// is, a refusal of the node's own data (a subject that does not fit) is not.
bool retryable(const Status& failure) { return failure.error_code() != 0; }

// What the dispatch says about its nodes, in list order, and what it leaves undone. The console
// lines of consecutive nodes go out in one write (the console is unbuffered); a log line in
// between first sends what came before it, so a terminal that shows both reads in node order.
class DispatchReport {
public:
    explicit DispatchReport(DispatchContext& ctx) : ctx_(ctx) {}
    ~DispatchReport() { send_console(); }
    DispatchReport(const DispatchReport&) = delete;
    DispatchReport& operator=(const DispatchReport&) = delete;

    void tic_written(const AREANODE& entry) {
        if (ctx_.form == DispatchForm::Forwarding)
            console_lines_ += "  " + entry.nodenum + " tic file: " + ctx_.ticname + "\n";
    }
    void failed(const Status& failure) {
        send_console();
        ctx_.log << "  " << failure.message() << "\n";
    }
    // A failure that leaves the node for a later attempt.
    void deferred(const AREANODE& entry, const Status& failure) {
        failed(failure);
        result.deferred.push_back(entry.nodenum + ": " + failure.message());
    }

    DispatchResult result;

private:
    void send_console() {
        if (!console_lines_.empty()) ctx_.console << console_lines_;
        console_lines_.clear();
    }
    DispatchContext& ctx_;
    std::string console_lines_;
};

// Records the node's TIC (ctx.ticname, just written) in the journal; false after reporting.
bool record_tic(DispatchContext& ctx, const AREANODE& entry, DispatchReport& report) {
    if (ctx.journal == nullptr) return true;
    if (Status st = ctx.journal->record(entry.nodenum, kOutputTic, ctx.ticname); !st) {
        report.deferred(entry, st);
        return false;
    }
    return true;
}

// The end of a node once its message was tried: reported, and recorded unless it is to be tried
// again.
void finish_message(DispatchContext& ctx, const AREANODE& entry, const Status& msg,
                    DispatchReport& report) {
    if (!msg) {
        if (retryable(msg)) {
            report.deferred(entry, msg);
            return;
        }
        report.failed(msg);
    }
    if (ctx.journal == nullptr) return;
    const std::string_view detail = msg ? std::string_view(ctx.maillk) : kOutputPassedOver;
    if (Status st = ctx.journal->record(entry.nodenum, kOutputNetmail, detail); !st)
        report.deferred(entry, st);
}

// The TIC an earlier attempt recorded for the node, when it is still in HOLD; one that is gone
// (removed with its failed message, or as an orphan) is written anew.
std::optional<std::string> recorded_tic(DispatchContext& ctx, const AREANODE& entry) {
    if (ctx.journal == nullptr) return std::nullopt;
    std::optional<std::string> tic = ctx.journal->done(entry.nodenum, kOutputTic);
    if (tic && ctx.fs.exists(ctx.dirstr + "/" + *tic)) return tic;
    return std::nullopt;
}

// One node, its TIC and then its message, in the dispatch's own thread.
void serve(DispatchContext& ctx, std::size_t i, DispatchReport& report) {
    const AREANODE& entry = ctx.AreaNodes[i];
    if (std::optional<std::string> tic = recorded_tic(ctx, entry)) {
        ctx.ticname = *tic;
    } else {
        if (Status written = write_tic(ctx, i); !written) {
            report.deferred(entry, written);
            return;
        }
        report.tic_written(entry);
        if (!record_tic(ctx, entry, report)) return;
    }
    finish_message(ctx, entry, write_msg(ctx, i), report);
}

// The outbound files of one node, prepared in list order and written by a worker.
struct NodeJob {
    std::size_t i = 0;
    bool reused = false;                              // the TIC is one an earlier attempt wrote
    std::string ticname;
    std::string tic;                                  // its bytes, when it is to be written
    Result<std::vector<std::uint8_t>> message = Status::error("");
    std::uint32_t number = 0;                         // when the message could be composed
    Status tic_written, message_written;              // set by the worker
};

// The nodes served by the pool: names, numbers and bytes chosen here in list order, exactly as
// the dispatch in one thread chooses them; each node's TIC written before its message by a
// worker; the outcomes then taken in list order, so the console, the log and the journal read as
// they do without the pool. What a worker could not do with the name or number it was given
// (another program took it meanwhile) is done again here, in the dispatch's thread.
void serve_by_pool(DispatchContext& ctx, const std::vector<std::size_t>& nodes, WorkerPool& pool,
                   DispatchReport& report) {
    OutboundDirectories& dirs = *ctx.directories;
    std::vector<NodeJob> jobs(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        NodeJob& job = jobs[k];
        job.i = nodes[k];
        if (std::optional<std::string> tic = recorded_tic(ctx, ctx.AreaNodes[job.i])) {
            job.reused = true;
            job.ticname = *tic;
        } else {
            job.ticname = draw_tic_name(ctx.random);
            job.tic = compose_tic(ctx, job.i);
        }
        job.message = compose_msg(ctx, job.i, job.ticname);
        if (job.message) job.number = take_message_number(ctx);
    }
    pool.run(jobs.size(), [&](std::size_t k) {
        NodeJob& job = jobs[k];
        if (!job.reused)
            job.tic_written = dirs.hold.create_file(
                job.ticname, {reinterpret_cast<const std::uint8_t*>(job.tic.data()), job.tic.size()});
        if (job.tic_written && job.message)
            job.message_written =
                dirs.mail.create_file(std::to_string(job.number) + ".MSG", *job.message);
    });
    const std::string mail(ctx.TicDir.mail.str());
    for (NodeJob& job : jobs) {
        const AREANODE& entry = ctx.AreaNodes[job.i];
        const std::string message_name = std::to_string(job.number) + ".MSG";
        if (!job.tic_written) {
            if (job.message) dirs.passed_over.insert(job.number);  // never written under it
            if (job.tic_written.error_code() == EEXIST) {
                serve(ctx, job.i, report);  // a fresh name, and a fresh number
            } else {
                report.deferred(entry, Status::error("No TIC written for " + entry.nodenum + ": " +
                                                         job.tic_written.message(),
                                                     job.tic_written.error_code()));
            }
            continue;
        }
        ctx.ticname = job.ticname;
        if (!job.reused) {
            dirs.tics_written.insert(job.ticname);
            report.tic_written(entry);
            if (!record_tic(ctx, entry, report)) {
                // As in one thread, a node whose TIC is not recorded has no message yet.
                if (job.message && job.message_written) {
                    dirs.passed_over.insert(job.number);
                    (void)dirs.mail.remove(message_name);  // it is written anew with the node
                }
                continue;
            }
        }
        if (!job.message) {
            finish_message(ctx, entry, remove_tic_after(ctx, job.message.status()), report);
            continue;
        }
        if (job.message_written) {
            ctx.maillk = mail + message_name;
            finish_message(ctx, entry, Status::ok(), report);
            continue;
        }
        dirs.passed_over.insert(job.number);
        if (job.message_written.error_code() == EEXIST) {
            finish_message(ctx, entry, write_msg(ctx, job.i), report);
        } else {
            finish_message(ctx, entry,
                           remove_tic_after(ctx, Status::error("No netmail written for " +
                                                                   entry.nodenum + ": " +
                                                                   job.message_written.message(),
                                                               job.message_written.error_code())),
                           report);
        }
    }
}

}  // namespace

DispatchResult test_n_send(DispatchContext& ctx) {
    ctx.save = ctx.fs.cwd();
    OutboundDirectories own;
    const bool shared = ctx.directories != nullptr;
    OutboundDirectories& dirs = shared ? *ctx.directories : own;
    open_outbound_directories(ctx.fs, dirs, ctx.TicDir.mail.str(),
                              shared ? std::nullopt : std::optional<std::uint32_t>(ctx.newmsg));
    if (!dirs.hold.is_open()) {
        ctx.log << "  " << dirs.hold_failure << ": " << dirs.hold_error.message()
                << ", nothing sent\n";
        DispatchResult result;
        result.deferred.push_back(dirs.hold_error.message());
        return result;
    }
    // The message subjects name the TICs by this path.
    ctx.dirstr = dirs.hold.path();
    // The attached file is resolved once for all its nodes.
    Result<std::string> attached = ctx.fs.host_path(ctx.attached_file);
    ctx.attached_host = attached ? *attached : std::string();
    ctx.attached_error = attached ? Status::ok() : attached.status();
    if (dirs.next_number == 0) dirs.first_number = dirs.next_number = ctx.newmsg;
    ctx.directories = &dirs;

    std::vector<std::size_t> nodes;
    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (entry.send != 1) continue;
        if (ctx.form == DispatchForm::Forwarding && listed_in_seenby(ctx.tickout.seenby, entry.nodenum))
            continue;
        if (ctx.journal && ctx.journal->done(entry.nodenum, kOutputNetmail)) continue;
        nodes.push_back(i);
    }
    DispatchResult result;
    {
        DispatchReport report(ctx);
        if (ctx.pool != nullptr && ctx.pool->size() > 1 && nodes.size() > 1) {
            serve_by_pool(ctx, nodes, *ctx.pool, report);
        } else {
            for (const std::size_t i : nodes) {
                if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(ctx.AreaNodes[i].nodenum);
                serve(ctx, i, report);
            }
        }
        result = std::move(report.result);
    }
    if (!shared) ctx.directories = nullptr;
    return result;
}

}  // namespace marl
