// The steps of the accepted path of a claimed TIC (the file put in place, listed, recorded,
// forwarded) and the orphan clean-up at the end of the run. Each step is done unless the job
// marks it done, and is marked once it is; a step that cannot be done defers the job. The work
// is done by the functions of file_placement.h, host_file_base.h, the duplicate cache,
// outbound_dispatch.h and orphan_cleanup.h.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "processor/file_placement.h"
#include "processor/host_file_base.h"
#include "processor/orphan_cleanup.h"
#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

namespace {

// The "base" line of a job: the time taken for the entry, then the place of each append.
std::string base_line(std::time_t when, const std::vector<BaseAppend>& places) {
    std::string line = std::to_string(static_cast<long long>(when));
    for (const BaseAppend& p : places) line += ' ' + std::to_string(p.offset);
    return line;
}

void read_base_line(std::string_view line, std::optional<std::time_t>& when,
                    std::vector<BaseAppend>& places) {
    bool first = true;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
        unsigned long long value = 0;
        std::from_chars(word.data(), word.data() + word.size(), value);
        if (first) {
            when = static_cast<std::time_t>(value);
            first = false;
        } else {
            places.push_back({{}, value});
        }
    }
}

// The job as the dispatch's journal, which also finds, for a job that an earlier run left, a
// message that run wrote but had no time to record: one whose subject names the node's TIC, while
// HOLD holds no other file under that name (a message naming a TIC another wrote there since is
// not the node's).
class ResumedJournal final : public DispatchJournal {
public:
    ResumedJournal(TicProcessor& p, TicJob& job, const DispatchContext& ctx)
        : p_(p), job_(job), ctx_(ctx) {}
    std::optional<std::string> done(std::string_view nodenum, std::string_view kind) override {
        std::optional<std::string> detail = job_.done(nodenum, kind);
        if (detail || kind != kOutputNetmail || !job_.resumed()) return detail;
        const std::optional<std::string> tic = job_.done(nodenum, kOutputTic);
        if (!tic) return std::nullopt;
        if (!p_.netmail_names) {
            p_.netmail_names = read_protected_names(p_.env.fs, p_.TicDir.mail.str(), p_.env.log);
        }
        if (!p_.netmail_names || !p_.netmail_names->contains(read_tic_record(*tic).name))
            return std::nullopt;
        const auto entry = std::find_if(ctx_.AreaNodes.begin(), ctx_.AreaNodes.end(),
                                        [&](const AREANODE& e) { return e.nodenum == nodenum; });
        if (entry == ctx_.AreaNodes.end() ||
            held_recorded_tic(ctx_, static_cast<std::size_t>(entry - ctx_.AreaNodes.begin()),
                              *tic) == HeldTic::Other)
            return std::nullopt;
        if (Status st = job_.record(nodenum, kind, "found"); !st) return std::nullopt;
        return std::string("found");
    }
    Status record(std::string_view nodenum, std::string_view kind,
                  std::string_view detail) override {
        return job_.record(nodenum, kind, detail);
    }
    Status hold(std::string_view nodenum, std::string_view kind,
                std::string_view detail) override {
        return job_.hold(nodenum, kind, detail);
    }
    Status flush() override { return job_.flush(); }

private:
    TicProcessor& p_;
    TicJob& job_;
    const DispatchContext& ctx_;
};

}  // namespace

TicProcessor::MoveOutcome TicProcessor::move_file() {
    if (job->has(kStepMoved)) return MoveOutcome::Moved;
    auto refused = [this](Rejection why, std::string cause) {
        move_refusal = why;
        move_refusal_cause = std::move(cause);
        return MoveOutcome::Refused;
    };
    auto stored = [this](bool replacing) {
        if (Status st = job->mark(kStepMoved); !st) {
            defer(st.message());
            return MoveOutcome::Deferred;
        }
        run_log.stored(move, replacing);
        return MoveOutcome::Moved;
    };
    std::optional<File> checked = std::exchange(checked_file, std::nullopt);
    if (job->resumed()) checked.reset();
    if (!checked) {
        // A job an earlier run claimed: the descriptor of its check is gone with that run, so
        // the file is checked again where it is found. That run may have moved the file and died
        // before it could say so.
        auto cannot_move = [this](const FileCheck& c) {
            const std::string why = c.cause.empty() ? std::strerror(c.error) : c.cause;
            env.log << "Unable to move " << from << " to " << move << ": " << why
                    << ", TIC kept for the next run\n";
            defer("the file was not moved: " + why);
            return MoveOutcome::Deferred;
        };
        if (job->resumed() && !env.fs.exists(from) && env.fs.exists(move)) {
            FileCheck placed = check_announced_file(move);
            if (placed.file) return stored(false);
            if (placed.why == Rejection::NoFile) return cannot_move(placed);
            if (placed.why != Rejection::BadCrc) {
                // Moved there by the rename of a file that had taken the checked one's name.
                Status gone = env.fs.remove(move);
                env.log << "  " << move << " is not the file that was checked: "
                        << (gone ? std::string("deleted") : "cannot be deleted: " + gone.message())
                        << "\n";
            }
            return refused(placed.why, placed.cause);
        }
        FileCheck found = check_announced_file(from);
        if (!found.file && found.why == Rejection::NoFile) return cannot_move(found);
        if (!found.file) return refused(found.why, found.cause);
        checked = std::move(found.file);
    }
    const bool replacing = env.fs.exists(move);
    if (Status moved = marl::move_file(env.fs, *checked, from, move, env.log); !moved) {
        if (moved.error_code() == kReplacedAfterCheck) {
            return refused(Rejection::ReplacedAfterCheck, {});
        }
        defer("the file was not moved: " + moved.message());
        return MoveOutcome::Deferred;
    }
    return stored(replacing);
}

