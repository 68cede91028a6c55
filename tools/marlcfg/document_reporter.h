// Collects the problems of a configuration document, each tied to a line and a field, and the
// typed field lookups that report wrong types and missing fields through it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "shared/dos/status.h"

namespace marl::cfg {

class DocumentReporter {
public:
    explicit DocumentReporter(std::string_view source) : source_(source) {}

    // Records "SOURCE:LINE: WHERE: FIELD: WHAT" (the field part left out when `field` is empty).
    void add(std::uint32_t line, std::string_view where, std::string_view field,
             std::string_view what);
    // Records the lines of a problem reported elsewhere in the same form (the node settings).
    void add_lines(const Status& problems);
    bool empty() const { return lines_.empty(); }
    const std::string& source() const { return source_; }
    // All problems, one per line, as one error.
    Status status() const;

private:
    std::string source_;
    std::vector<std::string> lines_;
};

inline std::uint32_t line_of(const toml::node& node) { return node.source().begin.line; }

// One table of the document being read: what it is called in messages and where it starts.
struct DocumentScope {
    DocumentReporter& report;
    const toml::table& table;
    std::string where;
    std::uint32_t line;

    // The line of the field's value, or of the table when the field is missing.
    std::uint32_t line_of_field(std::string_view key) const;
    void problem(std::string_view key, std::string_view what) const {
        report.add(line_of_field(key), where, key, what);
    }
    // Reports every key that is not one of `known` (a misspelt key would otherwise be ignored).
    void check_known_keys(std::initializer_list<std::string_view> known) const;

    // Typed lookups: nothing when the key is missing (a problem when `required`) or has another
    // type (always a problem).
    std::optional<std::string> text(std::string_view key, bool required) const;
    std::optional<std::int64_t> integer(std::string_view key, bool required) const;
    std::optional<bool> boolean(std::string_view key) const;
    // An integer that must lie in [low, high].
    std::optional<std::int64_t> integer_in(std::string_view key, bool required, std::int64_t low,
                                           std::int64_t high) const;
};

}  // namespace marl::cfg
