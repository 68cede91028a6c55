/*
 * Composes, searches and edits listing text purely in memory. lines_of cuts a text into views that
 * keep their line ends, and listed_name tells which of them open an entry. edit_listing carries
 * one flag from a name line down to its continuation lines, so an entry is kept or dropped as a
 * whole. The views point into the caller's text and are valid only as long as it is.
 */
#include "shared/records/files_bbs.h"

#include <algorithm>

#include "shared/dos/wildcard.h"
#include "shared/records/file_base_records.h"

namespace marl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The lines of a text, each with its line end (CR LF, LF or CR); the last may have none.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            end = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            // CR LF has to be taken as one end: a leftover LF would form a line of its own, and
            // edit_listing would take that as the end of the entry being removed.
            end += 2;
        } else {
            end += 1;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

}  // namespace

std::string files_bbs_entry(std::string_view file_name,
                            const std::vector<std::string_view>& descriptions,
                            const std::vector<std::string_view>& long_descriptions,
                            std::string_view prefix) {
    std::string entry =
        files_bbs_line(file_name, descriptions.empty() ? std::string_view{} : descriptions[0]);
    auto continuation = [&](std::string_view text) {
        entry.append(prefix).append(listed_description(text)).append("\r\n");
    };
    for (std::size_t i = 1; i < descriptions.size(); ++i) continuation(descriptions[i]);
    for (const std::string_view text : long_descriptions) continuation(text);
    return entry;
}

std::string_view listed_name(std::string_view line) {
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty() || is_blank(line.front())) return {};
    // Without a blank the search gives npos, the largest size, and min falls back to the whole
    // line.
    return line.substr(0, std::min(line.size(), line.find_first_of(" \t")));
}

bool lists_entry(std::string_view listing, std::string_view name) {
    const std::vector<std::string_view> lines = lines_of(listing);
    return std::any_of(lines.begin(), lines.end(),
                       [name](std::string_view line) { return iequals(listed_name(line), name); });
}

ListingEdit edit_listing(std::string_view listing, const std::vector<std::string_view>& names,
                         std::string_view replacement) {
    ListingEdit edit;
    bool in_removed_entry = false;
    bool placed = false;
    for (const std::string_view line : lines_of(listing)) {
        const std::string_view name = listed_name(line);
        // A line holding only its line end is no continuation and has no name, so it ends a
        // removed entry and is itself kept.
        const bool continues = !line.empty() && is_blank(line.front());
        if (!continues) {
            in_removed_entry =
                !name.empty() && std::any_of(names.begin(), names.end(), [&](std::string_view n) {
                    return iequals(n, name);
                });
            if (in_removed_entry) {
                ++edit.removed;
                // Later matches are dropped without a second copy of the replacement.
                if (!placed) edit.text.append(replacement);
                placed = true;
            }
        }
        if (!in_removed_entry) edit.text.append(line);
    }
    // With an empty replacement and no match the listing comes back unchanged, even when its last
    // line has no end.
    if (!placed && !replacement.empty()) {
        if (!edit.text.empty() && edit.text.back() != '\n' && edit.text.back() != '\r')
            edit.text.append("\r\n");
        edit.text.append(replacement);
    }
    return edit;
}

}  // namespace marl
