#include "host/host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include "host/belt_keys.h"
#include "host/console_card.h"
#include "host/dmx_output.h"
#include "host/fader_keys.h"
#include "host/window/frame.h"
#include "host/host_pass.h"
#include "host/key_input.h"
#include "host/lcd_echo.h"
#include "host/midi_ports.h"
#include "host/pass_pacing.h"
#include "host/window/pointer_follow.h"
#include "host/real_time.h"
#include "host/sacn.h"
#include "host/window/screen_present.h"
#include "host/window/sdl_window.h"
#include "host/stdout_echo.h"
#include "host/drives.h"
#include "host/window/surface.h"
#include "host/surface_keys.h"
#include "host/window/typed_text.h"
#include "host/window/window_fit.h"
#include "host/window/window_thread.h"
#include "platform/key_layout_file.h"
#include "platform/mouse.h"
#include "platform/screen_text.h"
#include "platform/text_screen.h"

#if BRAVINOX_HAVE_SDL
#include <SDL.h>
#endif

namespace host {

namespace {

struct HostState {
    platform::Machine* machine = nullptr;
    MonotonicClock::time_point started{};
    PassPacing pacing;
    std::array<uint32_t, platform::kCardSlots> handed_frames{};  // frames_sent + 1 at the last hand-over; 0: none
    uint64_t printed_text_revision = 0;  // revision 0: the screen as switched on
    bool printed_text = false;
    bool window = false;         // the window shows the console
    bool window_opened = false;  // a window was opened (its sound stays until the end)
    QuitHandler on_quit = nullptr;
    std::optional<MonotonicClock::time_point> quit_asked;
    bool in_quit_handler = false;
    uint64_t next_lcd_echo_ms = 0;
};

HostState state;

// Signals that ask the program to end: set by the handler, taken by the pump.
volatile std::sig_atomic_t quit_signalled = 0;

// The DMX output: the console's pump hands the cards' frames over, the
// sender's thread sends them as sACN on its own clock, this long after each
// frame of the card: the pass that computes a frame hands it over when the
// card sends it, and a pass woken a little late still makes that tick.
constexpr auto kSendAfterCardFrame = std::chrono::milliseconds(4);

// The monotonic time at which the console card sends its next frame.
MonotonicClock::time_point first_frame_time() {
    const platform::Machine& m = *state.machine;
    const int slot = console_surface_slot(m.cards);
    const uint32_t to_frame_ms = slot >= 0 ? m.cards.ms_to_next_frame(slot) : platform::kDmxFramePeriodMs;
    return state.started + std::chrono::milliseconds(m.clock.now_ms + to_frame_ms);
}

std::unique_ptr<SacnSender> sacn_sender;
DmxExchange dmx_exchange;
std::unique_ptr<DmxOutput> dmx_output;
std::unique_ptr<DmxSender> dmx_sender;
std::unique_ptr<DmxSendingThread> dmx_sending_thread;

void open_dmx_output() {
    const char* setting = std::getenv("BRAVINOX_SACN");
    const std::optional<SacnDestination> destination = parse_sacn_destination(setting != nullptr ? setting : "");
    if (!destination) {
        if (setting != nullptr && std::string_view(setting) != "off") {
            std::fprintf(stderr, "%s: BRAVINOX_SACN=%s: not an address, an address:port, multicast or off; no sACN\n",
                         program_invocation_short_name, setting);
        }
        return;
    }
    sacn_sender = std::make_unique<SacnSender>(*destination);
    if (!sacn_sender->open()) {
        std::fprintf(stderr, "%s: BRAVINOX_SACN=%s: cannot send there; no sACN\n", program_invocation_short_name,
                     setting != nullptr ? setting : "");
        sacn_sender.reset();
        return;
    }
    dmx_output = std::make_unique<DmxOutput>(dmx_exchange);
    dmx_sender = std::make_unique<DmxSender>(
        dmx_exchange, [](uint16_t universe, std::span<const uint8_t> levels) { sacn_sender->send(universe, levels); });
    // The first picture before the first tick: every universe goes out at once.
    dmx_output->hand_over(*state.machine);
    try {
        dmx_sending_thread = std::make_unique<DmxSendingThread>(
            *dmx_sender, std::chrono::microseconds(platform::kDmxFramePeriodMs * 1000), true,
            first_frame_time() - std::chrono::milliseconds(platform::kDmxFramePeriodMs) + kSendAfterCardFrame);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: cannot start the DMX sender (%s); no sACN\n", program_invocation_short_name,
                     error.what());
        dmx_sender.reset();
        dmx_output.reset();
        sacn_sender.reset();
        return;
    }
    if (!dmx_sending_thread->backup_running()) {
        std::fprintf(stderr, "%s: cannot start the DMX backup sender; frames go out from one thread\n",
                     program_invocation_short_name);
    }
    if (!dmx_sending_thread->real_time()) {
        std::fprintf(stderr,
                     "%s: DMX timing runs without real-time priority (frames may come late on a busy machine);"
                     " to grant it: setcap cap_sys_nice+ep on the binary, or an rtprio limit in"
                     " /etc/security/limits.d (see docs/running.md)\n",
                     program_invocation_short_name);
    }
}

// Receivers release the universes at once instead of holding the last look.
void end_dmx_output() {
    if (!dmx_sender) return;
    // The cards send what the program wrote last (the levels of keys taken
    // after the last frame), which goes out before the streams end.
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        if (state.machine->cards.fitted(slot)) state.machine->cards.send(slot);
    }
    dmx_output->hand_over(*state.machine);
    if (dmx_sending_thread) dmx_sending_thread->stop();
    dmx_sending_thread.reset();
    dmx_sender->end_streams(
        [](uint16_t universe, std::span<const uint8_t> levels) { sacn_sender->terminate(universe, levels); });
}

