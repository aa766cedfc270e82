#include "host/host.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/resource.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include "host/belt_keys.h"
#include "host/console_card.h"
#include "host/dmx_output.h"
#include "host/drives.h"
#include "host/host_pass.h"
#include "host/key_input.h"
#include "host/lcd_echo.h"
#include "host/midi_ports.h"
#include "host/pass_pacing.h"
#include "host/real_time.h"
#include "host/sacn.h"
#include "host/stdout_echo.h"
#include "host/surface_keys.h"
#include "host/window/console_window.h"
#include "host/window/sdl_window.h"
#include "host/window/surface.h"
#include "platform/key_layout_file.h"
#include "platform/screen_text.h"
#include "platform/text_screen.h"
#include "platform/work_steps.h"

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
    DelayWork delay_work = nullptr;
    std::optional<MonotonicClock::time_point> quit_asked;
    bool in_quit_handler = false;
    uint64_t next_lcd_echo_ms = 0;
    // When a step of long foreground work pumps next (on_step).
    MonotonicClock::time_point next_step_pump{};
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
    return state.started + std::chrono::milliseconds(next_frame_ms(*state.machine));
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
    if (!dmx_sending_thread->real_time() && !real_time_run_allowed(kShortRealTimeRun)) {
        std::fprintf(stderr,
                     "%s: DMX timing runs without real-time priority (frames may come late on a busy machine): the"
                     " limit on a run at real-time priority (rttime, %lld us) is too small for it (see"
                     " docs/running.md)\n",
                     program_invocation_short_name, static_cast<long long>(real_time_run_limit()->count()));
    } else if (!dmx_sending_thread->real_time()) {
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
    const std::span<const std::string> lines =
        lcd_echo.changes(state.machine->cards, state.machine->message_text, state.machine->messages_said);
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

// Standard input rests for the rest of the frame once its bytes that queue
// no key reach the frame's allowance (KeyInput::rests).
bool stdin_rests() { return stdin_keys->rests(state.machine->clock.now_ms); }

// Said once when standard input has ended and the program runs on.
void say_stdin_keys_ended() {
    std::fprintf(stderr, "%s: keys from standard input ended; the program runs on until %sCtrl-C or kill %d\n",
                 program_invocation_short_name, state.window ? "its window is closed, " : "", static_cast<int>(getpid()));
}

void read_stdin_keys() {
    if (stdin_keys && stdin_keys->end_notice_due()) say_stdin_keys_ended();
    if (!stdin_keys || stdin_keys->ended() || (!stdin_may_hold_keys && stdin_keys->takes_more()) || stdin_rests()) {
        return;
    }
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

// The display the window is asked on, as its setting: "DISPLAY=:0".
const char* display_name() {
    static std::string name;
    const NamedDisplay display = named_display();
    name = std::string(display.setting != nullptr ? display.setting : "DISPLAY") + "=" + display.name;
    return name.c_str();
}

// --- the window ---------------------------------------------------------------------------
// Its console's side is window/console_window.h; here the host's: which of
// the window and the headless echo shows the console.

ConsoleWindowLinks window_links() {
    return ConsoleWindowLinks{state.machine, &surface, &surface_keys, &request_quit};
}

void play_tone() {
    if (state.window_opened) sdl_window_tone(state.machine->speaker.freq_hz);
}

// The window shows the console from now on, instead of the headless echo.
void show_console_in_window() {
    take_window_over();
    state.window = true;
    state.window_opened = true;
    state.machine->hooks.displays = nullptr;
}

// Headless while the display has not answered the window's open: the window
// takes over once it opens; no window, and headless for good, once it fails.
void take_window_once_open() {
    if (!has_window_thread() || state.window) return;
    switch (window_thread_opened()) {
        case WindowOpen::waiting: return;
        case WindowOpen::open:
            show_console_in_window();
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
// The window thread ends by itself (the stop waits a moment for that), or
// is left where another thread met the broken display and stopped for good.
void run_on_without_window() {
    const char* display = named_display().name;
    std::fprintf(stderr,
                 "%s: the display%s%s was lost; the window is gone, the console runs on headless (keys from"
                 " standard input) until Ctrl-C, K*999 or kill %d\n",
                 program_invocation_short_name, display[0] != '\0' ? " " : "", display, static_cast<int>(getpid()));
    end_window_thread(std::chrono::milliseconds(0));
    state.window = false;
    state.machine->hooks.displays = &on_displays_written;
    // The echo starts with the displays and the screen's last text as they
    // stand, unless that text is blank.
    if (platform::screen_said().empty()) printed_screen_texts = platform::screen_texts_said();
}

// The window's events and picture, while it shows the console.
void pump_shown_window() {
    if (window_display_lost()) {
        run_on_without_window();
        return;
    }
    pump_window();
}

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
    feed_held_belt_steps(state.machine->cards);
    read_stdin_keys();
    pump_midi_ports(state.machine->sync);
    state.machine->sync.refill_midi_ring();  // the words the console freed room for
    play_tone();
    print_again_after_drops();
    if (state.window) {
        pump_shown_window();
    } else {
        take_window_once_open();
        print_lcd_changes();
    }
    print_text_screen();
    run_quit_handler();
}

// The steps of a pass (host_pass.h) on the real host.
class HostPassSteps final : public PassHost {
public:
    MonotonicClock::time_point now() const override { return MonotonicClock::now(); }
    MonotonicClock::time_point clock_origin() const override { return state.started; }
    void move_clock_to(uint64_t at_ms) override { host::move_clock_to(at_ms); }
    void pump() override { host::pump(); }
    void wait_for_input(MonotonicClock::time_point until) override;
    void sleep(MonotonicClock::duration length) override { std::this_thread::sleep_for(length); }
    void take_woken_input() override;
    // Also while keys wait for the console to read a latched key: it reads it
    // in the next pass, and the keys go on right after.
    bool escape_waits() const override {
        return stdin_keys && !stdin_rests() && (stdin_keys->escape_waits() || stdin_keys->waits_for_latch());
    }
    bool set_real_time(bool real_time) override;
    void bound_real_time(std::chrono::microseconds cpu) override;
    bool real_time_bound_ran_out() const override;
    std::chrono::microseconds end_real_time_bound(bool& lowered) override;
    long times_slept() const override;
    void rest() override { std::this_thread::sleep_for(kRealTimeRest); }
};

void HostPassSteps::wait_for_input(MonotonicClock::time_point until) {
    std::array<pollfd, 3> sources{};
    size_t count = 0;
    const bool stdin_watched =
        stdin_keys && stdin_keys->takes_more() && state.machine->text.pending_keys() == 0 && !stdin_rests();
    if (stdin_watched) sources[count++] = {STDIN_FILENO, POLLIN, 0};
    if (const int fd = midi_input_wake_fd(); fd >= 0) sources[count++] = {fd, POLLIN, 0};
    if (const int fd = state.window ? window_events_fd(until) : -1; fd >= 0) sources[count++] = {fd, POLLIN, 0};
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
    if (state.window) pump_shown_window();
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

// Made on the console's thread at the open: the bound's timer counts that
// thread's time on a core and signals that thread.
std::optional<RealTimeBound> real_time_bound;

void HostPassSteps::bound_real_time(std::chrono::microseconds cpu) {
    if (real_time_bound) real_time_bound->set(cpu);
}

bool HostPassSteps::real_time_bound_ran_out() const { return real_time_bound && real_time_bound->ran_out(); }

// The thread's voluntary switches: each is a wait it blocked in.
long HostPassSteps::times_slept() const {
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

std::chrono::microseconds HostPassSteps::end_real_time_bound(bool& lowered) {
    lowered = false;
    return real_time_bound ? real_time_bound->end(lowered) : std::chrono::microseconds(0);
}

HostPassSteps pass_steps;

void on_delay(void*, uint32_t delay_ms) { run_delay(state.pacing, *state.machine, pass_steps, delay_ms, state.delay_work); }

void on_poll(void*) { run_pass(state.pacing, *state.machine, pass_steps); }

void on_restart(void*, bool begins) {
    if (begins) {
        begin_restart(state.pacing, pass_steps);
    } else {
        end_restart(state.pacing, pass_steps);
    }
}

// Asked by the console outside a pass (a disk wait that kept keys waiting
// has ended): standard input is read whatever the last read found, and the
// window's events taken, so that what was typed is in the keyboard queue.
void on_take_input(void*) {
    stdin_may_hold_keys = true;
    read_stdin_keys();
    if (state.window) pump_shown_window();
}

// A step of long foreground work: one pump of a plain delay once the frame's
// work is due (its lead before the card's frame), which runs it, and at the
// step after, which hands the computed frame over; a frame the program passed
// up (no show) waits for its time. Before, only a look at the clock. A quit
// is taken in the pump.
void pump_step(MonotonicClock::time_point now) {
    platform::Machine& m = *state.machine;
    run_delay(state.pacing, m, pass_steps, 1, state.delay_work);
    const bool computed = state.pacing.offer && m.show_work_asks != state.pacing.offer->asks;
    if (computed) {
        state.next_step_pump = now;
        return;
    }
    const MonotonicClock::time_point frame_at = state.started + std::chrono::milliseconds(next_frame_ms(m));
    state.next_step_pump = state.pacing.offer ? frame_at + kDelayPumpStep : frame_at - frame_lead(state.pacing);
}

// The wait for a disk call sleeps until the next pump is due.
void on_step(void*) {
    const MonotonicClock::time_point now = MonotonicClock::now();
    if (now >= state.next_step_pump) pump_step(now);
    platform::set_next_step_at(state.next_step_pump);
}

// A window thread left inside the display library (its open or its close
// held by the display, or stopped for good on a lost one) would run beside
// the libraries' teardown at exit, which frees what it still uses. Then the
// program's own end work runs (registered for quick_exit too: the memory
// checker's report, every stream written, the echoes drained) and the
// process leaves without any library's.
void close_host_and_exit(void*, int code) {
    close();
    std::fflush(stdout);
    if (window_thread_was_left()) std::quick_exit(code);
    std::exit(code);
}

}  // namespace

void open(platform::Machine& machine, QuitHandler on_quit, DelayWork delay_work) {
    echo_standard_streams();
    text_to_terminal = isatty(STDOUT_FILENO) != 0;
    state.machine = &machine;
    state.on_quit = on_quit;
    state.delay_work = delay_work;
    machine.show_work_paced = true;
    state.started = MonotonicClock::now();
    machine.clock.time_of_day_at_start_ms = local_time_of_day_ms();
    machine.hooks = platform::RunHooks{nullptr, &on_poll, &on_delay, &close_host_and_exit};
    machine.hooks.take_input = &on_take_input;
    machine.hooks.restart = &on_restart;
    platform::set_step_hook(&on_step, nullptr);
    machine.graphics.log_calls = false;  // the call log serves tests only
    install_signal_handlers();
    real_time_bound.emplace();
    limit_real_time_runs(state.pacing, real_time_run_limit());
    open_dmx_output();
    // Read once for both, to its bound, and only as a plain file: a FIFO or
    // a device at the name leaves the surface without its layout, never
    // waiting (the console's start names what it finds there).
    const std::string key_layout = platform::read_key_layout_file(program_folder() / "keyboard.cfg");
    surface_keys.read_layout(key_layout);
    surface.read_layout(key_layout);
    const WindowOpen window = start_window_thread(window_links());
    if (window == WindowOpen::open) {
        show_console_in_window();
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
