// Reading a configuration document into the records, validating every field first.
#include "tools/marlcfg/config_document.h"

#include <array>
#include <map>

#include "shared/dos/wildcard.h"
#include "shared/records/host_lookup.h"
#include "shared/records/node_settings_toml.h"
#include "tools/marlcfg/document_fields.h"
#include "tools/marlcfg/document_reporter.h"

namespace marl::cfg {
namespace {

// The limits come from the record types themselves, so a resized field moves its limit along and
// no number has to be kept in step here.
constexpr std::size_t kTagMax = decltype(TICAREA::name)::capacity;          // 8
constexpr std::size_t kDirectoryMax = decltype(TICAREA::move)::capacity;    // 60
constexpr std::size_t kHostNameMax = decltype(TICAREA::ivr)::capacity;      // 30
constexpr std::size_t kPasswordMax = decltype(TICNODE::password)::capacity; // 8
// This limit is a literal, and the file_paths message in parse_host_file_paths spells out the same
// 60; the two have to change together.
constexpr std::size_t kHostPathMax = 60;  // FilePath, FastIndexPath and FILEPATH.IVR paths

// A text that must fit a field of `max` characters and hold no control character.
std::optional<std::string> bounded_text(const DocumentScope& scope, std::string_view key,
                                        std::string value, std::size_t max, bool allow_empty) {
    // The checks run in order and the first failure ends them, so a value gets one message.
    // Callers pass the text as it will be stored, already upper-cased or with its separator added,
    // so the length measured is the one the record has to hold.
    if (!allow_empty && value.empty()) {
        scope.problem(key, "is empty");
        return std::nullopt;
    }
    if (const auto problem = text_problem(value)) {
        scope.problem(key, *problem);
        return std::nullopt;
    }
    if (value.size() > max) {
        scope.problem(key, "too long (" + std::to_string(value.size()) + " characters, at most " +
                               std::to_string(max) + ")");
        return std::nullopt;
    }
    return value;
}

// A directory field: stored with its trailing separator, which must fit too.
std::optional<std::string> directory(const DocumentScope& scope, std::string_view key,
                                     bool required, std::size_t max = kDirectoryMax) {
    // The scope itself reports a missing or non-string value, so an empty result needs no further
    // message.
    auto value = scope.text(key, required);
    if (!value) return std::nullopt;
    // Emptiness is judged on the text as given, because bounded_text sees it only after
    // with_trailing_separator has been applied.
    if (value->empty()) {
        scope.problem(key, "is empty");
        return std::nullopt;
    }
    // The separator counts against the limit: a path of 60 characters without one becomes 61 and
    // is refused for a 60-character field.
    return bounded_text(scope, key, with_trailing_separator(*value), max, false);
}

std::optional<NetRecord> address(const DocumentScope& scope, std::string_view key) {
    const auto value = scope.text(key, true);
    if (!value) return std::nullopt;
    const auto parsed = parse_address(*value);
    // The message quotes the address as written. The empty result then tells parse_nodes to leave
    // that half of the slot unset.
    if (!parsed) scope.problem(key, "bad address '" + *value + "' (expected zone:net/node[.point])");
    return parsed;
}

// The array of tables under `key` ([[node]], [[area]]); nothing when absent.
const toml::array* table_array(DocumentReporter& report, const toml::table& root,
                               std::string_view key) {
    const toml::node* node = root.get(key);
    if (!node) return nullptr;
    const toml::array* array = node->as_array();
    // Callers dereference as_table() on the elements without a check, which holds because an array
    // with anything but tables in it ends here.
    if (!array || !array->is_array_of_tables()) {
        report.add(line_of(*node), std::string("[[") + std::string(key) + "]]", "",
                   "must be an array of tables");
        return nullptr;
    }
    return array;
}

// Walks the parsed TOML tree once and fills config_, while report_ collects problems instead of
// stopping at the first. The section methods share state: node_lines_ tells which nodes exist,
// tag_lines_ which tags are taken, and config_.settings and config_.host steer the area checks.
// The root table is held by reference and must outlive the object, which serves for one parse
// because config_ is moved out at the end.
class DocumentParser {
public:
    DocumentParser(const toml::table& root, std::string_view source)
        : root_(root), report_(source) {}

