#include "shared/records/netmail_writer.h"

#include <algorithm>
#include <cerrno>

#include "shared/dos/clock.h"
#include "shared/records/byte_codec.h"

namespace marl {

namespace {

constexpr std::string_view kDateFormat = "%d %b %y %H:%M:%S";
constexpr char kKludge = '\x01';

// A NUL-terminated text in a field of `width` bytes that was zeroed before.
void put_text(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
              std::string_view text) {
    const std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
    for (std::size_t k = 0; k < n; ++k) bytes[offset + k] = static_cast<std::uint8_t>(text[k]);
}

// Whether a path can stand in a subject of blank-separated paths.
bool paths_separable(std::string_view path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace

Status remove_tic_after(DispatchContext& ctx, Status failure) {
    if (Status removed = ctx.directories->hold.remove(ctx.ticname); !removed)
        return Status::error(failure.message() + "; the TIC " + ctx.ticname +
                                 " could not be removed: " + removed.message(),
                             failure.error_code());
    return failure;
}

std::array<std::uint8_t, MSGHDR::kSize> MSGHDR::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    const std::span<std::uint8_t> b(bytes);
    put_text(b, kFrom, kFromWidth, from);
    put_text(b, kTo, kToWidth, to);
    put_text(b, kSub, kSubWidth, sub);
    put_text(b, kDt, kDtWidth, dt);
    put_u16(b, kTr, tr);
    put_u16(b, kDnode, dnode);
    put_u16(b, kOnode, onode);
    put_u16(b, kCost, cost);
    put_u16(b, kOnet, onet);
    put_u16(b, kDnet, dnet);
    put_u16(b, kDzone, dzone);
    put_u16(b, kOzone, ozone);
    put_u16(b, kDpoint, dpoint);
    put_u16(b, kOpoint, opoint);
    put_u16(b, kReply, reply);
    put_u16(b, kAttrib, attrib);
    put_u16(b, kNext, next);
    return bytes;
}

std::uint16_t message_attributes(const AREANODE& entry) {
    std::uint16_t attrib = MSGHDR::kPrivate | MSGHDR::kFileAttached | MSGHDR::kKillSent | MSGHDR::kLocal;
    if (entry.crash == 1)
        attrib |= MSGHDR::kCrash;
    else if (entry.hold == 1)
        attrib |= MSGHDR::kHold;
    return attrib;
}

std::string message_text(const AREANODE& entry, std::uint16_t to_point, std::uint16_t from_point) {
    std::string text;
    text += kKludge;
    text += "INTL " + entry.nodenum + " " + entry.from + "\r";
    // Tossers on Linux take a point only from these lines, not from the header's point fields.
    if (from_point != 0) {
        text += kKludge;
        text += "FMPT " + std::to_string(from_point) + "\r";
    }
    if (to_point != 0) {
        text += kKludge;
        text += "TOPT " + std::to_string(to_point) + "\r";
    }
    if (entry.direct == 1) {
        text += kKludge;
        text += "FLAGS DIR\r";
    }
    text += '\0';
    return text;
}

Result<std::vector<std::uint8_t>> compose_msg(const DispatchContext& ctx, std::size_t i,
                                              std::string_view ticname) {
    const AREANODE& entry = ctx.AreaNodes.at(i);
    const TICNODE& slot = ctx.TicNode.at(static_cast<std::size_t>(entry.num));
    const OutboundDirectories& dirs = *ctx.directories;
    if (!ctx.attached_error)
        return Status::error("No netmail written for " + entry.nodenum + ": " +
                             ctx.attached_error.message());
    const std::string& attached = ctx.attached_host;
    const std::string tic = dirs.hold.path_of(ticname);
    // The mailer opens both attachments by these paths, so a subject is never cut: one that does
    // not fit would send the wrong file or none.
    const std::string subject = attached + " " + tic;
    // The mailer splits the subject at blanks into the paths it sends: a blank (or a control
    // byte) inside a path would send a file of another name, or none.
    if (!paths_separable(attached) || !paths_separable(tic))
        return Status::error("Attachment path with a blank or control character for " +
                                 entry.nodenum + ", no netmail written: " + subject,
                             kPathNotSeparable);
    if (subject.size() > MSGHDR::kSubWidth - 1)
        return Status::error("Subject too long for " + entry.nodenum +
                                 ", no netmail written: " + subject,
                             kSubjectTooLong);
    if (!dirs.mail.is_open())
        return Status::error("No netmail written for " + entry.nodenum + ": " +
                                 dirs.mail_error.message(),
                             dirs.mail_error.error_code());

    MSGHDR msghdr;
    msghdr.from = std::string(program_name(ctx.form));
    msghdr.to = "Sysop";
    msghdr.sub = subject;
    msghdr.dt = format_time(kDateFormat, ctx.stm);
    msghdr.dnode = slot.to.Node;
    msghdr.onode = slot.from.Node;
    msghdr.onet = slot.from.Net;
    msghdr.dnet = slot.to.Net;
    msghdr.dzone = slot.to.Zone;
    msghdr.ozone = slot.from.Zone;
    msghdr.dpoint = slot.to.Point;
    msghdr.opoint = slot.from.Point;
    msghdr.attrib = message_attributes(entry);

    const auto header = msghdr.encode();
    std::vector<std::uint8_t> message(header.begin(), header.end());
    const std::string text = message_text(entry, slot.to.Point, slot.from.Point);
    message.insert(message.end(), text.begin(), text.end());
    return message;
}

std::uint32_t take_message_number(DispatchContext& ctx) {
    OutboundDirectories& dirs = *ctx.directories;
    std::uint32_t number = ctx.newmsg++;
    // A number whose file is spelt another way is known from the listing.
    while (dirs.taken_numbers.count(number) != 0) {
        dirs.passed_over.insert(number);
        number = ctx.newmsg++;
    }
    dirs.next_number = std::max(dirs.next_number, ctx.newmsg);
    return number;
}

Status write_message(DispatchContext& ctx, std::size_t i) {
    const AREANODE& entry = ctx.AreaNodes.at(i);
    Result<std::vector<std::uint8_t>> message = compose_msg(ctx, i, ctx.ticname);
    if (!message) return message.status();
    OutboundDirectories& dirs = *ctx.directories;
    const std::string mail(ctx.TicDir.mail.str());
    // Numbers taken by messages that appeared since the start (another program, a clash) are
    // passed over; the bound only stops a directory that refuses every name.
    constexpr int kMaxNumbers = 65536;
    for (int tries = 0; tries < kMaxNumbers; ++tries) {
        const std::uint32_t number = take_message_number(ctx);
        std::string name = std::to_string(number) + ".MSG";
        // Created by the directory's descriptor: the exclusive create refuses a name that exists.
        Status written = dirs.mail.create_file(name, *message);
        if (written.error_code() == EEXIST) {
            dirs.passed_over.insert(number);
            continue;
        }
        if (!written) {
            ctx.newmsg = number;  // nothing was written under it
            if (dirs.next_number == number + 1) dirs.next_number = number;
            return Status::error("No netmail written for " + entry.nodenum +
                                                       ": " + written.message(),
                                                       written.error_code());
        }
        ctx.maillk = mail + name;
        return Status::ok();
    }
    return Status::error("No netmail written for " + entry.nodenum +
                                               ": no free message number in " + mail, EEXIST);
}

Status write_msg(DispatchContext& ctx, std::size_t i) {
    Status written = write_message(ctx, i);
    return written ? written : remove_tic_after(ctx, std::move(written));
}

}  // namespace marl
