/*
 * Keeps one text per console mode and reports a mode only when its text changes. Each of the seven
 * compose functions in kModes writes its mode's words into a 96-byte buffer. note_modes_shown
 * fills known with all of them and sets noted. After that, say_mode_changes recomposes each text,
 * compares it with known and passes any changed text to platform::screen_says. Until
 * note_modes_shown has run, say_mode_changes does nothing.
 */
#include "ui/mode_echo.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "playback/cue_info_line.h"
#include "playback/playback_wing.h"
#include "platform/screen_text.h"
#include "runtime/console_state.h"
#include "runtime/timers.h"
#include "ui/edit_keys.h"
#include "ui/main_screen.h"

namespace ui {

namespace {

constexpr size_t kModeWordsBytes = 96;  // the longest words with room to spare
using Words = std::array<char, kModeWordsBytes>;

bool mode_set(uint32_t bit) { return (runtime::mode_flags & bit) != 0; }
const char* on_off(bool on) { return on ? "ON" : "OFF"; }

void edit_mode_words(Words& out) { std::snprintf(out.data(), out.size(), "EDIT MODE: %s", edit_mode_text()); }

void fixture_step_words(Words& out) {
    std::snprintf(out.data(), out.size(), "FIXTURE STEP %s", on_off(mode_set(runtime::MODE_FIXTURE_STEP)));
}

void cue_timing_words(Words& out) {
    std::snprintf(out.data(), out.size(), "%s",
                  mode_set(runtime::MODE_CUE_TIMING) ? "CUE TIMING ON (CUEFADING ACTIVE MARKED)" : "CUE TIMING OFF");
}

void blind_words(Words& out) {
    std::snprintf(out.data(), out.size(), "BLIND %s", on_off((runtime::run_flags & runtime::RUN_BLIND) != 0));
}

void freeze_words(Words& out) {
    const bool show_time = runtime::show_time_frozen == 1;
    // OFF only when no playback, sequence or fixture is frozen and show time runs; otherwise all
    // three counts are given, zeros included.
    if (frozen_playback_count == 0 && frozen_sequence_count == 0 && frozen_fixture_count == 0 && !show_time) {
        std::snprintf(out.data(), out.size(), "FREEZE OFF");
        return;
    }
    std::snprintf(out.data(), out.size(), "FREEZE ON: PLAYBACKS %d  SEQUENCES %d  FIXTURES %d%s",
                  frozen_playback_count, frozen_sequence_count, frozen_fixture_count,
                  show_time ? "  SHOW TIME FROZEN" : "");
}

// The status marks are lit while the show default is ON (its bit clear).
void show_default_words(Words& out) {
    std::snprintf(out.data(), out.size(), "SHOW DEFAULT: PLAYBACKS TRANSPARENT %s  SEQUENCES TRANSPARENT %s",
                  on_off(!mode_set(runtime::MODE_AUTO_PLAYBACKS)), on_off(!mode_set(runtime::MODE_AUTO_SEQUENCES)));
}

void transparent_mode_words(Words& out) {
    std::snprintf(out.data(), out.size(), "TRANSP SEQ: %s  PLB: %s",
                  playback::transparency_name(playback::sequence_transparent_mode),
                  playback::transparency_name(playback::playback_transparent_mode));
}

using Compose = void (*)(Words&);
// This order is the order in which changes are said; known has one entry per element.
constexpr std::array<Compose, 7> kModes = {
    &edit_mode_words,  &fixture_step_words, &cue_timing_words,       &blind_words,
    &freeze_words,     &show_default_words, &transparent_mode_words,
};

std::array<Words, kModes.size()> known{};  // the words of each mode as last shown
bool noted = false;                        // the status line was drawn once

}  // namespace

void note_modes_shown() {
    // Composes straight into known, so the state at this moment is recorded without being said.
    for (size_t i = 0; i < kModes.size(); ++i) kModes[i](known[i]);
    noted = true;
}

void say_mode_changes() {
    if (!noted) return;
    Words now{};
    for (size_t i = 0; i < kModes.size(); ++i) {
        kModes[i](now);
        // Only a changed mode is copied and said; several changes in one call are said in array
        // order.
        if (std::strcmp(now.data(), known[i].data()) == 0) continue;
        known[i] = now;
        platform::screen_says(std::string_view(now.data()));
    }
}

void reset_mode_echo_globals() {
    // With noted false, say_mode_changes compares nothing until note_modes_shown runs again.
    known = {};
    noted = false;
}

}  // namespace ui