    Result<ConfigDocument> parse() {
        DocumentScope top{report_, root_, "document", 1};
        top.check_known_keys(
            {"dirs", "node", "area", "host", "outbound", "run", "inbound", "listing", "areas"});
        // The order matters: links are checked against the nodes, parse_host needs the settings to
        // know whether the node runs without the BBS, and the areas look up names and paths in the
        // host data.
        parse_dirs();
        parse_nodes();
        parse_settings();
        parse_host();
        parse_areas();
        // One problem anywhere withholds the whole document. The section methods may therefore
        // leave config_ half filled after reporting something.
        if (!report_.empty()) return report_.status();
        return std::move(config_);
    }

private:
    void parse_dirs() {
        const toml::node* node = root_.get("dirs");
        if (!node || !node->is_table()) {
            report_.add(node ? line_of(*node) : 1, "[dirs]", "", "missing table (mail, inbound)");
            return;
        }
        const DocumentScope scope{report_, *node->as_table(), "[dirs]", line_of(*node)};
        scope.check_known_keys({"mail", "inbound"});
        if (auto mail = directory(scope, "mail", true)) config_.dir.mail.set(*mail);
        if (auto inbound = directory(scope, "inbound", true)) config_.dir.file.set(*inbound);
    }

    void parse_nodes() {
        const toml::array* nodes = table_array(report_, root_, "node");
        if (!nodes) return;
        int index = 0;
        for (const toml::node& element : *nodes) {
            ++index;
            const toml::table& table = *element.as_table();
            DocumentScope scope{report_, table, "[[node]] #" + std::to_string(index),
                                line_of(element)};
            // The number is read first so that later messages can say node 10 instead of [[node]]
            // #2, and check_known_keys waits for the same reason. Without a valid number the
            // position in the document remains the name.
            const auto number = scope.integer_in("number", true, 1, NodeMap::kNodes);
            if (number) scope.where = "node " + std::to_string(*number);
            scope.check_known_keys({"number", "address", "own_address", "password"});
            TICNODE slot;
            const auto to = address(scope, "address");
            const auto from = address(scope, "own_address");
            std::string password;
            // The password is optional, and leaving it out gives an empty field. A given one is
            // stored in upper case, so secret becomes SECRET.
            if (auto text = scope.text("password", false)) {
                if (auto ok = bounded_text(scope, "password", ascii_upper(*text), kPasswordMax, true)) {
                    password = *ok;
                }
            }
            // The other fields have been checked by now, so a block with a bad number still gets
            // its remaining mistakes reported; only the slot to store it in is unknown.
            if (!number) continue;
            const std::size_t k = static_cast<std::size_t>(*number - 1);
            // Lines count from 1, so 0 can mark a free slot. The first block with a number keeps
            // it, and a repeat is reported and dropped.
            if (node_lines_[k] != 0) {
                scope.problem("number", "duplicate node number (first defined on line " +
                                            std::to_string(node_lines_[k]) + ")");
                continue;
            }
            // Recorded even when an address or the password was rejected, so that links to this
            // node do not draw a misleading message about an unknown number.
            node_lines_[k] = scope.line;
            if (to) slot.to = *to;
            if (from) slot.from = *from;
            slot.password.set(password);
            config_.nodes[k] = slot;
        }
    }

    // The node settings in the document ([host] bbs, [outbound], [run], [inbound], [listing],
    // [areas.<TAG>]), checked by
    // their own reader, which reports its problems here.
    void parse_settings() {
        // A [host] table alone does not set this flag, although its bbs key is part of the
        // settings too.
        config_.settings_tables =
            root_.contains("outbound") || root_.contains("run") || root_.contains("inbound") ||
            root_.contains("listing") || root_.contains("areas");
        Result<NodeSettings> settings =
            node_settings_from_toml(root_, report_.source(), SettingsScope::Document);
        if (!settings) {
            // The reader's messages join the report, and config_.settings keeps its defaults for
            // the host and area checks that follow.
            report_.add_lines(settings.status());
            return;
        }
        config_.settings = *settings;
    }

