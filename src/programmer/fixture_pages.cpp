/*
 * Draws the fixture-key panel of the current page (a ten-column grid of fixture keys, a groups
 * area and a title), the strip and box that describe the current fixture type and fixture, and the
 * stage plan area, and steers the bank keys that change page. Keys map to patch indices through
 * runtime::fixture_bank_keys, and every drawing routine goes through that mapping. Each page's
 * empty panel and stage plan are captured once into heap pictures and copied back on later draws.
 * Key numbers, LEDs and the yellow frame around the current fixture are then painted over the
 * picture. set_fixture_page is the entry point that changes page, and it calls
 * draw_fixture_screen, which calls the key, group and frame updates in that order.
 */
#include "programmer/fixture_pages.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_list.h"
#include "platform/colours.h"
#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "playback/commands.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_selection.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "setup/commands.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "setup/stage_plan.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/value_table.h"

namespace programmer {

// One cached picture per page, indexed by page number with slot 0 unused; a null slot means the
// area is drawn from scratch and captured on its next draw.
std::array<uint8_t*, runtime::kFixturePages + 1> fixture_page_images{};
std::array<uint8_t*, runtime::kFixturePages + 1> stage_page_images{};
// Patch index that carries the yellow frame, 0 for none; move_fixture_frame reads it to know which
// frame to erase before it records the new one.
int16_t framed_fixture = 0;

// Frees the cached pictures so the next draw captures them again, and forgets the framed fixture.
void reset_fixture_pages_globals() {
    free_fixture_page_images();
    framed_fixture = 0;
}

namespace {

// Grid geometry: key k sits in column (k-1)%10+1 and row (k-1)/10+1, and a cell's drawing is
// offset from column*22 and row*18.
constexpr int kKeysPerRow = 10;
constexpr int kCellWidth_px = 22;
constexpr int kCellHeight_px = 18;
// The panel picture covers 0..221 by 0..220, the same box draw_page_from_scratch clears.
constexpr int16_t kPanelRight = 221;
constexpr int16_t kPanelBottom = 220;
// The stage plan in the lower right of the main screen.
constexpr int16_t kStageLeft = 230;
constexpr int16_t kStageTop = 250;
constexpr int16_t kStageRight = 630;
constexpr int16_t kStageBottom = 475;
// Seven rows of ten cells give room for the seventy fixture keys.
constexpr int kEvenOddGroupCount = 7;  // rows of the grid
// update_fixture_key_leds lets the main loop run after every tenth key so a long pass does not
// stall it.
constexpr int kPollEveryKeys = 10;

// BGI colours.
using namespace platform::colours;

constexpr int kSmallTextSize = 4;

// True when any of the given bits is set.
bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

bool page_valid(int page) { return page >= 1 && page <= runtime::kFixturePages; }

// Number of keys in use on a page, 0 for a page outside 1..kFixturePages.
int page_count(int page) { return page_valid(page) ? runtime::fixture_bank_counts[static_cast<size_t>(page)] : 0; }

// Patch index on key k of page p (1-based), 0 none.
int16_t fixture_on(int page, int key) {
    // Keys past the page's count or past the last fixture key hold no fixture.
    if (key < 1 || key > page_count(page) || key > runtime::kFixtureKeys) return 0;
    // The bank stores a zero-based patch index, so a stored 4 means fixture 5; a result outside
    // the patched range gives 0.
    const int n = runtime::fixture_bank_keys[static_cast<size_t>(page)][static_cast<size_t>(key)] + 1;
    return n >= 1 && n <= setup::fixture_count && n <= kFixtures ? static_cast<int16_t>(n) : 0;
}

// Example: key 23 gives row 3 and column 3.
int key_row(int key) { return (key - 1) / kKeysPerRow + 1; }
int key_column(int key) { return (key - 1) % kKeysPerRow + 1; }

// Draws the rectangle around a key cell, for example x 1..23 and y 10..28 for key 1; light grey
// erases the current-fixture frame and yellow draws it.
void frame_key(int key, int16_t colour) {
    const int col = key_column(key);
    const int row = key_row(key);
    platform::_setcolor(colour);
    platform::_rectangle(col * kCellWidth_px - 21, row * kCellHeight_px - 8, col * kCellWidth_px + 1,
                         row * kCellHeight_px + 10);
}

// "%2d" pads single digits so one- and two-digit numbers start at the same place in the cell.
void write_key_number(int key, int16_t colour) {
    char text[12]{};  // any int
    std::snprintf(text, sizeof text, "%2d", key);
    const int col = key_column(key);
    const int row = key_row(key);
    ui::draw_bitmap_text(static_cast<int16_t>(col * kCellWidth_px - 18), static_cast<int16_t>(row * kCellHeight_px),
                         colour, text);
}

// The fixture's stage colour from setup data, used both for its grid cell and for its number on
// the stage plan.
int16_t stage_colour(int fixture) {
    return static_cast<int16_t>(setup::setup_data.u16(setup::SetupData::fixture_field(fixture, setup::kFixtureStageColour)));
}

// Fills one pixel inside the frame rectangle (x -20..0 and y -7..9 against the frame's -21..+1 and
// -8..10), so a frame drawn later stays visible.
void fill_key_cell(int key, int16_t colour) {
    const int col = key_column(key);
    const int row = key_row(key);
    ui::fill_box(static_cast<int16_t>(col * kCellWidth_px - 20), static_cast<int16_t>(row * kCellHeight_px - 7),
                 static_cast<int16_t>(col * kCellWidth_px), static_cast<int16_t>(row * kCellHeight_px + 9), colour);
}

// True when the programmer holds a value, generator byte or figure byte for
// the fixture.
bool programmer_holds(int fixture) {
    // Without programmer value arrays nothing can be held.
    if (runtime::programmer_values == nullptr) return false;
    const int first = setup::setup_data.u16(setup::SetupData::fixture_field(fixture, setup::kFixtureFirstRecord));
    const int channels = setup::setup_data.u8(setup::SetupData::fixture_field(fixture, setup::kFixtureChannelCount));
    // Walks the fixture's channel records from its first record on, and stops at the first record
    // number outside 1..function_record_count.
    for (int c = 0; c < channels; ++c) {
        const int r = first + c;
        if (r < 1 || r > runtime::function_record_count) break;
        if (runtime::programmer_values[r] != runtime::kValueNotSet) return true;
        // Generator bytes are counted from 1, so record r's bytes lie at
        // (r-1)*kGeneratorBytesPerRecord+1 onwards.
        for (size_t k = 1; k <= runtime::kGeneratorBytesPerRecord; ++k) {
            if (runtime::programmer_generators[static_cast<size_t>(r - 1) * runtime::kGeneratorBytesPerRecord + k] !=
                runtime::kByteNotSet) {
                return true;
            }
        }
    }
    // Figure bytes are per fixture rather than per record and are checked even when the fixture
    // has no channels.
    for (size_t k = 1; k <= runtime::kFigureBytesPerFixture; ++k) {
        if (runtime::programmer_figures[static_cast<size_t>(fixture - 1) * runtime::kFigureBytesPerFixture + k] !=
            runtime::kByteNotSet) {
            return true;
        }
    }
    return false;
}

// While freeze switches, taken master keys or the copy-memory dialog are active, the fixture key
// LEDs are left as they are.
bool leds_held_by_a_dialog() {
    return flag(runtime::run_flags, runtime::RUN_FREEZE_SWITCHES | runtime::RUN_MASTER_KEYS_TAKEN |
                                         runtime::RUN_COPY_MEMORY_DIALOG);
}

// Picture sizes for the panel and stage areas; the same size allocates the block and bounds the
// span given back to _putimage, so both must describe the captured box.
uint32_t panel_image_size() { return platform::_imagesize(0, 0, kPanelRight, kPanelBottom); }
uint32_t stage_image_size() { return platform::_imagesize(kStageLeft, kStageTop, kStageRight, kStageBottom); }

// The title is repainted on every draw, including over a cached picture, because the page number
// and display mode can differ from when the picture was taken.
void draw_page_title() {
    char text[24]{};
    std::snprintf(text, sizeof text, "FIXTURE-PAGE %d", runtime::fixture_page);
    ui::fill_box(2, 0, 220, 9, kBlack);
    ui::draw_bitmap_text(57, 0, runtime::display_mode == 1 ? kYellow : kLightBlue, text);
}

// The empty panel of the current page: grid, group area, occupied cells.
void draw_page_from_scratch(int page) {
    ui::fill_box(0, 0, kPanelRight, kPanelBottom, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(1, 10, kPanelRight, kPanelBottom);
    for (int i = 0; i <= kKeysPerRow; ++i) platform::_line(1 + kCellWidth_px * i, 10, 1 + kCellWidth_px * i, 136);
    for (int i = 0; i <= kEvenOddGroupCount; ++i) platform::_line(1, 10 + kCellHeight_px * i, kPanelRight, 10 + kCellHeight_px * i);
    // Nine lines at y 138, 148 … 218 divide the group area into eight rows.
    for (int y = 138; y <= 218; y += 10) platform::_line(1, y, kPanelRight, y);
    for (const int x : {13, 30, 117, 134}) platform::_line(x, 138, x, 218);
    const char* letters = "GROUPS";
    // "GROUPS" is written one letter per group row, down the leftmost column.
    for (int i = 0; letters[i] != '\0'; ++i) {
        const char letter[2] = {letters[i], '\0'};
        ui::draw_bitmap_text(3, static_cast<int16_t>(140 + 10 * i), kLightGrey, letter);
    }
    // Occupied cells are filled with the fixture's stage colour and numbered in light blue; key
    // colours for selection come later from update_fixture_key_leds.
    for (int key = 1; key <= page_count(page); ++key) {
        const int16_t n = fixture_on(page, key);
        if (n == 0) continue;
        fill_key_cell(key, stage_colour(n));
        write_key_number(key, kLightBlue);
    }
    draw_page_title();
}

// Takes a picture of a screen area into a new heap block; none stays when the
// allocation or the picture fails (the area is drawn again next time).
void keep_picture(uint8_t*& picture, int16_t left, int16_t top, int16_t right, int16_t bottom, uint32_t size) {
    if (size == 0) return;
    auto* image = static_cast<uint8_t*>(memcheck::mc_malloc_at(size, __FILE__, __LINE__));
    if (image == nullptr) return;
    // A failed capture frees the block so no half-filled picture is ever put back.
    if (!platform::_getimage(left, top, right, bottom, std::span<uint8_t>(image, size))) {
        memcheck::mc_free_at(image, __FILE__, __LINE__);
        return;
    }
    picture = image;
}

// Captures the whole panel of that page, grid, group area and filled cells, into its slot.
void keep_page_picture(int page) {
    keep_picture(fixture_page_images[static_cast<size_t>(page)], 0, 0, kPanelRight, kPanelBottom, panel_image_size());
}

// On page 1 only the bank-down LED is lit, on any other page only the bank-up LED; the cue LED is
// always turned off.
void set_bank_leds() {
    const bool first = runtime::fixture_page == 1;
    runtime::set_key_led(runtime::KEY_BANK_DOWN, first ? runtime::LED_ON : runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_BANK_UP, first ? runtime::LED_OFF : runtime::LED_ON);
    runtime::set_key_led(runtime::KEY_CUE, runtime::LED_OFF);
}

// The LEDs of the direct page choice: keys 1..10 blink both colours, the
// current page's key blinks red, keys 11..70 are off.
void show_page_choice_leds() {
    for (int key = 1; key <= runtime::kFixtureKeys; ++key) {
        uint8_t state = key <= runtime::kFixturePages ? runtime::LED_BLINK_BOTH : runtime::LED_OFF;
        // The current page's key overrides the both-colour blink, so a page number equal to the
        // current page blinks red.
        if (key == runtime::fixture_page) state = runtime::LED_BLINK;
        runtime::set_key_led(runtime::fixture_key(key), state);
    }
}

bool cue_screen() { return flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN); }

// set_fixture_page clears the cue-screen mode, so the cue screen is still shown here only when no
// page was chosen; then only the fixture panel is drawn, otherwise the page is set again to bring
// back its LEDs and views.
void redraw_after_page_choice() {
    if (cue_screen()) {
        draw_fixture_screen();
    } else {
        set_fixture_page(runtime::fixture_page);
    }
}

}  // namespace

// Scans every page and key in order, so a fixture on several keys reports its lowest page and key;
// fixture 0 never matches, and page and key stay untouched on false.
bool fixture_key_of(int16_t fixture, int& page, int& key) {
    for (int p = 1; p <= runtime::kFixturePages; ++p) {
        for (int k = 1; k <= page_count(p); ++k) {
            if (fixture_on(p, k) == fixture && fixture != 0) {
                page = p;
                key = k;
                return true;
            }
        }
    }
    return false;
}

// Every slot ends null, so calling it twice frees nothing more.
void free_fixture_page_images() {
    for (uint8_t*& image : fixture_page_images) {
        if (image != nullptr) memcheck::mc_free_at(image, __FILE__, __LINE__);
        image = nullptr;
    }
    for (uint8_t*& image : stage_page_images) {
        if (image != nullptr) memcheck::mc_free_at(image, __FILE__, __LINE__);
        image = nullptr;
    }
}

// Erases the old frame in light grey and draws the new one in yellow, each only when the fixture
// panel is shown and that fixture sits on the current page; framed_fixture is updated even when
// the panel is hidden.
void move_fixture_frame(int16_t fixture) {
    int page = 0;
    int key = 0;
    if (flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL) && framed_fixture != 0 &&
        fixture_key_of(framed_fixture, page, key) && page == runtime::fixture_page) {
        frame_key(key, kLightGrey);
    }
    framed_fixture = fixture;
    if (flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL) && fixture != 0 && fixture_key_of(fixture, page, key) &&
        page == runtime::fixture_page) {
        frame_key(key, kYellow);
    }
}

