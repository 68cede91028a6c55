// A TIC whose outbound files the worker pool is writing while the run goes on with the next TICs
// (TicProcessor::start_forwarding and finish_in_flight). What the run writes on the console and
// the log meanwhile is held back, so that it follows this TIC's report, as it would without the
// pool.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>

#include "processor/tic_job.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

struct ForwardInFlight {
    explicit ForwardInFlight(TicJob j) : job(std::move(j)) {}
    ~ForwardInFlight() { pending.reset(); }  // waits for the workers, which write into it
    ForwardInFlight(const ForwardInFlight&) = delete;
    ForwardInFlight& operator=(const ForwardInFlight&) = delete;

    TicJob job;
    bool job_deferred = false;  // a step before the forward was deferred
    std::unique_ptr<DispatchContext> ctx;
    std::unique_ptr<DispatchJournal> journal;  // over `job`
    std::unique_ptr<PendingDispatch> pending;
    // What the run wrote from this forward's start to the next one's.
    std::stringbuf log_held, console_held;
};

}  // namespace marl
