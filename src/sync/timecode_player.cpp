/*
 * Drives a loaded event list from the selected timecode source. Each poll, run_timecode_tick reads
 * the list time and then calls lock_at_known_start or follow_lock to decide whether the player is
 * locked. While locked, it fires the next event once that event's time is reached. When lock is
 * regained, regain_lock finds the first event at or after the relock time and, by the setup
 * option, replays the earlier events so the output matches that point. State is kept in
 * timecode_player and the generator's resync stamp; start_timecode_player must run after the
 * source starts so its start time can lock the first reading.
 */
#include "sync/timecode_player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

#include "memories/master_state.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_output.h"
#include "playback/key_groups.h"
#include "playback/output_merge.h"
#include "playback/playback_flash.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "playback/sequence_commands.h"
#include "runtime/card_discovery.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "sync/cd_requests.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_display.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_record.h"
#include "sync/sync_services.h"

namespace synchro {

// The player's shared state: reset to its defaults by reset_timecode_player and by
// start_timecode_player, and advanced only by run_timecode_tick and regain_lock.
TimecodePlayerState timecode_player;

namespace {

// The largest change in seconds between two polls that still counts as continuous; a jump in
// either direction beyond it drops lock.
constexpr double kLargestStep_s = 1.0;
// A reading that stays unchanged for this many accumulated milliseconds also drops lock.
constexpr int32_t kFrozenLimit_ms = 5000;
constexpr int16_t kGoodTicksToLock = 4;  // lock at the fifth good poll
// While locked, the CD's generator is stopped and restarted once this many milliseconds have
// passed since the last resync.
constexpr uint32_t kGeneratorResync_ms = 10000;
// Added to the first track's start so that readings just inside the first audio still count as
// before it.
constexpr double kCdFloorMargin_s = 0.5;
// The dimensions of go_to_cue's slot space: pages × cues × points, numbered from 1.
constexpr int kCuePages = 16;
constexpr int kCuesPerPage = 70;
constexpr int kCuePoints = 10;
// Action numbers in "S sequence action value" texts.
constexpr int kSequenceRunAction = 1;
constexpr int kSequenceDirectionAction = 2;
constexpr int kSequenceSyncAction = 3;
constexpr int kSequenceTriggerAction = 4;
constexpr int kSequenceGoAction = 5;

// The generator that follows the CD: the clock of its last resynchronisation.
uint32_t resync_stamp_ms = 0;
// Set on the first tick, so the first resync interval counts from that tick's clock and not from
// 0.
bool resync_stamp_set = false;

// The event's first character in upper case; an empty text gives NUL, which matches no letter.
char event_letter(int32_t i) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(timecode_event(i).text[0])));
}

// "END" in any case ends the list, as the table shows it.
bool is_end_text(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text == "END";
}

// While this flag is set, execute_timecode_event parses nothing and reports success.
bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }

// The times before the first audio of the disc do not count on relock.
double relock_floor() {
    // Only the CDROM source with a ready disc has a floor; track 1's start is converted from
    // frames to seconds, so a start at 2 s gives a floor of 2.5 s.
    if (timecode_source != kTimecodeSourceCdrom || cd_state.disc_ready == 0) return 0.0;
    return cd_state.track_start[1] / static_cast<double>(kCdFramesPerSecond) + kCdFloorMargin_s;
}

// Event times below the floor are raised to it: with a floor of 2.5 s and t = 1.0, an event at 0
// counts as 2.5 and is chosen. The loop never returns the last event; when no earlier event
// qualifies, the result is count.
int32_t first_event_at_or_after(double t) {
    const double floor = relock_floor();
    for (int32_t i = 1; i <= timecode_list.count - 1; ++i) {
        if (std::max(timecode_event(i).time, floor) >= t) return i;
    }
    return timecode_list.count;
}

