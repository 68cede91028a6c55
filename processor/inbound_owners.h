// Who may own a file that the inbound hands over: a file of any other user could be changed by
// that user after its check (through a descriptor kept open, or a mode that lets others write),
// so what is stored, listed and sent would not be what was checked.
//
// Always accepted: the user marlock runs as and root. Besides them, the users that marlock.toml
// names in [inbound] owners (user names or uids); without that setting, the owner of the inbound
// directory, who can replace any file in it anyway (binkd's user, "ftn" on Debian, when binkd
// made its inbound).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/status.h"

namespace marl {

class InboundOwners {
public:
    // marlock's own user and root only.
    InboundOwners();
    // `named`: the setting's entries (a name is looked up first; one of digits alone that names
    // no user is a uid); empty: the owner of `inbound_host`, when it can be found. An entry that
    // names no user is an error naming it and `source`.
    static Result<InboundOwners> resolve(const std::vector<std::string>& named,
                                         const std::string& inbound_host, std::string_view source);

    bool accepts(uid_t uid) const;
    // "uid 1001 (mallory)", or "uid 1001" for a uid without a name.
    static std::string describe(uid_t uid);

private:
    std::vector<uid_t> uids_;
};

}  // namespace marl
