// marlpost's dispatch (F6): the CRC-32 of the file named in the form, its duplicate record, and
// through the shared outbound dispatch one TIC in HOLD and one netmail message per node of the
// area that has the send flag. The file itself stays where it lies.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "hatch/marlpost.h"
#include "shared/records/crc32.h"
#include "shared/records/dupe_database.h"
#include "shared/records/link_expansion.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

namespace {

constexpr std::size_t kTicFileNameLength = 17;

bool same_tag(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The last component of the path text; a DOS path separates with '\\', a host path with '/'.
std::string file_name_of(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return std::string(name.substr(0, kTicFileNameLength));
}

// The file's CRC-32, FFFFFFFFh when it cannot be opened or read. The file is opened for reading
// and writing, as the host's tools do, and not changed.
std::uint32_t file_crc(DosFs& fs, std::string_view path) {
    if (path.empty()) return 0xFFFFFFFFu;
    Result<File> file = fs.open(path, OpenMode::ReadWrite, Share::DenyNone);
    if (!file) return 0xFFFFFFFFu;
    Result<std::uint32_t> crc = crc32_of(*file);
    return crc ? *crc : 0xFFFFFFFFu;
}

}  // namespace

void Marlpost::tic_send(Console& con) {
    // The node links come from TicArea and the tag from the form: when they name different areas
    // (a typed tag that matched nothing) the file would go to another area's nodes, so nothing
    // is sent.
    if (hatch.area.empty() || !same_tag(hatch.area, TicArea.name.str())) {
        clr25(con);
        txt25(con, kNoMatchingArea);
        return;
    }

    // The forwarding form's lines (the hatching form writes none) and the failures of single
    // nodes, which go on the status line rather than over the form.
    std::ostringstream console, failures;
    DispatchContext ctx(fs_, random_, console, failures, DispatchForm::Hatching, TicDir, TicNode);
    ctx.AreaNodes = get_nodes(TicArea, TicNode);

    char crc_text[9];
    std::snprintf(crc_text, sizeof crc_text, "%X", file_crc(fs_, hatch.file));
    ctx.tickout.crc = crc_text;
    ctx.tickout.area = hatch.area.substr(0, HatchForm::kAreaLength);
    ctx.tickout.file = file_name_of(hatch.file);
    ctx.tickout.desc = hatch.desc.substr(0, HatchForm::kDescLength);
    ctx.tickout.replaces = hatch.replace.substr(0, HatchForm::kReplaceLength);

    const DupeRecord dupstr = make_dupe_record(ctx.tickout.file, ctx.tickout.crc);
    const std::string dupfile = dupe_file_path(ctx.tickout.area);
    if (Status st = append_dupe(fs_, dupfile, dupstr); !st) {
        failures << "Unable to add to " << dupfile << ": " << st.message() << "\n";
    }

    ctx.curtime = curtime;
    ctx.stm = stm;
    ctx.newmsg = newmsg;
    ctx.attached_file = hatch.file;
    ctx.settings = settings;
    ctx.on_node = [this, &con](std::string_view nodenum) {
        clr25(con);
        char line[96];
        const std::string node(nodenum);
        std::snprintf(line, sizeof line, kMakingTicFormat, node.c_str());
        txt25(con, line);
        con.refresh();
    };
    test_n_send(ctx);
    newmsg = ctx.newmsg;
    clr25(con);
    // The first failure stays on the status line: standard output is the terminal's now, and
    // text written there would land over the form.
    const std::string report = failures.str();
    if (!report.empty()) txt25(con, report.substr(0, std::min<std::size_t>(report.find('\n'), 80)));
}

}  // namespace marl
