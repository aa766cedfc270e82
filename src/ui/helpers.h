// Drawing, text and sound helpers that nearly every screen, dialog and
// command calls: timed waits that keep the console running, the held-key
// test, the two tones and the periodic jobs' tone, filled boxes and text
// buttons, the cached text style, the writers of the two bitmap fonts, the
// palette set-up, a few integer scalings and two questions about the
// sequences.
//
// Coordinates are screen pixels of the 640 x 480 screen, colours the 16
// colour numbers. The state kept here is the text-style cache and the tone
// of a periodic job still to end.
#pragma once
#include <array>
#include <cstdint>

#include "platform/graphics.h"
#include "runtime/key_codes.h"

namespace ui {

// Time a key must be held before its command runs (LOAD, SAVE, SETUP, blind on).
constexpr uint32_t kKeyHoldTime_ms = 1000;
// The held key's LED changes state when more than this has passed.
constexpr uint32_t kHeldKeyBlink_ms = 50;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_helpers_globals();

// Waits up to wait_ms, running the background poll, and ends early as soon
// as any input is pending. Nothing is consumed: the input stays pending.
// Time moves only with the timer step of the poll's periodic jobs, so while
// the fixture setup is open the wait ends on input only.
void wait_ticks_or_key(uint32_t wait_ms);

// Blinks the key's LED while waiting up to wait_ms for an event of that key
// (of any key for KEY_ANY); events of other keys are read and dropped. True
// when the time passed without an event of the key, i.e. the key was held.
// The LED is left as the last blink left it.
bool wait_key_held(int16_t key, uint32_t wait_ms);

// The blink of a key that must be held: when more than kHeldKeyBlink_ms have
// passed since blink_mark_ms, the mark moves to now and the key's LED turns
// on when it was off, else off.
void blink_held_key_led(int16_t key, uint32_t& blink_mark_ms);

// The error tone: the console's one sound for a refusal or a failure.
constexpr int32_t kErrorTone_hz = 400;
constexpr uint32_t kErrorTone_ms = 2000;

// A tone that any input ends early (the input stays pending); the background
// poll keeps running meanwhile. Without an interface card as the clock there
// is no wait: the tone is a click. Silent when the beeper is off.
// Asked by a periodic job, it is a job's tone (below).
void beep_interruptible(int32_t freq_hz, uint32_t duration_ms);

// A tone of a fixed length: a plain delay that polls nothing, also taken
// when the beeper is off (then silent). Asked by a periodic job, it is a
// job's tone (below).
void beep(int32_t freq_hz, uint32_t duration_ms);
// The same tone heard also with the beeper off (a failure the operator must
// not miss). Asked by a periodic job, it is a job's tone, silent with the
// beeper off.
void beep_even_with_beeper_off(int32_t freq_hz, uint32_t duration_ms);

// A job's tone: a periodic job never waits, so its tone starts and the job
// goes on; the poll ends the tone once it has sounded its length (silent
// with the beeper off). The speaker has one voice and the foreground's tone
// keeps it: a job's tone that comes while the foreground's sounds waits for
// its end, and one that the foreground's tone breaks into sounds the rest of
// its length after it. Jobs' tones asked one after another sound one after
// another (four at most are kept: the one sounding and three waiting behind
// it, or four waiting while the foreground's tone sounds; more asked
// meanwhile are not heard).
void sound_job_tone(int32_t freq_hz, uint32_t duration_ms);
// Every poll: ends the sounding job's tone once its length is over and
// starts the next one waiting, or starts the first waiting once the
// foreground's tone has ended.
void end_or_start_job_tone_when_due();
// Silences the job's tone at once and forgets it (the console is quieted).
void stop_job_tone();

// A solid rectangle, both corners inclusive; the drawing colour is kept.
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// A filled box with the text centred in it, in the current text style; the
// drawing colour is kept.
void draw_text_button(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill_colour, const char* text,
                      int16_t text_colour);

// The text style, skipped when the font, direction and size equal the ones
// last passed here. A style set directly by the graphics call is not seen.
void set_text_style(int16_t font, int16_t direction, int16_t size);

// The drawing state that the periodic jobs, running inside whatever draws,
// may change: the text settings (and the style last passed to
// set_text_style), the colour, the fill style, the line style and the write
// mode. Kept before the jobs and put back after them.
struct DrawingState {
    platform::TextSettings text;
    std::array<int16_t, 3> text_style_passed{};
    int colour = 0;
    platform::FillSettings fill;
    platform::LineSettings line;
    int write_mode = 0;
    bool operator==(const DrawingState&) const = default;
};
DrawingState keep_drawing_state();
// Sets again only what differs from the kept state.
void restore_drawing_state(const DrawingState& kept);

// Text in the 8 x 8 bitmap font (advance 8) and in the small bitmap font
// (rows 1-7 and columns 1-4 of each glyph, advance 4), pixel by pixel: the
// pixels a glyph leaves clear keep what is under them. Characters outside
// 32-126 have no glyph and draw nothing, but still take their advance.
// The 8 x 8 font's characters stand 8 pixels apart.
constexpr int kDefaultTextAdvance = 8;
void draw_bitmap_text(int16_t x, int16_t y, int16_t colour, const char* text);
void draw_small_text(int16_t x, int16_t y, int16_t colour, const char* text);

// Every colour shown black, so a new picture can be built out of sight.
void blank_palette();
// The console's 16 colours.
void set_console_palette();

// True when any sequence A-D runs, or else when cue timing is on.
bool is_any_sequence_running();
// True when a running sequence has its crossfade state set.
bool is_any_sequence_flagged();

// Integer helpers, truncating toward zero, results kept in a byte.
uint8_t divide_by_3_round_up(int16_t v);
uint8_t divide_by_353_round_up(int16_t v);
uint8_t scale_to_113(int16_t v);                // a level 0..255 to a bar of 0..113 pixels
uint8_t scale_to_255(int16_t v, int16_t max);   // 255 from max on, so max <= 0 never divides

// A pseudo-random number 0..n - 1 from the C library generator; 0 when n is
// not positive.
int16_t get_random_below(int16_t n);

// Puts the kept picture of the area back, or draws the area and keeps its
// picture when memory allows (without it the area is drawn again next time).
void draw_from_picture(uint8_t*& picture, int left, int top, int right, int bottom, void (*draw)());

// After a first key of a kind is pressed: its release gives a single key,
// a press of a second key of the same kind a range (*second is that key),
// a press of end_key or ESC the end of the screen. Other keys are passed over.
enum class KeyPair : uint8_t { single, range, end };
KeyPair read_second_key(int16_t first, int16_t end_key, bool (*same_kind)(int16_t), int16_t* second);

// The numbered item (1..70) whose name is to be edited: a fixture key picks
// its number, TEXT let go takes the current item (1 when current is not
// 1..70), ESC picks none (0). The picked key blinks, in both phases when it
// is not the current item; a fixture key is confirmed with a beep.
int16_t pick_item_to_name(int16_t current);

}  // namespace ui