    void parse_host() {
        const toml::node* node = root_.get("host");
        if (!node) return;
        if (!node->is_table()) {
            report_.add(line_of(*node), "[host]", "", "must be a table");
            return;
        }
        const DocumentScope scope{report_, *node->as_table(), "[host]", line_of(*node)};
        scope.check_known_keys({"file_base", "fast_index", "file_paths", "areas", "bbs"});
        if (config_.settings.without_bbs()) {
            // A node without the BBS has no BBS data to write.
            for (const char* key : {"file_base", "fast_index", "file_paths", "areas"}) {
                // Each key present gets its own message, and config_.host stays empty, so the area
                // checks find no host data to compare with.
                if (scope.table.contains(key)) scope.problem(key, "given with bbs = \"none\"");
            }
            return;
        }
        HostDocument host;
        if (auto base = directory(scope, "file_base", true, kHostPathMax)) host.file_base = *base;
        if (auto index = directory(scope, "fast_index", true, kHostPathMax)) host.fast_index = *index;
        parse_host_file_paths(scope, host);
        parse_host_areas(scope, host);
        // Stored even if a field above was rejected, so that the areas can still be checked
        // against the listed names and paths in the same run.
        config_.host = std::move(host);
    }

    // Fills host.file_paths in document order. The position matters, since an area's file-path
    // number is the 1-based place in this list.
    void parse_host_file_paths(const DocumentScope& scope, HostDocument& host) {
        const toml::node* node = scope.table.get("file_paths");
        if (!node) return;
        const toml::array* paths = node->as_array();
        if (!paths) {
            scope.problem("file_paths", "must be an array of strings");
            return;
        }
        int index = 0;
        for (const toml::node& element : *paths) {
            ++index;
            const std::string field = "file_paths[" + std::to_string(index) + "]";
            const auto* text = element.as_string();
            if (!text || text->get().empty()) {
                // Reported with the element's own line instead of through the scope, as an array
                // may spread over several lines.
                report_.add(line_of(element), scope.where, field, "must be a non-empty string");
                continue;
            }
            const std::string path = with_trailing_separator(text->get());
            // The path is measured with its separator. Skipping a rejected one shifts the numbers
            // of those after it, but the document then fails as a whole, so no shifted list gets
            // out.
            if (text_problem(path) || path.size() > kHostPathMax) {
                report_.add(line_of(element), scope.where, field,
                            "must be at most 60 characters without control characters");
                continue;
            }
            host.file_paths.push_back(path);
        }
    }

    // Turns the keys, which TOML delivers as text, into numbers and stores the names in a map
    // ordered by number; HostDocument::max_file relies on that order.
    void parse_host_areas(const DocumentScope& scope, HostDocument& host) {
        const toml::node* node = scope.table.get("areas");
        if (!node) return;
        const toml::table* areas = node->as_table();
        if (!areas) {
            scope.problem("areas", "must be a table of area number = \"name\"");
            return;
        }
        const DocumentScope area_scope{report_, *areas, "[host.areas]", line_of(*node)};
        for (auto&& [key, value] : *areas) {
            const std::string_view digits = key.str();
            std::uint32_t number = 0;
            // Five digits are enough for 65535 and keep the running number at 99999 or below, well
            // within 32 bits. One bad character makes valid false for good: for 12x4 the number
            // stops at 12 and the key is refused.
            bool valid = !digits.empty() && digits.size() <= 5;
            for (const char c : digits) {
                valid = valid && c >= '0' && c <= '9';
                if (valid) number = number * 10 + static_cast<std::uint32_t>(c - '0');
            }
            // Zero has to stay out, because an area with host_area 0 counts as having no host
            // area.
            if (!valid || number < 1 || number > 65535) {
                report_.add(line_of(value), area_scope.where, digits,
                            "host area number must be 1..65535");
                continue;
            }
            const auto* name = value.as_string();
            if (!name) {
                report_.add(line_of(value), area_scope.where, digits, "must be a string");
                continue;
            }
            // The message spells out 30 while kHostNameMax follows the record, so a resized field
            // needs the text changed as well.
            if (text_problem(name->get()) || name->get().size() > kHostNameMax) {
                report_.add(line_of(value), area_scope.where, digits,
                            "name must be at most 30 characters without control characters");
                continue;
            }
            // Keys that differ as text can mean one number: 1 and 01 are separate TOML keys, yet
            // both give 1. In that case emplace inserts nothing and the first name stays.
            if (!host.areas.emplace(static_cast<std::uint16_t>(number), name->get()).second) {
                report_.add(line_of(value), area_scope.where, digits,
                            "host area " + std::to_string(number) + " listed twice");
            }
        }
    }

    void parse_areas() {
        const toml::array* areas = table_array(report_, root_, "area");
        if (!areas) return;
        int index = 0;
        for (const toml::node& element : *areas) {
            ++index;
            DocumentScope scope{report_, *element.as_table(),
                                "[[area]] #" + std::to_string(index), line_of(element)};
            parse_area(scope);
        }
    }

