// The outbound dispatch: for every linked node of an area that takes files, one TIC in HOLD and
// one netmail message attaching the file and that TIC. The processor forwards a received TIC
// and the hatch program announces a new file through this same code; DispatchForm selects the
// differences (TIC lines, version texts, console and screen reports).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/node_lock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/path_roots.h"
#include "shared/dos/random.h"
#include "shared/dos/status.h"
#include "shared/dos/worker_pool.h"
#include "shared/records/config_records.h"
#include "shared/records/node_settings.h"
#include "shared/records/outbound_directories.h"
#include "shared/records/recorded_tic.h"
#include "shared/records/tic_record.h"

namespace marl {

enum class DispatchForm {
    Forwarding,  // the processor: the received TIC passed on, "Marlock v2.03"
    Hatching,    // the hatch program: a TIC composed from bare values, "Marlock v2.00"
};

// "Marlock v2.03" or "Marlock v2.00": the created line's version and the netmail sender.
std::string_view program_name(DispatchForm form);

// The text that follows the version in the created line of every TIC written.
inline constexpr std::string_view kCreatedNotice = "(Linux)";

// The hatch program's status row for the node being served (drawn by the hatch program itself
// from the on_node callback); a printf format taking the node's address text.
inline constexpr const char* kMakingTicFormat = "Makeing Tic for: %s";

// What a dispatch has done for each node, kept across runs by its caller (the processor's work
// journal), so that a dispatch repeated after a crash serves every node exactly once. A node's
// forward is a list of outputs, each done or not: its TIC in HOLD (kind "tic", detail the TIC's
// name, size and CRC, recorded_tic.h; a later attempt reuses it only when HOLD still holds those
// bytes under that name) and its netmail message (kind "msg", detail the message's path, or "none" when the node
// was passed over for good); other outbound forms add kinds of their own. The dispatch asks
// before each output and records it once the output is in place. An output done but not yet
// recorded when the program died is done again by the next run, so each kind must be safe to
// redo, or its done() must find it in place (the processor finds a message by the TIC its
// subject names).
class DispatchJournal {
public:
    virtual ~DispatchJournal() = default;
    virtual std::optional<std::string> done(std::string_view nodenum, std::string_view kind) = 0;
    // A record that cannot be written stops the node; its outputs are done again later.
    virtual Status record(std::string_view nodenum, std::string_view kind,
                          std::string_view detail) = 0;
    // A record kept until flush(), for a batch of them that may go in one write; written at once
    // unless the journal keeps records.
    virtual Status hold(std::string_view nodenum, std::string_view kind, std::string_view detail) {
        return record(nodenum, kind, detail);
    }
    virtual Status flush() { return Status::ok(); }
};

inline constexpr std::string_view kOutputTic = "tic";
inline constexpr std::string_view kOutputNetmail = "msg";
// The node's flow lines (detail: the flow file's path, or the pending list's when it was busy).
inline constexpr std::string_view kOutputFlow = "flow";
inline constexpr std::string_view kOutputPassedOver = "none";

// What became of one node the dispatch was to serve.
struct NodeOutcome {
    std::string nodenum;  // the node's address text
    Status status;        // ok when its TIC and its message were written
    std::string ticname;  // the TIC written for it (empty when the node was not served)
    std::string message;  // the path of its netmail message (empty when none was written)
    std::string flow;     // the flow file (or pending list) its lines went to (empty when none)
};

// The state one dispatch reads and writes. The caller fills everything above the marked line;
// the dispatch sets the rest.
struct DispatchContext {
    DispatchContext(DosFs& fs_, Random& random_, std::ostream& console_, std::ostream& log_,
                    DispatchForm form_, const TICDIR& dir, const NodeTable& nodes)
        : fs(fs_), random(random_), console(console_), log(log_), form(form_), TicDir(dir),
          TicNode(nodes) {}

    DosFs& fs;
    Random& random;
    std::ostream& console;  // the forwarding form's "tic file" lines
    std::ostream& log;      // failures of single nodes (standard output)
    DispatchForm form;
    const TICDIR& TicDir;
    const NodeTable& TicNode;

