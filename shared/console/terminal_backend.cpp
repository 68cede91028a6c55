#include "shared/console/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "shared/console/cp437.h"
#include "shared/console/key_decoder.h"

namespace marl {

namespace {

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

// What a signal handler needs to give the terminal back, prepared before the handlers are
// installed and only read by them. It is process-wide because signals and atexit are: the one
// piece of global state of this layer, and the reason only one TerminalBackend may exist.
struct RestoreData {
    char bytes[512];
    std::size_t length = 0;
    struct termios saved_tty;
    // What takes the terminal again after a stop: the program's terminal modes and the bytes
    // that enter the full-screen mode (alternate screen, mouse reports).
    char resume_bytes[256];
    std::size_t resume_length = 0;
    struct termios program_tty;
    volatile std::sig_atomic_t armed = 0;
    int wake_fd = -1;  // write end of the self-pipe that SIGWINCH pokes
};
RestoreData restore_data;
TerminalBackend* active_backend = nullptr;
std::terminate_handler previous_terminate = nullptr;
bool exit_hooks_installed = false;

// Signals that end the program: the requests to stop, and the crashes, so that neither leaves
// the terminal in raw mode with mouse reports on. Each is passed on to what was there before
// (the default action, or a sanitizer's report) once the terminal is back.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[std::size(kSignals)];
struct sigaction previous_winch;
struct sigaction previous_tstp;

void write_all_raw(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write() and tcsetattr() only.
void restore_from_signal() {
    if (!restore_data.armed) return;
    restore_data.armed = 0;
    write_all_raw(STDOUT_FILENO, restore_data.bytes, restore_data.length);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_data.saved_tty);
}

void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    restore_from_signal();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == sig) sigaction(sig, &previous_actions[i], nullptr);
    }
    // A fault recurs at the same instruction on return and then reaches the previous handler
    // with its true context; any other signal is raised again.
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) ::raise(sig);
    errno = saved_errno;
}

// Asks the input wait for a full redraw. Async-signal-safe.
void wake_for_redraw() {
    if (restore_data.wake_fd >= 0) {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t n = ::write(restore_data.wake_fd, &byte, 1);  // full pipe: a wake is pending
    }
}

void on_winch(int) {
    const int saved_errno = errno;
    wake_for_redraw();
    errno = saved_errno;
}

void install_stop_handler();

// Ctrl+Z: the shell gets the terminal as it was before the program (mouse reports off, normal
// screen, its own modes), the process stops; when it is continued, the program takes the
// terminal again and redraws everything. Async-signal-safe calls only.
void on_stop_signal(int) {
    const int saved_errno = errno;
    const bool was_armed = restore_data.armed != 0;
    restore_from_signal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGTSTP, &default_action, nullptr);
    ::raise(SIGTSTP);  // not blocked here (SA_NODEFER): the process stops at once
    // Continued.
    install_stop_handler();
    if (was_armed) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_data.program_tty);
        write_all_raw(STDOUT_FILENO, restore_data.resume_bytes, restore_data.resume_length);
        restore_data.armed = 1;
        wake_for_redraw();
    }
    errno = saved_errno;
}

void install_stop_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sa.sa_flags = SA_NODEFER | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
}

void restore_at_exit() {
    if (active_backend != nullptr) active_backend->restore();
}

void restore_on_terminate() {
    restore_at_exit();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void append_cap(std::string& out, const char* name) {
    char* cap = tigetstr(const_cast<char*>(name));
    if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) out += cap;
}

// The user's locale, for ncursesw's output of the glyphs. The screens are code page 437 art
// shown as Unicode; in the plain ASCII locale (a shell without LANG or LC_ALL) ncursesw would
// drop every frame and shade, so the character type then becomes UTF-8 (where the system has
// C.UTF-8). A locale of another 8-bit character set is kept as the user chose it.
void take_locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        static_cast<void>(std::setlocale(LC_CTYPE, "C.UTF-8"));  // none: the glyphs stay blank
    }
}

