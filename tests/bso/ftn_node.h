// One FidoNet node of the BSO end-to-end tests: its own tree under a shared temporary root,
// built with the project's own writers, with the configuration for marlock and for its binkd.
//
//   <root>/CFG    DIR.TIC, NODES.TIC, AREAS.TIC, marlock.toml, DUPES, HOLD (marlock's working dir)
//   <root>/IVR    CONFIG.IVR (IVR=C:\IVR)            <root>/IN    inbound (binkd's inbound too)
//   <root>/MAIL   netmail                           <root>/FILES/AREA1  TESTAREA's directory
//   <root>/outb   BSO outbound root (zone 2)         <root>/binkd.cfg, binkd.log, tmp/
// Every path in the configuration goes through drive C:, mapped to the node's root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/records/config_records.h"
#include "tests/support/program_run.h"

namespace marl::bso_e2e {

class FtnNode {
public:
    // `address`: the node's own address, as binkd names it ("2:250/101.3").
    FtnNode(std::filesystem::path root, std::string address);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path cfg() const { return root_ / "CFG"; }
    std::filesystem::path in() const { return root_ / "IN"; }
    std::filesystem::path area() const { return root_ / "FILES" / "AREA1"; }
    std::filesystem::path outb() const { return root_ / "outb"; }
    std::filesystem::path binkd_config() const { return root_ / "binkd.cfg"; }
    const std::string& address() const { return address_; }

    // Links `to` into TESTAREA in slot `slot` (own address `from`) with the given flags.
    struct Link {
        NetRecord to, from;
        const char* password;
        bool receive = false, send = false, hold = false;
    };
    void link(int slot, const Link& link);
    // Writes DIR.TIC, NODES.TIC, AREAS.TIC and marlock.toml (mode bso, root ../outb, zone 2).
    void write_config() const;

    // binkd's configuration: listens on `port`; `peers` are "address port password" triples.
    struct Peer {
        std::string address;
        int port;
        std::string password;
    };
    void write_binkd_config(int port, const std::vector<Peer>& peers) const;

    // The real marlock, run in CFG.
    test::ProgramRun marlock() const;
    // Environment for the programs of this node (drive map, IVR, PATH).
    std::vector<std::string> environment() const;

private:
    std::filesystem::path root_;
    std::string address_;
    NodeTable nodes_{};
    TICAREA area_;
};

}  // namespace marl::bso_e2e