// The events that make the show's state at the next event: from the last
// cue on.
void rebuild_from_last_cue(int32_t next) {
    // Searches backwards for the latest C or P event before next; without one, nothing is rebuilt.
    int32_t cue = 0;
    for (int32_t i = next - 1; i >= 1 && cue == 0; --i) {
        if (event_letter(i) == 'C' || event_letter(i) == 'P') cue = i;
    }
    if (cue == 0) return;
    // For each sequence, the latest "S s 1 x" run event at or before the cue is replayed, which
    // restores its run state.
    for (int s = 1; s <= playback::kSequences; ++s) {
        for (int32_t i = cue; i >= 1; --i) {
            int seq = 0, action = 0;
            if (event_letter(i) == 'S' &&
                std::sscanf(event_text(timecode_event(i)).data(), "%*c %d %d", &seq, &action) == 2 && seq == s &&
                action == kSequenceRunAction) {
                execute_timecode_event(i);
                break;
            }
        }
    }
    // The latest R event at or before the cue is replayed once.
    for (int32_t i = cue; i >= 1; --i) {
        if (event_letter(i) == 'R') {
            execute_timecode_event(i);
            break;
        }
    }
    execute_timecode_event(cue);
    // The events after the cue are replayed with the effects flag cleared, and the flag is then
    // set again whether or not it was set before. M, F and G are skipped, because they would
    // recall a memory, start a flash override or jump the source.
    runtime::run_flags &= ~runtime::RUN_EFFECTS_RUNNING;
    for (int32_t i = cue + 1; i < next; ++i) {
        const char letter = event_letter(i);
        if (letter != 'M' && letter != 'F' && letter != 'G') execute_timecode_event(i);
    }
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
}

void push_memory(int m) {
    if (m >= 1 && m <= memories::kMemories) memories::apply_memory_to_output(static_cast<int16_t>(m), 1);
}

// After a cue: the memories of the running sequences reach the output.
void push_running_sequences() {
    // Goes from the last sequence down to 1, running sequences only. It pushes the start memory,
    // and, when the trigger is 0, the loop memories (clamped to kLoopMemories) and then the end
    // memory.
    for (int s = playback::kSequences; s >= 1; --s) {
        const playback::SequenceRecord& r = playback::sequence_table[static_cast<size_t>(s)];
        if (playback::sequence_run_state(r) != 1) continue;
        push_memory(r.start_memory);
        if (playback::sequence_trigger(r) != 0) continue;
        for (int k = 1; k <= r.loop_length && k <= playback::kLoopMemories; ++k) {
            push_memory(r.loop_memories[static_cast<size_t>(k)]);
        }
        push_memory(r.end_memory);
    }
}

void rebuild_all_events(int32_t next) {
    runtime::run_flags &= ~runtime::RUN_EFFECTS_RUNNING;
    // Replays every event before next and pushes the running sequences after each cue, with
    // effects off as in rebuild_from_last_cue.
    for (int32_t i = 1; i < next; ++i) {
        if (timecode_event(i).text[0] == 'G') continue;  // an empty text reads as its NUL
        execute_timecode_event(i);
        if (event_letter(i) == 'C' || event_letter(i) == 'P') push_running_sequences();
    }
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
}

void regain_lock() {
    TimecodePlayerState& p = timecode_player;
    // Lock is taken before anything else; with an empty list, the player stays at event 1 and
    // nothing is rebuilt.
    p.unlocked = 0;
    p.next_event = 1;
    if (timecode_list.count == 0) return;
    p.next_event = first_event_at_or_after(p.relock_time);
    const uint8_t option = setup::setup_data.u8(setup::kSetupTimecodeOption);
    if (option == kRebuildFromLastCue) {
        rebuild_from_last_cue(p.next_event);
    } else if (option == kRebuildAllEvents) {
        rebuild_all_events(p.next_event);
    } else {
        return;
    }
    playback::mark_all_channels_dirty();
    // Re-read because the replay took time, so the next step is measured from now.
    p.now = read_timecode_seconds();
}