void draw_fixture_screen() {
    // Marks the fixture panel as shown and the point-cue, pan/tilt preset, threshold grid and
    // picker panels as not shown, before the page check, so an invalid page still leaves these
    // flags changed.
    runtime::option_flags |= runtime::OPT_FIXTURE_PANEL;
    runtime::option_flags &= ~(runtime::OPT_POINTCUE_PANEL | runtime::OPT_PANTILT_PRESET_PANEL |
                               runtime::OPT_THRESHOLD_GRID | runtime::OPT_PICKER_OPEN);
    const int page = runtime::fixture_page;
    if (!page_valid(page)) return;
    uint8_t* image = fixture_page_images[static_cast<size_t>(page)];
    // The first draw of a page builds it and captures it, and later draws copy the picture back
    // and repaint only the title.
    if (image == nullptr) {
        draw_page_from_scratch(page);
        keep_page_picture(page);
    } else {
        platform::_putimage(0, 0, std::span<const uint8_t>(image, panel_image_size()), platform::kCopyPut);
        draw_page_title();
    }
    // Info strip, key colours and LEDs, and group LEDs are repainted after the panel because the
    // cached picture holds none of their current state.
    draw_fixture_info();
    update_fixture_key_leds();
    update_group_leds();
    int current_page = 0;
    int key = 0;
    // current_fixture is -1 when nothing is selected, which maps to no frame.
    framed_fixture = runtime::current_fixture > 0 ? runtime::current_fixture : 0;
    if (framed_fixture != 0 && fixture_key_of(framed_fixture, current_page, key) && current_page == page) {
        frame_key(key, kYellow);
    }
}

