#include "ui/helpers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "memcheck/memcheck.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "playback/playback_state.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/timers.h"
#include "ui/bitmap_fonts.h"
#include "ui/message_line.h"

namespace ui {

namespace {

// ------------------------------------------------------------------ waits

// The time a wait has run, gathered from the console clock at every look.
// Each wait keeps its own, so a wait that runs inside another (a tone from a
// job of the poll) neither cuts the outer one short nor stretches it. The
// clock only moves with the timer step; when it restarts at 0 the step
// counts no time, and neither does this.
struct WaitClock {
    uint32_t seen_ms = 0;
    uint32_t elapsed_ms = 0;
};

WaitClock start_wait_clock() { return WaitClock{runtime::clock_ms, 0}; }

uint32_t wait_elapsed_ms(WaitClock& wait) {
    const uint32_t now_ms = runtime::clock_ms;
    const uint32_t moved_ms = now_ms >= wait.seen_ms ? now_ms - wait.seen_ms : 0;
    wait.seen_ms = now_ms;
    wait.elapsed_ms = moved_ms > UINT32_MAX - wait.elapsed_ms ? UINT32_MAX : wait.elapsed_ms + moved_ms;
    return wait.elapsed_ms;
}

bool in_fixture_setup() { return (runtime::mode_flags & runtime::MODE_IN_SETUP) != 0; }

void toggle_key_led(int16_t key) {
    if (key < 0 || key >= runtime::kKeyCodes) return;
    const uint8_t lit = runtime::key_led_cache[static_cast<size_t>(key)];
    runtime::set_key_led(key, lit == 0 ? runtime::LED_ON : runtime::LED_OFF);
}

bool beeper_on() { return runtime::console_config.beeper() != 0; }

// ------------------------------------------------------------------ tones

// The jobs' tones in the order asked: the first sounds (or waits while the
// foreground's tone keeps the speaker), each with what is left of its length.
struct JobTone {
    int32_t freq_hz = 0;
    uint32_t left_ms = 0;
};
constexpr size_t kJobTonesKept = 4;  // more asked meanwhile are not heard
std::array<JobTone, kJobTonesKept> job_tones{};
size_t job_tone_count = 0;
bool job_tone_sounding = false;
uint32_t job_tone_since_ms = 0;  // when the first began to sound
// The foreground's tone (beep, beep_interruptible) holds the speaker.
bool foreground_tone = false;

// The time the sounding job's tone has sounded since it began; a clock that
// went back counts as its whole length.
uint32_t job_tone_heard_ms() {
    const uint32_t now_ms = runtime::get_time_ms();
    return now_ms >= job_tone_since_ms ? now_ms - job_tone_since_ms : job_tones[0].left_ms;
}

void drop_first_job_tone() {
    for (size_t i = 1; i < job_tone_count; ++i) job_tones[i - 1] = job_tones[i];
    --job_tone_count;
}

// The first job's tone sounds. A tone sounding before it (another job's,
// also at the same frequency) ends first, so each is a tone of its own.
void start_job_tone_sounding() {
    if (job_tone_sounding) platform::nosound();
    platform::sound(job_tones[0].freq_hz);
    job_tone_since_ms = runtime::get_time_ms();
    job_tone_sounding = true;
}

// The foreground's tone takes the speaker: a job's tone sounding now keeps
// the rest of its length for after it. Its part so far ends here, so the
// foreground's tone starts as a tone of its own (also at the same frequency).
void begin_foreground_tone(bool audible, int32_t freq_hz) {
    if (job_tone_sounding) {
        job_tones[0].left_ms -= std::min(job_tones[0].left_ms, job_tone_heard_ms());
        job_tone_sounding = false;
        platform::nosound();
    }
    foreground_tone = true;
    if (audible) platform::sound(freq_hz);
}

void end_foreground_tone(bool audible) {
    if (audible) platform::nosound();
    foreground_tone = false;
    end_or_start_job_tone_when_due();
}

// ------------------------------------------------------------------ text

struct TextStyleCache {
    int16_t font = -1;
    int16_t direction = -1;
    int16_t size = -1;
};
TextStyleCache text_style_cache;

// The glyphs of a text pixel by pixel: rows x columns of each glyph, one
// advance per character; clear pixels are left as they are.
void draw_glyph_text(const GlyphTable& table, int x, int y, int colour, const char* text, int rows, int columns,
                     int advance) {
    if (text == nullptr) return;
    for (int i = 0; text[i] != '\0'; ++i) {
        const uint8_t* glyph = glyph_of(table, static_cast<unsigned char>(text[i]));
        if (glyph == nullptr) continue;
        const int left = x + advance * i;
        for (int r = 0; r < rows; ++r) {
            for (int k = 0; k < columns; ++k) {
                if (glyph[r * static_cast<int>(kGlyphColumns) + k] != 0) platform::_putpixel(left + k, y + r, colour);
            }
        }
    }
}

constexpr int kDefaultTextRows = 8;
constexpr int kDefaultTextColumns = 8;
constexpr int kSmallTextRows = 7;
constexpr int kSmallTextColumns = 4;
constexpr int kSmallTextAdvance = 4;

// ------------------------------------------------------------------ palette

struct PaletteLevels {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

constexpr int kPaletteEntries = 16;

// The console's colours in 6-bit levels.
constexpr std::array<PaletteLevels, kPaletteEntries> kConsolePalette = {{
    {0, 0, 0},      // 0 black
    {0, 0, 42},     // 1 blue
    {0, 42, 0},     // 2 green
    {0, 42, 42},    // 3 cyan
    {42, 0, 0},     // 4 red
    {42, 0, 42},    // 5 magenta
    {42, 21, 0},    // 6 brown
    {42, 42, 42},   // 7 light grey
    {21, 21, 21},   // 8 dark grey
    {21, 21, 63},   // 9 light blue
    {21, 63, 21},   // 10 light green
    {21, 63, 63},   // 11 light cyan
    {63, 21, 21},   // 12 light red
    {63, 21, 63},   // 13 light magenta
    {63, 63, 21},   // 14 yellow
    {63, 63, 63},   // 15 white
}};

// ------------------------------------------------------------------ sequences

constexpr uint8_t kSequenceRunStateMask = 0x03;
constexpr uint8_t kSequenceRunning = 1;

bool sequence_running(int s) {
    return (playback::sequence_table[static_cast<size_t>(s)].mode & kSequenceRunStateMask) == kSequenceRunning;
}

uint8_t divide_round_up(int16_t v, int divisor) {
    const int quotient = v / divisor;
    return static_cast<uint8_t>(v % divisor == 0 ? quotient : quotient + 1);
}

}  // namespace

void reset_helpers_globals() {
    text_style_cache = {};
    job_tones = {};
    job_tone_count = 0;
    job_tone_sounding = false;
    job_tone_since_ms = 0;
    foreground_tone = false;
}

// ------------------------------------------------------------------ waits and tones

void wait_ticks_or_key(uint32_t wait_ms) {
    WaitClock wait = start_wait_clock();
    while (wait_elapsed_ms(wait) < wait_ms && !runtime::is_input_pending()) runtime::run_background();
}

bool wait_key_held(int16_t key, uint32_t wait_ms) {
    if (in_fixture_setup()) runtime::update_timers();
    WaitClock wait = start_wait_clock();
    uint32_t blink_mark_ms = runtime::clock_ms;
    while (wait_elapsed_ms(wait) < wait_ms) {
        runtime::run_background();
        if (in_fixture_setup()) runtime::update_timers();
        if (runtime::is_input_pending()) {
            int16_t code = 0;
            runtime::get_key(&code);  // a press or a release; one of another key is dropped
            if (code == key || key == runtime::KEY_ANY) break;
        }
        blink_held_key_led(key, blink_mark_ms);
    }
    return wait_elapsed_ms(wait) >= wait_ms;
}

void blink_held_key_led(int16_t key, uint32_t& blink_mark_ms) {
    const uint32_t now_ms = runtime::clock_ms;
    if (now_ms >= blink_mark_ms && now_ms - blink_mark_ms <= kHeldKeyBlink_ms) return;
    blink_mark_ms = now_ms;
    toggle_key_led(key);
}

namespace {

// The error tone tells a refusal: one said in the same words as the last is told again.
void tell_refusal_again(int32_t freq_hz, uint32_t duration_ms) {
    if (freq_hz == kErrorTone_hz && duration_ms == kErrorTone_ms) say_repeated_message_with_error_tone();
}

}  // namespace

namespace {

// As wait_ticks_or_key; a remote cue call or MIDI that the show's commands
// hold for later ends it too, as a key does.
void wait_tone_or_input(uint32_t wait_ms) {
    WaitClock wait = start_wait_clock();
    while (wait_elapsed_ms(wait) < wait_ms && !runtime::is_input_pending() && !runtime::held_input_waits()) {
        runtime::run_background();
    }
}

}  // namespace

void beep_interruptible(int32_t freq_hz, uint32_t duration_ms) {
    tell_refusal_again(freq_hz, duration_ms);
    if (runtime::periodic_jobs_running()) {
        sound_job_tone(freq_hz, runtime::clock_card != 0 ? duration_ms : 0);
        return;
    }
    runtime::input_pending_pc_key = 0;
    const bool audible = beeper_on();
    begin_foreground_tone(audible, freq_hz);
    runtime::run_background();
    if (runtime::clock_card != 0) wait_tone_or_input(duration_ms);
    end_foreground_tone(audible);
    // The release of a key typed on the PC (the key that asked for the tone)
    // does not cut it, but is still read next: the flag taken above would
    // otherwise hold the key down until another key is typed.
    if (runtime::pc_release_pending != 0) runtime::input_pending_pc_key = 1;
}

namespace {

// A foreground tone of a fixed length: the speaker is the foreground's for
// the plain delay, so a job's tone asked meanwhile waits for its end.
void fixed_tone(int32_t freq_hz, uint32_t duration_ms, bool audible) {
    tell_refusal_again(freq_hz, duration_ms);
    if (runtime::periodic_jobs_running()) {
        sound_job_tone(freq_hz, duration_ms);
        return;
    }
    begin_foreground_tone(audible, freq_hz);
    platform::delay_ms(duration_ms);
    end_foreground_tone(audible);
}

}  // namespace

void beep(int32_t freq_hz, uint32_t duration_ms) { fixed_tone(freq_hz, duration_ms, beeper_on()); }

void beep_even_with_beeper_off(int32_t freq_hz, uint32_t duration_ms) { fixed_tone(freq_hz, duration_ms, true); }

void sound_job_tone(int32_t freq_hz, uint32_t duration_ms) {
    if (!beeper_on() || freq_hz < platform::kMinToneHz || freq_hz > platform::kMaxToneHz) return;
    if (duration_ms == 0) {
        // A click: heard only on a silent speaker.
        if (foreground_tone || job_tone_count != 0) return;
        platform::sound(freq_hz);
        platform::nosound();
        return;
    }
    if (job_tone_count == kJobTonesKept) return;
    job_tones[job_tone_count++] = JobTone{freq_hz, duration_ms};
    if (job_tone_count == 1 && !foreground_tone) start_job_tone_sounding();
}

void end_or_start_job_tone_when_due() {
    while (job_tone_count != 0 && !foreground_tone) {
        if (job_tone_sounding && job_tone_heard_ms() < job_tones[0].left_ms) return;
        if (job_tone_sounding || job_tones[0].left_ms == 0) {
            drop_first_job_tone();
            if (job_tone_count == 0) break;
        }
        start_job_tone_sounding();
        return;
    }
    if (job_tone_count == 0 && job_tone_sounding) {
        platform::nosound();
        job_tone_sounding = false;
    }
}

void stop_job_tone() {
    if (job_tone_sounding) platform::nosound();
    job_tone_sounding = false;
    job_tone_count = 0;
}

// ------------------------------------------------------------------ boxes and text

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    platform::_setfillstyle(platform::kSolidFill, colour);
    platform::_bar(x1, y1, x2, y2);
}

void draw_text_button(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill_colour, const char* text,
                      int16_t text_colour) {
    if (text == nullptr) text = "";
    const int saved_colour = platform::_getcolor();
    fill_box(x1, y1, x2, y2, fill_colour);
    const int h = platform::_textheight(text) - 5;
    const int w = platform::_textwidth(text);
    const int box_w = x2 - x1;
    const int box_h = y2 - y1;
    const int dx = box_w < w ? 1 : (box_w - w) / 2;
    const int dy = box_h < h ? 2 : (box_h - h) / 2 + 2;
    platform::_setcolor(text_colour);
    platform::_outtextxy(x1 + dx, y1 + dy, text);
    platform::_setcolor(saved_colour);
}

void set_text_style(int16_t font, int16_t direction, int16_t size) {
    if (font == text_style_cache.font && direction == text_style_cache.direction && size == text_style_cache.size) {
        return;
    }
    platform::_settextstyle(font, direction, size);
    text_style_cache = TextStyleCache{font, direction, size};
}

DrawingState keep_drawing_state() {
    DrawingState kept{};
    platform::_gettextsettings(kept.text);
    kept.text_style_passed = {text_style_cache.font, text_style_cache.direction, text_style_cache.size};
    kept.colour = platform::_getcolor();
    platform::_getfillsettings(kept.fill);
    platform::_getlinesettings(kept.line);
    kept.write_mode = platform::_getwritemode();
    return kept;
}

void restore_drawing_state(const DrawingState& kept) {
    platform::TextSettings text{};
    platform::_gettextsettings(text);
    if (text.font != kept.text.font || text.direction != kept.text.direction || text.char_size != kept.text.char_size) {
        platform::_settextstyle(kept.text.font, kept.text.direction, kept.text.char_size);
    }
    text_style_cache = TextStyleCache{kept.text_style_passed[0], kept.text_style_passed[1], kept.text_style_passed[2]};
    if (platform::_getcolor() != kept.colour) platform::_setcolor(kept.colour);
    platform::FillSettings fill{};
    platform::_getfillsettings(fill);
    if (fill != kept.fill) platform::_setfillstyle(kept.fill.pattern, kept.fill.colour);
    platform::LineSettings line{};
    platform::_getlinesettings(line);
    if (line != kept.line) platform::_setlinestyle(kept.line.style, 0, kept.line.thickness);
    if (platform::_getwritemode() != kept.write_mode) platform::_setwritemode(kept.write_mode);
}

void draw_bitmap_text(int16_t x, int16_t y, int16_t colour, const char* text) {
    draw_glyph_text(default_font_glyphs, x, y, colour, text, kDefaultTextRows, kDefaultTextColumns,
                    kDefaultTextAdvance);
}

void draw_small_text(int16_t x, int16_t y, int16_t colour, const char* text) {
    draw_glyph_text(small_font_glyphs, x, y, colour, text, kSmallTextRows, kSmallTextColumns, kSmallTextAdvance);
}

// ------------------------------------------------------------------ palette

void blank_palette() {
    for (int i = 0; i < kPaletteEntries; ++i) platform::_setpalette(i, 0);
}

void set_console_palette() {
    for (int i = 0; i < kPaletteEntries; ++i) {
        const PaletteLevels& c = kConsolePalette[static_cast<size_t>(i)];
        platform::_setrgbpalette(i, c.red, c.green, c.blue);
    }
}

// ------------------------------------------------------------------ sequences

bool is_any_sequence_running() {
    for (int s = 1; s <= playback::kSequences; ++s) {
        if (sequence_running(s)) return true;
    }
    return (runtime::mode_flags & runtime::MODE_CUE_TIMING) != 0;
}

bool is_any_sequence_flagged() {
    for (int s = 1; s <= playback::kSequences; ++s) {
        if (sequence_running(s) && playback::sequence_crossfade[static_cast<size_t>(s)].running != 0) return true;
    }
    return false;
}

// ------------------------------------------------------------------ integer helpers

uint8_t divide_by_3_round_up(int16_t v) { return divide_round_up(v, 3); }

int16_t get_random_below(int16_t n) {
    if (n <= 0) return 0;
    return static_cast<int16_t>(std::rand() % n);
}

uint8_t divide_by_353_round_up(int16_t v) { return divide_round_up(v, 353); }

uint8_t scale_to_113(int16_t v) { return static_cast<uint8_t>(static_cast<int32_t>(v) * 113 / 255); }

uint8_t scale_to_255(int16_t v, int16_t max) {
    if (v >= max || max <= 0) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v) * 255 / max);
}

