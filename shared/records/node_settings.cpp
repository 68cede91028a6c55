// Reading and writing marlock.toml.
#include "shared/records/node_settings.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "shared/records/node_settings_toml.h"
#include "shared/dos/wildcard.h"
#include "shared/records/toml_text.h"

namespace marl {
namespace {

struct KnownTable {
    std::string_view name;
    std::initializer_list<std::string_view> keys;
};

// The reader and format_node_settings share these names, so a table is written under the same name
// it is read by.
constexpr std::string_view kOutbound = "outbound";
constexpr std::string_view kRun = "run";
constexpr std::string_view kHost = "host";
constexpr std::string_view kInbound = "inbound";
constexpr std::string_view kListing = "listing";
constexpr std::string_view kAreas = "areas";

// Checks a parsed TOML tree and fills a NodeSettings from it. Each read_ method handles one table,
// leaves a default in place where a key is absent, and records a problem instead of stopping. An
// object serves for one read, since the settings and problems add up in its fields.
class SettingsReader {
public:
    SettingsReader(const toml::table& root, std::string_view source, SettingsScope scope)
        : root_(root), source_(source), scope_(scope) {}

    Result<NodeSettings> read() {
        // Only in File scope is the root known to hold nothing but these tables; in another scope
        // unknown tables are passed over.
        if (scope_ == SettingsScope::File) check_tables();
        read_outbound();
        read_run();
        read_host();
        read_inbound();
        read_listing();
        read_areas();
        // Settings are handed out only when no table had a problem. Otherwise the error carries
        // all the problems found, one to a line, so the user can mend them in one go.
        if (problems_.empty()) return settings_;
        std::string joined;
        for (const auto& p : problems_) {
            if (!joined.empty()) joined += '\n';
            joined += p;
        }
        return Status::error(joined);
    }

private:
    // Builds a line such as "marlock.toml:4: [run] workers: must be ...". An empty key leaves the
    // key out, for problems with the table itself.
    void problem(std::uint32_t line, std::string_view table, std::string_view key,
                 std::string_view what) {
        std::string text = std::string(source_) + ":" + std::to_string(line) + ": [" +
                           std::string(table) + "]";
        if (!key.empty()) text += " " + std::string(key);
        text += ": " + std::string(what);
        // read joins the problems with line ends, so the text goes through shown_on_one_line in
        // case a key or value quoted in it holds one.
        problems_.push_back(shown_on_one_line(text));
    }

    static std::uint32_t line_of(const toml::node& node) { return node.source().begin.line; }

    void check_tables() {
        for (auto&& [key, value] : root_) {
            const std::string_view name = key.str();
            if (name != kOutbound && name != kRun && name != kHost && name != kInbound &&
                name != kListing && name != kAreas) {
                problem(line_of(value), name, "", "unknown table");
            }
        }
    }

    // The table `name`, or nothing when absent (a problem when it is not a table).
    const toml::table* table(std::string_view name) {
        // An absent table and one of the wrong type both give null, so callers just return and
        // keep the defaults; the wrong type has already been recorded as a problem.
        const toml::node* node = root_.get(name);
        if (!node) return nullptr;
        if (const auto* t = node->as_table()) return t;
        problem(line_of(*node), name, "", "must be a table");
        return nullptr;
    }

    // An unknown key is an error, not ignored: a misspelt key would otherwise leave its default in
    // force without a word. A new key must be added to the list its read_ method passes here.
    void check_keys(const toml::table& t, std::string_view name,
                    std::initializer_list<std::string_view> known) {
        for (auto&& [key, value] : t) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                problem(line_of(value), name, key.str(), "unknown key");
            }
        }
    }

    // Nothing means either that the key is absent or that its value was reported as a problem, so
    // a caller need not tell the two apart.
    std::optional<std::string> text(const toml::table& t, std::string_view name,
                                    std::string_view key) {
        const toml::node* node = t.get(key);
        if (!node) return std::nullopt;
        if (const auto* s = node->as_string()) return s->get();
        problem(line_of(*node), name, key, "must be a text");
        return std::nullopt;
    }

