// A node directory with the host BBS's files beside it, for driving the area editor's screens on
// a scripted console and reading back the AREAS.TIC bytes they write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "setup/area_editor.h"
#include "setup/marlset.h"
#include "shared/console/console.h"
#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/records/host_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::test {

inline TICAREA tagged(std::string_view tag) {
    TICAREA a;
    a.name.set(tag);
    return a;
}

class AreaEditorDir : public ::testing::Test {
  protected:
    AreaEditorDir() {
        std::filesystem::create_directories(node());
        std::filesystem::create_directories(host());
        set_maxfile(0);
        write_file(host() / "CONFIG.IVR", bytes(ConfigRecord{}.encode()));
        env_.set("IVR", host().string());
    }
    std::filesystem::path node() const { return root_ / "node"; }
    std::filesystem::path host() const { return root_ / "host"; }

    static std::string bytes(auto array) { return std::string(array.begin(), array.end()); }
    static std::string encoded(const TICAREA& a) {
        std::string raw(TICAREA::kSize, '\0');
        a.encode(std::span(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()));
        return raw;
    }

    void set_maxfile(int n) {
        ConstantFileRecord constant;
        constant.MaxFile = static_cast<std::uint16_t>(n);
        write_file(host() / "CONSTANT.IVR", bytes(constant.encode()));
    }
    void write_areas(const std::vector<TICAREA>& areas) {
        std::string raw;
        for (const TICAREA& a : areas) raw += encoded(a);
        write_file(node() / "AREAS.TIC", raw);
    }
    void write_nodes(const NodeTable& nodes) {
        std::string raw(TICNODE::kSize * nodes.size(), '\0');
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            nodes[n].encode(std::span(
                reinterpret_cast<std::uint8_t*>(raw.data()) + n * TICNODE::kSize, TICNODE::kSize));
        }
        write_file(node() / "NODES.TIC", raw);
    }
    std::string areas_file() const { return read_file(node() / "AREAS.TIC"); }
    TICAREA stored(int index) const {
        const std::string raw = areas_file();
        std::vector<std::uint8_t> rec(TICAREA::kSize, 0);
        for (std::size_t i = 0; i < TICAREA::kSize && index * TICAREA::kSize + i < raw.size();
             ++i) {
            rec[i] = static_cast<std::uint8_t>(raw[index * TICAREA::kSize + i]);
        }
        return TICAREA::decode(rec);
    }

    Marlset& start() {
        fs_.emplace(node().string(), DriveMap{}, clock_);
        marlset_.emplace(*fs_, env_, out_,
                         std::filesystem::path(MARL_CFGSCRN_PATH).parent_path().string());
        EXPECT_TRUE(marlset_->start(dv_));
        return *marlset_;
    }

    // Runs the area editor on the script; true when it returned by itself, false when it was
    // still waiting for input (the screen then shows where it stopped).
    bool edit(ScriptedBackend& backend) {
        con_.emplace(backend, dv_);
        con_->mouse_start();
        try {
            edit_areas(*marlset_, *con_);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    std::string text(int y, int x1, int x2) const { return con_->screen().text(y, x1, x2); }

    const TempDir temp_{"area_editor_test"};
    const std::filesystem::path root_ = temp_.path();
    MapEnvironment env_;
    FixedClock clock_{0};
    Desqview dv_;
    std::ostringstream out_;
    std::optional<DosFs> fs_;
    std::optional<Marlset> marlset_;
    std::optional<Console> con_;
};

}  // namespace marl::test