    std::vector<AREANODE> AreaNodes;  // the area's links (get_nodes)
    TicRecord tickout;                // received lines (forwarding) or bare values (hatching)
    std::time_t curtime = 0;          // time stamp of the TIC and the messages
    std::tm stm{};                    // the same instant as local time
    std::uint32_t newmsg = 0;         // number of the next netmail message; advanced per message
    std::string attached_file;        // path text of the file to attach
    // Called in the hatching form before each node is served, with the node's address text.
    std::function<void(std::string_view nodenum)> on_node;
    // When set, what was done for each node in an earlier attempt is asked here and every output
    // is recorded; without it (the hatch program) each dispatch starts afresh.
    // marlock.toml: the outbound mode decides between *.MSG attaches, BSO flow files or both.
    NodeSettings settings;
    // The node's directories (node_directories): the pending list's entries are acted on only
    // under them. Null: unchecked (tests of the dispatch alone).
    const PathRoots* known_directories = nullptr;
    DispatchJournal* journal = nullptr;
    // Called once a node has been served: its address, the host path of its TIC and what carries
    // the file to it ("message <path of the .MSG>").
    std::function<void(std::string_view nodenum, std::string_view tic, std::string_view carrier)>
        on_sent;
    // The run's outbound directories, shared by all its dispatches; when null the dispatch opens
    // its own for the one call (and lists the netmail directory for numbers taken).
    OutboundDirectories* directories = nullptr;
    // Writes the nodes' files in parallel when set with more than one worker (see test_n_send);
    // on_node is then not called (the hatch program serves its nodes one by one).
    WorkerPool* pool = nullptr;

    // Set by the dispatch.
    std::string save;     // the working directory (host path)
    std::string dirstr;   // HOLD's host path, no trailing separator
    std::string ticname;  // name of the TIC just written
    std::string ticrecord;  // its journal record: name, size and CRC (recorded_tic.h)
    std::string maillk;   // path of the message just written
    std::string flowlk;   // the flow file (or, for a busy node, the pending list) just written to
    std::vector<NodeOutcome> outcomes;  // one per node to be served, in list order
    std::string attached_host;  // the host path of attached_file, resolved once per dispatch
    Status attached_error;      // why it could not be resolved
};

// Whether the dispatch serves this entry: it takes files (`send` 1) and, in the forwarding form,
// the received TIC is passed on to it (passed_on_to).
bool to_be_served(const DispatchContext& ctx, const AREANODE& entry);

// Whether a received TIC is passed on to `entry`: it takes files (`send` 1), and it is neither the
// node the TIC came from (its From) nor the one the file started at (its Origin), nor named by a
// received Seenby line. A sender that leaves itself out of Seenby still never gets its file back.
bool passed_on_to(const TicRecord& received, const AREANODE& entry);

// Whether an address text of a received TIC (its From or Origin value) names the node `nodenum`
// (a short address text, short_address): the same text, or, blanks around it and a domain
// ("@fidonet") set aside, the same address once read, so that 2:250/101.0 names 2:250/101 while
// the point 2:250/101.7 is a node of its own.
bool names_node(std::string_view address, std::string_view nodenum);

// What a dispatch left undone: one text per node whose outputs could not be written (a system
// error naming the node, said on `log` as well), to be done again by a later attempt. Nodes passed over for good
// (a subject that does not fit, say) are not in it.
struct DispatchResult {
    std::vector<std::string> deferred;
    bool complete() const { return deferred.empty(); }
};

// Serves every entry with `send` 1, in list order: in the forwarding form an entry named by a
// received Seenby line is passed over; otherwise its TIC is written (write_tic) and then, as the
// outbound mode says, its message (write_msg) and its flow lines (write_flow; the pending list
// is drained first), each unless the journal says it is done. HOLD is created when missing. A
// node whose TIC, message or flow lines cannot be written is reported on `log` and the dispatch
// goes on with the next node; a TIC that nothing carries is removed again. Every entry served
// gets its outcome in ctx.outcomes (when HOLD cannot be had, each one fails with that cause).
// With ctx.pool the nodes' files are written by its workers, the TICs first and then, once each is
// on record in the journal, the messages (in the BSO modes the messages and the flow lines are
// written in the caller's thread, in list order): names and numbers are chosen first, in list
// order, and the outcomes are reported (and recorded) in list order, so that console, log and
// journal read as without the pool. (A node whose TIC or message fails on a system error then
// leaves its message number unused rather than giving it to the next node.)
DispatchResult test_n_send(DispatchContext& ctx);

// The fewest nodes a dispatch hands to the pool. A smaller one is served in the caller's thread:
// measured over 3,000 TICs with three downlinks each, the pool saved next to nothing (2.24 s
// against 1.90 to 2.17 s), and a run of small dispatches then makes its system calls in one
// thread, in the same order every time.
inline constexpr std::size_t kPoolMinNodes = 4;

// How an outbound TIC is created in HOLD: in place, without the unnamed build a message gets.
// No one reads a TIC before the message or flow line that names it, which is written once the
// TIC is whole; one a crash leaves half written is named by neither and goes as an orphan.
inline constexpr CreateMethod kOutboundTicCreate = CreateMethod::InPlace;

// test_n_send in two halves, so that the caller can go on with other work (the next TIC's
// checks) while the pool writes: start_dispatch chooses the names and numbers and hands the
// files to the pool (without a pool it only prepares); finish_dispatch waits for them, serves
// what is left and reports, in list order. Nothing is written to the console or the log between
// the two except a HOLD that cannot be had (by start). `ctx` must outlive the pending dispatch.
// Several may be pending at once; they are finished in the order they were started.
class PendingDispatch {
public:
    explicit PendingDispatch(DispatchContext& c) : ctx(c) {}
    ~PendingDispatch();
    PendingDispatch(const PendingDispatch&) = delete;
    PendingDispatch& operator=(const PendingDispatch&) = delete;

