// The netmail message that attaches a file and its TIC: a stored message in the FTS-0001 format
// with INTL and FLAGS DIR kludges. Layout: doc/formats/netmail-msg.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/status.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// The 190-byte stored-message header.
struct MSGHDR {
    static constexpr std::size_t kSize = 190;
    static constexpr std::size_t kFrom = 0, kTo = 36, kSub = 72, kDt = 144, kTr = 164,
                                 kDnode = 166, kOnode = 168, kCost = 170, kOnet = 172,
                                 kDnet = 174, kDzone = 176, kOzone = 178, kDpoint = 180,
                                 kOpoint = 182, kReply = 184, kAttrib = 186, kNext = 188;
    static constexpr std::size_t kFromWidth = 36, kToWidth = 36, kSubWidth = 72, kDtWidth = 20;

    // Attribute bits.
    static constexpr std::uint16_t kPrivate = 0x0001, kCrash = 0x0002, kFileAttached = 0x0010,
                                   kKillSent = 0x0080, kLocal = 0x0100, kHold = 0x0200;

    std::string from, to, sub, dt;  // each at most its width - 1 characters
    std::uint16_t tr = 0, dnode = 0, onode = 0, cost = 0, onet = 0, dnet = 0, dzone = 0,
                  ozone = 0, dpoint = 0, opoint = 0, reply = 0, attrib = 0, next = 0;

    // Every byte not taken by a field's text is 0. Texts longer than their field are cut.
    std::array<std::uint8_t, kSize> encode() const;
};
static_assert(MSGHDR::kTo == MSGHDR::kFrom + MSGHDR::kFromWidth &&
              MSGHDR::kSub == MSGHDR::kTo + MSGHDR::kToWidth &&
              MSGHDR::kDt == MSGHDR::kSub + MSGHDR::kSubWidth &&
              MSGHDR::kTr == MSGHDR::kDt + MSGHDR::kDtWidth);
static_assert(MSGHDR::kDnode == MSGHDR::kTr + 2 && MSGHDR::kOnode == MSGHDR::kDnode + 2 &&
              MSGHDR::kCost == MSGHDR::kOnode + 2 && MSGHDR::kOnet == MSGHDR::kCost + 2 &&
              MSGHDR::kDnet == MSGHDR::kOnet + 2 && MSGHDR::kDzone == MSGHDR::kDnet + 2 &&
              MSGHDR::kOzone == MSGHDR::kDzone + 2 && MSGHDR::kDpoint == MSGHDR::kOzone + 2 &&
              MSGHDR::kOpoint == MSGHDR::kDpoint + 2 && MSGHDR::kReply == MSGHDR::kOpoint + 2 &&
              MSGHDR::kAttrib == MSGHDR::kReply + 2 && MSGHDR::kNext == MSGHDR::kAttrib + 2 &&
              MSGHDR::kNext + 2 == MSGHDR::kSize);

// The error codes of write_msg's own refusals of a node's data, so that callers can name the
// cause briefly. Negative, so that no system error is taken for them: trying such a node again
// gives the same refusal.
inline constexpr int kSubjectTooLong = -2;
inline constexpr int kPathNotSeparable = -3;

// The attribute word of an entry: crash wins over hold.
std::uint16_t message_attributes(const AREANODE& entry);

// The message text: the INTL kludge; FMPT with `from_point` and TOPT with `to_point` when they
// are not 0 (the slot's own and destination points); the FLAGS DIR kludge when the entry is
// direct; one NUL.
std::string message_text(const AREANODE& entry, std::uint16_t to_point = 0,
                         std::uint16_t from_point = 0);

// Writes the message for entry `i` into TicDir.mail as "<newmsg>.MSG", attaching
// ctx.attached_file and the TIC ctx.dirstr + "/" + ctx.ticname by their host paths. A number
// whose file exists is passed over (the next one is taken), and the file appears whole; newmsg
// ends one past the number used. When no message can be written (a subject longer than its
// field, which is never cut; a path with a blank or a control byte, which the mailer could not
// tell from the next path; a message that cannot be created) the TIC just written is removed,
// since nothing would carry it, and the error names the node (codes kSubjectTooLong,
// kPathNotSeparable, or the system's errno).
[[nodiscard]] Status write_msg(DispatchContext& ctx, std::size_t i);
// The same, leaving the TIC in place when no message is written (for a dispatch that also
// carries the TIC by a flow file).
[[nodiscard]] Status write_message(DispatchContext& ctx, std::size_t i);

// The bytes of the message for entry `i` attaching the TIC `ticname` in HOLD, or why none can be
// written (the failures write_msg reports, before it removes the TIC).
Result<std::vector<std::uint8_t>> compose_msg(const DispatchContext& ctx, std::size_t i,
                                              std::string_view ticname);
// Removes the TIC ctx.ticname from HOLD after its message failed with `failure`, since nothing
// would carry it; the failure, with the removal's own when that failed too.
Status remove_tic_after(DispatchContext& ctx, Status failure);
// The next message number to create, from ctx.newmsg on: numbers known taken are passed over.
std::uint32_t take_message_number(DispatchContext& ctx);

}  // namespace marl