uint32_t local_time_of_day_ms() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

// The virtual clock moves on to at_ms (never back).
void move_clock_to(uint64_t at_ms) {
    platform::Machine& m = *state.machine;
    if (at_ms > m.clock.now_ms) m.advance_ms(static_cast<uint32_t>(at_ms - m.clock.now_ms));
}

// Headless, the console's LCD text as it changes: at once when the console
// has written a display (each message printed, however short it stays), and
// from the pump for anything else that writes the displays.
LcdEcho lcd_echo;

// What only the screen shows (a dialog's prompt, the setup's status), each new text once.
uint64_t printed_screen_texts = 0;

void print_lcd_text() {
    const std::span<const std::string> lines = lcd_echo.changes(state.machine->cards, state.machine->message_text);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    const bool screen_text = platform::screen_texts_said() != printed_screen_texts;
    if (screen_text) {
        printed_screen_texts = platform::screen_texts_said();
        const std::string_view text = platform::screen_said();
        std::printf("SCREEN: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    if (!lines.empty() || screen_text) std::fflush(stdout);
}

void on_displays_written(void*) { print_lcd_text(); }

void print_lcd_changes() {
    platform::Machine& m = *state.machine;
    if (m.clock.now_ms < state.next_lcd_echo_ms) return;
    state.next_lcd_echo_ms = m.clock.now_ms + kLcdEchoPeriod_ms;
    print_lcd_text();
}

// The text screen: to a terminal as it looks (colours, cursor), to a pipe
// or a file as plain text, the rows that changed.
bool text_to_terminal = false;
TextRowsEcho text_rows_echo;

void print_text_screen() {
    const platform::TextScreen& text = state.machine->text;
    if (text.revision == state.printed_text_revision) return;
    state.printed_text_revision = text.revision;
    if (!text_to_terminal) {
        const std::span<const std::string> rows = text_rows_echo.changes(text);
        for (const std::string& row : rows) std::printf("%s\n", row.c_str());
        if (!rows.empty()) std::fflush(stdout);
        return;
    }
    state.printed_text = true;
    const std::string ansi = text.render_ansi();
    std::fwrite(ansi.data(), 1, ansi.size(), stdout);
    std::fflush(stdout);
}

// Once a slow reader has taken all that waited, the latest state again
// whole: what it missed may have been the last word of a display.
void print_again_after_drops() {
    StreamEcho* echo = standard_output_echo();
    if (echo == nullptr || !echo->take_caught_up()) return;
    lcd_echo.forget();
    text_rows_echo.forget();
    if (platform::screen_texts_said() > 0) printed_screen_texts = 0;
    state.printed_text_revision = state.machine->text.revision - 1;
}

void request_quit() {
    if (!state.quit_asked) state.quit_asked = MonotonicClock::now();
}

// The program's quit handler, once a quit was asked for; never from inside
// itself (its own waits pump the host too).
void run_quit_handler() {
    if (quit_signalled != 0) request_quit();
    if (!state.quit_asked || state.in_quit_handler) return;
    const auto since = MonotonicClock::now() - *state.quit_asked;
    const auto since_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    state.in_quit_handler = true;
    if (state.on_quit != nullptr) {
        state.on_quit(since_ms);
    } else {
        platform::exit_program(1);
    }
    state.in_quit_handler = false;
}

// --- the terminal and standard input ------------------------------------------------

termios saved_terminal{};
bool terminal_raw = false;
std::unique_ptr<KeyInput> stdin_keys;
SurfaceKeys surface_keys;
ConsoleSurface surface;

void restore_terminal() {
    if (terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_raw = false;
}

// Keys from standard input: a pipe or file as it comes, a terminal raw and
// unechoed (Ctrl-C still signals). A terminal that belongs to another
// process group (the program runs in the background) is left alone.
void open_stdin_keys() {
    if (isatty(STDIN_FILENO) != 0) {
        if (tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        termios raw = saved_terminal;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
        terminal_raw = true;
        std::atexit(restore_terminal);
    }
    stdin_keys = std::make_unique<KeyInput>(STDIN_FILENO, &state.machine->cards, &surface_keys);
}

// Set when standard input may hold bytes: after the host slept (it may have
// woken for them) and after a read that took some (more may follow).
bool stdin_may_hold_keys = true;

// Said once when standard input has ended and the program runs on.
void say_stdin_keys_ended() {
    std::fprintf(stderr, "%s: keys from standard input ended; the program runs on until %sCtrl-C or kill %d\n",
                 program_invocation_short_name, state.window ? "its window is closed, " : "", static_cast<int>(getpid()));
}

void read_stdin_keys() {
    if (stdin_keys && stdin_keys->end_notice_due()) say_stdin_keys_ended();
    if (!stdin_keys || stdin_keys->ended() || (!stdin_may_hold_keys && stdin_keys->takes_more())) return;
    platform::TextScreen& text = state.machine->text;
    const int before = text.key_count;
    stdin_keys->read_keys(text);
    stdin_may_hold_keys = text.key_count != before || !stdin_keys->takes_more();
}

void on_quit_signal(int) {
    if (quit_signalled != 0) {
        // Asked twice: the program's ending hangs, so end at once.
        if (terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        _exit(1);
    }
    quit_signalled = 1;
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = &on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// A display is named and headless is not asked for.
bool window_asked() {
    const char* headless = std::getenv("BRAVINOX_HEADLESS");
    return std::getenv("DISPLAY") != nullptr && (headless == nullptr || headless[0] != '1');
}

// The display the window is asked on, as its setting: "DISPLAY=:0".
const char* display_name() {
    static std::string name;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    name = display != nullptr ? std::string("DISPLAY=") + display
                              : std::string("WAYLAND_DISPLAY=") + (wayland != nullptr ? wayland : "");
    return name.c_str();
}

#if BRAVINOX_HAVE_SDL

// --- the window -------------------------------------------------------------------------
// Presented and pumped on the window thread (window/window_thread.h, window/sdl_window.h);
// here the console's side: the picture composed and handed over, the
// window's events taken from its queue.

struct WindowSide {
    std::chrono::milliseconds frame_interval{16};  // the display's refresh period
    MonotonicClock::time_point last_look{};
    // The first picture is composed whole; after that only what changed
    // (the window thread shows its copy whole when the window is exposed).
    bool exposed = true;
    ShownScreen shown;
    // The host pointer over the screen, which the trackerball follows.
    PointerFollow pointer;
    uint16_t trackerball_buttons = 0;  // buttons pressed over the screen
    // A click whose press and release come in one pass of the events is let
    // go only at the next pass, so the program sees the button down.
    uint16_t pressed_this_pass = 0;
    uint16_t release_next_pass = 0;
    TypedText typed_text;  // whether the text after the last key-down is typed
};

WindowSide window_side;  // the console's side of the window
std::unique_ptr<WindowThread> window_thread;
FrameRgb frame{};

// BIOS scan codes of the keys that reach the program as 0 then a code.
int extended_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_F1: return 59;
        case SDLK_F2: return 60;
        case SDLK_F3: return 61;
        case SDLK_F4: return 62;
        case SDLK_F5: return 63;
        case SDLK_F6: return 64;
        case SDLK_F7: return 65;
        case SDLK_F8: return 66;
        case SDLK_F9: return 67;
        case SDLK_F10: return 68;
        case SDLK_F11: return 133;
        case SDLK_F12: return 134;
        case SDLK_HOME: return 71;
        case SDLK_UP: return 72;
        case SDLK_PAGEUP: return 73;
        case SDLK_LEFT: return 75;
        case SDLK_RIGHT: return 77;
        case SDLK_END: return 79;
        case SDLK_DOWN: return 80;
        case SDLK_PAGEDOWN: return 81;
        case SDLK_INSERT: return 82;
        case SDLK_DELETE: return 83;
        default: return 0;
    }
}

int control_character(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return 27;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        default: return 0;
    }
}

void on_key_down(const WindowEvent& key) {
    platform::TextScreen& text = state.machine->text;
    const SDL_Keycode sym = key.key;
    window_side.typed_text.key_down((key.modifiers & (KMOD_CTRL | KMOD_ALT)) != 0);
    if (sym == SDLK_c && (key.modifiers & KMOD_CTRL) != 0) {
        request_quit();
    } else if ((key.modifiers & KMOD_CTRL) != 0) {
        // Ctrl with a letter or a function key presses or lets go a held
        // console key; with a digit it moves a playback fader.
        if (sym >= SDLK_a && sym <= SDLK_z && !key.repeat) {
            surface_keys.toggle(state.machine->cards, static_cast<char>(sym));
        } else if (sym >= SDLK_F1 && sym <= SDLK_F12 && !key.repeat) {
            surface_keys.toggle_function_key(state.machine->cards, static_cast<int>(sym - SDLK_F1) + 1);
        } else if (sym >= SDLK_0 && sym <= SDLK_9) {
            const FaderMove move = fader_move_of(static_cast<char>(sym), (key.modifiers & KMOD_SHIFT) != 0);
            move_console_playback_fader(state.machine->cards, move);
        }
    } else if ((key.modifiers & KMOD_ALT) != 0) {
        // Alt with a belt key turns a function belt; the key types nothing.
        if (sym > 0 && sym < 128) {
            const BeltTurn turn = belt_turn_of(static_cast<char>(sym), (key.modifiers & KMOD_SHIFT) != 0);
            turn_console_belt(state.machine->cards, turn);
        }
    } else if (const int c = control_character(sym); c != 0) {
        text.push_key(static_cast<uint8_t>(c));
    } else if (const int code = extended_code(sym); code != 0) {
        text.push_extended_key(static_cast<uint8_t>(code));
    }
}

void on_text_input(const WindowEvent& input) {
    if (!window_side.typed_text.typed()) return;  // a surface key, a fader or a belt
    for (const char* p = input.text.data(); *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) state.machine->text.push_key(c);
    }
}

// The driver's button bit of an SDL button; 0 for the others.
uint16_t mouse_button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return platform::kMouseLeft;
        case SDL_BUTTON_RIGHT: return platform::kMouseRight;
        case SDL_BUTTON_MIDDLE: return platform::kMouseMiddle;
        default: return 0;
    }
}

