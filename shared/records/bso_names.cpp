/*
 * Builds the directory and file names of a node's outbound from its address and flavour, and
 * recognises such names again. flow_file puts the path together from zone_directory and
 * fixed-width hex parts; the is_ functions judge a bare name by its form alone and never look at
 * the disk.
 */
#include "shared/records/bso_names.h"

#include <cstdio>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

// The width is a minimum: 26 in 3 digits is "01a", while 32767 grows to "7fff".
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Empty text is refused, so "outb." is no zone directory.
bool all_hex(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

}  // namespace

char flow_flavour(const AREANODE& entry) {
    if (entry.crash == 1) return 'c';
    if (entry.hold == 1) return 'h';
    if (entry.direct == 1) return 'd';
    return 'f';
}

std::string zone_directory(std::string_view root, std::uint16_t root_zone, std::uint16_t zone) {
    std::string dir(root);
    if (zone == 0 || zone == root_zone) return dir;
    return dir + "." + hex(zone, 3);
}

FlowFile flow_file(std::string_view root, std::uint16_t root_zone, const NetRecord& to,
                   char flavour) {
    const std::string node = hex(to.Net, 4) + hex(to.Node, 4);
    const std::string extension = std::string(1, flavour) + "lo";
    FlowFile flow;
    flow.dir = zone_directory(root, root_zone, to.Zone);
    // The root itself is left out: only directories the dispatch may make are listed, parent
    // before child.
    if (flow.dir != root) flow.own_dirs.push_back(flow.dir);
    if (to.Point == 0) {
        flow.flow_name = node + "." + extension;
        flow.busy_name = node + ".bsy";
    } else {
        flow.dir += "/" + node + ".pnt";
        flow.own_dirs.push_back(flow.dir);
        const std::string point = hex(to.Point, 8);
        flow.flow_name = point + "." + extension;
        flow.busy_name = point + ".bsy";
    }
    return flow;
}

bool is_flow_file_name(std::string_view name) {
    // The length is tested first, which keeps name[8] and substr(9) in range.
    if (name.size() != 12 || name[8] != '.' || !all_hex(name.substr(0, 8))) return false;
    const std::string ext = ascii_upper(name.substr(9));
    return (ext == "FLO" || ext == "CLO" || ext == "HLO" || ext == "DLO" || ext == "ILO");
}

bool is_zone_directory_name(std::string_view name, std::string_view root_name) {
    if (name.size() < root_name.size() || !iequals(name.substr(0, root_name.size()), root_name))
        return false;
    const std::string_view rest = name.substr(root_name.size());
    // The dot is required, so "outbound" does not pass for "outb".
    return rest.empty() || (rest.front() == '.' && all_hex(rest.substr(1)));
}

bool is_point_directory_name(std::string_view name) {
    return name.size() == 12 && name[8] == '.' && all_hex(name.substr(0, 8)) &&
           iequals(name.substr(9), "pnt");
}

}  // namespace marl
