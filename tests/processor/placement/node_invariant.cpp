/*
 * Reads back what a node left on disk and turns each departure from the expected state into one
 * line of text. broken_invariants looks at the inbound and work directories and the stored data
 * itself, then passes one problems vector through the file base, FILES.BBS and duplicate checks
 * and one of two forwarding checks. The checks append and carry on, so a single call reports
 * faults from several places. Records are counted per arrival, to find missing and repeated ones,
 * and mostly in total as well, to find those that belong to no arrival.
 */
#include "tests/processor/placement/node_invariant.h"

#include <map>
#include <set>
#include <sstream>

#include "shared/records/byte_codec.h"
#include "shared/records/dupe_database.h"
#include "shared/records/file_base_records.h"
#include "tests/support/crc_hex.h"

namespace marl::placement_e2e {

namespace stdfs = std::filesystem;

namespace {

// 1994-03-05 12:00:00 UTC, the one date receive_all gives to all arrivals.
constexpr std::time_t kFileDate = 762868800;
// These are destinations: both forwarding checks want each arrival sent exactly once to each of
// them.
const std::set<std::string> kSenders = {"2:250/101", "2:250/102", "2:250/103"};

// The span borrows the string's storage, so the string must outlive it. `at` must not exceed
// s.size(), or the unsigned subtraction wraps; the record loops below ensure this with their
// bounds test.
std::span<const std::uint8_t> bytes(const std::string& s, std::size_t at = 0) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()) + at, s.size() - at};
}

// The names a directory search of the programs would see: hidden temporary files that a killed
// run left are no part of the node (a later run sweeps them once they are an hour old).
std::vector<std::string> names_if_any(const stdfs::path& dir) {
    std::vector<std::string> names;
    // A directory that was never created counts as empty, so a node that never needed one passes
    // the "nothing left" checks.
    if (!stdfs::exists(dir)) return names;
    for (std::string& name : names_in(dir))
        if (!name.starts_with(".")) names.push_back(std::move(name));
    return names;
}

// Any area other than exactly "NASA" maps to B, so the spelling in Arrival matters.
std::string area_dir(const Arrival& a) { return a.area == "NASA" ? "A" : "B"; }

// Follows each FLH record to its description in FLT, then compares the names in FLH and FFIDX with
// the NASA arrivals.
void check_host_base(const PlacementNode& node, const std::vector<Arrival>& arrivals,
                     std::vector<std::string>& problems) {
    // Multisets keep repeats, so a file listed twice gives a count of 2 instead of vanishing into
    // one entry.
    std::multiset<std::string> listed, indexed;
    const std::string flt = read_file(node.dir("V") / "AREA2" / "FLT00123.BBS");
    const std::string flh = read_file(node.dir("V") / "AREA2" / "FLH00123.BBS");
    const std::string idx = read_file(node.dir("V") / "FFIDX.BBS");
    // The loops below read whole records only and would pass over a partial one at the end, so the
    // remainder is tested here.
    if (flh.size() % FileLineRecord::kSize != 0) problems.push_back("FLH holds a torn record");
    if (idx.size() % FastIndexRecord::kSize != 0) problems.push_back("FFIDX holds a torn record");
    // With 128-byte records, a 300-byte file is read at 0 and 128; the 44 bytes left over are
    // never decoded.
    for (std::size_t at = 0; at + FileLineRecord::kSize <= flh.size(); at += FileLineRecord::kSize) {
        const FileLineRecord h = FileLineRecord::decode(bytes(flh, at));
        listed.insert(h.FileName);
        // The sign is tested before the cast, since a negative start would become a huge offset.
        // The end is tested too, as substr throws when the start lies past the end and silently
        // shortens a length that runs over it.
        const std::string text =
            h.FltStart >= 0 && static_cast<std::size_t>(h.FltStart) + h.FltLength <= flt.size()
                ? flt.substr(static_cast<std::size_t>(h.FltStart), h.FltLength)
                : std::string("<outside the FLT file>");
        // FltLength includes the closing NUL, so "The first" is stored as 10 bytes and compared
        // with its NUL. The area is not compared here; a LOCAL file listed by mistake shows up in
        // the counts below.
        bool matches = false;
        for (const Arrival& a : arrivals)
            matches = matches || (a.name == h.FileName && text == a.desc + '\0');
        if (!matches) problems.push_back("FLH record of " + h.FileName + " points at '" + text + "'");
    }
    for (std::size_t at = 0; at + FastIndexRecord::kSize <= idx.size(); at += FastIndexRecord::kSize)
        indexed.insert(FastIndexRecord::decode(bytes(idx, at)).Name);
    for (const Arrival& a : arrivals) {
        if (a.area != "NASA") continue;
        if (listed.count(a.name) != 1)
            problems.push_back(a.name + " has " + std::to_string(listed.count(a.name)) + " FLH records");
        if (indexed.count(a.name) != 1)
            problems.push_back(a.name + " has " + std::to_string(indexed.count(a.name)) + " FFIDX records");
    }
    std::size_t nasa = 0;
    // Each comparison adds 0 or 1; four_arrivals gives 2.
    for (const Arrival& a : arrivals) nasa += a.area == "NASA";
    // The counts per name cannot see a record for a file that never arrived; the total can.
    if (listed.size() != nasa) problems.push_back("FLH holds " + std::to_string(listed.size()) + " records");
}