// The layout pixel under the pointer; nothing in the black bands.
std::optional<Point> layout_point(const WindowEvent& event) {
    if (!event.in_picture) return std::nullopt;
    return event.at;
}

void follow_host_pointer(Point p) { host::follow_pointer(state.machine->mouse, window_side.pointer, p); }

void on_mouse_motion(const WindowEvent& motion) {
    const std::optional<Point> p = layout_point(motion);
    platform::CardBus& cards = state.machine->cards;
    if (surface.captured()) {
        if (p) surface.pointer_move(cards, *p);
        return;
    }
    const bool over_screen = p && kScreenRect.contains(*p);
    if (over_screen) {
        follow_host_pointer(*p);
    } else {
        window_side.pointer.last.reset();
    }
    if (p) surface.hover(*p);
    // The driver's pointer is drawn; the host's stays out of its way.
    window_thread->hide_host_pointer(over_screen && state.machine->mouse.cursor_shown());
}

void on_mouse_button(const WindowEvent& button) {
    const uint16_t bit = mouse_button_bit(button.button);
    platform::CardBus& cards = state.machine->cards;
    if (button.kind == WindowEvent::Kind::button_down) {
        const std::optional<Point> p = layout_point(button);
        if (!p) return;
        if (kScreenRect.contains(*p)) {
            follow_host_pointer(*p);
            window_side.trackerball_buttons |= bit;
            window_side.pressed_this_pass |= bit;
        } else if (button.button == SDL_BUTTON_LEFT) {
            surface.pointer_down(cards, *p);
        }
    } else {
        if (button.button == SDL_BUTTON_LEFT) surface.pointer_up(cards);
        if ((window_side.pressed_this_pass & bit) != 0) {
            window_side.release_next_pass |= bit;
        } else {
            window_side.trackerball_buttons &= static_cast<uint16_t>(~bit);
        }
    }
    platform::mouse_set_buttons(window_side.trackerball_buttons);
}

