// Environment variables from the process, or from a map for tests.
#include "shared/dos/environment.h"

#include <cstdlib>

namespace marl {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace marl