// Lock kept or lost, regained after five good polls, by the step d of the
// time since the previous poll.
void follow_lock(double d) {
    TimecodePlayerState& p = timecode_player;
    if (p.unlocked == 0) {
        // While locked, frozen_ms accumulates clock_delta only while d is exactly 0 and resets on
        // any movement; for example, 5000 ms without change drops lock.
        p.frozen_ms = d == 0.0 ? p.frozen_ms + static_cast<int32_t>(runtime::clock_delta) : 0;
        if (d < -kLargestStep_s || d > kLargestStep_s || p.frozen_ms >= kFrozenLimit_ms) {
            p.unlocked = 1;
            p.frozen_ms = 0;
            p.good_ticks = 0;
        }
        return;
    }
    // While unlocked, each forward step of at most 1 s counts, and the first such step sets the
    // relock time to the previous reading. A backward or oversized step restarts the count, and a
    // zero step leaves it unchanged. For example, readings 10.00, 10.04 … 10.20 lock with
    // relock_time 10.00.
    if (d > 0.0 && d <= kLargestStep_s) {
        if (p.good_ticks == 0) p.relock_time = p.previous;
        ++p.good_ticks;
    } else if (d != 0.0) {
        p.good_ticks = 0;
    }
    if (p.good_ticks > kGoodTicksToLock) regain_lock();
}

// A source that the console started at a known list time needs no five
// good polls to prove where it stands: a first reading at most a step past
// that start locks at once, relocked at the start. So an event listed at the
// start fires in the first poll, the frame of PLAY, not six frames later.
bool lock_at_known_start() {
    TimecodePlayerState& p = timecode_player;
    // std::exchange consumes the start time, so only the first tick after a start can use it; a
    // start of 12.0 and a first reading of 12.04 lock at 12.0.
    const double start = std::exchange(p.start_time, kNoStartTime);
    if (start == kNoStartTime || p.unlocked == 0) return false;
    const double d = p.now - start;
    if (d < 0.0 || d > kLargestStep_s) return false;
    p.relock_time = start;
    regain_lock();
    return true;
}

// The list time the selected source was started at, when the console
// started it there: the PC timer's anchor, the disc's play position.
double known_start_time() {
    // The PC timer's anchor counts as its start whether or not it is running.
    if (timecode_source == kTimecodeSourcePcTimer) return pc_timer_base;
    if (timecode_source == kTimecodeSourceCdrom && cd_state.disc_ready != 0 && cd_state.play_state == kCdPlaying) {
        const CdTime& at = cd_state.current_position;
        // Hours are given as 0; only the disc's minutes, seconds and frames form the time.
        return convert_timecode_to_seconds(0, static_cast<int16_t>(at.minutes), static_cast<int16_t>(at.seconds),
                                           at.frames);
    }
    return kNoStartTime;
}

// With the CDROM source the card's generator carries the list time: it is
// restarted every 10 s while locked, stopped on losing lock and started on
// regaining it.
void keep_generator_with_cd(int16_t unlocked_on_entry) {
    // Acts only for the CDROM source with a sync interface selected.
    if (timecode_source != kTimecodeSourceCdrom || runtime::sync_interface_selector == 0) return;
    const uint32_t clock = runtime::clock_ms;
    const int16_t unlocked = timecode_player.unlocked;
    if (unlocked == unlocked_on_entry) {
        // The clock being below the stamp means it wrapped around, which also forces a resync.
        if (unlocked == 0 && (clock < resync_stamp_ms || clock - resync_stamp_ms > kGeneratorResync_ms)) {
            stop_smpte_generator();
            follow_cd_with_generator();
            resync_stamp_ms = clock;
        }
        return;
    }
    // A change of lock during this tick stops the generator when lock is lost or starts it when
    // lock is regained, and restarts the interval.
    if (unlocked != 0) {
        stop_smpte_generator();
    } else {
        follow_cd_with_generator();
    }
    resync_stamp_ms = clock;
}

}  // namespace

void reset_timecode_player_globals() {
    timecode_player = {};
    resync_stamp_ms = 0;
    resync_stamp_set = false;
}

// The mode goes idle and the clock is initialised before the list is freed and the overrides are
// cleared.
void init_timecode_player() {
    reset_timecode_player_globals();
    timecode_mode = kTimecodeIdle;
    init_timecode_clock();
    free_timecode_list();
    reset_fader_overrides();
}