void on_mouse_wheel(const WindowEvent& wheel) {
    if (const std::optional<Point> p = layout_point(wheel)) surface.wheel(state.machine->cards, *p, wheel.wheel);
}

void on_window_event(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEvent::Kind::quit: request_quit(); break;
        case WindowEvent::Kind::key_down: on_key_down(event); break;
        case WindowEvent::Kind::text: on_text_input(event); break;
        case WindowEvent::Kind::pointer_motion: on_mouse_motion(event); break;
        case WindowEvent::Kind::button_down:
        case WindowEvent::Kind::button_up: on_mouse_button(event); break;
        case WindowEvent::Kind::wheel: on_mouse_wheel(event); break;
    }
}

bool pump_events() {
    if (window_side.release_next_pass != 0) {
        window_side.trackerball_buttons &= static_cast<uint16_t>(~window_side.release_next_pass);
        platform::mouse_set_buttons(window_side.trackerball_buttons);
    }
    window_side.pressed_this_pass = 0;
    window_side.release_next_pass = 0;
    return window_thread->take_events(on_window_event) > 0;
}

// The screen's changed part drawn again into the canvas.
void compose_screen(Canvas& canvas, const Rect& damage) {
    const platform::Machine& m = *state.machine;
    remember_screen(m, window_side.shown, damage);
    if (m.graphics.open) {
        render_frame(m, frame, damage);
    } else {
        render_text_screen(m.text, frame);
    }
    canvas.put_screen(kScreenRect.x, kScreenRect.y, frame, damage);
    if (window_side.shown.pointer.x >= 0) draw_mouse_pointer(canvas, window_side.shown.pointer.x, window_side.shown.pointer.y);
}

