// `marlpost hatch`: the form's F6 for fields given on the command line, without a terminal or a
// screen file. Standard output gets only what was sent and the summary, standard error one line
// per failure; a refusal is one line on standard error and nothing else.
#include "hatch/command_line.h"
#include "hatch/marlpost.h"

namespace marl {

int Marlpost::hatch_command(const HatchForm& fields, const HatchRules& rules, std::ostream& out,
                            std::ostream& err) {
    hatch = fields;
    // As F1 does: the typed tag is looked up; when it matches nothing, TicArea holds another
    // area's record and the hatch below refuses it by its tag.
    static_cast<void>(match_area());
    const std::variant<HatchRefusal, HatchReport> done = hatch_file(rules);
    if (const auto* refused = std::get_if<HatchRefusal>(&done)) {
        err << "marlpost: " << refused->message << "\n";
        err.flush();
        return kExitRefused;
    }
    const HatchReport& report = std::get<HatchReport>(done);
    write_report(report, out, err);
    out.flush();
    err.flush();
    const bool complete = report.not_sent() == 0 && report.record_status.is_ok();
    return complete ? kExitHatched : kExitNotAllSent;
}

}  // namespace marl
