/*
 * Runs console code on its own thread in lockstep with the test's thread: a baton held under one
 * mutex lets only one side run at a time. The console side hands the baton back from its poll,
 * delay and step hooks once the virtual clock reaches the test's target or the test's condition
 * holds. While it waits, the test side watches real time and ends the process if the console never
 * comes back. Timed actions run at their virtual times from the same hooks. Key, LED, fader and
 * DMX helpers talk to the card in slot 0 or to the card of a universe, and the machine's storage
 * is reused between rigs.
 */
#include "rig/rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <system_error>

#include "host/console_card.h"
#include "platform/mouse.h"
#include "platform/work_steps.h"
#include "runtime/config_records.h"
#include "runtime/main_loop.h"
#include "runtime/step_log.h"

namespace rig {

namespace {

// Unwinds the console thread when the program ends or the rig stops it.
struct ProgramExit {
    // The code the program passed to its exit.
    int code;
};
// Thrown on the console's thread when the rig's destructor takes the baton back to stop it.
struct RigStop {};

// Installed as the exit hook: the throw unwinds the console's stack up to console_main instead of
// ending the process.
void throw_program_exit(void*, int code) { throw ProgramExit{code}; }

// How many of the last logged steps the watchdog names.
constexpr size_t kStepsNamed = 8;

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // A random number and a process-wide counter make the name; creation is tried again with a
        // new name whenever it does not succeed.
        path_ = base / ("bravinox-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (std::filesystem::create_directory(path_, error)) break;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // Errors are ignored so that a destructor never throws.
    std::filesystem::remove_all(path_, error);
}

namespace {

// The storage of one machine, kept between the rigs of a test program. A
// machine is about 2.2 MB: taken afresh at every test, the allocator maps
// it anew and every page is zeroed on its first touch; built again in the
// same storage, it costs a plain fill.
std::atomic<void*> kept_machine_storage{nullptr};

// Storage taken with this alignment must be freed with the same alignment.
constexpr std::align_val_t kMachineAlignment{alignof(platform::Machine)};

platform::Machine* new_machine() {
    // exchange takes the kept storage away, so two live machines never share it; null when none is
    // kept.
    void* storage = kept_machine_storage.exchange(nullptr);
    if (storage == nullptr) storage = ::operator new(sizeof(platform::Machine), kMachineAlignment);
    return new (storage) platform::Machine();
}

}  // namespace

void ReturnMachine::operator()(platform::Machine* machine) const {
    machine->~Machine();
    void* storage = machine;
    void* none = nullptr;
    // The storage is kept only if no other is kept already; otherwise it is freed.
    if (!kept_machine_storage.compare_exchange_strong(none, storage)) ::operator delete(storage, kMachineAlignment);
}

KeptMachine make_kept_machine() { return KeptMachine(new_machine()); }

Rig::Rig() : machine_(make_kept_machine()) {
    // From here on platform::machine() is this rig's machine, and polls, delays and exits come to
    // this rig.
    platform::install_machine(machine_.get());
    machine_->hooks = platform::RunHooks{this, &Rig::on_poll, &Rig::on_delay, &throw_program_exit};
    machine_->hooks.take_input = &Rig::on_take_input;
}

void Rig::run_show_at_steps(std::function<void()> at_step, uint32_t step_ms) {
    at_step_ = std::move(at_step);
    step_ms_ = step_ms;
    last_step_frame_ms_ = machine_->clock.now_ms;
    show_frames_at_steps_ = 0;
    runs_show_at_steps_ = true;
    platform::set_step_hook(&Rig::on_step, this);
}

void Rig::stop_show_at_steps() {
    if (!runs_show_at_steps_) return;
    platform::set_step_hook(nullptr, nullptr);
    runs_show_at_steps_ = false;
}

void Rig::on_step(void* context) {
    auto& rig = *static_cast<Rig*>(context);
    rig.machine_->advance_ms(rig.step_ms_);
    // At most one show frame per DMX frame period, counted from the clock at the last frame: with
    // steps that do not divide the period evenly, the gap rounds up to whole steps.
    if (rig.machine_->clock.now_ms - rig.last_step_frame_ms_ < platform::kDmxFramePeriodMs) return;
    rig.last_step_frame_ms_ = rig.machine_->clock.now_ms;
    runtime::run_show_work_in_delay();
    ++rig.show_frames_at_steps_;
    if (rig.at_step_) rig.at_step_();
}

Rig::~Rig() {
    if (console_.joinable()) {
        {
            std::unique_lock lock(mutex_);
            if (!finished_) {
                stopping_ = true;
                turn_ = Turn::console;
                turn_changed_.notify_all();
            }
        }
        console_.join();
    }
    // Only after the join, since the console's thread uses the machine until it ends.
    stop_show_at_steps();
    platform::install_machine(nullptr);
}

void Rig::start(Program program) {
    // A target of now makes the console hand back at its first hook, so start returns once the
    // console reaches its first input step or delay, or ends.
    target_ms_ = machine_->clock.now_ms;
    std::unique_lock lock(mutex_);
    turn_ = Turn::console;
    last_sign_of_life_ = RealClock::now().time_since_epoch().count();
    console_ = std::thread(&Rig::console_main, this, std::move(program));
    wait_for_test_turn(lock);
}

void Rig::run_ms(uint32_t run_ms) {
    // Actions run inside the console's own hooks, on the console's thread.
    if (in_timed_action()) {
        ADD_FAILURE() << "a timed action must not run the console";
        return;
    }
    target_ms_ = machine_->clock.now_ms + run_ms;
    hand_to_console();
}

bool Rig::run_until(const std::function<bool()>& condition, uint32_t limit_ms) {
    if (condition()) return true;
    if (in_timed_action()) {
        ADD_FAILURE() << "a timed action must not run the console";
        return false;
    }
    // The console side checks the condition at every input step and hands
    // the baton back as soon as it holds.
    target_ms_ = machine_->clock.now_ms + limit_ms;
    // Points at the caller's condition, which lives only until this call returns, hence cleared
    // straight after.
    stop_condition_ = &condition;
    hand_to_console();
    stop_condition_ = nullptr;
    // Asked again, so reaching the limit without the condition gives false.
    return condition();
}

void Rig::hand_to_console() {
    std::unique_lock lock(mutex_);
    // After the console has ended, or was never started, this returns at once and no virtual time
    // passes.
    if (finished_ || !console_.joinable()) return;
    turn_ = Turn::console;
    // The watchdog counts from this handover, not from the console's last step before it.
    last_sign_of_life_ = RealClock::now().time_since_epoch().count();
    turn_changed_.notify_all();
    wait_for_test_turn(lock);
}

void Rig::wait_for_test_turn(std::unique_lock<std::mutex>& lock) {
    const auto limit = std::chrono::duration_cast<RealClock::duration>(std::chrono::duration<double>(watchdog_s_));
    // Wakes every 100 ms of real time to compare with the last sign of life, which the console
    // refreshes at each poll and delay.
    while (!turn_changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return turn_ == Turn::test; })) {
        const RealClock::time_point last{RealClock::duration{last_sign_of_life_.load()}};
        if (RealClock::now() - last > limit) watchdog_fires();
    }
}