bool TicProcessor::write_data() {
    if (job->has(kStepListed)) return true;
    const WriteDataInput in{TicArea, tickout, move, filepath, fastidx, settings.ldesc_prefix};
    WriteDataAttempt attempt;
    const std::vector<std::string> bases = job->values("base");
    if (!bases.empty()) read_base_line(bases.back(), attempt.resume_time, attempt.resume);
    attempt.before_writing = [this](std::time_t when, const std::vector<BaseAppend>& places) {
        return job->note("base", base_line(when, places));
    };
    const WriteDataResult written = marl::write_data(env.fs, env.clock, in, env.log, attempt);
    if (written.curtime) {
        curtime = *written.curtime;
        stm = env.clock.local(curtime);
    }
    if (written.outcome == WriteDataOutcome::Deferred) {
        defer("the file base was not written: " + written.reason);
        return false;
    }
    if (Status st = job->mark(kStepListed); !st) {
        defer(st.message());
        return false;
    }
    run_log.listed(listing_place());
    return true;
}

bool TicProcessor::add_dupe() {
    if (job->has(kStepRecorded)) return true;
    // The TIC passed the duplicate check when it was claimed, so a record found now is the one
    // an earlier run appended and had no time to mark.
    bool present = false;
    if (job->resumed()) {
        Result<bool> found = dupes.contains(TicArea.name.str(), dupstr);
        present = found && *found;
    }
    if (!present) {
        if (Status added = dupes.add(TicArea.name.str(), dupstr); !added) {
            env.log << "Unable to append to " << dupfile << ": " << added.message() << "\n";
            defer("the duplicate record was not written: " + added.message());
            return false;
        }
    }
    if (Status st = job->mark(kStepRecorded); !st) {
        defer(st.message());
        return false;
    }
    return true;
}

TicProcessor::~TicProcessor() { drop_in_flight(); }

void TicProcessor::hold_output(ForwardInFlight& flight) {
    std::streambuf* log = env.log.rdbuf(&flight.log_held);
    std::streambuf* console_buf = env.console.rdbuf(&flight.console_held);
    if (real_log_ == nullptr) {
        real_log_ = log;
        real_console_ = console_buf;
    }
}

void TicProcessor::release_output() {
    if (real_log_ == nullptr) return;
    env.log.rdbuf(real_log_);
    env.console.rdbuf(real_console_);
    real_log_ = real_console_ = nullptr;
}

void TicProcessor::drop_in_flight() {
    release_output();
    in_flight_.clear();  // each waits for its files
}

void TicProcessor::start_forwarding(TicJob&& j) {
    const bool deferred = job_deferred_;
    if (in_flight_.size() >= kForwardsInFlight) finish_oldest_in_flight();
    job_deferred_ = deferred;
    // The forwards whose TICs are written go on with their messages.
    for (const std::unique_ptr<ForwardInFlight>& f : in_flight_) advance_dispatch(*f->pending);
    auto flight = std::make_unique<ForwardInFlight>(std::move(j));
    flight->job_deferred = deferred;
    flight->ctx = std::make_unique<DispatchContext>(env.fs, env.random, env.console, env.log,
                                                    DispatchForm::Forwarding, TicDir, TicNode);
    DispatchContext& ctx = *flight->ctx;
    ctx.AreaNodes = AreaNodes;
    ctx.tickout = tickout;
    ctx.curtime = curtime;
    ctx.stm = stm;
    ctx.newmsg = newmsg;
    ctx.attached_file = move;
    ctx.settings = settings;
    ctx.known_directories = &known_directories;
    ctx.directories = &outbound;
    // The pool's threads are made for the first dispatch that can use them (see kPoolMinNodes).
    const auto senders = static_cast<std::size_t>(std::count_if(
        AreaNodes.begin(), AreaNodes.end(), [](const AREANODE& e) { return e.send == 1; }));
    if (senders >= kPoolMinNodes) {
        if (!pool) pool = std::make_unique<WorkerPool>(settings.effective_workers());
        ctx.pool = pool.get();
    }
    flight->journal = std::make_unique<ResumedJournal>(*this, flight->job, ctx);
    ctx.journal = flight->journal.get();
    ctx.on_sent = [this](std::string_view address, std::string_view tic, std::string_view carrier) {
        run_log.sent(address, tic, carrier);
    };
    flight->pending = start_dispatch(ctx);
    newmsg = ctx.newmsg;  // the numbers are chosen: the next TIC numbers on from here
    // With one writer (a pool without threads) the files are written when it is finished, now.
    const bool pooled = flight->pending->by_pool && !flight->pending->done && pool->size() > 1;
    in_flight_.push_back(std::move(flight));
    if (pooled) {
        hold_output(*in_flight_.back());
    } else {
        finish_in_flight();
    }
}