// An override whose remaining time went below 0 is ended through set_fader_event with on = 0,
// which also clears its pressed-at time.
void end_expired_fader_overrides() {
    for (int m = 1; m <= memories::kMasters; ++m) {
        const auto i = static_cast<size_t>(m);
        if (memories::master_timecode_flash[i] != 0 && memories::master_timecode_remaining_s[i] < 0.0) {
            set_fader_event(m, 0, 0.0);
        }
    }
    for (int pb = 1; pb <= playback::kPlaybacks; ++pb) {
        const auto i = static_cast<size_t>(pb);
        if (playback::playback_timecode_flash[i] != 0 && playback::playback_timecode_remaining_s[i] < 0.0) {
            set_fader_event(kPlaybackFaderBase + pb, 0, 0.0);
        }
    }
}

void reset_timecode_player() {
    timecode_player = {};
}

void start_timecode_player() {
    // The reset comes first because it puts start_time back to kNoStartTime before the known start
    // is noted.
    reset_timecode_player();
    if (timecode_source == kTimecodeSourcePcTimer) anchor_pc_timer(display_time);
    timecode_player.start_time = known_start_time();
}

void run_timecode_tick() {
    TimecodePlayerState& p = timecode_player;
    if (!resync_stamp_set) {
        resync_stamp_set = true;
        resync_stamp_ms = runtime::clock_ms;
    }
    // Lock as it stood before this tick, so keep_generator_with_cd can see whether it changed.
    const int16_t unlocked_on_entry = p.unlocked;
    p.now = read_timecode_seconds();
    // When the known start locks the reading, follow_lock is skipped for this poll.
    if (!lock_at_known_start()) follow_lock(p.now - p.previous);
    // At most one event fires per poll, so events due together fire on successive polls. An event
    // that returns false (END) turns PLAY idle but not RECORD, and next_event advances in either
    // case.
    if (p.unlocked == 0 && p.next_event >= 1 && p.next_event <= timecode_list.count &&
        timecode_event(p.next_event).time <= p.now) {
        if (!execute_timecode_event(p.next_event) && timecode_mode == kTimecodePlay) timecode_mode = kTimecodeIdle;
        p.last_event = p.next_event;
        ++p.next_event;
    }
    end_expired_fader_overrides();
    draw_timecode_digits(p.now);
    // Stored after use, so the next tick's step is measured against this reading.
    p.previous = p.now;
    keep_generator_with_cd(unlocked_on_entry);
}

// Numbers the text does not give leave the event without effect: an action
// runs only when every field it needs was read.
bool execute_timecode_event(int32_t i) {
    // Indexes outside the list count as success, so the caller carries on.
    if (i < 1 || i > timecode_list.count) return true;
    const std::string text(event_text(timecode_event(i)));
    if (blind()) return true;
    // An empty text becomes ' ', which falls to the default case and returns true.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text.empty() ? ' ' : text[0])));
    int a = 0, b = 0, c = 0;
    double t = 0.0;
    switch (letter) {
        case 'M':
            if (std::sscanf(text.c_str(), "%*c %d", &a) == 1) call_memory_event(a);
            return true;
        case 'C':
            if (std::sscanf(text.c_str(), "%*c %d %d", &a, &b) == 2) call_cue_event(a, b, 1);
            return true;
        case 'P':
            if (std::sscanf(text.c_str(), "%*c %d %d %d", &a, &b, &c) == 3) call_cue_event(a, b, c);
            return true;
        case 'R': return true;
        case 'S':
            // Three numbers take any action; with two numbers, only GO runs, with a value of 0.
            if (std::sscanf(text.c_str(), "%*c %d %d %d", &a, &b, &c) == 3) {
                run_sequence_event(a, b, c);
            } else if (std::sscanf(text.c_str(), "%*c %d %d", &a, &b) == 2 && b == kSequenceGoAction) {
                run_sequence_event(a, b, 0);
            }
            return true;
        case 'F':
            if (std::sscanf(text.c_str(), "%*c %d %lf", &a, &t) == 2) set_fader_event(a, 1, t);
            return true;
        case 'G':
            // The jump happens only during play or record, never while the list is being edited
            // idle.
            if (std::sscanf(text.c_str(), "%*c %lf", &t) == 1 &&
                (timecode_mode == kTimecodePlay || timecode_mode == kTimecodeRecord)) {
                jump_timecode(t);
            }
            return true;
        // Unknown letters succeed; only the text END, in any case, returns false.
        default: return !is_end_text(text);
    }
}

