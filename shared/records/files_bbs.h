// The entries of a FILES.BBS listing: an entry is a line that starts with the file's name (the
// name line), then its continuation lines, each starting with a blank or a tab. Composing an
// entry with continuation lines, and taking entries out or replacing them in a listing's text.
// Layout: doc/formats/host-file-base.md.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marl {

// The entry of one file: its name line (files_bbs_line) with the first of `descriptions`, then a
// continuation line for each later description and each of `long_descriptions`, in order, each
// `prefix` then the text (listed_description), CR LF. `prefix` starts with a blank, so that every
// continuation line reads as one. No descriptions at all list the name with an empty one.
std::string files_bbs_entry(std::string_view file_name,
                            const std::vector<std::string_view>& descriptions,
                            const std::vector<std::string_view>& long_descriptions,
                            std::string_view prefix);

// The name an entry's name line lists: its first word (up to a blank or a tab). Empty for a
// continuation line or an empty line.
std::string_view listed_name(std::string_view line);

// Whether `listing` holds an entry whose listed name is `name` (without regard to case).
bool lists_entry(std::string_view listing, std::string_view name);

struct ListingEdit {
    std::string text;           // the listing after the edit
    std::size_t removed = 0;    // how many entries were taken out
};

// Takes every entry whose listed name is one of `names` (without regard to case) out of
// `listing`, with its continuation lines, and puts `replacement` (whole lines, each ending in a
// line end) where the first of them stood, or at the end when none was there. Every other byte
// stays as it was; a last line without a line end gets CR LF before what is added after it.
ListingEdit edit_listing(std::string_view listing, const std::vector<std::string_view>& names,
                         std::string_view replacement);

}  // namespace marl
