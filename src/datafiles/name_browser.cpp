/*
 * A modal save/load box for shows and lists: it keeps the screen under the box, draws a name
 * field, a paged grid of the names found on disk and, for shows, a column of data items, then lets
 * the user move between these three parts. browse_names runs the parts in turn; each part's
 * routine handles keys until it returns a kBrowser code, and that code picks the next part. The
 * parts share the 1-based sorted name table, the page and cursor globals, selected_file_names for
 * the current medium and data_item_selected. The medium must stay the same from the moment the
 * picture is saved until it is put back, because both steps size the box from it.
 */
#include "datafiles/name_browser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "datafiles/commands.h"
#include "datafiles/file_moves.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "platform/text_screen.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace datafiles {

namespace {

using namespace runtime::keys;
using runtime::LED_BLINK;
using runtime::LED_OFF;
using runtime::set_key_led;

// PC keyboard characters of the name field; extended keys are 800 plus
// their second byte.
constexpr int kCharNone = 0;
constexpr int kCharBackspace = 8;
constexpr int kCharEnter = 13;
constexpr int kCharEsc = 27;
constexpr int kExtendedCharOffset = 800;
constexpr int kCharDown = kExtendedCharOffset + 80;
constexpr int kCharPageDown = kExtendedCharOffset + 81;
constexpr int kCharRight = kExtendedCharOffset + 77;

// Tone and length of the beep that asks whether to delete a name.
constexpr int32_t kErrorBeep_Hz = 400;
constexpr uint32_t kQuestionBeep_ms = 250;

// Colours.
using namespace platform::colours;

// The box.
constexpr int16_t kShowBoxLeft = 235;
// The show box is 390 pixels wide and the list box 282. The data column spans offsets 263 to 355,
// so only the wider show box can hold it.
constexpr int16_t kShowBoxRight = 625;
constexpr int16_t kListBoxLeft = 289;
constexpr int16_t kListBoxRight = 571;
constexpr int16_t kBoxTop = 262;
constexpr int16_t kBoxBottom = 464;
constexpr int16_t kFrameTop = 270;
constexpr int16_t kTitleWidth = 111;
constexpr int16_t kTitleTop = 265;
constexpr int16_t kTitleBottom = 277;
constexpr int16_t kStrokedFont = 2;
constexpr int16_t kTextSize = 4;

// Parts of the box, relative to its left edge.
constexpr int16_t kFieldLeft = 28;
constexpr int16_t kFieldRight = 250;
// Only the left and right values here are offsets from the box's left edge; the top and bottom
// values are absolute screen rows.
constexpr int16_t kFieldTop = 296;
constexpr int16_t kFieldBottom = 315;
constexpr int16_t kListTop = 341;
constexpr int16_t kListBottom = 448;
constexpr int16_t kItemsLeft = 263;
constexpr int16_t kItemsRight = 355;
constexpr int16_t kItemsTop = 296;
constexpr int16_t kItemsBottom = 448;
// The blue header strip sits this many pixels above a part's top; for the name field it fills rows
// 285 to 295.
constexpr int16_t kHeaderHeight = 11;
// The shadow is the part's rectangle, header included, shifted 3 pixels right and down.
constexpr int16_t kShadow_px = 3;

// The list's cells and the page markers.
constexpr int16_t kColumnPitch = 74;
constexpr int16_t kRowPitch = 18;
constexpr int16_t kFirstRowTop = 349;
constexpr int16_t kCellHeight = 16;
// The up marker sits just under the list's top edge at 341, and the down marker ends at 446, just
// above its bottom at 448.
constexpr int16_t kUpMarkerTop = 342;
constexpr int16_t kDownMarkerTop = 442;
constexpr int16_t kMarkerHeight = 5;
constexpr int16_t kMarkerWidth = 62;
constexpr int kMarkerTriangles = 6;

// The data items.
constexpr int16_t kItemPitch = 15;
constexpr int16_t kFirstItemTop = 300;

// True for the internal and the external medium alike: both hold shows, and only the list medium
// does not.
bool shows() { return show_file_medium != kMediumList; }
int16_t box_left() { return shows() ? kShowBoxLeft : kListBoxLeft; }
int16_t box_right() { return shows() ? kShowBoxRight : kListBoxRight; }
const char* kind_word() { return shows() ? "SHOW" : "LIST"; }

// The saved picture under the box.
uint8_t* saved_picture = nullptr;
// The first time the name field opens after start-up the chosen names are emptied.
bool name_field_used = false;
// The data item under the cursor.
int data_item_cursor = 1;

// Leaves the colour set as a side effect, so later line drawing uses it unless the colour is set
// again.
void text_at(int16_t x, int16_t y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

void blink(std::initializer_list<int16_t> keys) {
    for (const int16_t key : keys) set_key_led(key, LED_BLINK);
}
void lights_off(std::initializer_list<int16_t> keys) {
    for (const int16_t key : keys) set_key_led(key, LED_OFF);
}

// A body of the box with its shadow and its blue header.
void draw_framed_part(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* header) {
    // The shadow is drawn first, so the header and body drawn next cover all of it except its
    // 3-pixel right and bottom edges.
    ui::fill_box(static_cast<int16_t>(left + kShadow_px), static_cast<int16_t>(top - kHeaderHeight + kShadow_px),
                 static_cast<int16_t>(right + kShadow_px), static_cast<int16_t>(bottom + kShadow_px), kBlack);
    ui::fill_box(left, static_cast<int16_t>(top - kHeaderHeight), right, static_cast<int16_t>(top - 1), kBlue);
    text_at(static_cast<int16_t>(left + 4), static_cast<int16_t>(top - kHeaderHeight + 2), kWhite, header);
    ui::fill_box(left, top, right, bottom, kLightGrey);
}

// --- list ------------------------------------------------------------------

int16_t cell_left(int column) { return static_cast<int16_t>(box_left() + kFieldLeft + (column - 1) * kColumnPitch); }
// Row 2, for example, starts at 349 + 18 = 367. Cells are 16 high, which leaves a 2-pixel gap
// between rows.
int16_t cell_top(int row) { return static_cast<int16_t>(kFirstRowTop + (row - 1) * kRowPitch); }

// The fill runs from left + 1 to left + 72, so the divider lines drawn at each column pitch stay
// visible.
void paint_cell(int row, int column, int16_t colour) {
    const int16_t left = cell_left(column);
    const int16_t top = cell_top(row);
    ui::fill_box(static_cast<int16_t>(left + 1), top, static_cast<int16_t>(left + kColumnPitch - 2),
                 static_cast<int16_t>(top + kCellHeight), colour);
    // The index counts down each column first, then across; a cell past the last name is only
    // filled, with no text.
    const int n = browser_name_index(browser_page, column, row);
    if (n >= 1 && n <= browser_name_count) {
        text_at(static_cast<int16_t>(left + 4), static_cast<int16_t>(top + 4), kBlack,
                browser_names[static_cast<size_t>(n)].data());
    }
}

void paint_cursor_cell() { paint_cell(browser_cursor_row, browser_cursor_column, kLightGreen); }

// Six small triangles on a red strip, pointing up or down.
void draw_page_marker(int16_t left, int16_t top, bool up) {
    // The strip is kMarkerHeight rows high. Each triangle is 4 rows tall, with half-width j on row
    // j, so its point is at the top when up and at the bottom otherwise. The centres sit at left +
    // 5, 15, … 55.
    ui::fill_box(left, top, static_cast<int16_t>(left + kMarkerWidth), static_cast<int16_t>(top + kMarkerHeight - 1), kRed);
    platform::_setcolor(kYellow);
    for (int k = 0; k < kMarkerTriangles; ++k) {
        const int centre = left + 5 + k * 10;
        for (int j = 0; j < 4; ++j) {
            const int y = up ? top + j : top + 3 - j;
            platform::_line(centre - j, y, centre + j, y);
        }
    }
}

// --- data items ------------------------------------------------------------

int16_t item_top(int item) { return static_cast<int16_t>(kFirstItemTop + (item - 1) * kItemPitch); }

// Item 1 starts at row 300 and item 2 at 315. The text style is not set here, so callers rely on
// draw_data_item_column having set it.
void paint_data_item(int item, int16_t colour) {
    const int16_t left = static_cast<int16_t>(box_left() + kItemsLeft);
    const int16_t top = item_top(item);
    ui::fill_box(static_cast<int16_t>(left + 1), top, static_cast<int16_t>(box_left() + kItemsRight - 1),
                 static_cast<int16_t>(top + kItemPitch - 2), colour);
    const int16_t mark_left = static_cast<int16_t>(left + 4);
    const int16_t mark_top = static_cast<int16_t>(top + 3);
    // Only the value 1 counts as chosen; 0 draws the empty dark grey box.
    if (data_item_selected[static_cast<size_t>(item)] == 1) {
        ui::fill_box(mark_left, mark_top, static_cast<int16_t>(mark_left + 8), static_cast<int16_t>(mark_top + 8), kRed);
        ui::fill_box(static_cast<int16_t>(mark_left + 3), static_cast<int16_t>(mark_top + 3),
                     static_cast<int16_t>(mark_left + 5), static_cast<int16_t>(mark_top + 5), kYellow);
    } else {
        ui::fill_box(mark_left, mark_top, static_cast<int16_t>(mark_left + 8), static_cast<int16_t>(mark_top + 8),
                     kDarkGrey);
    }
    text_at(static_cast<int16_t>(left + 17), static_cast<int16_t>(top + 3), kBlack,
            kDataItemTable[static_cast<size_t>(item)].label);
}

void draw_data_item_column(int16_t colour) {
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    ui::fill_box(static_cast<int16_t>(box_left() + kItemsLeft), kItemsTop,
                 static_cast<int16_t>(box_left() + kItemsRight), kItemsBottom, colour);
    // Items are 1-based; slot 0 of data_item_selected is never drawn.
    for (int item = 1; item <= kShownDataItems; ++item) paint_data_item(item, colour);
}

// --- name field ------------------------------------------------------------

void draw_name_field(const std::string& name, int16_t colour, bool cursor) {
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    const int16_t left = static_cast<int16_t>(box_left() + kFieldLeft);
    ui::fill_box(left, kFieldTop, static_cast<int16_t>(box_left() + kFieldRight), kFieldBottom, colour);
    const std::string shown = cursor ? name + "_" : name;
    text_at(static_cast<int16_t>(left + 4), static_cast<int16_t>(kFieldTop + 6), kBlack, shown.c_str());
    // The name as it is edited, for an echo without the screen: a name typed
    // goes after the one the field already holds.
    if (cursor) platform::screen_says((shows() ? "SHOW-NAME: " : "LIST-NAME: ") + name);
}

// Waits for an input and reads it: a PC key straight from the keyboard in
// capitals, a console key translated to the PC key it stands for.
int read_field_char() {
    while (!runtime::is_input_pending()) runtime::run_background();
    // The pending PC-key flag is cleared before the buffer is checked. If the flag was set but no
    // key is waiting, the call yields kCharNone and the caller simply reads again.
    if (runtime::input_pending_pc_key != 0) {
        runtime::input_pending_pc_key = 0;
        if (platform::kbhit() == 0) return kCharNone;
        const int c = platform::getch();
        // A 0 first byte marks an extended key whose code is the second byte.
        if (c == 0) return kExtendedCharOffset + platform::getch();
        // Upper-casing lets lower-case typing pass is_name_char.
        return std::toupper(c);
    }
    // Console keys other than these six are dropped as kCharNone.
    int16_t key = 0;
    if (!runtime::get_key(&key)) return kCharNone;
    switch (key) {
        case KEY_ESC: return kCharEsc;
        case KEY_ENTER: return kCharEnter;
        case KEY_BACK: return kCharBackspace;
        case KEY_DOWN: return kCharDown;
        case KEY_PAGE_DOWN: return kCharPageDown;
        case KEY_RIGHT: return kCharRight;
        default: return kCharNone;
    }
}

// Only capitals and digits go into a name; read_field_char has already upper-cased letters.
bool is_name_char(int c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A name into its slot, cut to 8 characters, zero-terminated.
void put_name(ShowName& slot, std::string_view name) {
    // Zeroing first leaves every byte after the copied characters zero.
    slot = {};
    std::copy_n(name.begin(), std::min(name.size(), kShowNameChars), slot.begin());
}

// Each medium keeps its own chosen name.
void set_selected_name(const char* name) { put_name(selected_file_names[show_file_medium], name); }

// --- the list's sources ----------------------------------------------------

struct ListSource {
    std::string pattern;
    bool directories;  // keep directories only; else only what is not one
};

ListSource list_source() {
    switch (show_file_medium) {
        // Internal shows are folders in the data directory, external shows are .cmp files on drive
        // A, and lists are .lst files in the data directory.
        case kMediumInternal: return {data_path("*.*"), true};
        case kMediumExternal: return {"a:\\*.cmp", false};
        default: return {data_path("*.lst"), false};
    }
}

// The file or folder the name stands for.
std::string name_path(const std::string& name) {
    // Uses the same mapping as list_source, so a deletion reaches the very folder or file the
    // listing found.
    switch (show_file_medium) {
        case kMediumInternal: return data_path(name.c_str());
        case kMediumExternal: return "a:\\" + name + ".cmp";
        default: return data_path((name + ".lst").c_str());
    }
}

void error_beep_interruptible() { ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms); }

// ENTER or ESC; true for ENTER.
bool read_enter_or_esc() {
    int16_t key = 0;
    // Spins on get_key until ESC or ENTER arrives; any other key is read and thrown away.
    while (!(runtime::get_key(&key) && (key == KEY_ESC || key == KEY_ENTER))) {
    }
    return key == KEY_ENTER;
}

constexpr std::initializer_list<int16_t> kListKeys = {KEY_ESC, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_DEL, KEY_ENTER,
                                                      KEY_UP, KEY_LEFT, KEY_DOWN, KEY_RIGHT};

// The cursor one cell back after a deletion left it past the last name.
void step_cursor_back() {
    // For example, a cursor left on row 1 of column 2 moves to the last row of column 1. On the
    // first cell of a later page it moves to the previous page's last cell.
    if (browser_cursor_row > 1) {
        --browser_cursor_row;
        return;
    }
    browser_cursor_row = kBrowserRows;
    if (browser_cursor_column > 1) {
        --browser_cursor_column;
    } else if (browser_page > 1) {
        browser_cursor_column = kBrowserColumns;
        --browser_page;
    } else {
        // On the very first cell there is nowhere to go back to, so the row is set back to 1.
        browser_cursor_row = 1;
    }
}

int cursor_name_index() { return browser_name_index(browser_page, browser_cursor_column, browser_cursor_row); }

// The picture under the box, taken before it is drawn.
bool save_picture_under_box() {
    // On any failure nothing is kept and saved_picture stays null, so browse_names gives up
    // without drawing.
    const uint32_t size_bytes = platform::_imagesize(box_left(), kBoxTop, box_right(), kBoxBottom);
    if (size_bytes == 0) return false;
    saved_picture = static_cast<uint8_t*>(memcheck::mc_malloc_at(size_bytes, __FILE__, __LINE__));
    if (saved_picture == nullptr) return false;
    if (!platform::_getimage(box_left(), kBoxTop, box_right(), kBoxBottom, std::span<uint8_t>(saved_picture, size_bytes))) {
        memcheck::mc_free_at(saved_picture, __FILE__, __LINE__);
        saved_picture = nullptr;
        return false;
    }
    return true;
}

void put_picture_back() {
    if (saved_picture == nullptr) return;
    // The size is recomputed from the current box_left(), so it matches what was saved only while
    // the medium is unchanged.
    const uint32_t size_bytes = platform::_imagesize(box_left(), kBoxTop, box_right(), kBoxBottom);
    platform::_putimage(box_left(), kBoxTop, std::span<const uint8_t>(saved_picture, size_bytes), platform::kCopyPut);
    memcheck::mc_free_at(saved_picture, __FILE__, __LINE__);
    saved_picture = nullptr;
}

// These view options are cleared while the box is open and restored when it closes.
constexpr uint32_t kBrowserOptionBits = runtime::OPT_SCREEN_FIELD | runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW;

}  // namespace

// Slot 0 is unused; names sit in slots 1 to browser_name_count, hence the extra slot.
std::array<ShowName, kMaxBrowserNames + 1> browser_names{};
uint16_t browser_name_count = 0;
uint8_t browser_page = 1;
uint8_t browser_cursor_row = 1;
uint8_t browser_cursor_column = 1;

void reset_name_browser_globals() {
    browser_names = {};
    browser_name_count = 0;
    browser_page = 1;
    browser_cursor_row = 1;
    browser_cursor_column = 1;
    // A picture still held, for example after a test that stopped mid-dialog, is freed rather than
    // lost.
    if (saved_picture != nullptr) memcheck::mc_free_at(saved_picture, __FILE__, __LINE__);
    saved_picture = nullptr;
    name_field_used = false;
    data_item_cursor = 1;
}

int browser_name_index(int page, int column, int row) {
    // Rows run fastest. Page 2, column 1, row 1 gives kBrowserPageNames + 1.
    return (page - 1) * kBrowserPageNames + (column - 1) * kBrowserRows + row;
}

void build_browser_names() {
    // The folder is read beside the show's frames: the names are the
    // dialog's own, no job reads them.
    const runtime::LongWork long_work;
    browser_name_count = 0;
    const ListSource source = list_source();
    platform::DosFindData find;
    // With the directory attribute, DOS find returns plain files as well, so the loop below still
    // filters each entry on its real attribute.
    const uint8_t attributes = source.directories ? platform::kDosAttrDirectory : 0;
    for (bool found = platform::dos_findfirst(source.pattern.c_str(), &find, attributes);
         found && browser_name_count < kMaxBrowserNames; found = platform::dos_findnext(&find)) {
        const bool directory = (find.attrib & platform::kDosAttrDirectory) != 0;
        if (directory != source.directories) continue;
        std::string name(find.name.data());
        // A show save interrupted before its files took their place (NAME.$$$) is no show.
        if (directory && name.find(".$$$") != std::string::npos) continue;
        // The extension is cut, so "SHOW.DIR" becomes "SHOW". The "." and ".." entries become
        // empty and are skipped on the next line.
        name = name.substr(0, name.find('.'));
        if (name.empty()) continue;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The pre-increment fills slot 1 first, keeping slot 0 unused.
        put_name(browser_names[++browser_name_count], name);
    }
    // Only slots 1 to count are sorted, byte-wise by strcmp.
    std::sort(browser_names.begin() + 1, browser_names.begin() + 1 + browser_name_count,
              [](const ShowName& a, const ShowName& b) { return std::strcmp(a.data(), b.data()) < 0; });
}

// Returns 1 only when ENTER is pressed in the name field. It returns 0 on ESC there, or when the
// picture under the box can't be kept.
uint8_t browse_names() {
    const uint32_t saved_options = runtime::option_flags & kBrowserOptionBits;
    // The analogue panel's picture is taken while its option bit is still set, before the bits are
    // cleared.
    if ((saved_options & runtime::OPT_ANALOGUE_VIEW) != 0) ui::save_panel_picture();
    runtime::option_flags &= ~kBrowserOptionBits;
    if (!save_picture_under_box()) {
        runtime::option_flags |= saved_options;
        return 0;
    }
    draw_save_load_box();
    build_browser_names();
    browser_page = 1;
    browser_cursor_row = 1;
    browser_cursor_column = 1;
    draw_name_browser_list(kLightGrey);
    if (shows()) {
        // A show dialog starts with every data item chosen; slot 0 is cleared because it is no
        // item.
        data_item_selected.fill(1);
        data_item_selected[0] = 0;
        data_item_cursor = 1;
        draw_data_item_column(kLightGrey);
    }

    enum Part { kField, kList, kItems };
    Part part = kField;
    Part previous = kField;
    uint8_t confirmed = 0;
    for (bool open = true; open;) {
        const Part here = part;
        // The routine for the current part runs until it returns a code that decides where to go
        // next.
        const uint8_t result = here == kField ? edit_browser_name() : here == kList ? select_browser_name() : select_data_items();
        switch (result) {
            case kBrowserCancel:
                if (here == kField) open = false;
                // ESC in the list returns to the field. ESC in the data items, like LEFT, returns
                // to the part they were entered from.
                part = here == kItems ? previous : kField;
                break;
            case kBrowserConfirm:
                // ENTER in the list only takes the name and goes back to the field; the box closes
                // only on ENTER in the field itself.
                if (here == kField) {
                    confirmed = 1;
                    open = false;
                }
                part = kField;
                break;
            case kBrowserToList: part = kList; break;
            case kBrowserToField: part = kField; break;
            case kBrowserBack: part = previous; break;
            case kBrowserToItems:
                part = kItems;
                // Remembers the part the items were entered from, so kBrowserBack and ESC can
                // return there.
                previous = here;
                break;
            default: break;
        }
    }
    put_picture_back();
    // Any change made to these bits while the box was open is dropped in favour of the saved
    // values.
    runtime::option_flags = (runtime::option_flags & ~kBrowserOptionBits) | saved_options;
    return confirmed;
}

void draw_save_load_box() {
    const int16_t left = box_left();
    const int16_t right = box_right();
    ui::fill_box(left, kBoxTop, right, kBoxBottom, kCyan);
    platform::_setcolor(kWhite);
    // A triple white frame at insets 0, 1 and 3. It starts at row 270, below the box top, so the
    // title strip from 265 to 277 lies across it.
    for (const int inset : {0, 1, 3}) {
        platform::_rectangle(left + inset, kFrameTop + inset, right - inset, kBoxBottom - inset);
    }
    const int16_t centre = static_cast<int16_t>((left + right) / 2);
    ui::fill_box(static_cast<int16_t>(centre - kTitleWidth / 2), kTitleTop,
                 static_cast<int16_t>(centre + kTitleWidth / 2), kTitleBottom, kYellow);
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    // For example "SAVE INTERNAL SHOW", or "LOAD LIST" for the list medium, where the middle word
    // is empty.
    const std::string title = std::string(show_file_operation == kOperationSave ? "SAVE" : "LOAD") + " " +
                              (show_file_medium == kMediumInternal   ? "INTERNAL "
                               : show_file_medium == kMediumExternal ? "EXTERNAL "
                                                                     : "") +
                              kind_word();
    // The text style is set just above because _textwidth measures in the current font, and the
    // title is centred with it.
    text_at(static_cast<int16_t>(centre - platform::_textwidth(title) / 2), static_cast<int16_t>(kTitleTop + 3), kRed,
            title.c_str());
    draw_framed_part(static_cast<int16_t>(left + kFieldLeft), kFieldTop, static_cast<int16_t>(left + kFieldRight),
                     kFieldBottom, kind_word());
    const std::string list_header = std::string("AVAILABLE ") + kind_word() + "S";
    draw_framed_part(static_cast<int16_t>(left + kFieldLeft), kListTop, static_cast<int16_t>(left + kFieldRight),
                     kListBottom, list_header.c_str());
    if (shows()) {
        draw_framed_part(static_cast<int16_t>(left + kItemsLeft), kItemsTop, static_cast<int16_t>(left + kItemsRight),
                         kItemsBottom, "DATA");
    }
}

void draw_name_browser_list(int16_t colour) {
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    const int16_t left = static_cast<int16_t>(box_left() + kFieldLeft);
    const int16_t right = static_cast<int16_t>(box_left() + kFieldRight);
    ui::fill_box(left, kListTop, right, kListBottom, colour);
    // With no names, neither the grid nor the markers are drawn.
    if (browser_name_count == 0) {
        text_at(static_cast<int16_t>(left + 80), static_cast<int16_t>(kListTop + 48), kBlack,
                shows() ? "NO SHOWS" : "NO LISTS");
        return;
    }
    platform::_setcolor(kBlack);
    for (int column = 2; column <= kBrowserColumns; ++column) {
        const int x = left + (column - 1) * kColumnPitch;
        platform::_line(x, kListTop, x, kListBottom);
    }
    for (int column = 1; column <= kBrowserColumns; ++column) {
        for (int row = 1; row <= kBrowserRows; ++row) paint_cell(row, column, colour);
    }
    if (browser_page > 1) draw_page_marker(static_cast<int16_t>(left + 1), kUpMarkerTop, true);
    // A down marker shows while names remain past this page, for example on page 1 when the count
    // is kBrowserPageNames + 1.
    if (browser_page * kBrowserPageNames + 1 <= browser_name_count) {
        draw_page_marker(static_cast<int16_t>(right - 1 - kMarkerWidth), kDownMarkerTop, false);
    }
}

uint8_t edit_browser_name() {
    const std::initializer_list<int16_t> field_keys = {KEY_ESC, KEY_PAGE_DOWN, KEY_ENTER, KEY_DOWN, KEY_BACK};
    blink(field_keys);
    if (shows()) set_key_led(KEY_RIGHT, LED_BLINK);
    ui::show_message(shows() ? "EDIT A SHOW-NAME (ESC=CANCEL)" : "EDIT A LIST-NAME (ESC=CANCEL)");
    // The first edit after start-up empties the chosen names of every medium, not just the current
    // one.
    if (!name_field_used) {
        selected_file_names = {};
        name_field_used = true;
    }
    std::string name = selected_file_names[show_file_medium].data();
    draw_name_field(name, kWhite, true);
    // Stale pending-input flags are cleared so that input from before the field opened is not
    // typed into it.
    runtime::clear_input_pending_flags();

    uint8_t result = kBrowserCancel;
    for (bool editing = true; editing;) {
        const int c = read_field_char();
        // Characters beyond kShowNameChars, and any other characters, are ignored.
        if (is_name_char(c) && name.size() < kShowNameChars) {
            name += static_cast<char>(c);
            draw_name_field(name, kWhite, true);
        } else if (c == kCharBackspace && !name.empty()) {
            name.pop_back();
            draw_name_field(name, kWhite, true);
        } else if (c == kCharEsc) {
            result = kBrowserCancel;
            editing = false;
        } else if (c == kCharEnter) {
            result = kBrowserConfirm;
            editing = false;
        } else if (c == kCharRight && shows()) {
            result = kBrowserToItems;
            editing = false;
        } else if ((c == kCharDown || c == kCharPageDown) && browser_name_count >= 1) {
            result = kBrowserToList;
            editing = false;
        }
    }
    // On every exit except ESC the typed name is stored for the medium, and the field is redrawn
    // grey without its cursor.
    if (result != kBrowserCancel) {
        set_selected_name(name.c_str());
        draw_name_field(name, kLightGrey, false);
    }
    lights_off(field_keys);
    if (shows()) set_key_led(KEY_RIGHT, LED_OFF);
    return result;
}

uint8_t select_browser_name() {
    blink(kListKeys);
    // The cursor goes to the first cell, but the page is kept, so re-entering the list returns to
    // the page last shown.
    browser_cursor_row = 1;
    browser_cursor_column = 1;
    draw_name_browser_list(kWhite);
    paint_cursor_cell();
    ui::show_message(shows() ? "SELECT A SHOW-NAME (ESC=CANCEL)" : "SELECT A LIST-NAME (ESC=CANCEL)");

    uint8_t result = kBrowserCancel;
    for (bool selecting = true; selecting;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        // Taken before the move; the checks below compare against this index.
        const int n = cursor_name_index();
        const uint8_t page_before = browser_page;
        const uint8_t row_before = browser_cursor_row;
        const uint8_t column_before = browser_cursor_column;
        switch (key) {
            case KEY_LEFT:
                if (browser_cursor_column > 1) --browser_cursor_column;
                break;
            case KEY_RIGHT:
                // n + kBrowserRows is the name one column to the right, so the cursor moves only
                // onto an existing name. Otherwise a show dialog goes on to the data items.
                if (browser_cursor_column < kBrowserColumns && n + kBrowserRows <= browser_name_count) {
                    ++browser_cursor_column;
                } else if (shows()) {
                    result = kBrowserToItems;
                    selecting = false;
                }
                break;
            case KEY_UP:
                // Moves up, then to the bottom of the previous column, then to the previous page's
                // last cell; from the first cell of page 1 it leaves to the field.
                if (browser_cursor_row > 1) {
                    --browser_cursor_row;
                } else if (browser_cursor_column > 1) {
                    browser_cursor_row = kBrowserRows;
                    --browser_cursor_column;
                } else if (browser_page > 1) {
                    --browser_page;
                    browser_cursor_row = kBrowserRows;
                    browser_cursor_column = kBrowserColumns;
                } else {
                    result = kBrowserToField;
                    selecting = false;
                }
                break;
            case KEY_DOWN:
                // Moves only when a name follows the current one, so the cursor never lands on an
                // empty cell.
                if (n < browser_name_count) {
                    if (browser_cursor_row < kBrowserRows) {
                        ++browser_cursor_row;
                    } else if (browser_cursor_column < kBrowserColumns) {
                        browser_cursor_row = 1;
                        ++browser_cursor_column;
                    } else {
                        ++browser_page;
                        browser_cursor_row = 1;
                        browser_cursor_column = 1;
                    }
                }
                break;
            case KEY_PAGE_UP:
                if (browser_page > 1) {
                    --browser_page;
                    browser_cursor_row = 1;
                    browser_cursor_column = 1;
                } else {
                    result = kBrowserToField;
                    selecting = false;
                }
                break;
            case KEY_PAGE_DOWN:
                if (browser_page * kBrowserPageNames + 1 <= browser_name_count) {
                    ++browser_page;
                    browser_cursor_row = 1;
                    browser_cursor_column = 1;
                }
                break;
            case KEY_DEL:
                delete_browser_name();
                // Deleting the last name leaves nothing to select, so control returns to the
                // field.
                if (browser_name_count == 0) {
                    result = kBrowserCancel;
                    selecting = false;
                }
                break;
            case KEY_ENTER:
                // The guard keeps an empty cell from overwriting the chosen name; the dialog still
                // confirms.
                if (n <= browser_name_count) set_selected_name(browser_names[static_cast<size_t>(n)].data());
                result = kBrowserConfirm;
                selecting = false;
                break;
            case KEY_ESC:
                result = kBrowserCancel;
                selecting = false;
                break;
            default: break;
        }
        if (!selecting) break;
        // A page change redraws the whole grid; a move within the page repaints only the old and
        // new cells.
        if (browser_page != page_before) {
            draw_name_browser_list(kWhite);
            paint_cursor_cell();
        } else if (browser_cursor_row != row_before || browser_cursor_column != column_before) {
            paint_cell(row_before, column_before, kWhite);
            paint_cursor_cell();
        }
    }
    // Redrawn grey, which also removes the cursor highlight.
    draw_name_browser_list(kLightGrey);
    lights_off(kListKeys);
    return result;
}

void delete_browser_name() {
    const int n = cursor_name_index();
    if (n < 1 || n > browser_name_count) return;
    const std::string name = browser_names[static_cast<size_t>(n)].data();
    // Internal show names that is_protected_show_name reports are refused with a message and a
    // beep, and nothing is removed.
    if (show_file_medium == kMediumInternal && is_protected_show_name(name)) {
        ui::show_message("ERROR : '%s' IS A PROTECTED NAME", name.c_str());
        error_beep_interruptible();
        blink(kListKeys);
        return;
    }
    // During the question only ESC and ENTER blink; the list keys blink again at the end, whatever
    // the answer.
    lights_off(kListKeys);
    blink({KEY_ESC, KEY_ENTER});
    ui::show_message("DELETE '%s'? (ENTER=Y ESC=N)", name.c_str());
    ui::beep_interruptible(kErrorBeep_Hz, kQuestionBeep_ms);
    if (read_enter_or_esc()) {
        ui::show_message("DELETING '%s'...", name.c_str());
        const std::string path = name_path(name);
        // A saved show or list, which no job reads: removed beside the show's frames.
        bool still_there = false;
        {
            const runtime::LongWork long_work;
            // An internal show is a folder, so its files are removed first, then the folder. Other
            // media hold one file per name.
            if (show_file_medium == kMediumInternal) {
                delete_matching_files(path + "\\*.*");
                platform::dos_rmdir(path.c_str());
            } else {
                platform::dos_remove(path.c_str());
            }
            // Success is judged only by whether the path still exists afterwards, not by the
            // result of the remove calls.
            still_there = platform::dos_exists(path.c_str());
        }
        if (still_there) {
            ui::show_message("ERROR : '%s' CAN'T BE DELETED", name.c_str());
            error_beep_interruptible();
        } else {
            // The names after n shift down one slot. With a count of 5, deleting 2 moves 3–5 into
            // 2–4 and zeroes slot 5.
            std::move(browser_names.begin() + n + 1, browser_names.begin() + browser_name_count + 1,
                      browser_names.begin() + n);
            browser_names[browser_name_count] = {};
            --browser_name_count;
            // The cursor steps back when it now points past the last name, for example after the
            // final name was deleted.
            if (browser_name_count > 0 && cursor_name_index() > browser_name_count) step_cursor_back();
            // With no names left nothing is redrawn; select_browser_name then ends with
            // kBrowserCancel.
            if (browser_name_count > 0) {
                draw_name_browser_list(kWhite);
                paint_cursor_cell();
            }
        }
    }
    blink(kListKeys);
}

uint8_t select_data_items() {
    const std::initializer_list<int16_t> item_keys = {KEY_ESC, KEY_ENTER, KEY_DOWN, KEY_LEFT, KEY_UP};
    blink(item_keys);
    ui::show_message("SELECT DATA-ITEMS (ESC=CANCEL)");
    // Each visit starts at the first item; UP and DOWN wrap around at both ends.
    data_item_cursor = 1;
    draw_data_item_column(kWhite);
    paint_data_item(data_item_cursor, kLightGreen);

    uint8_t result = kBrowserCancel;
    for (bool selecting = true; selecting;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        const int before = data_item_cursor;
        switch (key) {
            case KEY_UP: data_item_cursor = data_item_cursor == 1 ? kShownDataItems : data_item_cursor - 1; break;
            case KEY_DOWN: data_item_cursor = data_item_cursor == kShownDataItems ? 1 : data_item_cursor + 1; break;
            case KEY_ENTER: {
                uint8_t& item = data_item_selected[static_cast<size_t>(data_item_cursor)];
                // ENTER flips the item between 0 and 1 and repaints it in the cursor colour.
                item = item == 1 ? 0 : 1;
                paint_data_item(data_item_cursor, kLightGreen);
                break;
            }
            case KEY_LEFT:
                result = kBrowserBack;
                selecting = false;
                break;
            case KEY_ESC:
                result = kBrowserCancel;
                selecting = false;
                break;
            default: break;
        }
        // The old item is repainted white before the new one is highlighted.
        if (selecting && data_item_cursor != before) {
            paint_data_item(before, kWhite);
            paint_data_item(data_item_cursor, kLightGreen);
        }
    }
    // Redrawn grey so that no item keeps the cursor highlight after leaving.
    draw_data_item_column(kLightGrey);
    lights_off(item_keys);
    return result;
}

}  // namespace datafiles
