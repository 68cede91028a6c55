/*
 * Holds texts bound for the hatch form to the form's own limits. form_from_texts sends each of
 * four texts through checked, which refuses it or hands it to field_text for storing. The form's
 * editors call field_text directly, so both ways in share one upper-casing rule.
 */
#include "hatch/hatch_fields.h"

#include <cstdio>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

// The characters a typed field can hold; the editor takes no others from the keyboard but two
// control characters of its own, which a TIC line has no use for.
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

// Both tests look at the text as given; field_text then changes characters one for one, so the
// accepted length still holds.
Result<std::string> checked(FormField field, std::string_view text, std::string_view name) {
    const std::size_t limit = field_length(field);
    if (text.size() > limit) {
        return Status::error(std::string(name) + " is " + std::to_string(text.size()) +
                             " characters long; the field holds " + std::to_string(limit));
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (printable(text[k])) continue;
        char code[8];
        // The cast keeps a byte such as E9h from being sign-extended into FFFFFFE9. Positions
        // count from 1: a tab after "AB" is 09h at position 3.
        std::snprintf(code, sizeof code, "%02Xh", static_cast<unsigned char>(text[k]));
        return Status::error(std::string(name) + " holds the character " + code + " at position " +
                             std::to_string(k + 1) + "; the field takes 20h-7Eh only");
    }
    return field_text(field, std::string(text));
}

}  // namespace

std::string field_text(FormField field, std::string text) {
    if (field != FormField::Desc) {
        for (char& c : text) c = ascii_upper(c);
    }
    return text;
}

std::size_t field_length(FormField field) {
    switch (field) {
        case FormField::Area: return HatchForm::kAreaLength;
        case FormField::File: return HatchForm::kFileLength;
        case FormField::Replace: return HatchForm::kReplaceLength;
        case FormField::Desc: return HatchForm::kDescLength;
    }
    // Reached only by a value outside the enumeration; checked then refuses any text but an empty
    // one.
    return 0;
}

Result<HatchForm> form_from_texts(std::string_view area, std::string_view file,
                                  std::string_view replace, std::string_view desc,
                                  const FieldNames& names) {
    HatchForm form;
    const struct {
        FormField field;
        std::string_view text, name;
        std::string* into;
    } fields[] = {
        {FormField::Area, area, names.area, &form.area},
        {FormField::File, file, names.file, &form.file},
        {FormField::Replace, replace, names.replace, &form.replace},
        {FormField::Desc, desc, names.desc, &form.desc},
    };
    // The first bad text ends the loop, so no partly filled form is returned. Empty texts pass.
    for (const auto& f : fields) {
        Result<std::string> text = checked(f.field, f.text, f.name);
        if (!text) return text.status();
        *f.into = std::move(*text);
    }
    return form;
}

}  // namespace marl