    // Both bounds are allowed values. Callers narrow the result to 16 or 32 bits without a check
    // of their own, so `high` must fit the field: 32767 for the zone fits a uint16_t. A TOML float
    // such as 5.0 is no integer and is refused.
    std::optional<std::int64_t> integer(const toml::table& t, std::string_view name,
                                        std::string_view key, std::int64_t low,
                                        std::int64_t high) {
        const toml::node* node = t.get(key);
        if (!node) return std::nullopt;
        const auto* i = node->as_integer();
        if (!i || i->get() < low || i->get() > high) {
            problem(line_of(*node), name, key,
                    "must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
            return std::nullopt;
        }
        return i->get();
    }

    std::uint32_t line_of_key(const toml::table& t, std::string_view key) {
        const toml::node* node = t.get(key);
        // A key that is absent has no line of its own, so the line where its table begins stands
        // in.
        return node ? line_of(*node) : t.source().begin.line;
    }

    void read_outbound() {
        const toml::table* t = table(kOutbound);
        if (!t) return;
        check_keys(*t, kOutbound, {"mode", "bso", "zone", "bsy_stale_minutes"});
        // An unknown mode is reported and the default mode stays, so the checks for missing keys
        // further down then go by the default.
        if (const auto mode = text(*t, kOutbound, "mode")) {
            if (*mode == "msg") settings_.outbound_mode = OutboundMode::Msg;
            else if (*mode == "bso") settings_.outbound_mode = OutboundMode::Bso;
            else if (*mode == "both") settings_.outbound_mode = OutboundMode::Both;
            else problem(line_of_key(*t, "mode"), kOutbound, "mode",
                         "must be \"msg\", \"bso\" or \"both\", not \"" + *mode + "\"");
        }
        if (const auto root = text(*t, kOutbound, "bso")) {
            if (root->empty()) problem(line_of_key(*t, "bso"), kOutbound, "bso", "is empty");
            else settings_.bso_root = *root;
        }
        if (const auto zone = integer(*t, kOutbound, "zone", 1, 32767)) {
            settings_.bso_zone = static_cast<std::uint16_t>(*zone);
        }
        if (const auto age = integer(*t, kOutbound, "bsy_stale_minutes", 1, 525600)) {
            settings_.bsy_stale_minutes = static_cast<std::uint32_t>(*age);
        }
        // These checks come after all four keys are read, since they depend on the mode together
        // with the root and the zone. They run only when the file has an [outbound] table.
        if (settings_.writes_bso()) {
            // A key that is present but bad was reported above, so only an absent one counts as
            // missing: bso = "" gives "is empty" and no second problem.
            if (settings_.bso_root.empty() && !t->get("bso")) {
                problem(t->source().begin.line, kOutbound, "bso",
                        "missing (mode \"" + std::string(outbound_mode_name(settings_.outbound_mode)) +
                            "\" needs the outbound root)");
            }
            if (settings_.bso_zone == 0 && !t->get("zone")) {
                problem(t->source().begin.line, kOutbound, "zone",
                        "missing (mode \"" + std::string(outbound_mode_name(settings_.outbound_mode)) +
                            "\" needs the zone of the outbound root)");
            }
        }
    }

    void read_run() {
        const toml::table* t = table(kRun);
        if (!t) return;
        check_keys(*t, kRun, {"workers"});
        // 0 is refused here because effective_workers takes a stored 0 to mean that no number was
        // set.
        if (const auto workers = integer(*t, kRun, "workers", 1, 64)) {
            settings_.workers = static_cast<std::uint32_t>(*workers);
        }
    }

    void read_host() {
        const toml::table* t = table(kHost);
        if (!t) return;
        // Outside File scope the [host] table may hold other keys, which are passed over; "bbs" is
        // read and checked in either scope.
        if (scope_ == SettingsScope::File) check_keys(*t, kHost, {"bbs"});
        if (const auto bbs = text(*t, kHost, "bbs")) {
            if (*bbs == "ivora") settings_.bbs = HostBbs::Ivora;
            else if (*bbs == "none") settings_.bbs = HostBbs::None;
            else problem(line_of_key(*t, "bbs"), kHost, "bbs",
                         "must be \"ivora\" or \"none\", not \"" + *bbs + "\"");
        }
    }

    void read_inbound() {
        const toml::table* t = table(kInbound);
        if (!t) return;
        check_keys(*t, kInbound, {"bde_grace_hours", "owners", "unreadable_tic_hours"});
        // Unlike the worker count, 0 hours is an accepted value here and for unreadable_tic_hours.
        if (const auto hours = integer(*t, kInbound, "bde_grace_hours", 0, 8760)) {
            settings_.bde_grace_hours = static_cast<std::uint32_t>(*hours);
        }
        if (const auto hours = integer(*t, kInbound, "unreadable_tic_hours", 0, 8760)) {
            settings_.unreadable_tic_hours = static_cast<std::uint32_t>(*hours);
        }
        read_owners(*t);
    }

    void read_listing() {
        const toml::table* t = table(kListing);
        if (!t) return;
        check_keys(*t, kListing, {"ldesc_prefix"});
        if (const auto prefix = text(*t, kListing, "ldesc_prefix")) {
            // Written into FILES.BBS before every continuation line: a line end or another
            // control byte in it would break the listing.
            if (std::any_of(prefix->begin(), prefix->end(), [](char c) {
                    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass
                    // for a control character without this cast.
                    const auto byte = static_cast<unsigned char>(c);
                    return byte < 0x20 || byte == 0x7F;
                })) {
                problem(line_of_key(*t, "ldesc_prefix"), kListing, "ldesc_prefix",
                        "must not hold a control character");
            } else if (prefix->empty() || prefix->front() != ' ') {
                // A continuation line is one that starts with a blank: any other line would be
                // read as the entry of another file.
                problem(line_of_key(*t, "ldesc_prefix"), kListing, "ldesc_prefix",
                        "must start with a blank");
            } else {
                settings_.ldesc_prefix = *prefix;
            }
        }
    }

    // [areas.<TAG>]: the settings of one area, named by its tag.
    void read_areas() {
        const toml::table* t = table(kAreas);
        if (!t) return;
        for (auto&& [tag, value] : *t) {
            // The dotted name makes a problem read "[areas.TAG]", as the table's header stands in
            // the file.
            const std::string name = std::string(kAreas) + "." + std::string(tag.str());
            const auto* area = value.as_table();
            if (!area) {
                problem(line_of(value), name, "", "must be a table");
                continue;
            }
            check_keys(*area, name, {"replaces"});
            const toml::node* replaces = area->get("replaces");
            if (!replaces) continue;
            if (const auto* on = replaces->as_boolean()) {
                // false adds nothing to the list, so it has the same effect as leaving the key
                // out.
                if (on->get()) settings_.replaces_areas.emplace_back(tag.str());
            } else {
                problem(line_of(*replaces), name, "replaces", "must be true or false");
            }
        }
    }

    // A list of user names and uids; an empty list would accept no mailer at all.
    void read_owners(const toml::table& t) {
        const toml::node* node = t.get("owners");
        if (!node) return;
        const auto* list = node->as_array();
        constexpr std::string_view what =
            "must be a list of user names and uids, e.g. [\"ftn\", 1001]";
        // An absent key returned above and leaves the list empty, but a list written as empty is
        // an error, so the two cannot be confused.
        if (!list || list->empty()) return problem(line_of(*node), kInbound, "owners", what);
        for (const toml::node& owner : *list) {
            // An empty name fails this test and, being no integer either, ends in the problem
            // below.
            if (const auto* name = owner.as_string(); name && !name->get().empty()) {
                settings_.inbound_owners.push_back(name->get());
            } else if (const auto* uid = owner.as_integer();
                       uid && uid->get() >= 0 && uid->get() <= 0xFFFFFFFELL) {
                // A uid is kept as decimal text in the same list as the names, so 1001 and "1001"
                // give the same entry.
                settings_.inbound_owners.push_back(std::to_string(uid->get()));
            } else {
                // The first bad entry ends the reading, so the list causes at most one problem.
                // Owners already added do no harm, since read then returns an error instead of the
                // settings.
                return problem(line_of(owner), kInbound, "owners", what);
            }
        }
    }

    // The tree and the source name are referred to, not copied, so both must outlive the reader.
    const toml::table& root_;
    std::string_view source_;
    SettingsScope scope_;
    NodeSettings settings_;
    std::vector<std::string> problems_;
};

std::string quoted(std::string_view text) { return toml_basic_string(text, true); }

// A key as TOML writes it: bare when it is made of letters, digits, '-' and '_', else quoted.
std::string toml_key(std::string_view key) {
    // An area tag may hold a dot, and a bare one would split the header: [areas.NEW.FILES] is a
    // table FILES inside NEW, which check_keys reports as an unknown key. Quoted,
    // [areas."NEW.FILES"] stays one tag. An empty key must be quoted too.
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    return bare ? std::string(key) : quoted(key);
}

}  // namespace

