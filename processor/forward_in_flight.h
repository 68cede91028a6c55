// A TIC whose outbound files the worker pool is writing while the run goes on with the next TIC
// (TicProcessor::start_forwarding and finish_in_flight). What the run writes on the console and
// the log meanwhile is held back, so that it follows this TIC's report, as it would without the
// pool; the streams get their own buffers back when the forward is finished or given up.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>

#include "processor/tic_job.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

struct ForwardInFlight {
    ForwardInFlight(std::ostream& log_, std::ostream& console_, TicJob j)
        : log(log_), console(console_), job(std::move(j)) {}
    ~ForwardInFlight() {
        pending.reset();  // waits for the workers, which write into it
        release_output();
    }
    ForwardInFlight(const ForwardInFlight&) = delete;
    ForwardInFlight& operator=(const ForwardInFlight&) = delete;

    void hold_output() {
        log_real = log.rdbuf(&log_held);
        console_real = console.rdbuf(&console_held);
    }
    void release_output() {
        if (log_real != nullptr) log.rdbuf(log_real);
        if (console_real != nullptr) console.rdbuf(console_real);
        log_real = console_real = nullptr;
    }

    std::ostream& log;
    std::ostream& console;
    TicJob job;
    bool job_deferred = false;  // a step before the forward was deferred
    std::unique_ptr<DispatchContext> ctx;
    std::unique_ptr<DispatchJournal> journal;  // over `job`
    std::unique_ptr<PendingDispatch> pending;
    std::stringbuf log_held, console_held;
    std::streambuf* log_real = nullptr;
    std::streambuf* console_real = nullptr;
};

}  // namespace marl
