// errno to Status, in one place.
#include "shared/dos/status.h"

#include <cstring>

namespace marl {

Status Status::from_errno(std::string_view what, int err) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    std::string message(what);
    message += ": ";
    message += text;
    return Status::error(std::move(message), err);
}

}  // namespace marl