void call_memory_event(int n) {
    if (n >= 1 && n <= memories::kMemories) memories::recall_memory(static_cast<int16_t>(n), 0);
}

void call_cue_event(int page, int cue, int point) {
    if (page < 1 || page > kCuePages || cue < 1 || cue > kCuesPerPage || point < 1 || point > kCuePoints) return;
    // For example, page 2, cue 3, point 4 gives 700 + 20 + 4 = 724; the largest slot, 11200, fits
    // in uint16_t.
    const int slot = (page - 1) * kCuesPerPage * kCuePoints + (cue - 1) * kCuePoints + point;
    playback::go_to_cue(static_cast<uint16_t>(slot), 0, 0);
}

// Sequence 0 stands for every sequence with GO only; other numbers outside
// 1..4 have no sequence behind them.
void run_sequence_event(int s, int action, int value) {
    if (action == kSequenceGoAction) {
        // GO accepts sequence 0 as well as 1..kSequences.
        if (s >= 0 && s <= playback::kSequences) playback::go_sequence(static_cast<int16_t>(s), 0);
        return;
    }
    if (s < 1 || s > playback::kSequences) return;
    const auto seq = static_cast<int16_t>(s);
    const playback::SequenceRecord& r = playback::sequence_table[static_cast<size_t>(s)];
    switch (action) {
        case kSequenceRunAction:
            // Each setting is changed only when it differs from value, so run and sync are toggled
            // and never set directly.
            if (playback::sequence_run_state(r) != value) playback::toggle_sequence_run(seq, 0);
            break;
        case kSequenceDirectionAction:
            if (playback::sequence_direction(r) != value) {
                playback::set_sequence_direction(seq, 0, static_cast<int16_t>(value));
            }
            break;
        case kSequenceSyncAction:
            if (playback::sequence_sync(r) != value) playback::toggle_sequence_sync(seq, 0);
            break;
        case kSequenceTriggerAction:
            if (playback::sequence_trigger(r) != value) {
                playback::set_sequence_trigger_mode(seq, 0, static_cast<int16_t>(value));
            }
            break;
        default: break;
    }
}

// Masters 1..kMasters and playback faders 101 onwards map to playback 1 onwards; any other number
// is ignored. Turning a fader on sets its remaining time; turning it off clears its pressed-at
// time.
void set_fader_event(int n, int on, double seconds) {
    if (n >= 1 && n <= memories::kMasters) {
        const auto m = static_cast<size_t>(n);
        memories::master_timecode_flash[m] = on != 0 ? 1 : 0;
        if (on != 0) {
            memories::master_timecode_remaining_s[m] = seconds;
        } else {
            master_flash_pressed_at[m] = kNotPressed;
        }
    } else if (n >= kFirstPlaybackFader && n < kFirstPlaybackFader + playback::kPlaybacks) {
        const auto p = static_cast<size_t>(n - kPlaybackFaderBase);
        playback::playback_timecode_flash[p] = on != 0 ? 1 : 0;
        if (on != 0) {
            playback::playback_timecode_remaining_s[p] = seconds;
        } else {
            playback_flash_pressed_at[p] = kNotPressed;
        }
        // Only playbacks also get a flash key press or release.
        playback::handle_flash_key(static_cast<int16_t>(p), on != 0 ? playback::kFlashPress : playback::kFlashRelease);
    }
}

void jump_timecode(double t) {
    // The PC timer is re-anchored at t. The internal source restarts only with a sync interface,
    // and the CD only with a ready disc; any other source ignores the jump.
    if (timecode_source == kTimecodeSourcePcTimer) {
        anchor_pc_timer(t);
    } else if (timecode_source == kTimecodeSourceInternal && runtime::sync_interface_selector != 0) {
        display_time = t;
        stop_timecode_source();
        start_timecode_source();
    } else if (timecode_source == kTimecodeSourceCdrom && cd_state.disc_ready != 0) {
        place_cd_at(t, false);
        stop_timecode_source();
        start_timecode_source();
    }
}

}  // namespace synchro