// PC colour numbers (blue is 1, red 4) to the terminal's (red is 1, blue 4).
constexpr short kPcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct TerminalBackend::Impl {
    SCREEN* screen = nullptr;
    int pipe_read = -1;
    int pipe_write = -1;
    InputDecoder decoder;
    ScreenBuffer mirror;  // every cell as the console last sent it
    int cursor_x = 1;
    int cursor_y = 1;
    CursorShape shape = CursorShape::Normal;
    bool sixteen_colors = false;  // 16 foreground and 16 background colours, one pair each
    bool cursor_style_cap = false;
    bool too_small = false;
    CursorShape styled = CursorShape::None;  // the cursor style last sent to the terminal
    bool active = false;
    bool repaint_cursor = false;  // after a stop: the terminal's cursor state is its default

    explicit Impl(std::chrono::milliseconds esc_delay) : decoder(esc_delay) {}

    void setup_colors() {
        if (!has_colors()) return;
        start_color();
        if (COLORS >= 16 && COLOR_PAIRS > 256) {
            sixteen_colors = true;
            for (int bg = 0; bg < 16; ++bg) {
                for (int fg = 0; fg < 16; ++fg) {
                    init_pair(static_cast<short>(bg * 16 + fg + 1),
                              static_cast<short>(kPcToTerminal[fg & 7] + (fg & 8)),
                              static_cast<short>(kPcToTerminal[bg & 7] + (bg & 8)));
                }
            }
            return;
        }
        // Eight colours: pair 0 (black on black) is the default pair; bright foregrounds are
        // shown bold, bright backgrounds as their dark colours.
        assume_default_colors(COLOR_BLACK, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 8; ++fg) {
                const int pair = bg * 8 + fg;
                if (pair != 0 && pair < COLOR_PAIRS) {
                    init_pair(static_cast<short>(pair), kPcToTerminal[fg], kPcToTerminal[bg]);
                }
            }
        }
    }

    void paint(int x, int y, Cell cell) {
        const int fg = cell.attr & 0x0F;
        const int bg = (cell.attr >> 4) & 0x0F;
        attr_t attrs = A_NORMAL;
        short pair = 0;
        if (sixteen_colors) {
            pair = static_cast<short>(bg * 16 + fg + 1);
        } else {
            pair = static_cast<short>((bg & 7) * 8 + (fg & 7));
            if (pair >= COLOR_PAIRS) pair = 0;
            if (fg & 8) attrs |= A_BOLD;
        }
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvadd_wch(y - 1, x - 1, &cc);
    }

    void show_cursor() {
        if (repaint_cursor) {
            // The terminal was given back with the cursor visible and its default style:
            // tell ncurses so, so that the shape below is sent again.
            repaint_cursor = false;
            curs_set(1);
            styled = CursorShape::None;
        }
        if (too_small || shape == CursorShape::None) {
            curs_set(0);
            return;
        }
        move(cursor_y - 1, cursor_x - 1);
        curs_set(shape == CursorShape::Solid ? 2 : 1);
    }

    void write_cursor_style() {
        if (!cursor_style_cap || too_small || shape == CursorShape::None || shape == styled) return;
        // DECSCUSR: 2 steady block, 4 steady underline.
        const char* style = shape == CursorShape::Solid ? "\x1b[2 q" : "\x1b[4 q";
        write_all_raw(STDOUT_FILENO, style, std::strlen(style));
        styled = shape;
    }

    void draw_small_message() {
        erase();
        const char* lines[] = {"This program needs a terminal of at least 80 x 25.",
                               "Please make this one larger."};
        const int rows = LINES;
        const int top = std::max(0, rows / 2 - 1);
        attrset(A_NORMAL);
        for (int i = 0; i < 2; ++i) {
            const int len = static_cast<int>(std::strlen(lines[i]));
            mvaddnstr(top + i, std::max(0, (COLS - len) / 2), lines[i], COLS);
        }
    }

    void redraw_all() {
        too_small = LINES < kScreenRows || COLS < kScreenCols;
        erase();
        if (too_small) {
            draw_small_message();
        } else {
            for (int y = 1; y <= kScreenRows; ++y)
                for (int x = 1; x <= kScreenCols; ++x) paint(x, y, mirror.at(x, y));
        }
        update();
    }

    void update() {
        show_cursor();
        refresh();
        write_cursor_style();
    }

    // A resize, or a continue after a stop: the whole screen is painted again.
    void handle_resize() {
        char drain[64];
        while (::read(pipe_read, drain, sizeof drain) > 0) {
        }
        repaint_cursor = true;
        struct winsize ws {};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            resize_term(ws.ws_row, ws.ws_col);
        }
        clearok(curscr, TRUE);
        redraw_all();
    }
};