void set_fixture_page(int16_t page) {
    // Pages outside 1..kFixturePages are ignored.
    if (!page_valid(page)) return;
    const bool was_cue_screen = cue_screen();
    // The cue-screen mode is cleared first so the draws below use the fixture-screen form.
    runtime::mode_flags &= ~runtime::MODE_CUE_SCREEN;
    const bool changed = page != runtime::fixture_page;
    runtime::fixture_page = page;
    // The stage plan is redrawn only when the page really changes and the stage plan is already on
    // screen.
    if (changed && flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL_RESTORED)) redraw_fixture_panel();
    draw_fixture_screen();
    set_bank_leds();
    ui::redraw_table_view();
    if (was_cue_screen) {
        // The views the cue screen shared come back in their fixture-screen form.
        update_group_leds();
        // Faders are refreshed unless threshold mode or live edit is running.
        if (!flag(runtime::run_flags, runtime::RUN_THRESHOLD_MODE | runtime::RUN_LIVE_EDIT)) refresh_faders();
        if (flag(runtime::option_flags, runtime::OPT_CUE_GRID) && !flag(runtime::run_flags, runtime::RUN_THRESHOLD_MODE)) {
            memories::draw_memory_list(memories::memory_list_page);
            memories::draw_memory_list_cell(memories::current_memory, memories::kListCurrentBackground,
                                            memories::kListCurrentText);
        }
        if (flag(runtime::option_flags, runtime::OPT_CUE_PANEL)) ui::redraw_cue_panel();
        if (flag(runtime::option_flags, runtime::OPT_MEMORY_STATE_SHOWN)) ui::clear_message();
        if (flag(runtime::mode_flags, runtime::MODE_POINT_CUE_KEYS)) playback::update_point_cue_leds();
    }
}