// What changed composed on the console's canvas and handed to the window
// thread (which presents it when the display lets it).
void present_if_changed() {
    const platform::Machine& m = *state.machine;
    const bool exposed = window_side.exposed;
    const Rect screen = screen_damage(m, window_side.shown, exposed);
    const bool panel = surface.look_changed(m) || exposed;
    if (screen.empty() && !panel) return;
    window_side.exposed = false;
    Canvas& canvas = window_thread->canvas();
    if (!screen.empty()) compose_screen(canvas, screen);
    const Size layout = canvas.size();
    // The surface: at first, everything; else what changed (often a blinking key or two).
    DrawnParts drawn;
    if (exposed) {
        surface.draw(m, canvas);
        drawn.add({0, 0, layout.width, layout.height});
    } else if (panel) {
        surface.draw_changes(m, canvas, drawn);
    }
    window_thread->hand_over(presented_parts(screen, drawn, layout).parts());
}

void run_on_without_window();

// Events and the picture, at most once a display frame.
// True when an event came (the person at the window did something).
bool pump_window() {
    if (window_thread->display_lost()) {
        run_on_without_window();
        return false;
    }
    window_thread->hand_over_waiting();  // what the window thread's copy held up
    const auto now = MonotonicClock::now();
    if (now - window_side.last_look < window_side.frame_interval) return false;
    window_side.last_look = now;
    const bool events = pump_events();
    present_if_changed();
    return events;
}

