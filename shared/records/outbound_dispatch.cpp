#include "shared/records/outbound_dispatch.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "shared/dos/wildcard.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/ftn_address.h"
#include "shared/records/netmail_writer.h"
#include "shared/records/recorded_tic.h"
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
        if (line.size() >= kSeenbyKeyword && same_address(line.substr(kSeenbyKeyword), nodenum))
            return true;
    }
    return false;
}

bool names_node(std::string_view address, std::string_view nodenum) {
    if (address == nodenum) return true;
    address = trim_blanks(address);
    address = address.substr(0, address.find('@'));
    const std::optional<NetRecord> a = parse_address(address);
    const std::optional<NetRecord> n = parse_address(nodenum);
    return a && n && *a == *n;
}

bool passed_on_to(const TicRecord& received, const AREANODE& entry) {
    return entry.send == 1 && !names_node(received.from_address(), entry.nodenum) &&
           !names_node(received.origin_address(), entry.nodenum) &&
           !listed_in_seenby(received.seenby, entry.nodenum);
}

bool to_be_served(const DispatchContext& ctx, const AREANODE& entry) {
    if (ctx.form != DispatchForm::Forwarding) return entry.send == 1;
    return passed_on_to(ctx.tickout, entry);
}

namespace {

// Whether a failure is worth trying again: a system error (a full disk, a read-only directory)
// is, a refusal of the node's own data (a subject that does not fit, whose codes are negative)
// is not.
bool retryable(const Status& failure) { return failure.error_code() > 0; }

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
        before_log();
        ctx_.log << "  " << failure.message() << "\n";
        if (node_failure.is_ok()) node_failure = failure;
    }
    // Starts the outcome of the next node; node_failure holds its first failure.
    void next_node() { node_failure = Status::ok(); }
    // The outcome of the node just finished, on ctx.outcomes.
    void node_done(const AREANODE& entry) {
        NodeOutcome& outcome = ctx_.outcomes.emplace_back();
        outcome.nodenum = entry.nodenum;
        outcome.status = node_failure;
        if (node_failure) {
            outcome.ticname = ctx_.ticname;
            outcome.message = ctx_.maillk;
            outcome.flow = ctx_.flowlk;
        }
    }
    // Sends the console lines of the nodes before a line another writes on the log.
    void before_log() { send_console(); }
    // A failure that leaves the node for a later attempt.
    void deferred(const Status& failure) {
        failed(failure);
        result.deferred.push_back(failure.message());
    }

    DispatchResult result;
    Status node_failure;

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
    if (Status st = ctx.journal->record(entry.nodenum, kOutputTic, ctx.ticrecord); !st) {
        report.deferred(st);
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
            report.deferred(msg);
            return;
        }
        report.failed(msg);
    }
    if (ctx.journal != nullptr) {
        const std::string_view detail = msg ? std::string_view(ctx.maillk) : kOutputPassedOver;
        if (Status st = ctx.journal->record(entry.nodenum, kOutputNetmail, detail); !st) {
            report.deferred(st);
            return;
        }
    }
    if (msg && ctx.on_sent) {
        report.before_log();
        ctx.on_sent(entry.nodenum, ctx.dirstr + "/" + ctx.ticname, "message " + ctx.maillk);
    }
}

}  // namespace

HeldTic held_recorded_tic(const DispatchContext& ctx, std::size_t i, std::string_view record) {
    return find_recorded_tic(ctx.directories->hold, read_tic_record(record),
                             [&] { return compose_tic(ctx, i); });
}

