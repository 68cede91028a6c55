/*
 * Words the outcome of a hatch for two readers: the command line through write_report and the
 * form's row 25 through status_line. Both build on summary_line, which joins hatched_part,
 * not_sent_part and a note on the duplicate record. The counts are worked out from the status of
 * each node on every call, so they cannot drift from the list. These functions change nothing in
 * the report.
 */
#include "hatch/hatch_report.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "shared/dos/drive_map.h"
#include "shared/records/netmail_writer.h"

namespace marl {

namespace {

constexpr std::string_view kSeeTheLog = ", see the log";

// The distinct causes of the nodes not sent, in the order they first occur.
std::vector<std::string> causes_of(const HatchReport& report) {
    std::vector<std::string> causes;
    std::set<std::string> seen;
    for (const NodeOutcome& node : report.nodes) {
        if (node.status) continue;
        std::string cause = brief_cause(node.status);
        // Causes are compared by their brief wording, so two error codes with the same text count
        // as one. The set takes a copy, which leaves the cause free to be moved.
        if (seen.insert(cause).second) causes.push_back(std::move(cause));
    }
    return causes;
}

// A cause is named only when the failed nodes share it: "2 nodes not sent: subject too long", but
// plain "2 nodes not sent" when the causes differ.
std::string not_sent_part(const HatchReport& report) {
    const std::vector<std::string> causes = causes_of(report);
    std::string text = count_of_nodes(report.not_sent()) + " not sent";
    if (causes.size() == 1) text += ": " + causes.front();
    return text;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
    return text;
}

std::string hatched_part(const HatchReport& report, std::string_view file) {
    std::string text = report.dry_run ? "Would hatch " : "Hatched ";
    text += file;
    // A dry run has tried no node, so it counts the listed ones instead of successes.
    text += " into " + report.area + " for " + count_of_nodes(report.dry_run ? report.nodes.size()
                                                                             : report.sent());
    return text;
}

}  // namespace

std::size_t HatchReport::sent() const {
    std::size_t n = 0;
    for (const NodeOutcome& node : nodes) n += node.status ? 1 : 0;
    return n;
}

std::string count_of_nodes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " node" : " nodes");
}

std::string brief_cause(const Status& failure) {
    switch (failure.error_code()) {
        case kSubjectTooLong: return "subject too long";
        case kPathNotSeparable: return "blank in a path";
        case EEXIST: return "no free name";
        // An error made without a code; the system's text for 0 would speak of success.
        case 0: return "failed";
        default: break;
    }
    return errno_text(failure.error_code());
}

std::string errno_text(int code) {
    // Copied at once, since a later strerror call may overwrite its buffer.
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
    return text;
}

std::string summary_line(const HatchReport& report) {
    std::string text = hatched_part(report, report.file_name);
    if (report.dry_run) return text;
    if (report.nodes.empty()) return text + ": none linked for sending";
    if (report.not_sent() > 0) text += "; " + not_sent_part(report);
    // A good record_status here means that no append was tried, as when no node was reached; a bad
    // one means that the append failed.
    if (!report.recorded) {
        text += report.record_status ? "; no duplicate record" : "; not recorded in " + report.dupfile;
    }
    return text;
}

// The log hint counts towards the width, so a summary of 76 characters with a failure becomes 89
// and is replaced. The shorter forms go by weight: nodes not sent first, then a failed record,
// then the plain result without the file name.
std::string status_line(const HatchReport& report, std::size_t width) {
    const bool failed = report.not_sent() > 0 || !report.record_status;
    std::string whole = summary_line(report);
    if (failed) whole += kSeeTheLog;
    if (whole.size() <= width) return whole;
    if (report.not_sent() > 0) return not_sent_part(report) + std::string(kSeeTheLog);
    if (!report.record_status) {
        return hatched_part(report, "the file") + "; not recorded" + std::string(kSeeTheLog);
    }
    std::string brief = hatched_part(report, "the file");
    if (report.nodes.empty() && !report.dry_run) brief += ": none linked for sending";
    return brief;
}

std::string status_line(const HatchRefusal& refusal, std::size_t width) {
    std::string whole = capitalised(refusal.message);
    if (whole.size() <= width) return whole;
    return capitalised(refusal.brief);
}

// Failures of single nodes reach `err` through the log, not through the outcomes, so a failed node
// has no line of its own on `out`.
void write_report(const HatchReport& report, std::ostream& out, std::ostream& err) {
    std::string_view log = report.log;
    while (!log.empty()) {
        const std::size_t eol = log.find('\n');
        std::string_view line = log.substr(0, eol);
        log = eol == std::string_view::npos ? std::string_view{} : log.substr(eol + 1);
        // For a line of blanks only the search gives npos; the minimum turns that into the line's
        // length, and the line is then skipped as empty.
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
        if (!line.empty()) err << "marlpost: " << line << "\n";
    }
    if (!report.record_status) {
        err << "marlpost: not recorded in " << report.dupfile << ": "
            << report.record_status.message() << "\n";
    }
    for (const NodeOutcome& node : report.nodes) {
        if (report.dry_run) {
            out << "Would send " << node.nodenum << "\n";
        } else if (node.status) {
            // The message by its number's file name; the flow file (BSO modes) by its path.
            out << "Sent " << node.nodenum << " " << node.ticname;
            if (!node.message.empty()) out << " " << last_path_component(node.message);
            if (!node.flow.empty()) out << " " << node.flow;
            out << "\n";
        }
    }
    out << summary_line(report) << "\n";
}

}  // namespace marl