void play_tone() {
    if (state.window_opened) sdl_window_tone(state.machine->speaker.freq_hz);
}

// A window thread that did not end when asked (its display held, or lost
// for good): left to the process's end, its objects kept.
WindowThread* window_thread_left = nullptr;

// Asks the window thread to end, waiting at most limit for it.
void end_window_thread(std::chrono::milliseconds limit) {
    if (window_thread && !window_thread->stop(limit)) window_thread_left = window_thread.release();
    window_thread.reset();
    window_side = WindowSide{};
}

// How long the start waits for the display to open the window. A display
// that has not answered by then (held by another client, slow) leaves the
// console running headless until the window opens.
constexpr auto kWindowOpenWait = std::chrono::milliseconds(1000);

// Starts the window thread, which opens the display and the window, and
// waits for that at most kWindowOpenWait.
WindowOpen start_window_thread() {
    if (!sdl_window_wanted()) return WindowOpen::none;
    window_thread = std::make_unique<WindowThread>(surface.layout_size(), sdl_window_display());
    const WindowOpen answer = window_thread->start(kWindowOpenWait);
    // Ended, unless the display was lost during the open: then it is left.
    if (answer == WindowOpen::none) end_window_thread(std::chrono::milliseconds(0));
    return answer;
}

// The window shows the console from now on, instead of the headless echo.
void take_window_over() {
    window_side.frame_interval = window_thread->frame_period();
    state.window = true;
    state.window_opened = true;
    state.machine->hooks.displays = nullptr;
}

// Headless while the display has not answered the window's open: the window
// takes over once it opens; no window, and headless for good, once it fails.
void take_window_once_open() {
    if (!window_thread || state.window) return;
    switch (window_thread->opened()) {
        case WindowOpen::waiting: return;
        case WindowOpen::open:
            take_window_over();
            std::printf("%s: the window opened on %s, the console shows there from now on\n",
                        program_invocation_short_name, display_name());
            break;
        case WindowOpen::none:
            end_window_thread(std::chrono::milliseconds(0));
            std::printf("%s: no window on %s, running headless (keys from standard input)\n",
                        program_invocation_short_name, display_name());
            break;
    }
    std::fflush(stdout);
}

// The window thread closes the window. A display held at the program's end
// holds the thread: it is left to the process's end then, as at once one
// whose open has not answered (the display held from before the start).
constexpr auto kWindowCloseLimit = std::chrono::milliseconds(1000);

void stop_window_thread() { end_window_thread(state.window ? kWindowCloseLimit : std::chrono::milliseconds(0)); }

// The display went away under the window (its server ended or was killed):
// the show goes on as headless, its text printed, keys from standard input,
// until Ctrl-C, K*999 or a signal ends the program through its own end.
// The window thread is not waited for: it has ended by itself, or stopped
// for good where another thread met the broken display.
void run_on_without_window() {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "%s: the display%s%s was lost; the window is gone, the console runs on headless (keys from"
                 " standard input) until Ctrl-C, K*999 or kill %d\n",
                 program_invocation_short_name, display != nullptr ? " " : "", display != nullptr ? display : "",
                 static_cast<int>(getpid()));
    end_window_thread(std::chrono::milliseconds(0));
    state.window = false;
    state.machine->hooks.displays = &on_displays_written;
    // The echo starts with the displays and the screen's last text as they
    // stand, unless that text is blank.
    if (platform::screen_said().empty()) printed_screen_texts = platform::screen_texts_said();
}

