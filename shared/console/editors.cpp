#include "shared/console/editors.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace marl {

namespace {

// One edit of one field: the working text, the cursor index `a` and the scroll offset `stdis`.
class FieldEdit {
public:
    FieldEdit(Console& con, int tcolor, int tbcolor, int x, int y, int maxlen, int dislen)
        : con_(con),
          attr_(make_attr(tcolor, tbcolor)),
          x_(x),
          y_(y),
          maxlen_(std::clamp(maxlen, 1, kMaxFieldLength)),
          dislen_(std::clamp(dislen, 1, maxlen_)) {
        con_.textcolor(tcolor);
        con_.textbackground(tbcolor);
    }

    // Runs the edit; `accept` says which character codes the field takes. The result is the
    // working text after Enter, `start` after Esc.
    template <class Accept>
    std::string run(std::string_view start, Accept accept) {
        con_.point(2);
        set_text(start);
        for (int i = 0; i < dislen_; ++i) con_.screen().put(x_ + i, y_, {kFieldFill, attr_});
        go_end();
        show();
        for (;;) {
            const std::uint8_t code = con_.getch();
            if (code == 0) {
                extended_key(con_.getch());
            } else if (code == kKeyEnter) {
                break;
            } else if (code == kKeyEsc) {
                set_text(start);
                break;
            } else if (code == kKeyBackspace) {
                backspace();
            } else if (accept(code)) {
                character(code);
            }
            keep_cursor_in_field();
            show();
        }
        con_.set_cursor(CursorShape::None);
        con_.point(1);
        return text_;
    }

private:
    int curlen() const { return static_cast<int>(text_.size()); }
    bool full() const { return curlen() == maxlen_; }
    // The cursor's place at the end: after the text, or on its last character when it is full.
    int end_index() const { return full() ? curlen() - 1 : curlen(); }
    bool at_end() const { return a_ == end_index(); }
    void scroll_to_cursor_at_end() { stdis_ = std::max(0, a_ - (dislen_ - 1)); }

    void set_text(std::string_view text) {
        text_.assign(text.substr(0, static_cast<std::size_t>(maxlen_)));
    }

    void go_end() {
        a_ = end_index();
        scroll_to_cursor_at_end();
    }

    void character(std::uint8_t code) {
        bool accepted = false;
        if (con_.ins == 0) {
            if (a_ < curlen()) {
                text_[static_cast<std::size_t>(a_)] = static_cast<char>(code);
            } else {
                text_.push_back(static_cast<char>(code));
            }
            accepted = true;
        } else if (!full()) {
            text_.insert(text_.begin() + a_, static_cast<char>(code));
            accepted = true;
        }
        if (accepted) a_ = std::min(a_ + 1, maxlen_ - 1);
        if (at_end()) {
            scroll_to_cursor_at_end();
        } else if (accepted && a_ == stdis_ + dislen_) {
            ++stdis_;
        }
    }

    void backspace() {
        if (a_ == 0) return;
        text_.erase(static_cast<std::size_t>(a_ - 1), 1);
        --a_;
        if (a_ == curlen()) {
            if (a_ >= dislen_ - 1) stdis_ = std::max(0, stdis_ - 1);
        } else {
            stdis_ = std::max(0, stdis_ - 1);
        }
    }

    void del() {
        if (a_ >= curlen()) return;
        text_.erase(static_cast<std::size_t>(a_), 1);
        if (a_ == curlen()) {
            scroll_to_cursor_at_end();
        } else if (stdis_ + dislen_ - 1 > curlen()) {
            stdis_ = std::max(0, stdis_ - 1);
        }
    }

    void extended_key(std::uint8_t scan_code) {
        switch (scan_code) {
            case scan::kDel: del(); break;
            case scan::kLeft:
                a_ = std::max(0, a_ - 1);
                if (a_ < stdis_) --stdis_;
                break;
            case scan::kRight:
                a_ = std::min(a_ + 1, end_index());
                if (a_ > stdis_ + dislen_ - 1) ++stdis_;
                break;
            case scan::kHome:
                a_ = 0;
                stdis_ = 0;
                break;
            case scan::kEnd: go_end(); break;
            case scan::kIns: con_.ins = con_.ins == 0 ? 1 : 0; break;
            default: break;  // every other extended key is ignored
        }
    }

    // The field always shows the cursor, and shows the text from its start while it is shorter
    // than the field; the scrolling rules keep this, and this guard makes sure of it.
    void keep_cursor_in_field() {
        if (curlen() < dislen_) stdis_ = 0;
        stdis_ = std::clamp(stdis_, std::max(0, a_ - (dislen_ - 1)), a_);
    }

    void show() {
        for (int i = 0; i < dislen_; ++i) {
            const int index = stdis_ + i;
            const std::uint8_t ch = index < curlen() ? static_cast<std::uint8_t>(text_[static_cast<std::size_t>(index)])
                                                     : kFieldFill;
            con_.screen().put(x_ + i, y_, {ch, attr_});
        }
        con_.gotoxy(x_ + a_ - stdis_, y_);
        con_.set_cursor(con_.ins == 1 ? CursorShape::Solid : CursorShape::Normal);
    }

    Console& con_;
    std::uint8_t attr_;
    int x_;
    int y_;
    int maxlen_;
    int dislen_;
    std::string text_;
    int a_ = 0;
    int stdis_ = 0;
};

bool text_character(std::uint8_t c) { return (c >= 0x20 && c <= 0x7E) || c == 0x06 || c == 0x0B; }
bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The text as a signed decimal number: 0 for the empty text, the nearest limit past the range.
std::int32_t to_number(std::string_view text) {
    if (text.empty()) return 0;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;  // the text holds digits (and a sign from the start value) only
    if (error == std::errc::result_out_of_range) {
        return text.front() == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    }
    if (error != std::errc{}) return 0;
    return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string editstring(Console& con, int tcolor, int tbcolor, int x, int y, int maxlen, int dislen,
                       std::string_view curstr) {
    FieldEdit edit(con, tcolor, tbcolor, x, y, maxlen, dislen);
    return edit.run(curstr, text_character);
}

std::int32_t editnum(Console& con, int tcolor, int tbcolor, int x, int y, int maxlen, int dislen,
                     std::int32_t num) {
    FieldEdit edit(con, tcolor, tbcolor, x, y, maxlen, dislen);
    const std::string start = num == 0 ? std::string() : std::to_string(num);
    const std::string result = edit.run(start, digit);
    // Esc gives back the start text; for 0 that is empty, which reads as 0 as well.
    return to_number(result);
}

}  // namespace marl