    // Builds one area record. The tag comes first to give later messages their name, and the
    // directory must be in area.move before parse_area_host derives a file-path number from it.
    void parse_area(DocumentScope& scope) {
        TICAREA area;
        if (auto tag = scope.text("tag", true)) {
            // Upper-casing before the lookup makes tags clash whatever their case, so local and
            // LOCAL are duplicates.
            auto ok = bounded_text(scope, "tag", ascii_upper(*tag), kTagMax, false);
            // The tag names the area's duplicate database in DUPES: it is one file name.
            if (ok && ok->find_first_of("\\/") != std::string::npos) {
                scope.problem("tag", "contains a path separator");
                ok.reset();
            }
            if (ok) {
                scope.where = "area " + *ok;
                // A repeated tag still names the area in later messages, while the line remembered
                // stays that of the first area.
                if (const auto seen = tag_lines_.find(*ok); seen != tag_lines_.end()) {
                    scope.problem("tag", "duplicate area tag (first defined on line " +
                                             std::to_string(seen->second) + ")");
                } else {
                    tag_lines_[*ok] = scope.line;
                }
                area.name.set(*ok);
            }
        }
        scope.check_known_keys(
            {"tag", "directory", "host_area", "host_area_name", "file_path", "links"});
        if (auto move = directory(scope, "directory", true)) area.move.set(*move);
        parse_area_host(scope, area);
        parse_links(scope, area);
        config_.areas.push_back(area);
    }

    // Sets the host area number, its name in ivr and the file-path number. Leaving out host_area
    // and giving 0 mean the same, and ivr then reads NONE.
    void parse_area_host(const DocumentScope& scope, TICAREA& area) {
        const auto number = scope.integer_in("host_area", false, 0, 65535);
        if (number && *number != 0 && config_.settings.without_bbs()) {
            scope.problem("host_area", "the node runs without the BBS ([host] bbs = \"none\")");
            return;
        }
        const auto name = scope.text("host_area_name", false);
        const auto& host = config_.host;
        area.num = static_cast<std::uint16_t>(number.value_or(0));
        if (area.num == 0) {
            if (name) scope.problem("host_area_name", "given for an area without host_area");
            area.ivr.set("NONE");
        } else {
            std::optional<std::string> host_name;
            // With [host] present the number must be listed there, and the listing supplies the
            // name. Without [host] there is nothing to look it up in, so the area has to bring its
            // own name.
            if (host) {
                if (const auto it = host->areas.find(area.num); it != host->areas.end()) {
                    host_name = it->second;
                } else {
                    scope.problem("host_area", "host area " + std::to_string(area.num) +
                                                   " is not listed in [host.areas]");
                }
            }
            if (name) {
                if (auto ok = bounded_text(scope, "host_area_name", *name, kHostNameMax, true)) {
                    // A name given in both places must agree exactly, case included.
                    if (host_name && *host_name != *ok) {
                        scope.problem("host_area_name", "'" + *ok + "' differs from [host.areas] " +
                                                            std::to_string(area.num) + " '" +
                                                            *host_name + "'");
                    }
                    area.ivr.set(*ok);
                }
            } else if (host_name) {
                area.ivr.set(*host_name);
            } else if (!host) {
                // If [host] is present but does not list the number, that has been reported above,
                // and no second message about the name follows.
                scope.problem("host_area_name", "missing (needed for a host area without [host])");
            }
        }
        if (const auto fpr = scope.integer_in("file_path", false, 0, 65535)) {
            area.fpr = static_cast<std::uint16_t>(*fpr);
            // Numbers are 1-based, so with three paths 3 is the highest accepted; 0 passes and
            // stands for no path.
            if (host && area.fpr > host->file_paths.size()) {
                scope.problem("file_path", "file path " + std::to_string(area.fpr) +
                                               " is not in [host] file_paths");
            }
        } else if (host && !scope.table.contains("file_path")) {
            // Reached only when the key is absent: a file_path that was rejected has already been
            // reported and is not replaced by a derived number.
            area.fpr = derive_file_path_number(area.move.str(), host->file_paths);
        }
    }

