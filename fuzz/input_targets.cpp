// Entry points of the key and mouse decoder, the screen source compiler and the configuration
// document reader.
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "fuzz/targets.h"
#include "shared/console/cp437.h"
#include "shared/console/key_decoder.h"
#include "tools/marlcfg/config_document.h"
#include "tools/screenc/screen_source.h"

namespace marl::fuzz {
namespace {

// ---- Key and mouse decoder --------------------------------------------------------------------

// What one decode step says, for comparing two of them.
bool same_result(const DecodeResult& a, const DecodeResult& b) {
    return a.kind == b.kind && a.consumed == b.consumed && a.event == b.event;
}

void check_step(Checker& c, const DecodeResult& r, std::size_t available, bool at_end) {
    if (r.kind == DecodeKind::NeedMore) {
        c.check(!at_end, "the decoder waits for more bytes after the end");
        c.check(r.consumed == 0, "the decoder consumed bytes while waiting");
        return;
    }
    c.check(r.consumed >= 1, "the decoder made no progress");
    c.check(r.consumed <= available, "the decoder consumed more bytes than it was given");
    c.check(r.event.has_value() == (r.kind == DecodeKind::Event), "an event without its kind");
    if (r.event) {
        if (const auto* press = std::get_if<MousePress>(&*r.event)) {
            c.check(press->x >= 1 && press->x <= 80 && press->y >= 1 && press->y <= 25,
                    "a mouse press outside the screen");
        }
    }
}

// Events of an InputDecoder fed `data` in pieces of `piece` bytes, all at one instant, and then
// left alone until the Esc delay has passed.
std::vector<InputEvent> decoded_events(Bytes data, std::size_t piece, Checker& c) {
    InputDecoder decoder;
    const InputDecoder::TimePoint start{};
    std::vector<InputEvent> events;
    auto drain = [&](InputDecoder::TimePoint now) {
        // Each event takes at least one byte, so more events than bytes means a loop.
        while (auto e = decoder.next(now)) {
            events.push_back(*e);
            if (events.size() > data.size()) return c.fail("more events than bytes");
        }
    };
    for (std::size_t at = 0; at < data.size(); at += piece) {
        decoder.feed(data.subspan(at, std::min(piece, data.size() - at)), start);
        drain(start);
    }
    drain(start + std::chrono::seconds(1));
    c.check(!decoder.holding(), "bytes are still held after the Esc delay");
    return events;
}

}  // namespace

std::string run_key_decoder(Bytes data) {
    Checker c;
    constexpr std::size_t kWindow = 32;  // what InputDecoder hands the decoder at most
    for (std::size_t at = 0; at < data.size() && !c.failed();) {
        const Bytes rest = data.subspan(at);
        const DecodeResult final_step = decode_input(rest, true);
        check_step(c, final_step, rest.size(), true);
        const Bytes window = rest.first(std::min(kWindow, rest.size()));
        const DecodeResult step = decode_input(window, false);
        check_step(c, step, window.size(), false);
        // Once a prefix decides, more bytes after it do not change the decision: a sequence
        // split across reads decodes as if it had come in one piece.
        for (std::size_t n = 1; n < window.size(); ++n) {
            const DecodeResult early = decode_input(window.first(n), false);
            check_step(c, early, n, false);
            if (early.kind != DecodeKind::NeedMore && !same_result(early, step)) {
                c.fail("a decision changed when more bytes came after it");
                break;
            }
        }
        at += std::max<std::size_t>(final_step.consumed, 1);
    }
    const auto whole = decoded_events(data, data.size() + 1, c);
    c.check(whole == decoded_events(data, 1, c),
            "bytes fed one at a time decode to other events than all at once");
    c.check(whole == decoded_events(data, 7, c),
            "bytes fed seven at a time decode to other events than all at once");
    return c.result();
}

// ---- Screen source compiler -------------------------------------------------------------------

namespace {

constexpr std::string_view kScreenName = "fuzz.scr";

// The source of an image: each attribute its own letter, each character its glyph.
std::optional<std::string> screen_source_of(const ScreenImage& image) {
    std::map<std::uint8_t, char> letters;
    char next = '!';
    for (std::size_t i = 1; i < image.size(); i += 2) {
        if (letters.count(image[i]) != 0) continue;
        if (next > '~') return std::nullopt;
        letters[image[i]] = next;
        next = static_cast<char>(next + 1 == '|' ? next + 2 : next + 1);
    }
    std::string text;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const auto& [attr, letter] : letters) {
        text += std::string("legend ") + letter + ' ' + kHex[attr >> 4] + kHex[attr & 15] + '\n';
    }
    for (const bool chars : {true, false}) {
        text += chars ? "chars\n" : "colours\n";
        for (int row = 0; row < kScreenRows; ++row) {
            text += '|';
            for (int col = 0; col < kScreenCols; ++col) {
                const std::size_t cell = 2 * static_cast<std::size_t>(row * kScreenCols + col);
                if (chars) {
                    text += cp437_to_utf8(image[cell]);
                } else {
                    text += letters.at(image[cell + 1]);
                }
            }
            text += "|\n";
        }
    }
    return text;
}

}  // namespace