std::uint32_t NodeSettings::effective_workers() const {
    // A configured number is returned as it is, so 32 stays 32; the limit of 8 applies only to the
    // number taken from the machine.
    if (workers != 0) return workers;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when it cannot tell, which counts as one core here. 4 cores
    // give 4 workers, and 32 give 8.
    return std::clamp<std::uint32_t>(cores == 0 ? 1 : cores, 1, 8);
}

// Compares with a freshly made NodeSettings, the same source of defaults that format_node_settings
// uses.
bool NodeSettings::is_default() const { return *this == NodeSettings{}; }

bool NodeSettings::applies_replaces(std::string_view tag) const {
    // Tags are compared by iequals, not by ==, and an area that is not listed gives false.
    return std::any_of(replaces_areas.begin(), replaces_areas.end(),
                       [tag](const std::string& area) { return iequals(area, tag); });
}

// These words must stay the ones read_outbound accepts, since format_node_settings writes them
// back to the file.
std::string_view outbound_mode_name(OutboundMode mode) {
    switch (mode) {
        case OutboundMode::Msg: return "msg";
        case OutboundMode::Bso: return "bso";
        case OutboundMode::Both: return "both";
    }
    return "msg";
}

Result<NodeSettings> node_settings_from_toml(const toml::table& root, std::string_view source,
                                             SettingsScope scope) {
    return SettingsReader(root, source, scope).read();
}

