/*
 * Gathers the problems of a configuration document as text lines, so that one run can show
 * several, and reads typed values out of a TOML table. A lookup that meets a wrong type or a
 * missing required key records a problem through the scope's reporter and gives nothing, so its
 * caller can carry on and ask for the collected status at the end. Lines keep the order in which
 * they were recorded.
 */
#include "tools/marlcfg/document_reporter.h"

#include <algorithm>

#include "shared/records/toml_text.h"

namespace marl::cfg {

void DocumentReporter::add(std::uint32_t line, std::string_view where, std::string_view field,
                           std::string_view what) {
    std::string text = source_ + ":" + std::to_string(line) + ": " + std::string(where) + ": ";
    if (!field.empty()) text += std::string(field) + ": ";
    text += what;
    // Keys, values and the TOML reader's own descriptions quote the document, whose control
    // characters would break the one-line-per-problem form (or reach the terminal).
    lines_.push_back(shown_on_one_line(text));
}

// Splits at line ends and stores the pieces as they are, without escaping them again. "a\nb" gives
// two lines, a line end at the very end adds no empty line, and an empty message adds nothing.
void DocumentReporter::add_lines(const Status& problems) {
    std::string_view rest = problems.message();
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        lines_.emplace_back(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    }
}

Status DocumentReporter::status() const {
    if (lines_.empty()) return Status::ok();
    std::string joined;
    for (const auto& line : lines_) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return Status::error(joined);
}

std::uint32_t DocumentScope::line_of_field(std::string_view key) const {
    const toml::node* node = table.get(key);
    return node ? cfg::line_of(*node) : line;
}

// Looks at this table's own keys only; the keys of a nested table need a scope of their own.
void DocumentScope::check_known_keys(std::initializer_list<std::string_view> known) const {
    for (auto&& [key, value] : table) {
        if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
            report.add(cfg::line_of(value), where, key.str(), "unknown field");
        }
    }
}

std::optional<std::string> DocumentScope::text(std::string_view key, bool required) const {
    const toml::node* node = table.get(key);
    if (!node) {
        if (required) problem(key, "missing");
        return std::nullopt;
    }
    if (const auto* s = node->as_string()) return s->get();
    problem(key, "must be a string");
    return std::nullopt;
}

std::optional<std::int64_t> DocumentScope::integer(std::string_view key, bool required) const {
    const toml::node* node = table.get(key);
    if (!node) {
        if (required) problem(key, "missing");
        return std::nullopt;
    }
    if (const auto* i = node->as_integer()) return i->get();
    problem(key, "must be an integer");
    return std::nullopt;
}

std::optional<bool> DocumentScope::boolean(std::string_view key) const {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    if (const auto* b = node->as_boolean()) return b->get();
    problem(key, "must be true or false");
    return std::nullopt;
}

std::optional<std::int64_t> DocumentScope::integer_in(std::string_view key, bool required,
                                                      std::int64_t low, std::int64_t high) const {
    // A missing key or wrong type has been dealt with inside integer(), so it is not reported
    // twice. Both bounds belong to the range: with 0..65535, 65535 passes and 65536 is a problem.
    const auto value = integer(key, required);
    if (!value) return std::nullopt;
    if (*value < low || *value > high) {
        problem(key, std::to_string(*value) + " is out of range " + std::to_string(low) + ".." +
                         std::to_string(high));
        return std::nullopt;
    }
    return value;
}

}  // namespace marl::cfg
