// marlpost's F6: the one hatch (hatch_file) for the form's fields, with the node being served on
// the status line, and afterwards what was done there: the completion message, or the refusal.
// The lines of the command-line hatch go to the form's log.
#include <cstdio>

#include "hatch/marlpost.h"

namespace marl {

void Marlpost::tic_send(Console& con) {
    const auto show_node = [this, &con](std::string_view nodenum) {
        clr25(con);
        char line[96];
        const std::string node(nodenum);
        std::snprintf(line, sizeof line, kMakingTicFormat, node.c_str());
        txt25(con, line);
        con.refresh();
    };
    const std::variant<HatchRefusal, HatchReport> done = hatch_file(HatchRules{}, show_node);
    clr25(con);
    if (const auto* refused = std::get_if<HatchRefusal>(&done)) {
        // The form's own text for a tag that names no area.
        txt25(con, refused->kind == RefusalKind::UnknownArea ? std::string(kNoMatchingArea)
                                                             : status_line(*refused));
        return;
    }
    const HatchReport& report = std::get<HatchReport>(done);
    // Standard output is the terminal's now: the details go to the log, the gist on row 25.
    if (log_ != nullptr) {
        write_report(report, *log_, *log_);
        log_->flush();
    }
    txt25(con, status_line(report));
}

}  // namespace marl