// Bad syntax throws at its first error, so it gives a single message with its line; problems with
// values are found only once the whole text has parsed, and are reported together.
Result<NodeSettings> parse_node_settings(std::string_view text, std::string_view source) {
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& error) {
        return Status::error(std::string(source) + ":" + std::to_string(error.source().begin.line) +
                             ": " + std::string(error.description()));
    }
    return node_settings_from_toml(root, source, SettingsScope::File);
}

std::string node_settings_path(const std::string& config_dir) {
    std::string path = config_dir;
    // "cfg" and "cfg/" give the same path. An empty directory gets no '/', which would point at
    // the root; the bare file name is then looked up in the working directory.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(kNodeSettingsFileName);
}

Result<NodeSettings> read_node_settings(const std::string& config_dir) {
    const std::string path = node_settings_path(config_dir);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // A file that does not exist means default settings. Any other failure, such as a denied
        // permission, is an error, so that a node with a settings file never runs on defaults by
        // mistake. A missing directory also gives ENOENT and so the defaults.
        if (errno == ENOENT) return NodeSettings{};
        return Status::from_errno("cannot read " + path, errno);
    }
    // Checked before opening, because on Linux a directory can be opened for reading and a FIFO
    // would block until it has a writer.
    if (!S_ISREG(st.st_mode)) return Status::error("cannot read " + path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::from_errno("cannot read " + path, errno);
    std::ostringstream text;
    // An empty file puts nothing into `text`; it then parses as a document without tables, which
    // gives the defaults.
    text << in.rdbuf();
    if (in.bad()) return Status::from_errno("cannot read " + path, errno);
    return parse_node_settings(text.str(), path);
}

