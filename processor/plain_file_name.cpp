/*
 * Vets a name by its text alone, without touching the disk.
 */
#include "processor/plain_file_name.h"

namespace marl {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 128 up would otherwise compare below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

}  // namespace marl