    // The outbound files of one node, prepared in list order and written by a worker.
    struct NodeJob {
        std::size_t i = 0;
        bool served_before = false;  // BSO modes: an earlier attempt did all the node wants
        bool reused = false;                              // a TIC an earlier attempt wrote
        bool drawn = true;  // false: no free name was drawn, the dispatch's thread writes it
        std::string ticname;
        std::string tic;                                  // its bytes, when it is to be written
        Result<std::vector<std::uint8_t>> message = Status::error("");
        std::uint32_t number = 0;                         // when the message could be composed
        Status tic_written, message_written;              // set by the workers
        Status tic_recorded;                              // in the journal, before the message
    };

    DispatchContext& ctx;
    OutboundDirectories own;  // when the caller gave none
    bool shared = false;      // the caller's directories
    bool by_pool = false;
    bool done = false;
    std::vector<std::size_t> nodes;  // the entries served, in list order
    std::vector<NodeJob> jobs;
    std::shared_ptr<WorkerPool::Batch> batch;  // the round of jobs handed to the pool
    bool messages_started = false;             // the second round, the messages
    // A hatch holds HOLD shared while it writes, so that marlock's orphan check (which takes it
    // exclusively) never sees a hatched TIC before the message that names it.
    std::optional<NodeLock> hatch_writing;
    DispatchResult result;
};
std::unique_ptr<PendingDispatch> start_dispatch(DispatchContext& ctx);
// Once the TICs are written: records them and hands the messages to the pool (no output); the
// caller calls it when it can, finish_dispatch does when it has not been.
void advance_dispatch(PendingDispatch& pending);
DispatchResult finish_dispatch(PendingDispatch& pending);

// What HOLD holds under the name `record` (a node's "tic" record in the journal) for list
// entry `i`: the TIC recorded, nothing, or another file (recorded_tic.h). The dispatch must have
// opened its directories (ctx.directories).
HeldTic held_recorded_tic(const DispatchContext& ctx, std::size_t i, std::string_view record);

// True when a received Seenby line names `nodenum`: the line's keyword (7 characters, any case)
// is skipped and the rest, up to the line's CR, must name the same address (same_address:
// "Seenby 2:250/101.0" names 2:250/101).
bool listed_in_seenby(std::string_view seenby_block, std::string_view nodenum);

}  // namespace marl
