// A node directory with the host BBS's directory that IVR names beside it (CONFIG.IVR and
// CONSTANT.IVR), and marlset started on it over a scripted console. The screen file is found in
// the build tree's data directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"
#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/records/config_files.h"
#include "shared/records/host_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::test {

class MarlsetDir : public ::testing::Test {
  protected:
    // The temporary tree is named after `prefix`; CONSTANT.IVR starts with no host file areas.
    explicit MarlsetDir(std::string_view prefix) : temp_(prefix) {
        std::filesystem::create_directories(node());
        std::filesystem::create_directories(host());
        write_file(host() / "CONFIG.IVR", bytes(ConfigRecord{}.encode()));
        set_maxfile(0);
        env_.set("IVR", host().string());
    }
    std::filesystem::path node() const { return root_ / "node"; }
    std::filesystem::path host() const { return root_ / "host"; }
    std::string data_dir() const {
        return std::filesystem::path(MARL_CFGSCRN_PATH).parent_path().string();
    }

    static std::string bytes(const auto& array) { return std::string(array.begin(), array.end()); }

    void set_maxfile(int n) {
        ConstantFileRecord constant;
        constant.MaxFile = static_cast<std::uint16_t>(n);
        write_file(host() / "CONSTANT.IVR", bytes(constant.encode()));
    }

    // Builds marlset on the node directory without starting it.
    Marlset& make() {
        fs_.emplace(node().string(), DriveMap{}, clock_);
        marlset_.emplace(*fs_, env_, out_, data_dir());
        return *marlset_;
    }
    // Builds marlset and starts it, expecting the start to succeed.
    Marlset& started() {
        Marlset& m = make();
        EXPECT_TRUE(m.start(dv_));
        return m;
    }

    // A fresh console over the script, with the mouse started when asked.
    Console& console(ScriptedBackend& backend, bool mouse = false) {
        con_.emplace(backend, dv_);
        if (mouse) con_->mouse_start();
        return *con_;
    }
    // Runs the main menu of the marlset already made on the script; true when the program left
    // by itself, false when it was still waiting for more input than the script has.
    bool run_menu(ScriptedBackend& backend) {
        console(backend);
        try {
            marlset_->run(*con_);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // Starts marlset and runs the script from the main menu; true when it left by itself.
    bool start_and_run(ScriptedBackend& backend) {
        started();
        return run_menu(backend);
    }
    std::string text(int y, int x1, int x2) const { return con_->screen().text(y, x1, x2); }

    const TempDir temp_;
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
