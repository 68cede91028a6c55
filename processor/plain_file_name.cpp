/*
 * Both checks read only the text of a name and never the disk; neither covers the other, so
 * apply_replaces asks both of each entry it finds.
 */
#include "processor/plain_file_name.h"

#include "shared/dos/wildcard.h"

namespace marl {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Where char is signed, a byte such as 0xE9 would be negative and count as below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

bool is_reserved_file_name(std::string_view name) {
    if (name.starts_with('.')) return true;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    for (const std::string_view kept :
         {"FILES.BBS", "FILES.BAK", "FFIDX.BBS", "FLT?????.BBS", "FLH?????.BBS"}) {
        if (wildcard_match(kept, name)) return true;
    }
    return false;
}

}  // namespace marl