// The strip under the panel is only drawn while the fixture panel is shown; it names the current
// type and counts how many patched fixtures use that type index.
void draw_fixture_info() {
    const setup::FixtureTypeDef* type = setup::type_def_of_index(runtime::current_fixture_type);
    if (flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL)) {
        platform::_setcolor(kLightGrey);
        platform::_rectangle(1, 220, kPanelRight, 235);
        ui::fill_box(2, 221, 220, 234, kRed);
        if (type == nullptr) {
            const char* none = "NO FIXTURES SELECTED";
            // 111 - 4*20 places the twenty-character message at x 31.
            ui::draw_bitmap_text(static_cast<int16_t>(111 - 4 * 20), 224, kYellow, none);
            platform::screen_says(none);
        } else {
            platform::_setcolor(kLightGrey);
            platform::_line(155, 221, 155, 234);
            ui::draw_bitmap_text(5, 224, kYellow, type->name().c_str());
            platform::screen_says(type->name());
            int patched = 0;
            for (int n = 1; n <= setup::fixture_count && n <= kFixtures; ++n) {
                if (setup::setup_data.u16(setup::SetupData::fixture_field(n, setup::kFixtureTypeIndex)) ==
                    runtime::current_fixture_type) {
                    ++patched;
                }
            }
            char count[12]{};  // any int
            std::snprintf(count, sizeof count, "%d", patched);
            ui::draw_bitmap_text(180, 224, kYellow, count);
        }
    }
    // The symbol box and name bar are cleared even when the panel is hidden, before the return for
    // no current fixture or an out-of-range fixture.
    ui::fill_box(230, 15, 269, 100, kGreen);
    ui::fill_box(235, 3, 405, 9, kBlue);
    const int f = runtime::current_fixture;
    if (type == nullptr || f < 1 || f > setup::fixture_count) return;
    const setup::FixtureRecord record = setup::read_fixture(setup::setup_data, f);
    // The current fixture's symbol as it stands on the stage.
    platform::_setcolor(kYellow);
    setup::draw_fixture_symbol(235, 20, setup::type_image(setup::setup_data, record.type_index, record.orientation));
    ui::draw_small_text(237, 3, kYellow, type->name().c_str());
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kSmallTextSize);
    char text[16]{};
    // Both the padded and unpadded protocol names count as MARTIN, and for it the address is shown
    // as a block of 16 channels.
    if (record.protocol == "MARTIN  " || record.protocol == "MARTIN") {
        // Example: address 33 gives block (32/16)+1 = 3, and a fixture with 17 or more channels is
        // shown as " 3+ 4".
        const int block = (record.address - 1) / 16 + 1;
        if (record.channel_count >= 17) {
            std::snprintf(text, sizeof text, "%2d+%2d", block, block + 1);
            platform::_setcolor(kYellow);
            platform::_outtextxy(235, 70, text);
        } else {
            std::snprintf(text, sizeof text, "%3d", block);
            platform::_setcolor(kYellow);
            platform::_outtextxy(241, 70, text);
        }
    } else {
        std::snprintf(text, sizeof text, "%3d", record.address);
        platform::_setcolor(kYellow);
        platform::_outtextxy(241, 70, text);
    }
    // Only the first six characters fit the box, and a protocol starting "DMX OU" is shown as
    // DMXOUT.
    std::string protocol = record.protocol.substr(0, 6);
    if (protocol == "DMX OU") protocol = "DMXOUT";
    platform::_outtextxy(232, 90, protocol);
    std::snprintf(text, sizeof text, "%1d", record.card);
    platform::_outtextxy(262, 80, text);
    platform::_setcolor(kRed);
    platform::_outtextxy(238, 60, "ADDR");
    platform::_outtextxy(235, 80, "LINE");
}