void Rig::watchdog_fires() {
    // The console's thread is still running the code that never came back,
    // so neither this test nor any later one in this process can go on.
    const std::vector<std::string> steps = runtime::logged_steps();
    std::ostringstream text;
    text << "rig watchdog: the console code has kept the baton for " << watchdog_s_
         << " s of real time without an input step or a plain delay (virtual clock at " << now_ms() << " ms); ";
    if (steps.empty()) {
        text << "no step logged";
    } else {
        text << "last step: " << steps.back();
        // With 20 logged steps, first is 12: steps 12 to 18 are listed after step 19, eight steps
        // named in all.
        const size_t first = steps.size() > kStepsNamed ? steps.size() - kStepsNamed : 0;
        text << " (the steps before it, oldest first:";
        for (size_t i = first; i + 1 < steps.size(); ++i) text << " " << steps[i];
        text << ")";
    }
    ADD_FAILURE() << text.str();
    std::fprintf(stderr, "%s\n", text.str().c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit skips destructors, whose join would wait forever on the stuck thread; the flushes
    // above get the message out first.
    std::_Exit(1);
}

void Rig::give_baton_to_test_and_wait() {
    std::unique_lock lock(mutex_);
    turn_ = Turn::test;
    turn_changed_.notify_all();
    // The console's thread blocks here until the test hands the baton on again or the destructor
    // stops it.
    turn_changed_.wait(lock, [this] { return turn_ == Turn::console; });
    if (stopping_) throw RigStop{};
}

void Rig::hand_back_if_due() {
    // A test that calls console code on its own thread keeps the baton.
    if (!on_console_thread()) return;
    // Asked on the console's thread while the test's thread waits, so the condition may read
    // console state without locking.
    const bool stop = stop_condition_ != nullptr && (*stop_condition_)();
    if (stop || machine_->clock.now_ms >= target_ms_) give_baton_to_test_and_wait();
}

void Rig::console_main(Program program) {
    {
        std::unique_lock lock(mutex_);
        turn_changed_.wait(lock, [this] { return turn_ == Turn::console; });
    }
    // Stays empty when the program returned or the rig stopped it.
    std::optional<int> code;
    try {
        program();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    } catch (const RigStop&) {
    }
    std::unique_lock lock(mutex_);
    exit_code_ = code;
    // Once finished_ is set, hand_to_console returns at once.
    finished_ = true;
    turn_ = Turn::test;
    turn_changed_.notify_all();
}

void Rig::on_take_input(void* context) { static_cast<Rig*>(context)->hand_over_host_keys(); }

void Rig::hand_over_host_keys() {
    for (const char c : host_keys_) machine_->text.push_key(static_cast<uint8_t>(c));
    host_keys_.clear();
}

void Rig::on_poll(void* context) {
    auto* self = static_cast<Rig*>(context);
    ++self->polls_;
    // Text typed at the host reaches the console at the poll count set by type_at_host, or sooner
    // when the console takes input.
    if (!self->host_keys_.empty() && self->polls_ >= self->host_keys_read_at_) self->hand_over_host_keys();
    // Each poll moves the virtual clock on by tick_ms.
    self->machine_->advance_ms(self->tick_ms_);
    self->last_sign_of_life_ = RealClock::now().time_since_epoch().count();
    self->run_due_actions();
    self->hand_back_if_due();
}

void Rig::on_delay(void* context, uint32_t delay_ms) {
    auto* self = static_cast<Rig*>(context);
    platform::Machine& m = *self->machine_;
    const uint64_t target_ms = m.clock.now_ms + delay_ms;
    // As the host's delay: the clock moves on frame by frame, and in the
    // millisecond before each frame the card sends, the inputs due by then
    // are set and the show's work for that frame runs where the console
    // lets it (the same call and conditions as the host's).
    for (;;) {
        // Work runs in the millisecond before each frame: from clock 0 with a delay of 50 and a
        // frame due at 23, work runs at 22, the clock goes to 23, and so on until the next work
        // time is 50 or later.
        const uint64_t work_ms = host::next_frame_ms(m) - 1;
        if (work_ms >= target_ms) break;
        m.advance_ms(static_cast<uint32_t>(work_ms - m.clock.now_ms));
        self->last_sign_of_life_ = RealClock::now().time_since_epoch().count();
        self->run_due_actions();
        runtime::run_show_work_in_delay();
        m.advance_ms(1);
    }
    // The rest of the delay after the last frame before its end.
    m.advance_ms(static_cast<uint32_t>(target_ms - m.clock.now_ms));
    self->last_sign_of_life_ = RealClock::now().time_since_epoch().count();
    self->run_due_actions();
    self->hand_back_if_due();
}

void Rig::at(uint32_t at_ms, std::function<void()> action) {
    // Times are relative to the virtual clock now.
    actions_.emplace_back(machine_->clock.now_ms + at_ms, std::move(action));
}

void Rig::run_due_actions() {
    // Console code an action runs can reach the hooks again; this guard keeps those calls from
    // running actions inside an action.
    if (actions_.empty() || running_actions_) return;
    running_actions_ = true;
    actions_thread_ = std::this_thread::get_id();
    // The due actions in the order of their times (of equal times, in the
    // order they were set); an action may set further ones.
    for (;;) {
        // min_element gives the first of equal times, which keeps equal times in the order they
        // were set.
        const auto due = std::min_element(actions_.begin(), actions_.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
        if (due == actions_.end() || due->first > machine_->clock.now_ms) break;
        // Taken out and erased before running, since the action may add to actions_ and move its
        // elements.
        const std::function<void()> action = std::move(due->second);
        actions_.erase(due);
        action();
    }
    running_actions_ = false;
}

namespace {
constexpr int kConsoleSlot = 0;  // the console surface is on the card at C800h

// Two universes per card: universes 1 and 2 are slot 0, halves 1 and 2; universe 3 is slot 1, half
// 1.
int universe_slot(int universe) { return (universe - 1) / 2; }
int universe_half(int universe) { return (universe - 1) % 2 + 1; }
}  // namespace

void Rig::press_matrix(int row, int column, uint32_t hold_ms) {
    machine_->cards.press(kConsoleSlot, row, column);
    // The console runs for hold_ms with the key down, then for hold_ms again after the release.
    run_ms(hold_ms);
    machine_->cards.release(kConsoleSlot, row, column);
    run_ms(hold_ms);
}

bool Rig::key_position(int16_t key, int& row, int& column) const {
    // A key of the layout is where the layout's matrix gives that key back.
    if (key >= 1 && key < runtime::kKeyCodes) {
        const uint16_t c = runtime::key_led_column[static_cast<size_t>(key)];
        const uint16_t r = runtime::key_led_row[static_cast<size_t>(key)];
        // The position must give the key back from the matrix, so a code that is not in the loaded
        // layout is refused.
        if (c < runtime::kMatrixColumns && r < runtime::kMatrixRows && runtime::key_matrix[c][r] == key) {
            row = r;
            column = c;
            return true;
        }
    }
    ADD_FAILURE() << "key " << key << " is not in the loaded key layout";
    return false;
}

void Rig::press(int16_t key, uint32_t hold_ms) {
    int row = 0;
    int column = 0;
    if (key_position(key, row, column)) press_matrix(row, column, hold_ms);
}

void Rig::hold(int16_t key, uint32_t run_ms) {
    int row = 0;
    int column = 0;
    if (!key_position(key, row, column)) return;
    machine_->cards.press(kConsoleSlot, row, column);
    if (run_ms > 0) this->run_ms(run_ms);
}

void Rig::release(int16_t key, uint32_t run_ms) {
    int row = 0;
    int column = 0;
    if (!key_position(key, row, column)) return;
    machine_->cards.release(kConsoleSlot, row, column);
    if (run_ms > 0) this->run_ms(run_ms);
}

void Rig::type(std::string_view text) {
    for (const char c : text) machine_->text.push_key(static_cast<uint8_t>(c));
}

void Rig::type_at_host(std::string_view text) {
    // The first text sets delivery two polls on; text typed before then joins the same delivery.
    if (host_keys_.empty()) host_keys_read_at_ = polls_ + 2;
    host_keys_.append(text);
}

void Rig::set_master_fader(int master, uint8_t raw) { machine_->cards.set_master_fader(kConsoleSlot, master, raw); }
void Rig::set_playback_fader(int playback, uint8_t raw) {
    machine_->cards.set_playback_fader(kConsoleSlot, playback, raw);
}
void Rig::set_function_belt(int belt, int byte, uint8_t value) {
    machine_->cards.set_function_belt(kConsoleSlot, belt, byte, value);
}
void Rig::set_sequence_belt(int belt, int byte, uint8_t value) {
    machine_->cards.set_sequence_belt(kConsoleSlot, belt, byte, value);
}
void Rig::move_trackerball(int dx_mickeys, int dy_mickeys) { platform::mouse_move(dx_mickeys, dy_mickeys); }
void Rig::set_trackerball_buttons(uint16_t buttons) { platform::mouse_set_buttons(buttons); }

void Rig::click(uint16_t buttons, uint32_t down_ms, uint32_t up_ms) {
    set_trackerball_buttons(buttons);
    run_ms(down_ms);
    set_trackerball_buttons(0);
    run_ms(up_ms);
}

void Rig::click_at(int16_t x, int16_t y, uint16_t buttons, uint32_t down_ms, uint32_t up_ms) {
    machine_->mouse.x = x;
    machine_->mouse.y = y;
    click(buttons, down_ms, up_ms);
}
void Rig::set_dmx_input(int universe, int channel, uint8_t value) {
    machine_->cards.set_dmx_input(universe_slot(universe), universe_half(universe), channel, value);
}

uint8_t Rig::dmx(int universe, int channel) const {
    return machine_->cards.dmx_sent(universe_slot(universe), universe_half(universe), channel);
}

platform::LedState Rig::led(int row, int column) const { return machine_->cards.led(kConsoleSlot, row, column); }

platform::LedState Rig::key_led(int16_t key) const {
    if (key < 1 || key >= runtime::kKeyCodes) return platform::LedState::off;
    return led(runtime::key_led_row[static_cast<size_t>(key)], runtime::key_led_column[static_cast<size_t>(key)]);
}

uint8_t Rig::key_led_state(int16_t key) const {
    if (key < 1 || key >= runtime::kKeyCodes) return 0;
    const int row = runtime::key_led_row[static_cast<size_t>(key)];
    const int column = runtime::key_led_column[static_cast<size_t>(key)];
    const platform::LedState first = led(row, column);
    const platform::LedState second = led(row + runtime::second_led_offsets.row, column + runtime::second_led_offsets.column);
    const bool blinking = first == platform::LedState::blinking || second == platform::LedState::blinking;
    // 1 for the first LED lit, 2 for the second, 3 for both; times 10 when either blinks, so a
    // blinking first LED alone gives 10.
    const int colours = (first != platform::LedState::off ? 1 : 0) + (second != platform::LedState::off ? 2 : 0);
    return static_cast<uint8_t>(blinking ? colours * 10 : colours);
}

std::string Rig::lcd(int display, int line) const { return machine_->cards.lcd_line(kConsoleSlot, display, line); }
std::string Rig::text_row(int row) const { return machine_->text.row_text(row); }
uint8_t Rig::pixel(int x, int y) const { return machine_->graphics.pixel(x, y); }

std::vector<platform::Tone> Rig::tones() const {
    return machine_->speaker.tones.to_vector();
}

std::optional<int> run_catching_exit(const std::function<void()>& fn) {
    platform::Machine& m = platform::machine();
    // Runs fn on the current machine with only the exit hook replaced, and puts all hooks back
    // once fn returns or exits.
    const platform::RunHooks saved = m.hooks;
    m.hooks.exit = &throw_program_exit;
    std::optional<int> code;
    try {
        fn();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    m.hooks = saved;
    return code;
}

}  // namespace rig