    // Sets one bit per linked node in the area's maps, with node N at index N - 1. The nodes map
    // records the link itself, the others its flags.
    void parse_links(const DocumentScope& area_scope, TICAREA& area) {
        const toml::node* node = area_scope.table.get("links");
        if (!node) return;
        const toml::array* links = node->as_array();
        if (!links) {
            area_scope.problem("links", "must be an array of { node = N, ... } tables");
            return;
        }
        // Starts at zero for each area, so a node may be linked from several areas but only once
        // in each.
        std::array<std::uint32_t, NodeMap::kNodes> link_lines{};
        for (const toml::node& element : *links) {
            const toml::table* table = element.as_table();
            if (!table) {
                report_.add(line_of(element), area_scope.where, "links",
                            "each link must be a table { node = N, ... }");
                continue;
            }
            DocumentScope scope{report_, *table, area_scope.where + ", link", line_of(element)};
            const auto number = scope.integer_in("node", true, 1, NodeMap::kNodes);
            if (number) scope.where = area_scope.where + ", link to node " + std::to_string(*number);
            scope.check_known_keys({"node", "receive", "send", "direct", "crash", "hold"});
            // A missing flag counts as false, and so does one of the wrong type once the scope has
            // reported it.
            const bool receive = scope.boolean("receive").value_or(false);
            const bool send = scope.boolean("send").value_or(false);
            const bool direct = scope.boolean("direct").value_or(false);
            const bool crash = scope.boolean("crash").value_or(false);
            const bool hold = scope.boolean("hold").value_or(false);
            // Direct, crash and hold describe the netmail that carries files to the node, so they
            // need send; crash and hold exclude each other (the editor offers hold only without
            // crash).
            for (const auto& [flag, set] : {std::pair{"direct", direct}, {"crash", crash}, {"hold", hold}}) {
                if (set && !send) scope.problem(flag, "flag set without send");
            }
            if (crash && hold) scope.problem("hold", "hold and crash both set (choose one)");
            // The flag checks above do not depend on the number, so they also run for a link whose
            // node is invalid.
            if (!number) continue;
            const int k = static_cast<int>(*number - 1);
            // Relies on parse_nodes having run before: a nonzero line shows that a [[node]] block
            // with this number exists.
            if (node_lines_[static_cast<std::size_t>(k)] == 0) {
                scope.problem("node", "unknown node number " + std::to_string(*number) +
                                          " (no [[node]] with that number)");
                continue;
            }
            if (link_lines[static_cast<std::size_t>(k)] != 0) {
                scope.problem("node", "node linked twice (first on line " +
                                          std::to_string(link_lines[static_cast<std::size_t>(k)]) +
                                          ")");
                continue;
            }
            link_lines[static_cast<std::size_t>(k)] = scope.line;
            area.nodes.set(k, true);
            area.receive.set(k, receive);
            area.send.set(k, send);
            area.direct.set(k, direct);
            area.crash.set(k, crash);
            area.hold.set(k, hold);
        }
    }

    const toml::table& root_;
    DocumentReporter report_;
    ConfigDocument config_;
    std::array<std::uint32_t, NodeMap::kNodes> node_lines_{};  // 0: slot not defined
    // Upper-case tag to the line of the area that used it first.
    std::map<std::string, std::uint32_t> tag_lines_;
};

}  // namespace

Result<ConfigDocument> parse_config_document(std::string_view text, std::string_view source_name) {
    toml::table root;
    try {
        root = toml::parse(text, source_name);
    } catch (const toml::parse_error& error) {
        // A syntax error leaves no tree to check, so it is returned alone, in the same form as the
        // field problems.
        DocumentReporter report(source_name);
        report.add(error.source().begin.line, "syntax", "", error.description());
        return report.status();
    }
    return DocumentParser(root, source_name).parse();
}

std::uint16_t derive_file_path_number(std::string_view move,
                                      const std::vector<std::string>& file_paths) {
    const std::string wanted = ascii_upper(move);
    // The bound keeps i + 1 within 16 bits: the last index tried is 65534, which gives 65535.
    for (std::size_t i = 0; i < file_paths.size() && i < 65535; ++i) {
        const std::string& path = file_paths[i];
        if (path.size() >= wanted.size() && ascii_upper(path.substr(0, wanted.size())) == wanted) {
            return static_cast<std::uint16_t>(i + 1);
        }
    }
    return 0;
}

std::string host_area_group_name(std::uint16_t host_area) {
    // Adding 99 before the division rounds up: 100 gives 199 / 100 = 1, 101 gives 200 / 100 = 2.
    // Area 0 would give AREA0.
    const unsigned group = (static_cast<unsigned>(host_area) + 99) / 100;
    return "AREA" + std::to_string(group);
}

}  // namespace marl::cfg