// Paints each key number yellow when selected, red when the programmer holds data for the fixture,
// light blue otherwise, and sets the key LEDs to match; it does nothing while the panel is hidden
// or the show file is busy.
void update_fixture_key_leds() {
    if (!flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL) ||
        flag(runtime::run_flags, runtime::RUN_SHOW_FILE_BUSY)) {
        return;
    }
    const int page = runtime::fixture_page;
    const int count = page_count(page);
    const bool leds_held = leds_held_by_a_dialog();
    for (int key = 1; key <= count; ++key) {
        const int16_t n = fixture_on(page, key);
        if (n == 0) continue;
        const bool selected = fixture_selected[static_cast<size_t>(n)] == 1;
        const int16_t colour = selected ? kYellow : programmer_holds(n) ? kRed : kLightBlue;
        write_key_number(key, colour);
        // Stage plan numbers follow the selection only while the stage plan is on screen.
        if (flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL_RESTORED)) {
            setup::draw_fixture_number(static_cast<int16_t>(n - 1), selected ? kYellow : stage_colour(n));
        }
        if (!leds_held) runtime::set_key_led(runtime::fixture_key(key), selected ? runtime::LED_ON_2 : runtime::LED_OFF);
        if (key % kPollEveryKeys == 0) runtime::run_background();
    }
    // Unused keys of the page have their LEDs turned off, unless a dialog holds the LEDs.
    if (leds_held) return;
    for (int key = count + 1; key <= runtime::kFixtureKeys; ++key) {
        runtime::set_key_led(runtime::fixture_key(key), runtime::LED_OFF);
    }
}