#else

WindowOpen start_window_thread() { return WindowOpen::none; }
void take_window_over() {}
void take_window_once_open() {}
void stop_window_thread() {}
bool pump_window() { return false; }
void play_tone() {}

#endif

// The cards' frames go to the sender as the cards send them (passes that
// come between two frames have nothing new to hand over).
void hand_over_new_frames() {
    if (!dmx_output) return;
    const platform::CardBus& cards = state.machine->cards;
    bool sent = false;
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        const uint32_t frames = cards.fitted(slot) ? cards.frames_sent(slot) + 1 : 0;  // 0: not fitted
        sent = sent || frames != state.handed_frames[static_cast<size_t>(slot)];
        state.handed_frames[static_cast<size_t>(slot)] = frames;
    }
    if (sent) dmx_output->hand_over(*state.machine);
}

// The host's steps at the clock where the pass put it: DMX, keys, window,
// sound, terminal, quitting.
void pump() {
    hand_over_new_frames();
    read_stdin_keys();
    pump_midi_ports(state.machine->sync);
    state.machine->sync.refill_midi_ring();  // the words the console freed room for
    play_tone();
    print_again_after_drops();
    if (state.window) {
        pump_window();
    } else {
        take_window_once_open();
        print_lcd_changes();
    }
    print_text_screen();
    run_quit_handler();
}

#if BRAVINOX_HAVE_SDL
// The window thread's signal that events wait, while the window may take
// events now; -1 else. Events that came too soon after the last look wait
// for the next one.
int window_events_fd(MonotonicClock::time_point& until) {
    if (!state.window) return -1;
    const auto next_look = window_side.last_look + window_side.frame_interval;
    if (MonotonicClock::now() >= next_look) return window_thread->events_fd();
    if (window_thread->events_waiting()) {
        until = std::min(until, next_look);
        return -1;
    }
    return window_thread->events_fd();
}
#else
int window_events_fd(MonotonicClock::time_point&) { return -1; }
#endif

// The steps of a pass (host_pass.h) on the real host.
class HostPassSteps final : public PassHost {
public:
    MonotonicClock::time_point now() const override { return MonotonicClock::now(); }
    MonotonicClock::time_point clock_origin() const override { return state.started; }
    void move_clock_to(uint64_t at_ms) override { host::move_clock_to(at_ms); }
    void pump() override { host::pump(); }
    void wait_for_input(MonotonicClock::time_point until) override;
    void take_woken_input() override;
    // Also while keys wait for the console to read a latched key: it reads it
    // in the next pass, and the keys go on right after.
    bool escape_waits() const override {
        return stdin_keys && (stdin_keys->escape_waits() || stdin_keys->waits_for_latch());
    }
    bool set_real_time(bool real_time) override;
    void bound_real_time(std::chrono::microseconds cpu) override;
    std::chrono::microseconds end_real_time_bound(bool& lowered) override;
};

void HostPassSteps::wait_for_input(MonotonicClock::time_point until) {
    std::array<pollfd, 3> sources{};
    size_t count = 0;
    const bool stdin_watched = stdin_keys && stdin_keys->takes_more() && state.machine->text.pending_keys() == 0;
    if (stdin_watched) sources[count++] = {STDIN_FILENO, POLLIN, 0};
    if (const int fd = midi_input_wake_fd(); fd >= 0) sources[count++] = {fd, POLLIN, 0};
    if (const int fd = window_events_fd(until); fd >= 0) sources[count++] = {fd, POLLIN, 0};
    stdin_may_hold_keys = true;  // the host slept: standard input may hold keys now
    const auto left = until - MonotonicClock::now();
    if (left <= MonotonicClock::duration::zero()) return;
    const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
    // Woken with standard input quiet (the frame's time came, or another
    // source): nothing to read there, so the pass after spares that look.
    // What comes later makes the next wait return at once.
    if (::ppoll(sources.data(), static_cast<nfds_t>(count), &timeout, nullptr) >= 0 && stdin_watched &&
        sources[0].revents == 0) {
        stdin_may_hold_keys = false;
    }
}

