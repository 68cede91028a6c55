// What one hatch did, and the texts that tell it: the lines of the command-line hatch (and of
// the form's log), the one-line summary, and the form's status line, which must fit row 25.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "shared/dos/status.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// The checks a caller asks of a hatch beyond the form's own.
struct HatchRules {
    bool refuse_without_sending_node = false;  // no node linked for sending: nothing to do
    bool refuse_duplicate = false;             // the file name and CRC already recorded
    bool dry_run = false;                      // say what would be sent, write nothing
    bool follow = false;  // hatch a symbolic link's file, or another user's file, too
};

enum class RefusalKind { UnknownArea, File, NoSendingNode, Duplicate };

// A hatch refused before anything was written.
struct HatchRefusal {
    RefusalKind kind;
    std::string message;  // one line, no line end; lower case first, as after "marlpost: "
    std::string brief;    // the same, shorter and without paths, for a status line
};

struct HatchReport {
    std::string area;       // the tag
    std::string file_name;  // as in the TIC
    std::string crc;        // as in the TIC
    bool dry_run = false;
    std::vector<NodeOutcome> nodes;  // one per node to serve (a dry run: the address only)
    std::string log;                 // the dispatch's own report of what failed
    std::string dupfile;             // the area's duplicate database
    bool recorded = false;           // the duplicate record was appended
    Status record_status;            // why it was not, when the append failed

    std::size_t sent() const;
    std::size_t not_sent() const { return nodes.size() - sent(); }
};

// "1 node", "3 nodes".
std::string count_of_nodes(std::size_t n);

// The system's text for an errno value, lower case first ("permission denied").
std::string errno_text(int code);

// A short cause of a node's failure: "subject too long", "permission denied"...
std::string brief_cause(const Status& failure);

// The one-line summary: "Hatched FOO.ZIP into NODELIST for 3 nodes", with what was not sent or
// not recorded after a semicolon; "Would hatch ..." for a dry run.
std::string summary_line(const HatchReport& report);

// The summary as the status line shows it: whole when it fits in `width` columns, else cut
// down to what matters ("2 nodes not sent: subject too long, see the log"), never cut.
std::string status_line(const HatchReport& report, std::size_t width = 80);
// A refusal's message for the status line: capitalised, the brief form when it does not fit.
std::string status_line(const HatchRefusal& refusal, std::size_t width = 80);

// The report as the command line prints it: on `out` one line per node sent to ("Sent
// <address> <TIC> <message>"; a dry run "Would send <address>"), then the summary; on `err` each
// failure, one line each, after "marlpost: ".
void write_report(const HatchReport& report, std::ostream& out, std::ostream& err);

}  // namespace marl
