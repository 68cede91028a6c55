// The real terminal through ncursesw: code page 437 shown as Unicode, the 16 PC colours as the
// terminal's 16 (bright backgrounds only where the terminal has 16 colours), xterm SGR mouse
// reports, the keys decoded by InputDecoder. A terminal smaller than 80 x 25 shows a centred
// message until it is large enough; a larger one shows the screen at its top left.
//
// The terminal is given back as it was by the destructor, by SIGINT, SIGTERM and SIGHUP (the
// handler restores it with async-signal-safe calls and re-raises the signal), and at exit or
// std::terminate. Only one TerminalBackend may exist at a time.
#pragma once

#include <chrono>
#include <memory>

#include "shared/console/backend.h"
#include "shared/dos/status.h"

namespace marl {

class TerminalBackend final : public Backend {
public:
    // Takes over the terminal on standard input and output. Fails when they are not a terminal.
    static Result<std::unique_ptr<TerminalBackend>> open(
        std::chrono::milliseconds esc_delay = std::chrono::milliseconds{50});
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    std::optional<InputEvent> wait_input(std::optional<std::chrono::milliseconds> timeout) override;
    void draw_cell(int x, int y, Cell cell) override;
    void set_cursor(int x, int y, CursorShape shape) override;
    void present() override;
    bool needs_full_redraw() override;
    bool has_mouse() const override { return true; }

    // Gives the terminal back now (also done by the destructor); idempotent.
    void restore();

    struct Impl;

private:
    explicit TerminalBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace marl
