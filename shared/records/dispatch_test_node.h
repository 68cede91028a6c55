// For the dispatch tests: a node directory with HOLD, NETMAIL and FILES/NEWS.ZIP, its area and
// node table, and the context of a dispatch of NEWS.ZIP over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "shared/dos/clock.h"
#include "shared/records/link_expansion.h"
#include "shared/records/outbound_dispatch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::testing {

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    if (std::filesystem::exists(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

// The subject's last word: the host path of the TIC the message carries.
inline std::filesystem::path attached_tic(const std::string& message) {
    const std::string subject(message.c_str() + 72);
    return subject.substr(subject.rfind(' ') + 1);
}

class DispatchNode : public ::testing::Test {
protected:
    // `prefix`: of the temporary directory, short, since the netmail subject carries host paths.
    explicit DispatchNode(const char* prefix) : temp(prefix) {}

    void SetUp() override {
        for (const char* d : {"HOLD", "NETMAIL", "FILES"}) std::filesystem::create_directories(root / d);
        test::write_file(root / "FILES" / "NEWS.ZIP", "zip bytes");
        dir.mail.set((root / "NETMAIL").string() + "/");
        dosfs = std::make_unique<DosFs>(root.string(), DriveMap{}, clock);
    }

    // Slot k of the node table, linked to the area (not yet sent to).
    void link(int k, NetRecord to, NetRecord from, const char* password) {
        nodes[static_cast<std::size_t>(k)].to = to;
        nodes[static_cast<std::size_t>(k)].from = from;
        nodes[static_cast<std::size_t>(k)].password.set(password);
        area.nodes.set(k, true);
    }

    // The dispatch of FILES/NEWS.ZIP in area NEWS, numbering from 57.
    DispatchContext news_context(DispatchForm form) {
        DispatchContext ctx(*dosfs, random, console, log, form, dir, nodes);
        ctx.AreaNodes = get_nodes(area, nodes);
        ctx.curtime = clock.now();
        ctx.stm = clock.local(ctx.curtime);
        ctx.newmsg = 57;
        ctx.attached_file = (root / "FILES" / "NEWS.ZIP").string();
        const bool forwarding = form == DispatchForm::Forwarding;
        ctx.tickout.area = forwarding ? "Area NEWS" : "NEWS";
        ctx.tickout.file = forwarding ? "File NEWS.ZIP" : "NEWS.ZIP";
        return ctx;
    }

    const test::TempDir temp;
    const std::filesystem::path root = temp.path();
    FixedClock clock{762893110, -5 * 3600, "EST"};
    std::unique_ptr<DosFs> dosfs;
    DosRandom random{7};
    std::ostringstream console, log;
    TICDIR dir;
    NodeTable nodes{};
    TICAREA area;
};

}  // namespace marl::testing