Result<std::unique_ptr<TerminalBackend>> TerminalBackend::open(std::chrono::milliseconds esc_delay) {
    if (active_backend != nullptr) return Status::error("the terminal is already in use");
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        return Status::error("standard input and output must be a terminal");
    }
    auto impl = std::make_unique<Impl>(esc_delay);
    if (::tcgetattr(STDIN_FILENO, &restore_data.saved_tty) != 0) return Status::from_errno("tcgetattr", errno);
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return Status::from_errno("pipe", errno);
    impl->pipe_read = fds[0];
    impl->pipe_write = fds[1];

    // The dispositions from before ncurses, which puts in its own handlers (they end the program
    // with exit(1) from inside the handler): ours replace them and give back these.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &previous_actions[i]);
    sigaction(SIGWINCH, nullptr, &previous_winch);
    sigaction(SIGTSTP, nullptr, &previous_tstp);

    take_locale();
    impl->screen = newterm(nullptr, stdout, stdin);
    if (impl->screen == nullptr) {
        ::close(fds[0]);
        ::close(fds[1]);
        const char* term = std::getenv("TERM");
        return Status::error(std::string("cannot use the terminal (TERM=") + (term ? term : "") + ")");
    }
    set_term(impl->screen);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // keys are decoded by InputDecoder from the raw bytes
    impl->setup_colors();
    char* ss = tigetstr(const_cast<char*>("Ss"));
    impl->cursor_style_cap = ss != nullptr && ss != reinterpret_cast<char*>(-1);

    // What gives the terminal back when a signal ends the program.
    std::string restore(kMouseOff);
    if (impl->cursor_style_cap) restore += "\x1b[0 q";
    append_cap(restore, "sgr0");
    append_cap(restore, "cnorm");
    append_cap(restore, "rmkx");
    append_cap(restore, "rmcup");
    restore_data.length = std::min(restore.size(), sizeof restore_data.bytes);
    std::memcpy(restore_data.bytes, restore.data(), restore_data.length);
    restore_data.wake_fd = impl->pipe_write;

    std::string resume;
    append_cap(resume, "smcup");
    resume += kMouseOn;
    restore_data.resume_length = std::min(resume.size(), sizeof restore_data.resume_bytes);
    std::memcpy(restore_data.resume_bytes, resume.data(), restore_data.resume_length);
    if (::tcgetattr(STDIN_FILENO, &restore_data.program_tty) != 0) restore_data.program_tty = restore_data.saved_tty;

    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_NODEFER;  // the re-raise inside the handler must not wait for it to return
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
    struct sigaction winch {};
    winch.sa_handler = on_winch;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, nullptr);
    install_stop_handler();
    restore_data.armed = 1;

    std::unique_ptr<TerminalBackend> backend(new TerminalBackend(std::move(impl)));
    active_backend = backend.get();
    if (!exit_hooks_installed) {
        exit_hooks_installed = true;
        std::atexit(restore_at_exit);
        previous_terminate = std::set_terminate(restore_on_terminate);
    }
    backend->impl_->active = true;
    std::fflush(stdout);
    write_all_raw(STDOUT_FILENO, kMouseOn, std::strlen(kMouseOn));
    backend->impl_->handle_resize();
    return backend;
}

TerminalBackend::TerminalBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalBackend::~TerminalBackend() { restore(); }

void TerminalBackend::restore() {
    if (!impl_ || !impl_->active) return;
    impl_->active = false;
    restore_data.armed = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_actions[i], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGTSTP, &previous_tstp, nullptr);
    restore_data.wake_fd = -1;
    curs_set(1);
    refresh();
    write_all_raw(STDOUT_FILENO, kMouseOff, std::strlen(kMouseOff));
    if (impl_->cursor_style_cap) write_all_raw(STDOUT_FILENO, "\x1b[0 q", 5);
    endwin();
    delscreen(impl_->screen);
    impl_->screen = nullptr;
    ::close(impl_->pipe_read);
    ::close(impl_->pipe_write);
    if (active_backend == this) active_backend = nullptr;
}

std::optional<InputEvent> TerminalBackend::wait_input(std::optional<std::chrono::milliseconds> timeout) {
    using std::chrono::steady_clock;
    Impl& m = *impl_;
    const auto start = steady_clock::now();
    for (bool first = true;; first = false) {
        auto now = steady_clock::now();
        if (auto event = m.decoder.next(now)) return event;
        // How long to sleep: until a held Esc becomes a key, until the caller's limit, or, with
        // neither, until a byte or a resize arrives.
        int wait_ms = -1;
        if (auto limit = m.decoder.wait_limit(now)) wait_ms = static_cast<int>(limit->count());
        if (timeout) {
            const auto left = *timeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
            if (left.count() <= 0 && !first) return std::nullopt;
            const int left_ms = static_cast<int>(std::max<long long>(0, left.count()));
            wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
        }
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m.pipe_read, POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[1].revents & POLLIN) m.handle_resize();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t bytes[256];
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0) {
                m.decoder.feed(std::span(bytes, static_cast<std::size_t>(n)), steady_clock::now());
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The terminal went away: end as a hang-up would, with the terminal given back.
                ::raise(SIGHUP);
                throw std::runtime_error("the terminal was closed");
            }
        }
        if (ready == 0 && timeout && !m.decoder.holding()) {
            if (auto event = m.decoder.next(steady_clock::now())) return event;
            if (wait_ms == 0 || steady_clock::now() - start >= *timeout) return std::nullopt;
        }
    }
}

void TerminalBackend::draw_cell(int x, int y, Cell cell) {
    impl_->mirror.put(x, y, cell);
    if (!impl_->too_small) impl_->paint(x, y, cell);
}

void TerminalBackend::set_cursor(int x, int y, CursorShape shape) {
    impl_->cursor_x = x;
    impl_->cursor_y = y;
    impl_->shape = shape;
}

void TerminalBackend::present() { impl_->update(); }

bool TerminalBackend::needs_full_redraw() { return false; }

}  // namespace marl