void HostPassSteps::take_woken_input() {
    read_stdin_keys();
    pump_midi_ports(state.machine->sync);
    if (state.window) pump_window();
}

// SCHED_FIFO at its lowest level: ahead of ordinary work, below the DMX
// senders (a policy the program was started under stays). The level is
// asked once (the question is a system call of its own).
bool HostPassSteps::set_real_time(bool real_time) {
    static const int lowest_fifo = sched_get_priority_min(SCHED_FIFO);
    if (!real_time) {
        lower_own_priority();
        return true;
    }
    return raise_own_priority(lowest_fifo);
}

// Made on the console's thread at the open, while it runs as any thread
// (the bound's timer thread takes its scheduling from it).
std::optional<RealTimeBound> real_time_bound;

void HostPassSteps::bound_real_time(std::chrono::microseconds cpu) {
    if (real_time_bound) real_time_bound->set(cpu);
}

std::chrono::microseconds HostPassSteps::end_real_time_bound(bool& lowered) {
    lowered = false;
    return real_time_bound ? real_time_bound->end(lowered) : std::chrono::microseconds(0);
}

HostPassSteps pass_steps;

void on_delay(void*, uint32_t delay_ms) {
    const uint64_t target_ms = state.machine->clock.now_ms + delay_ms;
    while (state.machine->clock.now_ms < target_ms) {
        pump_in_delay(state.pacing, pass_steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void on_poll(void*) { run_pass(state.pacing, *state.machine, pass_steps); }

void close_host_and_exit(void*, int code) {
    close();
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace

void open(platform::Machine& machine, QuitHandler on_quit) {
    echo_standard_streams();
    text_to_terminal = isatty(STDOUT_FILENO) != 0;
    state.machine = &machine;
    state.on_quit = on_quit;
    state.started = MonotonicClock::now();
    machine.clock.time_of_day_at_start_ms = local_time_of_day_ms();
    machine.hooks = platform::RunHooks{nullptr, &on_poll, &on_delay, &close_host_and_exit};
    machine.graphics.log_calls = false;  // the call log serves tests only
    install_signal_handlers();
    real_time_bound.emplace();
    open_dmx_output();
    // Read once for both, to its bound, and only as a plain file: a FIFO or
    // a device at the name leaves the surface without its layout, never
    // waiting (the console's start names what it finds there).
    const std::string key_layout = platform::read_key_layout_file(program_folder() / "keyboard.cfg");
    surface_keys.read_layout(key_layout);
    surface.read_layout(key_layout);
    const WindowOpen window = start_window_thread();
    if (window == WindowOpen::open) {
        take_window_over();
    } else {
        machine.hooks.displays = &on_displays_written;
        if (window == WindowOpen::waiting) {
            std::printf("%s: %s has not answered yet, running headless (keys from standard input) until the"
                        " window opens\n",
                        program_invocation_short_name, display_name());
        } else if (window_asked()) {
            std::printf("%s: no window on %s, running headless (keys from standard input)\n",
                        program_invocation_short_name, display_name());
        } else {
            std::printf("%s: no display, running headless (keys from standard input)\n", program_invocation_short_name);
        }
        std::fflush(stdout);
    }
    open_stdin_keys();
    open_midi_ports(program_invocation_short_name);
}

bool has_window() { return state.window; }

void close() {
    end_dmx_output();
    close_midi_ports();
    restore_terminal();
    stop_window_thread();
    state.window = false;
    // The shell's prompt goes below the text screen's last copy.
    if (state.printed_text) std::fputs("\x1b[0m\x1b[?25h\x1b[25;1H\r\n", stdout);
    state.printed_text = false;
}

}  // namespace host