void draw_from_picture(uint8_t*& picture, int left, int top, int right, int bottom, void (*draw)()) {
    const uint32_t size = platform::_imagesize(left, top, right, bottom);
    if (picture != nullptr) {
        platform::_putimage(left, top, std::span<const uint8_t>(picture, size), platform::kCopyPut);
        return;
    }
    draw();
    if (size == 0) return;
    auto* image = static_cast<uint8_t*>(memcheck::mc_malloc_at(size, __FILE__, __LINE__));
    if (image == nullptr) return;
    if (!platform::_getimage(left, top, right, bottom, std::span<uint8_t>(image, size))) {
        memcheck::mc_free_at(image, __FILE__, __LINE__);
        return;
    }
    picture = image;
}

KeyPair read_second_key(int16_t first, int16_t end_key, bool (*same_kind)(int16_t), int16_t* second) {
    for (;;) {
        int16_t event = 0;
        const bool press = runtime::get_key(&event);
        if (event == 0) continue;
        if (event == first && !press) return KeyPair::single;
        if (!press) continue;
        if (event == end_key || event == runtime::KEY_ESC) return KeyPair::end;
        if (same_kind(event) && event != first) {
            *second = event;
            return KeyPair::range;
        }
    }
}

int16_t pick_item_to_name(int16_t current) {
    constexpr int16_t kItems = 70;
    const bool current_valid = current >= 1 && current <= kItems;
    int16_t picked = 0;
    bool by_key = false;
    for (;;) {
        int16_t key = 0;
        const bool pressed = runtime::get_key(&key);
        if (pressed && key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70) {
            picked = static_cast<int16_t>(key - runtime::KEY_FIXTURE_1 + 1);
            by_key = true;
            break;
        }
        if (!pressed && key == runtime::KEY_TEXT) {
            picked = current_valid ? current : 1;
            break;
        }
        if (pressed && key == runtime::KEY_ESC) break;
    }
    if (picked == 0) return 0;
    runtime::set_key_led(runtime::fixture_key(picked), picked == current ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH);
    if (by_key) beep(800, 150);
    return picked;
}

}  // namespace ui