void check_files_bbs(const PlacementNode& node, const std::vector<Arrival>& arrivals,
                     std::vector<std::string>& problems) {
    const std::string list = read_file(node.dir("B") / "FILES.BBS");
    std::size_t lines = 0;
    // Stepping by 2 moves past the line end just found, so each one is counted once.
    for (std::size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    std::size_t local = 0;
    for (const Arrival& a : arrivals) {
        if (a.area != "LOCAL") continue;
        ++local;
        std::string line = a.name;
        // The name is padded to 12 columns and a separating space follows: "FOUR.ZIP" gets four
        // spaces of padding and then one more before its description. A name longer than 12 would
        // be cut.
        line.resize(12, ' ');
        line += " " + a.desc + "\r\n";
        std::size_t count = 0;
        for (std::size_t at = 0; (at = list.find(line, at)) != std::string::npos; at += line.size()) ++count;
        if (count != 1) problems.push_back(a.name + " has " + std::to_string(count) + " FILES.BBS lines");
    }
    // Catches lines that belong to no LOCAL arrival, which the search for expected lines cannot
    // find.
    if (lines != local) problems.push_back("FILES.BBS holds " + std::to_string(lines) + " lines");
}

// Rebuilds the record each arrival should have from its name and the CRC of its data, then counts
// exact copies of it in the area's database.
void check_dupes(const PlacementNode& node, const std::vector<Arrival>& arrivals,
                 std::vector<std::string>& problems) {
    std::map<std::string, std::string> databases;
    for (const Arrival& a : arrivals) {
        // Each database is read once and kept for the other arrivals of its area; the map also
        // tells the size check below which areas to visit.
        if (!databases.count(a.area))
            databases[a.area] = read_file(node.dir("C") / "DUPES" / (a.area + ".DUP"));
        const DupeRecord r = make_dupe_record(a.name, test::crc_hex(a.data));
        const std::string record(r.data(), r.size());
        const std::string& db = databases[a.area];
        std::size_t count = 0;
        // Comparing only at multiples of the record size keeps bytes that straddle two records
        // from counting as a match.
        for (std::size_t at = 0; at + kDupeRecordSize <= db.size(); at += kDupeRecordSize)
            count += db.compare(at, kDupeRecordSize, record) == 0;
        if (count != 1) problems.push_back(a.name + " has " + std::to_string(count) + " duplicate records");
    }
    for (const auto& [area, db] : databases) {
        std::size_t expected = 0;
        for (const Arrival& a : arrivals) expected += a.area == area;
        // An exact size rules out both a torn tail and foreign records: two arrivals at 22 bytes
        // each must give 44.
        if (db.size() != expected * kDupeRecordSize)
            problems.push_back(area + ".DUP is " + std::to_string(db.size()) + " bytes");
    }
}

// A node's TIC is written for it: its From line is our address towards the node and its Pw line
// the node's password (each slot of PlacementNode has its own).
void check_addressed(const PlacementNode& node, const std::string& carrier, const std::string& dest,
                     const std::string& tic, const std::string& tic_text,
                     std::vector<std::string>& problems) {
    // The first link with this address decides the result, and the return below keeps the "no
    // linked node" line for a destination that matches none.
    for (const TICNODE& link : node.nodes) {
        const std::string to = short_address(link.to);
        if (to != dest) continue;
        // The line ends on both sides make this a match of the whole line, so an address that
        // merely begins with the expected one does not pass.
        if (tic_text.find("\r\nFrom " + short_address(link.from) + "\r\n") == std::string::npos ||
            tic_text.find("\r\nPw " + std::string(link.password.str()) + "\r\n") ==
                std::string::npos)
            problems.push_back(carrier + " for " + dest + " names TIC " + tic +
                               ", which was not written for " + dest);
        return;
    }
    problems.push_back(carrier + " goes to " + dest + ", which is no linked node");
}

// Takes destination, file and TIC from each stored message, counts the (destination, file) pairs,
// then compares them with what the arrivals and hatched files call for.
void check_forwards(const PlacementNode& node, const std::vector<Arrival>& arrivals,
                    const std::vector<std::string>& hatched, std::vector<std::string>& problems) {
    std::map<std::pair<std::string, std::string>, int> sent;  // (destination, file) -> messages
    const stdfs::path hold = node.dir("C") / "HOLD";
    std::set<std::string> tics_named;
    for (const std::string& name : names_if_any(node.dir("M"))) {
        const std::string raw = read_file(node.dir("M") / name);
        // The header takes 190 bytes, so a usable message has at least one byte of text after it.
        if (raw.size() < 191) {
            problems.push_back("message " + name + " is short");
            continue;
        }
        // The subject starts at offset 72 and ends at its first NUL, which is why it is built from
        // a C string.
        const std::string subject(raw.c_str() + 72);
        const std::string text = raw.substr(190);
        // The text opens with "\x01INTL ", six bytes, and the destination runs from there to the
        // next space: "\x01INTL 2:250/101 2:250/999" gives "2:250/101".
        const std::string dest = text.substr(6, text.find(' ', 6) - 6);
        // The subject holds two paths, the file before the first space and the TIC after the last
        // one. Only the file names are kept, as the directories do not matter to the counts.
        const std::string file = stdfs::path(subject.substr(0, subject.find(' '))).filename();
        const std::string tic = stdfs::path(subject.substr(subject.rfind(' ') + 1)).filename();
        tics_named.insert(tic);
        ++sent[{dest, file}];
        const std::string tic_text = read_file(hold / tic);
        if (tic_text.find("\r\nFile " + file + "\r\n") == std::string::npos)
            problems.push_back("message " + name + " names TIC " + tic + " that does not announce " + file);
        check_addressed(node, "message " + name, dest, tic, tic_text, problems);
    }
    for (const Arrival& a : arrivals) {
        for (const std::string& dest : kSenders) {
            // Testing count first keeps operator[] from adding an empty entry for a pair that was
            // never sent.
            const int n = sent.count({dest, a.name}) ? sent[{dest, a.name}] : 0;
            if (n != 1) problems.push_back(a.name + " sent " + std::to_string(n) + " times to " + dest);
        }
    }
    for (const std::string& file : hatched) {
        for (const std::string& dest : kHatchNodes) {
            const int n = sent.count({dest, file}) ? sent[{dest, file}] : 0;
            if (n != 1) problems.push_back(file + " hatched " + std::to_string(n) + " times to " + dest);
        }
    }
    const std::size_t messages = names_if_any(node.dir("M")).size();
    // Four arrivals and one hatched file need 4 * 3 + 1 * 5 = 17 messages; any beyond that went to
    // a wrong node or carry an unknown file.
    if (messages != arrivals.size() * kSenders.size() + hatched.size() * kHatchNodes.size())
        problems.push_back(std::to_string(messages) + " messages");
    const std::vector<std::string> held = names_if_any(hold);
    // tics_named is a set, so a TIC named by two messages counts once. A larger number in HOLD
    // means a TIC that no message names.
    if (held.size() != tics_named.size())
        problems.push_back(std::to_string(held.size()) + " TICs in HOLD for " +
                           std::to_string(tics_named.size()) + " named by messages");
}

// The destination of a flow file in the outbound's root zone: "2:<net>/<node>" from its name.
std::string flow_destination(const std::string& name) {
    // Four hex digits of net, then four of node: "00FA0065.flo" gives 0x00FA = 250 and 0x0065 =
    // 101, so "2:250/101".
    const unsigned long net = std::stoul(name.substr(0, 4), nullptr, 16);
    const unsigned long node = std::stoul(name.substr(4, 4), nullptr, 16);
    return "2:" + std::to_string(net) + "/" + std::to_string(node);
}

// The flow-file form of check_forwards: each file once in a flow file of each node that takes
// it, as a pair of lines (the file, then "^" and a TIC in HOLD that announces it); no busy flag
// left, nothing pending, no TIC in HOLD that no line names.
void check_flow_forwards(const PlacementNode& node, const std::vector<Arrival>& arrivals,
                         std::vector<std::string>& problems) {
    std::map<std::pair<std::string, std::string>, int> sent;  // (destination, file) -> pairs
    const stdfs::path hold = node.dir("C") / "HOLD";
    std::set<std::string> tics_named;
    for (const std::string& name : names_if_any(node.dir("O"))) {
        // The size test comes first so that name[8] and substr(10) stay inside the name. The
        // character after the dot may be anything; whatever else does not fit the pattern is
        // reported and not parsed.
        if (name.size() != 12 || name[8] != '.' || name.substr(10) != "lo") {
            problems.push_back((name.ends_with(".bsy") ? "busy flag left: " : "in the outbound: ") +
                               name);
            continue;
        }
        const std::string dest = flow_destination(name);
        std::istringstream lines(read_file(node.dir("O") / name));
        for (std::string file_line, tic_line; std::getline(lines, file_line);) {
            // The empty test must come before tic_line[0] is looked at. After a bad pair the loop
            // stops, because it can no longer tell which lines are files and which are TICs.
            if (!std::getline(lines, tic_line) || tic_line.empty() || tic_line[0] != '^') {
                problems.push_back(name + ": no TIC line after " + file_line);
                break;
            }
            const std::string file = stdfs::path(file_line).filename();
            // Drops the leading "^" before the path is taken apart.
            const std::string tic = stdfs::path(tic_line.substr(1)).filename();
            tics_named.insert(tic);
            ++sent[{dest, file}];
            const std::string tic_text = read_file(hold / tic);
            if (tic_text.find("\r\nFile " + file + "\r\n") == std::string::npos)
                problems.push_back(name + " sends TIC " + tic + " that does not announce " + file);
            check_addressed(node, name, dest, tic, tic_text, problems);
        }
    }
    for (const Arrival& a : arrivals) {
        for (const std::string& dest : kSenders) {
            const int n = sent.count({dest, a.name}) ? sent[{dest, a.name}] : 0;
            if (n != 1) problems.push_back(a.name + " listed " + std::to_string(n) + " times for " + dest);
        }
    }
    // Any content here is work still waiting, and it is quoted in the problem line.
    if (!read_file(node.dir("C") / "marlock.pending").empty())
        problems.push_back("pending: " + read_file(node.dir("C") / "marlock.pending"));
    if (!names_if_any(node.dir("M")).empty()) problems.push_back("messages written in mode bso");
    const std::vector<std::string> held = names_if_any(hold);
    if (held.size() != tics_named.size())
        problems.push_back(std::to_string(held.size()) + " TICs in HOLD for " +
                           std::to_string(tics_named.size()) + " named by flow files");
}

}  // namespace