std::string run_screen_source(Bytes data) {
    Checker c;
    const auto compiled = compile_screen_source(as_text(data), kScreenName);
    if (!compiled) {
        const std::string& message = compiled.status().message();
        c.check(message.starts_with(std::string(kScreenName) + ":"),
                "a compile error does not name the source");
        c.check(message.size() > kScreenName.size() + 2, "a compile error says nothing");
        return c.result();
    }
    c.check(compiled->size() == 4000, "an image is not 4000 bytes");
    // The image written back as a source compiles to the same image, up to the glyphs that two
    // codes share (0x00 and 0x20 both show as a blank).
    const auto source = screen_source_of(*compiled);
    if (!source) return "an image with more attributes than legend letters";
    const auto again = compile_screen_source(*source, kScreenName);
    if (!again) return "the image's own source does not compile: " + again.status().message();
    for (std::size_t i = 0; i < compiled->size(); ++i) {
        std::uint8_t want = (*compiled)[i];
        if (i % 2 == 0) want = unicode_to_cp437(cp437_to_unicode(want)).value_or(want);
        if ((*again)[i] != want) {
            c.fail("the image's own source compiles to another image at byte " + std::to_string(i));
            break;
        }
    }
    return c.result();
}

// ---- Configuration document -------------------------------------------------------------------

namespace {

constexpr std::string_view kDocumentName = "fuzz.toml";

bool same_config(const cfg::ConfigDocument& a, const cfg::ConfigDocument& b) {
    return a.dir == b.dir && a.nodes == b.nodes && a.areas == b.areas && a.host == b.host;
}

}  // namespace

std::string run_config_document(Bytes data) {
    Checker c;
    const auto parsed = cfg::parse_config_document(as_text(data), kDocumentName);
    if (!parsed) {
        // Every problem is one line that names the source.
        const std::string& message = parsed.status().message();
        c.check(!message.empty(), "a rejected document says nothing");
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t end = std::min(message.find('\n', at), message.size());
            c.check(std::string_view(message).substr(at, end - at).starts_with(
                        std::string(kDocumentName) + ":"),
                    "a problem line does not name the source");
            at = end + 1;
        }
        return c.result();
    }
    // What the tool writes, it reads back to the same records, and writes again the same way.
    const std::string formatted = cfg::format_config_document(*parsed);
    const auto reparsed = cfg::parse_config_document(formatted, kDocumentName);
    if (!reparsed) return "a formatted document is rejected: " + reparsed.status().message();
    c.check(same_config(*parsed, *reparsed), "a formatted document reads back to other records");
    c.check(cfg::format_config_document(*reparsed) == formatted,
            "a formatted document formats differently the second time");
    return c.result();
}

}  // namespace marl::fuzz