int16_t fixture_stage_colour(int16_t fixture) { return stage_colour(fixture); }

// Paints a small mark near the top of the fixture's cell, x 10..15 and y 12..15 for key 1, and
// sets its LED; fixtures not on the current page are left alone.
void paint_fixture_marker(int16_t fixture, int16_t colour, uint8_t led) {
    int page = 0;
    int key = 0;
    if (!fixture_key_of(fixture, page, key) || page != runtime::fixture_page) return;
    const int col = key_column(key);
    const int row = key_row(key);
    ui::fill_box(static_cast<int16_t>(col * kCellWidth_px - 12), static_cast<int16_t>(row * kCellHeight_px - 6),
                 static_cast<int16_t>(col * kCellWidth_px - 7), static_cast<int16_t>(row * kCellHeight_px - 3), colour);
    runtime::set_key_led(runtime::fixture_key(key), led);
}

void paint_fixture_cell(int16_t fixture, int16_t mode) {
    // The range check uses fixture_freeze's size, which also bounds the fixture_selected index
    // below.
    if (fixture < 1 || static_cast<size_t>(fixture) >= fixture_freeze.size()) return;
    const bool frozen = fixture_freeze[static_cast<size_t>(fixture)] == 1;
    int16_t colour = stage_colour(fixture);
    uint8_t led = fixture_selected[static_cast<size_t>(fixture)] == 1 ? runtime::LED_ON_2 : runtime::LED_OFF;
    // Mode 0 shows the freeze state, black with the second blink when frozen and stage colour with
    // both-colour blink otherwise; any other mode shows the stage colour and the selection LED.
    if (mode == 0) {
        colour = frozen ? kBlack : colour;
        led = frozen ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH;
    }
    paint_fixture_marker(fixture, colour, led);
}

