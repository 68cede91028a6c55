// Builds a node for timing marlock: `make_tic_node ROOT N` makes ROOT/CFG (configuration, a
// duplicate database of 200 records), ROOT/IVR/CONFIG.IVR, ROOT/IN with N TICs and the N files
// they announce (each with its right CRC, from one of the area's four linked nodes, so every TIC
// passes every check and is forwarded), ROOT/MAIL and ROOT/F (the area directory). Paths in the
// configuration use drive C: for ROOT, so run marlock in ROOT/CFG with MARL_DRIVES=C=ROOT and
// IVR=C:\IVR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/crc32.h"
#include "shared/records/dupe_database.h"
#include "shared/records/host_records.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string crc_hex(const std::string& bytes) {
    const std::uint32_t crc =
        marl::crc32_update(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tic_node ROOT N\n");
        return 2;
    }
    const fs::path root = argv[1];
    const int n = std::atoi(argv[2]);
    fs::remove_all(root);
    for (const char* d : {"CFG/DUPES", "CFG/HOLD", "IVR", "IN", "MAIL", "F"}) {
        fs::create_directories(root / d);
    }
    marl::ConfigRecord config;
    config.FilePath = "C:\\FILES\\";
    config.FastIndexPath = "C:\\FILES\\";
    const auto record = config.encode();
    write(root / "IVR" / "CONFIG.IVR", std::string(record.begin(), record.end()));

    marl::SystemClock clock;
    marl::DosFs dosfs((root / "CFG").string(), marl::DriveMap{}, clock);
    marl::TICDIR dir;
    dir.mail.set("C:\\MAIL\\");
    dir.file.set("C:\\IN\\");
    marl::NodeTable nodes{};
    marl::TICAREA area;
    area.name.set("TESTAREA");
    area.move.set("C:\\F\\");
    area.ivr.set("NONE");
    for (int k = 0; k < 4; ++k) {
        nodes[k].to = {2, 250, static_cast<std::uint16_t>(100 + k), 0};
        nodes[k].from = {2, 250, 999, 0};
        nodes[k].password.set("SECRET");
        area.nodes.set(k, true);
        area.receive.set(k, true);
        area.send.set(k, true);
    }
    std::vector<marl::TICAREA> areas(30, area);
    for (int i = 0; i < 29; ++i) areas[i].name.set("OTHER" + std::to_string(i));
    if (!marl::write_dir_tic(dosfs, marl::kDirFile, dir) ||
        !marl::write_nodes_tic(dosfs, marl::kNodesFile, nodes) ||
        !marl::write_areas_tic(dosfs, marl::kAreasFile, areas)) {
        std::fprintf(stderr, "make_tic_node: cannot write the configuration\n");
        return 1;
    }
    std::string dupes;
    for (int i = 0; i < 200; ++i) {
        const marl::DupeRecord r = marl::make_dupe_record("OLD" + std::to_string(i) + ".ZIP", "1");
        dupes.append(r.data(), r.size());
    }
    write(root / "CFG" / "DUPES" / "TESTAREA.DUP", dupes);

    for (int i = 0; i < n; ++i) {
        const std::string name = "F" + std::to_string(i) + ".ZIP";
        const std::string payload = "payload of file " + std::to_string(i) + "\n";
        write(root / "IN" / name, payload);
        const std::string tic = "Area testarea\r\nOrigin 2:250/100\r\nFrom 2:250/" +
                                std::to_string(100 + i % 4) + "\r\nFile " + name +
                                "\r\nDesc Benchmark file " + std::to_string(i) + "\r\nCRC " +
                                crc_hex(payload) + "\r\nPath 2:250/100 1700000000\r\n" +
                                "Seenby 2:250/100\r\nPw secret\r\n";
        write(root / "IN" / ("T" + std::to_string(i) + ".TIC"), tic);
    }
    return 0;
}
