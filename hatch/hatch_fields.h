// The hatch form's four fields and the rules their texts follow: what the form's editors let a
// field hold (its length, the characters 20h-7Eh) and the upper-casing of the area, file and
// replaces fields. The command-line hatch passes its arguments through the same rules, so the
// same input gives the same TIC, messages and duplicate record as the form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/dos/status.h"

namespace marl {

// The form; every field keeps its value from one dispatch to the next.
struct HatchForm {
    static constexpr std::size_t kAreaLength = 8, kFileLength = 80, kReplaceLength = 12,
                                 kDescLength = 80;
    std::string area;
    std::string file;
    std::string replace;
    std::string desc;
};

enum class FormField { Area, File, Replace, Desc };

// The text as the field stores it: the area, file and replaces fields upper-case what is typed,
// the description keeps its case.
std::string field_text(FormField field, std::string text);

// The most characters the field holds.
std::size_t field_length(FormField field);

// The form's four fields from texts typed elsewhere, each through field_text. A text the form
// could not hold (longer than its field, or a character outside 20h-7Eh, such as a line end
// that would end the TIC line early) is refused; the message names the field by `names`
// (for example "--area") and says what is wrong.
struct FieldNames {
    std::string_view area, file, replace, desc;
};
Result<HatchForm> form_from_texts(std::string_view area, std::string_view file,
                                  std::string_view replace, std::string_view desc,
                                  const FieldNames& names);

}  // namespace marl