void TicProcessor::finish_in_flight() {
    while (!in_flight_.empty()) finish_oldest_in_flight();
}

void TicProcessor::finish_oldest_in_flight() {
    std::unique_ptr<ForwardInFlight> flight = std::move(in_flight_.front());
    in_flight_.pop_front();
    // Its report, and what the run said after its start, go out before what the later forwards
    // hold.
    std::streambuf* held_by_later = real_log_ != nullptr ? env.log.rdbuf() : nullptr;
    std::streambuf* console_held_by_later = real_log_ != nullptr ? env.console.rdbuf() : nullptr;
    if (real_log_ != nullptr) {
        env.log.rdbuf(real_log_);
        env.console.rdbuf(real_console_);
    }
    const bool next_deferred = job_deferred_;  // the TIC being worked on meanwhile
    job = &flight->job;
    job_deferred_ = flight->job_deferred;
    DispatchContext& ctx = *flight->ctx;
    // A node served again here (its name or number taken meanwhile) numbers on past every number
    // the later forwards have chosen.
    ctx.newmsg = std::max(ctx.newmsg, newmsg);
    const DispatchResult sent = finish_dispatch(*flight->pending);
    newmsg = std::max(newmsg, ctx.newmsg);
    if (!ctx.dirstr.empty()) touched.touched(ctx.dirstr);
    // The netmail directory and the outbound may lie on other file systems: the messages and
    // flow lines must be on disk as well before the TIC is acknowledged.
    bool messages = false;
    for (const NodeOutcome& outcome : ctx.outcomes) {
        messages = messages || !outcome.message.empty();
        const std::string_view flow = outcome.flow;
        if (flow.empty()) continue;
        // Every TIC's lines go to the same few directories: each is looked up once per run.
        const std::string dir_text(flow.substr(0, flow.find_last_of("/\\")));
        auto known = flow_dir_hosts_.find(dir_text);
        if (known == flow_dir_hosts_.end()) {
            Result<std::string> dir = env.fs.host_path(dir_text);
            if (!dir) continue;
            known = flow_dir_hosts_.emplace(dir_text, *dir).first;
        }
        touched.touched(known->second);
    }
    if (messages) note_written(TicDir.mail.str());
    if (!sent.complete()) {
        // Each node's failure is on the log already; the first says why.
        std::string why = "not forwarded to every node: " + sent.deferred.front();
        if (sent.deferred.size() > 1)
            why += " (and " + std::to_string(sent.deferred.size() - 1) + " more nodes)";
        defer(why);
    } else if (Status st = job->mark(kStepForwarded); !st) {
        defer(st.message());
    }
    const bool deferred = job_deferred_;
    job = nullptr;
    const std::string held_log = flight->log_held.str();
    const std::string held_console = flight->console_held.str();
    TicJob done = std::move(flight->job);
    flight.reset();
    finish_work(std::move(done), deferred);
    job_deferred_ = next_deferred;
    if (!held_console.empty()) env.console << held_console;
    if (!held_log.empty()) {
        env.log << held_log;
        env.log.flush();
    }
    if (in_flight_.empty()) {
        real_log_ = real_console_ = nullptr;  // the streams write through again
    } else if (held_by_later != nullptr) {
        env.log.rdbuf(held_by_later);
        env.console.rdbuf(console_held_by_later);
    }
}

void TicProcessor::del_old_tics() {
    console.heading(" Checking for old tic files\r\n");
    marl::del_old_tics(env.fs, TicDir.mail.str(), "HOLD", env.console, env.log, &outbound,
                       started_ns, tic_references(settings, env.fs.cwd()));
}

}  // namespace marl