// The areas alternate and the TIC numbers run 1, 3, 2, 4, so the list is not in TIC name order.
// Sizes go from 4 bytes to 70000, the latter more than 16 bits can hold.
std::vector<Arrival> four_arrivals() {
    return {{"NASA", "ONE.ZIP", std::string(3000, '1'), "The first", "IN000001.TIC"},
            {"LOCAL", "THREE.ZIP", std::string(70000, '3'), "The third", "IN000003.TIC"},
            {"NASA", "TWO.ZIP", std::string(5000, '2'), "The second", "IN000002.TIC"},
            {"LOCAL", "FOUR.ZIP", "four", "The fourth", "IN000004.TIC"}};
}

void receive_all(const PlacementNode& node, const std::vector<Arrival>& arrivals) {
    for (const Arrival& a : arrivals) node.receive(a.area, a.name, a.data, a.desc, kFileDate, a.tic_name);
}

std::vector<std::string> broken_invariants(const PlacementNode& node,
                                           const std::vector<Arrival>& arrivals,
                                           const std::vector<std::string>& hatched,
                                           Forwards forwards) {
    std::vector<std::string> problems;
    for (const std::string& left : names_if_any(node.dir("I")))
        problems.push_back("left in the inbound directory: " + left);
    for (const std::string& left : names_if_any(node.dir("C") / "WORK"))
        problems.push_back("left claimed: " + left);
    // What a crash leaves is a torn tail, never a journal the run could not read.
    for (const std::string& kept : names_if_any(node.dir("C") / "WORK" / "CORRUPT"))
        problems.push_back("kept as damaged: " + kept);
    // The whole content is compared, so a file that was cut short fails even though its name is in
    // place.
    for (const Arrival& a : arrivals) {
        if (read_file(node.dir(area_dir(a)) / a.name) != a.data)
            problems.push_back(a.name + " is not stored whole in " + area_dir(a));
    }
    check_host_base(node, arrivals, problems);
    check_files_bbs(node, arrivals, problems);
    check_dupes(node, arrivals, problems);
    // Only one form is checked per call, and `hatched` is used by the message form alone.
    if (forwards == Forwards::Messages) check_forwards(node, arrivals, hatched, problems);
    else check_flow_forwards(node, arrivals, problems);
    return problems;
}

// An empty list gives an empty string.
std::string describe(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += "  " + p + "\n";
    return text;
}

}  // namespace marl::placement_e2e