// Writes only what differs from the defaults, so default settings give an empty text. The result
// is meant to be read back by SettingsReader, so a key added there needs its counterpart here.
std::string format_node_settings(const NodeSettings& s, bool include_host) {
    const NodeSettings d;
    std::string out;
    auto section = [&out](std::string_view name) {
        // The blank line goes between sections, not before the first.
        if (!out.empty()) out += '\n';
        out += "[" + std::string(name) + "]\n";
    };
    if (s.outbound_mode != d.outbound_mode || s.bso_root != d.bso_root ||
        s.bso_zone != d.bso_zone || s.bsy_stale_minutes != d.bsy_stale_minutes) {
        section(kOutbound);
        // The mode is written whenever the section is, even if only another key differs from its
        // default.
        out += "mode = " + quoted(outbound_mode_name(s.outbound_mode)) + "\n";
        // An empty root and a zone of 0 stand for "not set" and are left out, since the reader
        // refuses both as values.
        if (!s.bso_root.empty()) out += "bso = " + quoted(s.bso_root) + "\n";
        if (s.bso_zone != 0) out += "zone = " + std::to_string(s.bso_zone) + "\n";
        if (s.bsy_stale_minutes != d.bsy_stale_minutes) {
            out += "bsy_stale_minutes = " + std::to_string(s.bsy_stale_minutes) + "\n";
        }
    }
    if (s.workers != d.workers) {
        section(kRun);
        out += "workers = " + std::to_string(s.workers) + "\n";
    }
    if (include_host && s.bbs != d.bbs) {
        section(kHost);
        out += "bbs = \"none\"\n";
    }
    if (s.bde_grace_hours != d.bde_grace_hours || s.unreadable_tic_hours != d.unreadable_tic_hours ||
        !s.inbound_owners.empty()) {
        section(kInbound);
        // Compared with the default and not with 0, because 0 is a value the user may have chosen.
        if (s.bde_grace_hours != d.bde_grace_hours) {
            out += "bde_grace_hours = " + std::to_string(s.bde_grace_hours) + "\n";
        }
        if (s.unreadable_tic_hours != d.unreadable_tic_hours) {
            out += "unreadable_tic_hours = " + std::to_string(s.unreadable_tic_hours) + "\n";
        }
        if (!s.inbound_owners.empty()) {
            out += "owners = [";
            for (std::size_t i = 0; i < s.inbound_owners.size(); ++i) {
                // Each owner is written as a text, also one read as a uid: 1001 comes out as
                // "1001", which reads back to the same entry.
                out += (i == 0 ? "" : ", ") + quoted(s.inbound_owners[i]);
            }
            out += "]\n";
        }
    }
    if (s.ldesc_prefix != d.ldesc_prefix) {
        section(kListing);
        out += "ldesc_prefix = " + quoted(s.ldesc_prefix) + "\n";
    }
    // Each tag gets a table of its own. The tags must differ from one another, since TOML does not
    // allow the same table to be defined twice.
    for (const std::string& tag : s.replaces_areas) {
        section(std::string(kAreas) + "." + toml_key(tag));
        out += "replaces = true\n";
    }
    return out;
}

}  // namespace marl
