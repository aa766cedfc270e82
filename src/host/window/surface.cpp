/*
 * Draws a console's control surface into a Canvas in layout pixels: LCD displays, master and
 * playback faders, sequence and function belts, a grid of keys read from a keyboard layout, and an
 * info line. It also turns pointer presses, drags and wheel turns on that surface into key
 * presses, fader levels and belt turns on the console card of a CardBus. The track functions below
 * give the geometry, and item_at hit-tests in the same geometry that draw paints. Each frame,
 * look_changed snapshots every byte the drawing depends on into look_ and keeps the previous
 * snapshot in new_look_. draw_changes must follow it, because it compares those two vectors to
 * repaint only the items whose bytes differ and to report the rectangles it drew.
 */
#include "host/window/surface.h"

#include <algorithm>
#include <cstdio>

#include "host/belt_keys.h"
#include "platform/key_layout_file.h"
#include "platform/key_leds.h"

namespace host {

namespace {

// --- where everything lies, in layout pixels ---------------------------------------------

// The look's first bytes: the blink phase, the hovered and the captured item.
constexpr size_t kLookHeaderBytes = 5;
constexpr int kPanelX = 648;  // the column right of the screen

constexpr int kDisplays = platform::kLcdDisplays;
constexpr int kDisplayLines = platform::kLcdLines;
constexpr int kDisplayColumns = platform::kLcdColumns;
// Displays sit kDisplaysPerRow to a row, kDisplayPitchX apart, with rows kDisplayPitchY apart;
// each caption sits kCaptionPx above its glass.
constexpr int kDisplayPitchX = 176;
constexpr int kDisplayPitchY = 58;
constexpr int kDisplayTop = 2;
constexpr int kCaptionPx = 10;  // a caption line above a display or a row of faders
constexpr int kDisplayPadding = 4;
constexpr int kDisplayLinePx = 9;
constexpr int kDisplaysPerRow = 3;

constexpr int kFaderRowTop = 178;     // masters and playbacks 1..10
constexpr int kWingRowTop = 294;      // playbacks 11..42
// Main faders are centred in a kMainFaderPitch column; wing faders are narrower and closer
// together.
constexpr int kFaderTrackPx = 88;
constexpr int kFirstRowFaders = 10;
constexpr int kMainFaderPitch = 40;
constexpr int kMainFaderWidth = 12;
constexpr int kPlaybackGroupGap = 8;
constexpr int kWingFaderPitch = 18;
constexpr int kWingFaderWidth = 10;
// Tracks are hit-tested grown by this much on every side, so a 12 px master track answers over 20
// px.
constexpr int kTrackHitMargin = 4;

constexpr int kBeltRowTop = 408;
constexpr int kBeltTrackPx = 50;
constexpr int kBeltPitch = 20;
constexpr int kBeltWidth = 12;
constexpr int kSequenceGroupGap = 6;  // between the belts of two sequences
constexpr int kBeltsPerSequence = 3;
// Function belts start right of the last sequence belt: all sequence pitches, one group gap
// between each pair of three-belt groups, and 16 px more.
constexpr int kFunctionBeltsX = kPanelX + platform::kSequenceBelts * kBeltPitch +
                                (platform::kSequenceBelts / kBeltsPerSequence - 1) * kSequenceGroupGap + 16;

constexpr int kKeyGridTop = 488;
constexpr int kKeyGridLeft = 8;
constexpr int kKeyPitchX = 26;
constexpr int kKeyPitchY = 30;
constexpr int kKeyCellWidth = 24;
constexpr int kKeyCellHeight = 28;
constexpr int kKeyGridColumns = 48;
constexpr int kKeyGridMaxRows = 16;
// The grid's width with kKeyGridLeft margins on both sides, the last pitch counted without its 2
// px gap: 8*2 + 48*26 - 2 = 1262, which is the right edge 1254 of column 47's cell plus the 8 px
// margin.
constexpr int kLayoutWidth = kKeyGridLeft * 2 + kKeyGridColumns * kKeyPitchX - (kKeyPitchX - kKeyCellWidth);
constexpr int kInfoLinePx = 12;

constexpr uint32_t kBackground = 0xFF101418u;
constexpr uint32_t kCaption = 0xFF9098A0u;
constexpr uint32_t kLabelOnDark = 0xFFC8C8C8u;
constexpr uint32_t kLabelOnLit = 0xFF000000u;
constexpr uint32_t kHeldFrame = 0xFFFFFFFFu;
constexpr uint32_t kDisplayGlass = 0xFF253818u;
constexpr uint32_t kDisplayInk = 0xFFC8F060u;
constexpr uint32_t kTrack = 0xFF282828u;
constexpr uint32_t kTrackFrame = 0xFF606060u;
constexpr uint32_t kLevel = 0xFFE0C020u;
constexpr uint32_t kInfoInk = 0xFFE0E0E0u;

// Indexed by master number minus one: full names for the info line, short labels under the tracks.
constexpr std::array<std::string_view, kSurfaceMasters> kMasterNames = {"GRAND MASTER", "FLASH MASTER",
                                                                        "SUB MASTER 1", "SUB MASTER 2"};
constexpr std::array<std::string_view, kSurfaceMasters> kMasterLabels = {"GM", "FM", "S1", "S2"};

// Displays are numbered from 1 and fill the rows left to right. Display 4 is column 0 of row 1, at
// x 648 and y 2 + 58 + 10 = 70. The glass holds the text lines plus padding on each side.
Rect display_rect(int display) {
    const int column = (display - 1) % kDisplaysPerRow;
    const int row = (display - 1) / kDisplaysPerRow;
    return {kPanelX + column * kDisplayPitchX, kDisplayTop + row * kDisplayPitchY + kCaptionPx,
            kDisplayColumns * kCanvasCharPx + 2 * kDisplayPadding, kDisplayLines * kDisplayLinePx + 2 * kDisplayPadding};
}

// Master 1's track lies at x = 648 + (40 - 12) / 2 = 662 and y = 178 + 10 + 2 = 190, and is 12 by
// 88.
Rect master_track(int master) {
    return {kPanelX + (master - 1) * kMainFaderPitch + (kMainFaderPitch - kMainFaderWidth) / 2,
            kFaderRowTop + kCaptionPx + 2, kMainFaderWidth, kFaderTrackPx};
}

// Playbacks up to kFirstRowFaders continue the master row after a kPlaybackGroupGap, one main
// pitch each. Later ones go on the wing row from the panel's left edge: playback 11 at x 648 + 4 =
// 652 and y 306, playback 12 at x 670.
Rect playback_track(int playback) {
    if (playback <= kFirstRowFaders) {
        return {kPanelX + kPlaybackGroupGap + (kSurfaceMasters + playback - 1) * kMainFaderPitch +
                    (kMainFaderPitch - kMainFaderWidth) / 2,
                kFaderRowTop + kCaptionPx + 2, kMainFaderWidth, kFaderTrackPx};
    }
    return {kPanelX + (playback - kFirstRowFaders - 1) * kWingFaderPitch + (kWingFaderPitch - kWingFaderWidth) / 2,
            kWingRowTop + kCaptionPx + 2, kWingFaderWidth, kFaderTrackPx};
}

// A kSequenceGroupGap follows each group of three belts: belt 3 lies at x 648 + 40 = 688, belt 4
// at 648 + 60 + 6 = 714.
Rect sequence_belt_track(int belt) {
    return {kPanelX + (belt - 1) * kBeltPitch + ((belt - 1) / kBeltsPerSequence) * kSequenceGroupGap,
            kBeltRowTop + kCaptionPx + 2, kBeltWidth, kBeltTrackPx};
}

Rect function_belt_track(int belt) {
    return {kFunctionBeltsX + (belt - 1) * kBeltPitch, kBeltRowTop + kCaptionPx + 2, kBeltWidth, kBeltTrackPx};
}

Rect grown(const Rect& r, int margin) { return {r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin}; }

// A blinking LED counts as lit only in the on phase of the blink.
bool lit(platform::LedState state, bool blink_on) {
    return state == platform::LedState::lit || (state == platform::LedState::blinking && blink_on);
}

// The level of a fader for a pointer at height y of its track.
int track_level(const Rect& track, int y) {
    // The bottom row of the track gives 0 and the top row gives kSurfaceRawTop, linear in between.
    // On an 88 px track the pointer at track.y + 87 gives 0 and at track.y gives kSurfaceRawTop. A
    // pointer dragged past either end clamps.
    const int from_bottom = track.y + track.height - 1 - y;
    return std::clamp(from_bottom * kSurfaceRawTop / (track.height - 1), 0, kSurfaceRawTop);
}

// The byte shown for a fader or belt, the same one that capture_look records for it.
uint8_t fader_value(const platform::CardBus& cards, int slot, const SurfaceItem& item) {
    return item.kind == SurfaceItemKind::master_fader ? cards.master_fader(slot, item.number)
                                                      : cards.playback_fader(slot, item.number);
}

uint8_t belt_value(const platform::CardBus& cards, int slot, const SurfaceItem& item) {
    return item.kind == SurfaceItemKind::sequence_belt ? cards.sequence_belt(slot, item.number, 0)
                                                       : cards.function_belt(slot, item.number, 0);
}

// Zero steps make no call; the bank follows the belt's kind.
void turn_belt(platform::CardBus& cards, const SurfaceItem& belt, int steps) {
    if (steps == 0) return;
    turn_console_belt(cards, BeltTurn{belt.number, steps,
                                      belt.kind == SurfaceItemKind::sequence_belt ? BeltBank::sequence
                                                                                  : BeltBank::function});
}

// A track with its level filled from the bottom.
void draw_track(Canvas& canvas, const Rect& track, int value) {
    canvas.fill(track, kTrack);
    // The level fills the inside of the 1 px frame from the bottom. On an 88 px track the inside
    // is 86 px, so half of kSurfaceRawTop lights about 43 px.
    const int inner = track.height - 2;
    const int level_px = value * inner / kSurfaceRawTop;
    canvas.fill({track.x + 1, track.y + 1 + inner - level_px, track.width - 2, level_px}, kLevel);
    canvas.frame(track, kTrackFrame);
}

// Text centred over a column of the given width.
void centred_text(Canvas& canvas, int x, int width, int y, std::string_view text, uint32_t ink) {
    // Text wider than the column starts left of x and overhangs both sides equally.
    canvas.text(x + (width - static_cast<int>(text.size()) * kCanvasCharPx) / 2, y, text, ink);
}

// Drops leading spaces and tabs and trailing spaces, tabs and carriage returns, so a name read
// from CRLF text carries no '\r'.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// The first LED shows red, or green on a single-green-LED key; the second LED always shows green.
// When red and green are both lit the cell takes kCellRedAndGreen.
uint32_t led_cell_colour(platform::LedState first, platform::LedState second, bool first_is_green, bool blink_on) {
    const bool first_lit = lit(first, blink_on);
    const bool red = first_lit && !first_is_green;
    const bool green = lit(second, blink_on) || (first_lit && first_is_green);
    if (red && green) return kCellRedAndGreen;
    if (red) return kCellRed;
    if (green) return kCellGreen;
    return kCellDark;
}

std::array<std::string, 2> key_label(std::string_view name) {
    // "GROUP 1 / CUE PAGE 1": the first meaning names the cell.
    if (const size_t slash = name.find(" / "); slash != std::string_view::npos) name = name.substr(0, slash);
    // Words split at spaces and slashes; runs of separators make no empty words.
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < name.size()) {
        const size_t end = std::min(name.find_first_of(" /", start), name.size());
        if (end > start) words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    // Clamping from to the word's size keeps substr from throwing on a short word, which then
    // gives an empty string.
    const auto cut = [](std::string_view word, size_t from = 0) {
        return std::string(word.substr(std::min(from, word.size()), kKeyLabelChars));
    };
    // A name without words gives two empty label lines.
    if (words.empty()) return {};
    // A single word runs on into the second line with its next kKeyLabelChars characters; anything
    // past twice that is dropped.
    if (words.size() == 1) return {cut(words[0]), cut(words[0], kKeyLabelChars)};
    if (words.size() == 2) return {cut(words[0]), cut(words[1])};
    // Three words or more: the initial of the first and two letters of the
    // second, then the last ("SEQUENCE A RUN": "SA", "RUN").
    std::string first(1, words[0][0]);
    first += words[1].substr(0, kKeyLabelChars - 1);
    return {first, cut(words.back())};
}

// Starts with no keys, so the layout is the panel plus an info line below one empty key row, at y
// 488 + 30 + 2 = 520.
ConsoleSurface::ConsoleSurface() { read_layout(""); }

// Rebuilds keys_ and the LED offsets from the layout text, then places the keys; each call drops
// the previous layout entirely.
void ConsoleSurface::read_layout(std::string_view keyboard_cfg) {
    keys_.clear();
    led_column_offset_ = 0;
    led_row_offset_ = 0;
    std::string_view previous_line;
    platform::for_each_key_layout_line(keyboard_cfg, [&](int line_number, std::string_view line) {
        // The offsets place each key's second LED relative to the key's own place; a missing
        // number means 0.
        if (line_number == platform::kKeyLayoutLedOffsetLine) {
            led_column_offset_ = platform::key_layout_number(line, platform::kKeyLayoutLedColumnOffsetPosition).value_or(0);
            led_row_offset_ = platform::key_layout_number(line, platform::kKeyLayoutLedRowOffsetPosition).value_or(0);
        }
        if (platform::is_key_layout_key_line(line_number)) {
            const auto code = platform::key_layout_number(line, platform::kKeyLayoutCodePosition);
            const auto column = platform::key_layout_number(line, platform::kKeyLayoutColumnPosition);
            const auto row = platform::key_layout_number(line, platform::kKeyLayoutRowPosition);
            // Only keys with a code in 1..INT16_MAX and a place inside the 48 by 16 grid are kept,
            // so no key has code 0, which is what held_key returns for none.
            if (code && column && row && *code >= 1 && *code <= INT16_MAX && *column >= 0 &&
                *column < kKeyGridColumns && *row >= 0 && *row < kKeyGridMaxRows) {
                SurfaceKeyCell cell;
                cell.code = static_cast<int16_t>(*code);
                cell.column = *column;
                cell.row = *row;
                // The line above a key names it.
                cell.name = std::string(trimmed(previous_line));
                // A blank line above the key, or none at all, gives a name such as "KEY 37" for
                // code 37.
                if (cell.name.empty()) cell.name = "KEY " + std::to_string(*code);
                cell.label = key_label(cell.name);
                // A later line for the same place replaces the earlier one.
                std::erase_if(keys_, [&](const SurfaceKeyCell& k) { return k.column == cell.column && k.row == cell.row; });
                keys_.push_back(std::move(cell));
            }
        }
        // This is set after every line, key lines included, so a key line that follows another key
        // line takes that line's text as its name.
        previous_line = line;
    });
    place_keys();
}

void ConsoleSurface::load_layout(const std::filesystem::path& keyboard_cfg) {
    read_layout(platform::read_key_layout_file(keyboard_cfg));
}

void ConsoleSurface::place_keys() {
    // rows is at least 1. Keys in rows 0 to 3 give rows 4, an info line at y 488 + 120 + 2 = 610,
    // and a layout of 1262 by 622.
    int rows = 1;
    for (SurfaceKeyCell& key : keys_) {
        key.rect = {kKeyGridLeft + key.column * kKeyPitchX, kKeyGridTop + key.row * kKeyPitchY, kKeyCellWidth,
                    kKeyCellHeight};
        rows = std::max(rows, key.row + 1);
    }
    info_line_ = {kKeyGridLeft, kKeyGridTop + rows * kKeyPitchY + 2, kLayoutWidth - 2 * kKeyGridLeft, kInfoLinePx};
    size_ = {kLayoutWidth, info_line_.y + info_line_.height};
}

// A key is found by its code. With the same code at two places the first in keys_ is used; an
// unknown code gives an empty Rect.
Rect ConsoleSurface::rect_of(const SurfaceItem& item) const {
    switch (item.kind) {
        case SurfaceItemKind::screen: return kScreenRect;
        case SurfaceItemKind::key:
            for (const SurfaceKeyCell& key : keys_) {
                if (key.code == item.number) return key.rect;
            }
            return {};
        case SurfaceItemKind::master_fader: return master_track(item.number);
        case SurfaceItemKind::playback_fader: return playback_track(item.number);
        case SurfaceItemKind::sequence_belt: return sequence_belt_track(item.number);
        case SurfaceItemKind::function_belt: return function_belt_track(item.number);
        case SurfaceItemKind::display: return display_rect(item.number);
        case SurfaceItemKind::none: return {};
    }
    return {};
}

// Checked in this order and the first hit wins: the screen, the keys, the tracks with their grown
// hit areas, then the displays. Grown belt and wing fader areas are a full pitch wide, so
// neighbouring areas reach each other.
SurfaceItem ConsoleSurface::item_at(Point p) const {
    if (kScreenRect.contains(p)) return {SurfaceItemKind::screen, 0};
    for (const SurfaceKeyCell& key : keys_) {
        if (key.rect.contains(p)) return {SurfaceItemKind::key, key.code};
    }
    for (int m = 1; m <= kSurfaceMasters; ++m) {
        if (grown(master_track(m), kTrackHitMargin).contains(p)) return {SurfaceItemKind::master_fader, m};
    }
    for (int f = 1; f <= kSurfacePlaybacks; ++f) {
        if (grown(playback_track(f), kTrackHitMargin).contains(p)) return {SurfaceItemKind::playback_fader, f};
    }
    for (int b = 1; b <= platform::kSequenceBelts; ++b) {
        if (grown(sequence_belt_track(b), kTrackHitMargin).contains(p)) return {SurfaceItemKind::sequence_belt, b};
    }
    for (int b = 1; b <= platform::kFunctionBelts; ++b) {
        if (grown(function_belt_track(b), kTrackHitMargin).contains(p)) return {SurfaceItemKind::function_belt, b};
    }
    for (int d = 1; d <= kDisplays; ++d) {
        if (display_rect(d).contains(p)) return {SurfaceItemKind::display, d};
    }
    return {};
}

void ConsoleSurface::set_fader(platform::CardBus& cards, const SurfaceItem& fader, int y) const {
    // Without a console card slot nothing is set. The level comes from the pointer's height on the
    // fader's own track, not from where the fader was grabbed.
    const int slot = console_surface_slot(cards);
    if (slot < 0) return;
    const auto level = static_cast<uint8_t>(track_level(rect_of(fader), y));
    if (fader.kind == SurfaceItemKind::master_fader) {
        cards.set_master_fader(slot, fader.number, level);
    } else {
        cards.set_playback_fader(slot, fader.number, level);
    }
}

void ConsoleSurface::pointer_down(platform::CardBus& cards, Point p) {
    // Whatever was captured is released first, so a second press without an up never leaves a key
    // held.
    pointer_up(cards);
    // hovered_ follows the pointer even when there is no console card.
    hovered_ = item_at(p);
    const SurfaceItem item = hovered_;
    const int slot = console_surface_slot(cards);
    if (slot < 0) return;
    switch (item.kind) {
        case SurfaceItemKind::key:
            for (const SurfaceKeyCell& key : keys_) {
                // A key is captured only when the card takes the press, so pointer_up releases
                // only keys that were pressed here.
                if (key.code == item.number && cards.press(slot, key.row, key.column)) captured_ = item;
            }
            break;
        case SurfaceItemKind::master_fader:
        case SurfaceItemKind::playback_fader:
            // The fader jumps to the pointer's level on the press and then follows drags while it
            // is captured.
            set_fader(cards, item, p.y);
            captured_ = item;
            break;
        case SurfaceItemKind::sequence_belt:
        case SurfaceItemKind::function_belt:
            // A belt does not turn on the press; this y is the reference for the first move.
            last_belt_y_ = p.y;
            captured_ = item;
            break;
        default: break;
    }
}

void ConsoleSurface::pointer_move(platform::CardBus& cards, Point p) {
    // Drags act on the captured item even after the pointer leaves it; only the hover follows the
    // pointer.
    hovered_ = item_at(p);
    switch (captured_.kind) {
        case SurfaceItemKind::master_fader:
        case SurfaceItemKind::playback_fader: set_fader(cards, captured_, p.y); break;
        case SurfaceItemKind::sequence_belt:
        case SurfaceItemKind::function_belt:
            // Up the window is up the belt.
            turn_belt(cards, captured_, (last_belt_y_ - p.y) * kBeltStepsPerPixel);
            // Moving from y 200 to y 195 turns the belt 5 * kBeltStepsPerPixel steps up. Moving
            // the reference along makes each move turn only its own distance.
            last_belt_y_ = p.y;
            break;
        default: break;
    }
}

void ConsoleSurface::pointer_up(platform::CardBus& cards) {
    const int slot = console_surface_slot(cards);
    if (captured_.kind == SurfaceItemKind::key && slot >= 0) {
        for (const SurfaceKeyCell& key : keys_) {
            if (key.code == captured_.number) cards.release(slot, key.row, key.column);
        }
    }
    // The capture clears even when no card slot was found.
    captured_ = {};
}

void ConsoleSurface::wheel(platform::CardBus& cards, Point p, int notches) {
    // Acts on the item under the pointer, not on the captured one.
    const SurfaceItem item = item_at(p);
    const int slot = console_surface_slot(cards);
    if (slot < 0 || notches == 0) return;
    if (item.kind == SurfaceItemKind::sequence_belt || item.kind == SurfaceItemKind::function_belt) {
        turn_belt(cards, item, notches * kBeltStepsPerWheelNotch);
    } else if (item.kind == SurfaceItemKind::master_fader || item.kind == SurfaceItemKind::playback_fader) {
        // A fader moves kBeltStepsPerWheelNotch per notch and clamps into 0..kSurfaceRawTop, so a
        // fader at the top ignores further notches up.
        const int level =
            std::clamp(fader_value(cards, slot, item) + notches * kBeltStepsPerWheelNotch, 0, kSurfaceRawTop);
        if (item.kind == SurfaceItemKind::master_fader) {
            cards.set_master_fader(slot, item.number, static_cast<uint8_t>(level));
        } else {
            cards.set_playback_fader(slot, item.number, static_cast<uint8_t>(level));
        }
    }
}

int16_t ConsoleSurface::held_key() const {
    return captured_.kind == SurfaceItemKind::key ? static_cast<int16_t>(captured_.number) : 0;
}

// snprintf truncates the text to the buffer's 95 characters. A hovered key code missing from keys_
// gives an empty line; no hovered item gives the usage hint.
std::string ConsoleSurface::hover_text(const platform::Machine& machine) const {
    const int slot = console_surface_slot(machine.cards);
    std::array<char, 96> text{};
    const SurfaceItem& item = hovered_;
    switch (item.kind) {
        case SurfaceItemKind::key:
            for (const SurfaceKeyCell& key : keys_) {
                if (key.code == item.number) std::snprintf(text.data(), text.size(), "KEY %d: %s", key.code, key.name.c_str());
            }
            break;
        case SurfaceItemKind::master_fader:
            // Master numbers start at 1 and the names at index 0.
            std::snprintf(text.data(), text.size(), "%s: %d", kMasterNames[static_cast<size_t>(item.number - 1)].data(),
                          fader_value(machine.cards, slot, item));
            break;
        case SurfaceItemKind::playback_fader:
            std::snprintf(text.data(), text.size(), "PLAYBACK FADER %d: %d", item.number,
                          fader_value(machine.cards, slot, item));
            break;
        case SurfaceItemKind::sequence_belt:
        case SurfaceItemKind::function_belt:
            std::snprintf(text.data(), text.size(), "%s BELT %d: %d",
                          item.kind == SurfaceItemKind::sequence_belt ? "SEQUENCE" : "FUNCTION", item.number,
                          belt_value(machine.cards, slot, item));
            break;
        case SurfaceItemKind::display: std::snprintf(text.data(), text.size(), "DISPLAY %d", item.number); break;
        default:
            return "CLICK A KEY TO PRESS IT; DRAG A FADER OR A BELT, OR TURN THE WHEEL OVER IT";
    }
    return text.data();
}

// The byte order is what draw_changes indexes by: the header, then two bytes for each key, then
// each display's text and one byte per track. Without a console card the look is the header alone.
void ConsoleSurface::capture_look(const platform::Machine& machine, std::vector<uint8_t>& look) const {
    look.clear();
    const platform::CardBus& cards = machine.cards;
    const int slot = console_surface_slot(cards);
    // The blink phase is part of the look only while an LED blinks; then
    // hover and capture, the header of kLookHeaderBytes.
    look.push_back(0);
    look.push_back(static_cast<uint8_t>(hovered_.kind));
    look.push_back(static_cast<uint8_t>(hovered_.number));
    look.push_back(static_cast<uint8_t>(captured_.kind));
    look.push_back(static_cast<uint8_t>(captured_.number));
    if (slot < 0) return;
    bool blinking = false;
    // Two bytes per key, in keys_ order: the LED at the key's place, then the LED at the offset
    // place.
    for (const SurfaceKeyCell& key : keys_) {
        for (const platform::LedState led : {cards.led(slot, key.row, key.column),
                                             cards.led(slot, key.row + led_row_offset_, key.column + led_column_offset_)}) {
            look.push_back(static_cast<uint8_t>(led));
            blinking = blinking || led == platform::LedState::blinking;
        }
    }
    // Byte 0 follows the phase (1 on, 2 off) only while some LED blinks. Otherwise it stays 0, so
    // the blink clock alone never changes the look.
    if (blinking) look[0] = led_blink_on(machine.clock.now_ms) ? 1 : 2;
    for (int d = 0; d < kDisplays; ++d) {
        for (int l = 0; l < kDisplayLines; ++l) {
            // Displays count from 0 here, matching draw_display's d - 1.
            for (const char c : cards.lcd_text(slot, d, l)) look.push_back(static_cast<uint8_t>(c));
        }
    }
    // One byte per track, in the same order as the tracks array in draw_changes.
    for (int m = 1; m <= kSurfaceMasters; ++m) look.push_back(cards.master_fader(slot, m));
    for (int f = 1; f <= kSurfacePlaybacks; ++f) look.push_back(cards.playback_fader(slot, f));
    for (int b = 1; b <= platform::kSequenceBelts; ++b) look.push_back(cards.sequence_belt(slot, b, 0));
    for (int b = 1; b <= platform::kFunctionBelts; ++b) look.push_back(cards.function_belt(slot, b, 0));
}

// After a change, look_ holds the new look and new_look_ the previous one, which is the pair
// draw_changes compares. Without a change the two are equal and draw_changes finds nothing to
// draw.
bool ConsoleSurface::look_changed(const platform::Machine& machine) {
    capture_look(machine, new_look_);
    if (new_look_ == look_) return false;
    look_.swap(new_look_);
    return true;
}

// The two background fills cover everything right of and below a kScreenRect-sized area at the
// origin, so the screen's pixels are left as they are. Without a console card, tracks show empty,
// LEDs dark and displays bare glass.
void ConsoleSurface::draw(const platform::Machine& machine, Canvas& canvas) const {
    const platform::CardBus& cards = machine.cards;
    const int slot = console_surface_slot(cards);
    const Size size = canvas.size();
    canvas.fill({kScreenRect.width, 0, size.width - kScreenRect.width, kScreenRect.height}, kBackground);
    canvas.fill({0, kScreenRect.height, size.width, size.height - kScreenRect.height}, kBackground);

    std::array<char, 24> number{};
    for (int d = 1; d <= kDisplays; ++d) {
        const Rect glass = display_rect(d);
        std::snprintf(number.data(), number.size(), "DISPLAY %d", d);
        canvas.text(glass.x, glass.y - kCaptionPx, number.data(), kCaption);
        draw_display(machine, canvas, d);
    }

    canvas.text(kPanelX, kFaderRowTop, "MASTERS", kCaption);
    // The caption starts at the left edge of playback 1's pitch column, not at its track.
    canvas.text(playback_track(1).x - (kMainFaderPitch - kMainFaderWidth) / 2, kFaderRowTop, "PLAYBACKS", kCaption);
    canvas.text(kPanelX, kWingRowTop, "PLAYBACKS 11-42", kCaption);
    for (int m = 1; m <= kSurfaceMasters; ++m) {
        const Rect track = master_track(m);
        draw_track(canvas, track, slot >= 0 ? cards.master_fader(slot, m) : 0);
        centred_text(canvas, track.x - 10, track.width + 20, track.y + track.height + 2,
                     kMasterLabels[static_cast<size_t>(m - 1)], kLabelOnDark);
    }
    for (int f = 1; f <= kSurfacePlaybacks; ++f) {
        const Rect track = playback_track(f);
        draw_track(canvas, track, slot >= 0 ? cards.playback_fader(slot, f) : 0);
        std::snprintf(number.data(), number.size(), "%d", f);
        centred_text(canvas, track.x - 10, track.width + 20, track.y + track.height + 2, number.data(), kLabelOnDark);
    }

    canvas.text(kPanelX, kBeltRowTop, "SEQUENCE BELTS", kCaption);
    canvas.text(kFunctionBeltsX, kBeltRowTop, "FUNCTION BELTS", kCaption);
    for (int b = 1; b <= platform::kSequenceBelts; ++b) {
        draw_track(canvas, sequence_belt_track(b), slot >= 0 ? cards.sequence_belt(slot, b, 0) : 0);
    }
    for (int b = 1; b <= platform::kFunctionBelts; ++b) {
        draw_track(canvas, function_belt_track(b), slot >= 0 ? cards.function_belt(slot, b, 0) : 0);
    }

    for (const SurfaceKeyCell& key : keys_) draw_key(machine, canvas, key);

    canvas.text(info_line_.x, info_line_.y + 2, hover_text(machine), kInfoInk);
}

// Repaints the glass, then the card's text lines; with no card the glass stays empty.
void ConsoleSurface::draw_display(const platform::Machine& machine, Canvas& canvas, int d) const {
    const platform::CardBus& cards = machine.cards;
    const int slot = console_surface_slot(cards);
    const Rect glass = display_rect(d);
    canvas.fill(glass, kDisplayGlass);
    for (int l = 0; l < kDisplayLines && slot >= 0; ++l) {
        const platform::LcdText text = cards.lcd_text(slot, d - 1, l);
        canvas.text(glass.x + kDisplayPadding, glass.y + kDisplayPadding + l * kDisplayLinePx,
                    std::string_view(text.data(), text.size()), kDisplayInk);
    }
}

void ConsoleSurface::draw_key(const platform::Machine& machine, Canvas& canvas, const SurfaceKeyCell& key) const {
    const platform::CardBus& cards = machine.cards;
    const int slot = console_surface_slot(cards);
    const platform::LedState first = slot >= 0 ? cards.led(slot, key.row, key.column) : platform::LedState::off;
    const platform::LedState second =
        slot >= 0 ? cards.led(slot, key.row + led_row_offset_, key.column + led_column_offset_) : platform::LedState::off;
    // The ink is light on a dark cell and black on a lit one. The held key also gets a white
    // frame.
    const uint32_t colour = led_cell_colour(first, second, platform::is_single_green_led_key(key.code),
                                            led_blink_on(machine.clock.now_ms));
    canvas.fill(key.rect, colour);
    if (held_key() == key.code) canvas.frame(key.rect, kHeldFrame);
    const uint32_t ink = colour == kCellDark ? kLabelOnDark : kLabelOnLit;
    centred_text(canvas, key.rect.x, key.rect.width, key.rect.y + 4, key.label[0], ink);
    centred_text(canvas, key.rect.x, key.rect.width, key.rect.y + 15, key.label[1], ink);
}

void ConsoleSurface::draw_changes(const platform::Machine& machine, Canvas& canvas, DrawnParts& drawn) const {
    // The previous look is in new_look_ and the current one in look_, so look_changed has to run
    // first.
    const std::vector<uint8_t>& before = new_look_;
    const std::vector<uint8_t>& now = look_;
    const size_t keys_begin = kLookHeaderBytes;
    const size_t keys_end = keys_begin + 2 * keys_.size();
    const Rect whole{0, 0, size_.width, size_.height};
    const auto same = [&](size_t from, size_t to) {
        return std::equal(before.begin() + static_cast<std::ptrdiff_t>(from), before.begin() + static_cast<std::ptrdiff_t>(to),
                          now.begin() + static_cast<std::ptrdiff_t>(from));
    };
    constexpr size_t kDisplayBytes = static_cast<size_t>(kDisplayLines) * kDisplayColumns;
    const int slot = console_surface_slot(machine.cards);
    const size_t displays_end = keys_end + (slot >= 0 ? kDisplays * kDisplayBytes : 0);
    // Then a byte a fader or belt: masters, playbacks, sequence belts, function belts.
    std::array<SurfaceItem, kSurfaceMasters + kSurfacePlaybacks + platform::kSequenceBelts + platform::kFunctionBelts>
        tracks{};
    size_t t = 0;
    for (int m = 1; m <= kSurfaceMasters; ++m) tracks[t++] = {SurfaceItemKind::master_fader, m};
    for (int f = 1; f <= kSurfacePlaybacks; ++f) tracks[t++] = {SurfaceItemKind::playback_fader, f};
    for (int b = 1; b <= platform::kSequenceBelts; ++b) tracks[t++] = {SurfaceItemKind::sequence_belt, b};
    for (int b = 1; b <= platform::kFunctionBelts; ++b) tracks[t++] = {SurfaceItemKind::function_belt, b};
    const size_t tracks_end = displays_end + (slot >= 0 ? tracks.size() : 0);
    // Everything is redrawn when the two looks differ in size, when the size is not the one
    // expected (the keys or the card slot changed), or when a hover or capture byte differs. Byte
    // 0, the blink phase, is left out here and handled per key below.
    if (before.size() != now.size() || now.size() != tracks_end || !same(1, keys_begin)) {
        draw(machine, canvas);
        drawn.add(whole);
        return;
    }
    // A changed track is repainted from its byte in the look. When the pointer is over it, the
    // info line is redrawn too so that it shows the new value.
    for (size_t i = 0; slot >= 0 && i < tracks.size(); ++i) {
        const size_t at = displays_end + i;
        if (before[at] == now[at]) continue;
        const Rect track = rect_of(tracks[i]);
        draw_track(canvas, track, now[at]);
        drawn.add(track);
        // The foot line names the value of the fader or belt under the pointer.
        if (tracks[i] == hovered_) {
            canvas.fill(info_line_, kBackground);
            canvas.text(info_line_.x, info_line_.y + 2, hover_text(machine), kInfoInk);
            drawn.add(info_line_);
        }
    }
    // keys_end < displays_end holds only with a card; each display compares its own kDisplayBytes
    // block.
    for (int d = 1; keys_end < displays_end && d <= kDisplays; ++d) {
        const size_t at = keys_end + static_cast<size_t>(d - 1) * kDisplayBytes;
        if (same(at, at + kDisplayBytes)) continue;
        draw_display(machine, canvas, d);
        drawn.add(display_rect(d));
    }
    const bool blink_changed = before[0] != now[0];
    const auto blinks = [](uint8_t led) { return led == static_cast<uint8_t>(platform::LedState::blinking); };
    for (size_t k = 0; k < keys_.size(); ++k) {
        const size_t at = keys_begin + 2 * k;
        const bool changed = before[at] != now[at] || before[at + 1] != now[at + 1];
        // A key is redrawn when either of its LED bytes changed, or when the blink phase flipped
        // and either of its LEDs blinks.
        if (!changed && !(blink_changed && (blinks(now[at]) || blinks(now[at + 1])))) continue;
        draw_key(machine, canvas, keys_[k]);
        drawn.add(keys_[k].rect);
    }
}

// One rectangle that bounds every part the full overload drew.
Rect ConsoleSurface::draw_changes(const platform::Machine& machine, Canvas& canvas) const {
    DrawnParts drawn;
    draw_changes(machine, canvas, drawn);
    return drawn.bounds();
}

}  // namespace host
