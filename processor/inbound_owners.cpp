/*
 * Builds a list of accepted user ids once, then answers each check by plain membership. The list
 * starts with the effective uid and root. Resolving turns each configured entry into a uid,
 * through the user database first and as a number second, and stops at the first entry that fits
 * neither. Later checks compare numbers and do not consult the database again.
 */
#include "processor/inbound_owners.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace marl {

namespace {

std::optional<uid_t> user_of_name(const std::string& name) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A lookup that finds no such user can also return 0, so the pointer is tested as well.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return found->pw_uid;
    }
    return std::nullopt;
}

std::optional<uid_t> uid_of_digits(const std::string& text) {
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be digits: "12ab" stops at the 'a' and an empty text fails to convert,
    // so both give nothing.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return static_cast<uid_t>(value);
}

}  // namespace

InboundOwners::InboundOwners() : uids_{::geteuid(), 0} {}

Result<InboundOwners> InboundOwners::resolve(const std::vector<std::string>& named,
                                             const std::string& inbound_host,
                                             std::string_view source) {
    InboundOwners owners;
    for (const std::string& entry : named) {
        std::optional<uid_t> uid = user_of_name(entry);
        if (!uid) uid = uid_of_digits(entry);
        if (!uid) {
            return Status::error(std::string(source) + ": [inbound] owners: no user \"" + entry +
                                 "\" on this system");
        }
        owners.uids_.push_back(*uid);
    }
    struct stat dir {};
    // A failed stat is no error here; the list then keeps its two starting entries.
    if (named.empty() && ::stat(inbound_host.c_str(), &dir) == 0) {
        owners.uids_.push_back(dir.st_uid);
    }
    return owners;
}

bool InboundOwners::accepts(uid_t uid) const {
    return std::find(uids_.begin(), uids_.end(), uid) != uids_.end();
}

std::string InboundOwners::describe(uid_t uid) {
    std::string text = "uid " + std::to_string(uid);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // The name lies in the buffer, so it is copied before that goes out of scope.
        text += " (" + std::string(found->pw_name) + ")";
    }
    return text;
}

}  // namespace marl
