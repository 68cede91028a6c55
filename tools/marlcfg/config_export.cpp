// Writing the records as a configuration document.
#include <string>

#include "tools/marlcfg/config_document.h"

#include "shared/records/toml_text.h"

namespace marl::cfg {
namespace {

// Takes one sequence per turn: the lead byte sets how many continuation bytes must follow, and i
// then moves past them all. Leads 0xC0 and 0xC1 are refused because they could only encode values
// that fit in one byte. Empty text is valid.
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, and so keeps text[i + k] below in
        // range: a lead needing two more bytes with only two bytes left in all gives 2 <= 2.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        // The fallback to the lead itself is for a one-byte character at the very end. The leads
        // tested below are multi-byte, so their second byte is known to exist.
        const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
            return false;  // overlong forms, surrogates, beyond U+10FFFF
        }
        i += extra + 1;
    }
    return true;
}

// A TOML string: a literal string ('...', read without escapes, so DOS paths stay readable)
// where the text allows it, else a basic string with escapes. Bytes that are not UTF-8 (a record
// written by another program) are written as \u00XX.
std::string quoted(std::string_view text) {
    // An apostrophe would end a literal string early and control characters cannot be escaped in
    // one, so either forces the basic form. Tabs are treated the same way.
    bool plain = valid_utf8(text);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || byte < 0x20 || byte == 0x7F) plain = false;
    }
    if (plain) return "'" + std::string(text) + "'";
    // Validity is asked again because `plain` may be false for an apostrophe alone, in text that
    // is good UTF-8.
    return toml_basic_string(text, valid_utf8(text));
}

// Compares the whole record, so a slot with nothing but a password still counts as used and is
// exported.
bool slot_is_empty(const TICNODE& slot) { return slot == TICNODE{}; }

// The nodes map alone decides who is listed; the flag maps are read only for those slots. Slot 9
// with send and crash becomes "{ node = 10, send = true, crash = true }". A flag that is not set
// is left out, which reads back as false.
void format_links(std::string& out, const TICAREA& area) {
    std::string lines;
    for (int k = 0; k < NodeMap::kNodes; ++k) {
        if (!area.nodes.test(k)) continue;
        lines += "  { node = " + std::to_string(k + 1);
        const std::pair<const char*, const NodeMap*> flags[] = {
            {"receive", &area.receive}, {"send", &area.send}, {"direct", &area.direct},
            {"crash", &area.crash},     {"hold", &area.hold}};
        for (const auto& [name, map] : flags) {
            if (map->test(k)) lines += std::string(", ") + name + " = true";
        }
        lines += " },\n";
    }
    out += lines.empty() ? "links = []\n" : "links = [\n" + lines + "]\n";
}

void format_host(std::string& out, const HostDocument& host) {
    out += "\n# The host BBS's file base, written with --host as CONFIG.IVR, CONSTANT.IVR,\n"
           "# FILES.IVR and FILEPATH.IVR.\n[host]\n";
    out += "file_base = " + quoted(host.file_base) + "\n";
    out += "fast_index = " + quoted(host.fast_index) + "\n";
    out += "file_paths = [";
    for (const auto& path : host.file_paths) out += "\n  " + quoted(path) + ",";
    out += host.file_paths.empty() ? "]\n" : "\n]\n";
    // Has to follow the plain [host] keys, since in TOML any key after this header belongs to the
    // subtable.
    out += "\n[host.areas]\n";
    for (const auto& [number, name] : host.areas) {
        out += std::to_string(number) + " = " + quoted(name) + "\n";
    }
}

}  // namespace

std::string format_config_document(const ConfigDocument& config) {
    std::string out = "# Node configuration (DIR.TIC, NODES.TIC, AREAS.TIC).\n\n[dirs]\n";
    out += "mail = " + quoted(config.dir.mail.str()) + "\n";
    out += "inbound = " + quoted(config.dir.file.str()) + "\n";

    for (std::size_t k = 0; k < config.nodes.size(); ++k) {
        const TICNODE& slot = config.nodes[k];
        if (slot_is_empty(slot)) continue;
        // The number is written out, so skipping empty slots does not move the later nodes to
        // other slots on import.
        out += "\n[[node]]\nnumber = " + std::to_string(k + 1) + "\n";
        out += "address = " + quoted(full_address(slot.to)) + "\n";
        out += "own_address = " + quoted(full_address(slot.from)) + "\n";
        out += "password = " + quoted(slot.password.str()) + "\n";
    }

    for (const TICAREA& area : config.areas) {
        out += "\n[[area]]\ntag = " + quoted(area.name.str()) + "\n";
        out += "directory = " + quoted(area.move.str()) + "\n";
        out += "host_area = " + std::to_string(area.num) + "\n";
        // The parser refuses a name on an area without a host area and fills in "NONE" itself, so
        // the stored "NONE" is not written.
        if (area.num != 0) out += "host_area_name = " + quoted(area.ivr.str()) + "\n";
        out += "file_path = " + std::to_string(area.fpr) + "\n";
        format_links(out, area);
    }

    if (config.host) format_host(out, *config.host);
    // Relies on config.host being empty: TOML does not allow [host] to be defined twice, and the
    // document layout has bbs = "none" only without BBS data.
    if (config.settings.without_bbs()) {
        out += "\n# The node runs without the BBS: every area is listed in its FILES.BBS.\n"
               "[host]\nbbs = \"none\"\n";
    }
    // The other settings ([host] bbs is written above, in its own table).
    if (const std::string tables = format_node_settings(config.settings, false); !tables.empty())
        out += "\n# Settings beyond the DOS files, written as marlock.toml.\n" + tables;
    return out;
}

}  // namespace marl::cfg
