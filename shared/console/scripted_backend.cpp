/*
 * Plays scripted input to a console and records what the console draws. Events wait in moments_
 * until a wait that may block moves the front moment into current_, which is emptied one event per
 * call before the next moment is taken.
 */
#include "shared/console/scripted_backend.h"

namespace marl {

ScriptedBackend::ScriptedBackend(std::initializer_list<InputEvent> events) {
    for (const InputEvent& e : events) push(e);
}

ScriptedBackend& ScriptedBackend::push(InputEvent event) {
    moments_.push_back({event});
    return *this;
}

ScriptedBackend& ScriptedBackend::push_together(std::initializer_list<InputEvent> events) {
    // An empty moment is never stored, since wait_input() takes the front event of a moment
    // without checking.
    if (events.size() != 0) moments_.emplace_back(events);
    return *this;
}

ScriptedBackend& ScriptedBackend::type(std::string_view text) {
    for (char c : text) key(static_cast<std::uint8_t>(c));
    return *this;
}

std::size_t ScriptedBackend::remaining() const {
    std::size_t n = current_.size();
    for (const auto& m : moments_) n += m.size();
    return n;
}

std::optional<InputEvent> ScriptedBackend::wait_input(std::optional<std::chrono::milliseconds> timeout) {
    if (current_.empty()) {
        if (timeout && timeout->count() == 0) return std::nullopt;  // nothing has arrived yet
        if (moments_.empty()) {
            // Without a time limit nothing could end this wait, so it throws; with one, it reports
            // a timeout at once, without sleeping.
            if (!timeout) throw ScriptExhausted();
            return std::nullopt;
        }
        ++blocking_waits_;
        current_.assign(moments_.front().begin(), moments_.front().end());
        moments_.pop_front();
    }
    InputEvent event = current_.front();
    current_.pop_front();
    return event;
}

void ScriptedBackend::draw_cell(int x, int y, Cell cell) {
    drawn_.put(x, y, cell);
    ++cells_drawn_;
}

void ScriptedBackend::set_cursor(int x, int y, CursorShape shape) {
    cursor_x_ = x;
    cursor_y_ = y;
    cursor_shape_ = shape;
}

}  // namespace marl
