// The steps of the accepted path of a claimed TIC (the file put in place, listed, recorded,
// forwarded) and the orphan clean-up at the end of the run. Each step is done unless the job
// marks it done, and is marked once it is; a step that cannot be done defers the job. The work
// is done by the functions of file_placement.h, host_file_base.h, the duplicate cache,
// outbound_dispatch.h and orphan_cleanup.h.
#include <charconv>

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
// message that run wrote but had no time to record: one whose subject names the node's TIC.
class ResumedJournal final : public DispatchJournal {
public:
    ResumedJournal(TicProcessor& p, TicJob& job) : p_(p), job_(job) {}
    std::optional<std::string> done(std::string_view nodenum, std::string_view kind) override {
        std::optional<std::string> detail = job_.done(nodenum, kind);
        if (detail || kind != kOutputNetmail || !job_.resumed()) return detail;
        const std::optional<std::string> tic = job_.done(nodenum, kOutputTic);
        if (!tic) return std::nullopt;
        if (!p_.netmail_names) {
            p_.netmail_names = read_protected_names(p_.env.fs, p_.TicDir.mail.str(), p_.env.log);
        }
        if (!p_.netmail_names || p_.netmail_names->count(ascii_upper(*tic)) == 0) return std::nullopt;
        if (Status st = job_.record(nodenum, kind, "found"); !st) return std::nullopt;
        return std::string("found");
    }
    Status record(std::string_view nodenum, std::string_view kind,
                  std::string_view detail) override {
        return job_.record(nodenum, kind, detail);
    }

private:
    TicProcessor& p_;
    TicJob& job_;
};

}  // namespace

bool TicProcessor::move_file() {
    if (job->has(kStepMoved)) return true;
    // An earlier run may have moved the file and died before it could say so.
    if (job->resumed() && !env.fs.exists(from) && env.fs.exists(move)) {
        if (Status st = job->mark(kStepMoved); !st) {
            defer(st.message());
            return false;
        }
        run_log.stored(move, false);
        return true;
    }
    const bool replacing = env.fs.exists(move);
    if (Status moved = marl::move_file(env.fs, from, move, env.log); !moved) {
        defer("the file was not moved: " + moved.message());
        return false;
    }
    if (Status st = job->mark(kStepMoved); !st) {
        defer(st.message());
        return false;
    }
    run_log.stored(move, replacing);
    return true;
}

bool TicProcessor::write_data() {
    if (job->has(kStepListed)) return true;
    const WriteDataInput in{TicArea, tickout, move, filepath, fastidx};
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

bool TicProcessor::test_n_send() {
    if (job->has(kStepForwarded)) return true;
    DispatchContext ctx(env.fs, env.random, env.console, env.log, DispatchForm::Forwarding, TicDir,
                        TicNode);
    ctx.AreaNodes = AreaNodes;
    ctx.tickout = tickout;
    ctx.curtime = curtime;
    ctx.stm = stm;
    ctx.newmsg = newmsg;
    ctx.attached_file = move;
    ctx.settings = settings;
    ResumedJournal journal(*this, *job);
    ctx.journal = &journal;
    ctx.on_sent = [this](std::string_view address, std::string_view tic, std::string_view carrier) {
        run_log.sent(address, tic, carrier);
    };
    const DispatchResult sent = marl::test_n_send(ctx);
    newmsg = ctx.newmsg;
    if (!ctx.dirstr.empty()) touched.touched(ctx.dirstr);
    // The outbound may lie on another file system: its flow lines must be on disk as well before
    // the TIC is acknowledged.
    if (!ctx.flowlk.empty()) {
        const std::string_view flowlk = ctx.flowlk;
        if (Result<std::string> dir = env.fs.host_path(flowlk.substr(0, flowlk.find_last_of("/\\")));
            dir)
            touched.touched(*dir);
    }
    if (!sent.complete()) {
        // Each node's failure is on the log already; the first says why.
        std::string why = "not forwarded to every node: " + sent.deferred.front();
        if (sent.deferred.size() > 1)
            why += " (and " + std::to_string(sent.deferred.size() - 1) + " more nodes)";
        defer(why);
        return false;
    }
    if (Status st = job->mark(kStepForwarded); !st) {
        defer(st.message());
        return false;
    }
    return true;
}

void TicProcessor::del_old_tics() {
    console.heading(" Checking for old tic files\r\n");
    marl::del_old_tics(env.fs, TicDir.mail.str(), "HOLD", tic_references(settings, env.fs.cwd()),
                       env.console, env.log, started_ns);
}

}  // namespace marl