void redraw_fixture_panel() {
    // Clears y 239..479, taller than the stage box, then puts back the page's stage picture or
    // draws and captures it.
    ui::fill_box(kStageLeft, 239, kStageRight, 479, kBlack);
    const int page = runtime::fixture_page;
    if (page_valid(page)) {
        uint8_t*& picture = stage_page_images[static_cast<size_t>(page)];
        const uint32_t size = stage_image_size();
        if (picture == nullptr) {
            platform::_setcolor(kLightGrey);
            platform::_rectangle(kStageLeft, kStageTop, kStageRight, kStageBottom);
            setup::draw_stage_fixture();
            keep_picture(picture, kStageLeft, kStageTop, kStageRight, kStageBottom, size);
        } else {
            platform::_putimage(kStageLeft, kStageTop, std::span<const uint8_t>(picture, size), platform::kCopyPut);
        }
        // Selected fixtures of the current page are numbered in yellow over the plan.
        for (int key = 1; key <= page_count(page); ++key) {
            const int16_t n = fixture_on(page, key);
            if (n != 0 && fixture_selected[static_cast<size_t>(n)] == 1) setup::draw_fixture_number(static_cast<int16_t>(n - 1), kYellow);
        }
    }
    // Set even for an invalid page; set_fixture_page and update_fixture_key_leds only touch the
    // stage plan once this is set.
    runtime::option_flags |= runtime::OPT_FIXTURE_PANEL_RESTORED;
}

// Called with the bank key just pressed; other keys are ignored.
void handle_fixture_bank_keys(int16_t key) {
    if (key != runtime::KEY_BANK_DOWN && key != runtime::KEY_BANK_UP) return;
    const int16_t other = key == runtime::KEY_BANK_DOWN ? runtime::KEY_BANK_UP : runtime::KEY_BANK_DOWN;
    // Events are read until this key is released, which steps the page, or the other bank key is
    // pressed, which starts the direct page choice.
    for (;;) {
        int16_t event = 0;
        const bool press = runtime::get_key(&event);
        if (!press && event == key) {
            // A press and release of the bank key steps the page.
            int16_t page = runtime::fixture_page;
            if (key == runtime::KEY_BANK_DOWN && page > 1) --page;
            if (key == runtime::KEY_BANK_UP && page < runtime::kFixturePages) ++page;
            // On the cue screen the page stays the same, and the call only brings back the fixture
            // screen.
            set_fixture_page(cue_screen() ? runtime::fixture_page : page);
            return;
        }
        if (press && event == other) break;
    }
    // Both bank keys held: keys 1..10 choose the page until either is let go.
    show_page_choice_leds();
    // Presses of key codes 1..kFixturePages choose that page, and releasing either bank key ends
    // the choice.
    for (;;) {
        int16_t event = 0;
        const bool press = runtime::get_key(&event);
        if (!press && (event == key || event == other)) break;
        if (press && event >= 1 && event <= runtime::kFixturePages) {
            set_fixture_page(event);
            show_page_choice_leds();
            // Waits for the page key's release so one press chooses once.
            runtime::wait_key_release(event);
        }
    }
    redraw_after_page_choice();
}


}  // namespace programmer