namespace {

// The TIC an earlier attempt recorded for the node, when HOLD still holds it as it was recorded;
// one that is gone (removed with its failed message, or as an orphan) or that is not provably the
// one recorded (its name drawn again for another TIC) is written anew, under another name.
std::optional<std::string> recorded_tic(DispatchContext& ctx, std::size_t i) {
    if (ctx.journal == nullptr) return std::nullopt;
    const std::optional<std::string> record =
        ctx.journal->done(ctx.AreaNodes[i].nodenum, kOutputTic);
    if (!record || held_recorded_tic(ctx, i, *record) != HeldTic::Recorded) return std::nullopt;
    return read_tic_record(*record).name;
}

// The node's TIC in ctx.ticname: the one an earlier attempt recorded, when it is still in HOLD,
// else written and recorded now. Nothing when it could not be had (reported); else whether it was
// reused.
std::optional<bool> node_tic(DispatchContext& ctx, std::size_t i, DispatchReport& report) {
    const AREANODE& entry = ctx.AreaNodes[i];
    if (std::optional<std::string> tic = recorded_tic(ctx, i)) {
        // An earlier run's TIC, which this run's message names: the orphan check keeps it as
        // one of this run's own, since it does not read this run's messages.
        ctx.ticname = *tic;
        ctx.directories->tics_written.insert(*tic);
        return true;
    }
    if (Status written = write_tic(ctx, i); !written) {
        report.deferred(written);
        return std::nullopt;
    }
    report.tic_written(entry);
    if (!record_tic(ctx, entry, report)) return std::nullopt;
    return false;
}

// One node, its TIC and then its message, in the dispatch's own thread.
void serve(DispatchContext& ctx, std::size_t i, DispatchReport& report) {
    if (!node_tic(ctx, i, report)) return;
    finish_message(ctx, ctx.AreaNodes[i], write_msg(ctx, i), report);
}

// What the journal says an earlier attempt did for entry `i` in the BSO modes.
struct BsoDone {
    std::optional<std::string> msg, flow;
    bool all = false;  // every output the mode wants
};

BsoDone bso_done(DispatchContext& ctx, std::size_t i) {
    const AREANODE& entry = ctx.AreaNodes[i];
    const bool want_msg = ctx.settings.writes_msg();
    auto done_before = [&](std::string_view kind) -> std::optional<std::string> {
        return ctx.journal ? ctx.journal->done(entry.nodenum, kind) : std::nullopt;
    };
    BsoDone done;
    if (want_msg) done.msg = done_before(kOutputNetmail);
    done.flow = done_before(kOutputFlow);
    done.all = (!want_msg || done.msg) && done.flow;
    return done;
}

void carry_bso(DispatchContext& ctx, std::size_t i, bool reused, const BsoDone& before,
               DispatchReport& report);

// One node in the BSO modes: its TIC, then its message (mode both) and its flow lines, each
// done once; the TIC stays while either carries it.
void serve_bso(DispatchContext& ctx, std::size_t i, DispatchReport& report) {
    const BsoDone before = bso_done(ctx, i);
    if (before.all) {
        const std::optional<std::string> tic =
            ctx.journal ? ctx.journal->done(ctx.AreaNodes[i].nodenum, kOutputTic) : std::nullopt;
        ctx.ticname = read_tic_record(tic.value_or("")).name;
        return;
    }
    const std::optional<bool> reused_tic = node_tic(ctx, i, report);
    if (!reused_tic) return;
    carry_bso(ctx, i, *reused_tic, before, report);
}

// The node's message (mode both) and flow lines once its TIC ctx.ticname is in HOLD and on
// record (`reused`: written by an earlier attempt).
void carry_bso(DispatchContext& ctx, std::size_t i, bool reused, const BsoDone& before,
               DispatchReport& report) {
    const AREANODE& entry = ctx.AreaNodes[i];
    const bool want_msg = ctx.settings.writes_msg();
    const std::optional<std::string>& msg_before = before.msg;
    const std::optional<std::string>& flow_before = before.flow;
    auto carries = [](const std::optional<std::string>& detail) {
        return detail && *detail != kOutputPassedOver;
    };
    bool carried = carries(msg_before) || carries(flow_before);
    std::string carriers;
    auto record = [&](std::string_view kind, const Status& out, std::string_view detail) {
        if (!out) {
            if (retryable(out)) {
                report.deferred(out);
                return false;
            }
            report.failed(out);
        }
        if (ctx.journal == nullptr) return true;
        if (Status st = ctx.journal->record(entry.nodenum, kind, out ? detail : kOutputPassedOver);
            !st) {
            report.deferred(st);
            return false;
        }
        return true;
    };
    if (want_msg && !msg_before) {
        const Status msg = write_message(ctx, i);
        if (record(kOutputNetmail, msg, ctx.maillk) && msg) carriers = "message " + ctx.maillk;
        carried = carried || msg.is_ok();
    }
    if (!flow_before) {
        const Status flow = write_flow(ctx, i, reused ? FlowRepeat::MaybeDone : FlowRepeat::First);
        if (record(kOutputFlow, flow, ctx.flowlk) && flow)
            carriers += (carriers.empty() ? "flow file " : ", flow file ") + ctx.flowlk;
        carried = carried || flow.is_ok();
    }
    // Nothing carries the TIC to the node: it goes (a later attempt writes it anew).
    if (!carried) {
        if (Status removed = ctx.directories->hold.remove(ctx.ticname); !removed)
            report.failed(Status::error("The TIC " + ctx.ticname +
                                        " could not be removed: " + removed.message()));
    }
    if (!carriers.empty() && ctx.on_sent) {
        report.before_log();
        ctx.on_sent(entry.nodenum, ctx.dirstr + "/" + ctx.ticname, carriers);
    }
}

// The nodes served by the pool, in two rounds of work: their TICs, then (once each TIC is on
// record in the journal, as a later run needs it before the message is written) their messages.
// Names, numbers and bytes are chosen first, in list order, exactly as the dispatch in one thread
// chooses them; the outcomes are taken in list order (finish), so the console, the log and the
// journal read as they do without the pool. What a worker could not do with the name or number
// it was given (another program took it meanwhile) is done again then, in the dispatch's thread.
void start_by_pool(DispatchContext& ctx, PendingDispatch& pending) {
    OutboundDirectories& dirs = *ctx.directories;
    std::vector<PendingDispatch::NodeJob>& jobs = pending.jobs;
    jobs.resize(pending.nodes.size());
    const bool bso = ctx.settings.writes_bso();
    for (std::size_t k = 0; k < pending.nodes.size(); ++k) {
        PendingDispatch::NodeJob& job = jobs[k];
        job.i = pending.nodes[k];
        if (bso && bso_done(ctx, job.i).all) {
            job.served_before = true;  // nothing to write: finish says so as in one thread
            continue;
        }
        if (std::optional<std::string> tic = recorded_tic(ctx, job.i)) {
            job.reused = true;
            job.ticname = *tic;
        } else {
            job.ticname = draw_tic_name(ctx.random);
            // A name on record stays out of the draw (as in write_tic); when the draws keep
            // meeting such names, the node is served in the dispatch's thread, which searches.
            for (int draw = 1; dirs.tics_on_record.contains(job.ticname); ++draw) {
                if (draw == kTicNameDraws) {
                    job.drawn = false;
                    break;
                }
                job.ticname = draw_tic_name(ctx.random);
            }
            if (job.drawn) dirs.tics_on_record.insert(job.ticname);
            job.tic = compose_tic(ctx, job.i);
        }
        // In the BSO modes the pool writes the TICs; the messages (mode both) and the flow
        // lines follow in list order in the dispatch's thread (finish_bso_job).
        if (bso) continue;
        job.message = compose_msg(ctx, job.i, job.ticname);
        if (job.message) job.number = take_message_number(ctx);
    }
    pending.batch = ctx.pool->start(jobs.size(), [&jobs, &dirs](std::size_t k) {
        PendingDispatch::NodeJob& job = jobs[k];
        if (!job.served_before && !job.reused && job.drawn)
            job.tic_written = dirs.hold.create_file(
                job.ticname, {reinterpret_cast<const std::uint8_t*>(job.tic.data()), job.tic.size()},
                kOutboundTicCreate, FileAccess::Private);
    });
}

// The second round: the TICs written are recorded, in list order, and the messages of the nodes
// whose TIC is in place and on record go to the pool. Says nothing: finish reports.
void start_messages(DispatchContext& ctx, PendingDispatch& pending) {
    OutboundDirectories& dirs = *ctx.directories;
    ctx.pool->wait(*pending.batch);
    // Every TIC written goes on record in one write, before any message.
    std::vector<std::size_t> recorded;
    for (std::size_t k = 0; k < pending.jobs.size(); ++k) {
        PendingDispatch::NodeJob& job = pending.jobs[k];
        if (job.served_before || !job.drawn || !job.tic_written) continue;
        if (!job.reused && ctx.journal != nullptr)
            job.tic_recorded = ctx.journal->hold(ctx.AreaNodes[job.i].nodenum, kOutputTic,
                                                 tic_record(job.ticname, job.tic));
        recorded.push_back(k);
    }
    if (ctx.journal != nullptr) {
        if (Status flushed = ctx.journal->flush(); !flushed) {
            for (const std::size_t k : recorded) {
                if (!pending.jobs[k].reused) pending.jobs[k].tic_recorded = flushed;
            }
        }
    }
    std::vector<std::size_t> messages;
    for (const std::size_t k : recorded) {
        const PendingDispatch::NodeJob& job = pending.jobs[k];
        if (job.tic_recorded && job.message) messages.push_back(k);
    }
    std::vector<PendingDispatch::NodeJob>& jobs = pending.jobs;
    pending.batch = ctx.pool->start(messages.size(), [&jobs, &dirs, messages](std::size_t m) {
        PendingDispatch::NodeJob& job = jobs[messages[m]];
        job.message_written = dirs.mail.create_file(std::to_string(job.number) + ".MSG", *job.message);
    });
    pending.messages_started = true;
}

// One node's job once the workers are done with it: reported (and recorded) as in one thread.
void finish_job(DispatchContext& ctx, PendingDispatch::NodeJob& job, DispatchReport& report,
                OutboundDirectories& dirs, const std::string& mail) {
    const AREANODE& entry = ctx.AreaNodes[job.i];
    const std::string message_name = std::to_string(job.number) + ".MSG";
    if (!job.drawn || !job.tic_written) {
        if (job.message) dirs.passed_over.insert(job.number);  // never written under it
        if (!job.drawn || job.tic_written.error_code() == EEXIST) {
            serve(ctx, job.i, report);  // a fresh name, and a fresh number
        } else {
            report.deferred(Status::error("No TIC written for " + entry.nodenum + ": " +
                                              job.tic_written.message(),
                                          job.tic_written.error_code()));
        }
        return;
    }
    ctx.ticname = job.ticname;
    dirs.tics_written.insert(job.ticname);  // a reused one too (see serve)
    if (!job.reused) {
        report.tic_written(entry);
        if (!job.tic_recorded) {
            // As in one thread: a node whose TIC is not on record gets no message yet.
            if (job.message) dirs.passed_over.insert(job.number);
            report.deferred(job.tic_recorded);
            return;
        }
    }
    if (!job.message) {
        finish_message(ctx, entry, remove_tic_after(ctx, job.message.status()), report);
        return;
    }
    if (job.message_written) {
        ctx.maillk = mail + message_name;
        finish_message(ctx, entry, Status::ok(), report);
        return;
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

// The same in the BSO modes, where the pool wrote the TICs only: the node's message (mode both)
// and flow lines follow here, in list order. A TIC the pool could not write under its name, or
// one an earlier attempt wrote, is served as in one thread.
void finish_bso_job(DispatchContext& ctx, PendingDispatch::NodeJob& job, DispatchReport& report,
                    OutboundDirectories& dirs) {
    const AREANODE& entry = ctx.AreaNodes[job.i];
    ctx.maillk.clear();
    ctx.flowlk.clear();
    if (job.served_before || job.reused || !job.drawn || job.tic_written.error_code() == EEXIST) {
        serve_bso(ctx, job.i, report);
        return;
    }
    if (!job.tic_written) {
        report.deferred(Status::error("No TIC written for " + entry.nodenum + ": " +
                                          job.tic_written.message(),
                                      job.tic_written.error_code()));
        return;
    }
    ctx.ticname = job.ticname;
    dirs.tics_written.insert(job.ticname);
    report.tic_written(entry);
    if (!job.tic_recorded) {
        report.deferred(job.tic_recorded);
        return;
    }
    carry_bso(ctx, job.i, false, bso_done(ctx, job.i), report);
}

void finish_by_pool(DispatchContext& ctx, PendingDispatch& pending, DispatchReport& report) {
    OutboundDirectories& dirs = *ctx.directories;
    if (!pending.messages_started) start_messages(ctx, pending);
    ctx.pool->wait(*pending.batch);
    const std::string mail(ctx.TicDir.mail.str());
    const bool bso = ctx.settings.writes_bso();
    for (PendingDispatch::NodeJob& job : pending.jobs) {
        report.next_node();
        if (bso) finish_bso_job(ctx, job, report, dirs);
        else finish_job(ctx, job, report, dirs, mail);
        report.node_done(ctx.AreaNodes[job.i]);
    }
}

}  // namespace

std::unique_ptr<PendingDispatch> start_dispatch(DispatchContext& ctx) {
    auto pending = std::make_unique<PendingDispatch>(ctx);
    ctx.outcomes.clear();
    ctx.save = ctx.fs.cwd();
    pending->shared = ctx.directories != nullptr;
    OutboundDirectories& dirs = pending->shared ? *ctx.directories : pending->own;
    open_outbound_directories(ctx.fs, dirs, ctx.TicDir.mail.str(),
                              pending->shared ? std::nullopt
                                              : std::optional<std::uint32_t>(ctx.newmsg));
    // Nothing can be sent: every node fails with `cause`.
    auto nothing_sent = [&](const std::string& what, const Status& cause) {
        ctx.log << "  " << what << ": " << cause.message() << ", nothing sent\n";
        pending->result.deferred.push_back(cause.message());
        for (const AREANODE& entry : ctx.AreaNodes) {
            if (to_be_served(ctx, entry)) ctx.outcomes.push_back({entry.nodenum, cause, {}, {}, {}});
        }
        pending->done = true;
        return std::move(pending);
    };
    if (!dirs.hold.is_open()) return nothing_sent(dirs.hold_failure, dirs.hold_error);
    if (ctx.form == DispatchForm::Hatching) {
        Result<NodeLock> lock =
            NodeLock::take(ctx.fs.cwd(), kHoldLock, NodeLock::Mode::Shared, ctx.fs.clock(),
                           std::chrono::seconds(30), "marlock is cleaning it up");
        if (!lock) {
            return nothing_sent("Unable to use " + dirs.hold.path(), lock.status());
        }
        pending->hatch_writing.emplace(std::move(*lock));
    }
    // The message subjects name the TICs by this path.
    ctx.dirstr = dirs.hold.path();
    // The attached file is resolved once for all its nodes.
    Result<std::string> attached = ctx.fs.host_path(ctx.attached_file);
    ctx.attached_host = attached ? *attached : std::string();
    ctx.attached_error = attached ? Status::ok() : attached.status();
    if (dirs.next_number == 0) dirs.first_number = dirs.next_number = ctx.newmsg;
    ctx.directories = &dirs;
    drain_pending(ctx.fs, ctx.settings, ctx.form, ctx.log, dirs.busy, ctx.known_directories);

    for (std::size_t i = 0; i < ctx.AreaNodes.size(); ++i) {
        const AREANODE& entry = ctx.AreaNodes[i];
        if (!to_be_served(ctx, entry)) continue;
        if (ctx.journal && !ctx.settings.writes_bso() &&
            ctx.journal->done(entry.nodenum, kOutputNetmail))
            continue;
        pending->nodes.push_back(i);
    }
    pending->by_pool = ctx.pool != nullptr && pending->nodes.size() >= kPoolMinNodes;
    if (pending->by_pool) start_by_pool(ctx, *pending);
    return pending;
}

DispatchResult finish_dispatch(PendingDispatch& pending) {
    DispatchContext& ctx = pending.ctx;
    if (pending.done) return std::move(pending.result);
    {
        DispatchReport report(ctx);
        if (pending.by_pool) {
            finish_by_pool(ctx, pending, report);
        } else {
            for (const std::size_t i : pending.nodes) {
                if (ctx.form == DispatchForm::Hatching && ctx.on_node) ctx.on_node(ctx.AreaNodes[i].nodenum);
                report.next_node();
                ctx.maillk.clear();
                ctx.flowlk.clear();
                if (ctx.settings.writes_bso()) serve_bso(ctx, i, report);
                else serve(ctx, i, report);
                report.node_done(ctx.AreaNodes[i]);
            }
        }
        pending.result = std::move(report.result);
    }
    pending.done = true;
    if (!pending.shared) ctx.directories = nullptr;
    return std::move(pending.result);
}

PendingDispatch::~PendingDispatch() {
    // The workers must not outlive the jobs they write into.
    if (batch && !done) ctx.pool->wait(*batch);
}

void advance_dispatch(PendingDispatch& pending) {
    if (pending.by_pool && !pending.done && !pending.messages_started)
        start_messages(pending.ctx, pending);
}

DispatchResult test_n_send(DispatchContext& ctx) { return finish_dispatch(*start_dispatch(ctx)); }

}  // namespace marl
