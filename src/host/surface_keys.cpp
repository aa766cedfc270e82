/*
 * Ctrl+letter and Ctrl+function-key presses are turned into console keys held on a card's surface.
 * read_layout fills places_ from the key layout text, one column and row for each entry of
 * kSurfaceKeys, kept at that entry's position. toggle and toggle_function_key find the position by
 * letter or function key, and toggle_at presses or releases the key on the first fitted card,
 * flipping down only when the card took it. held and function_key_held read that flag back. Until
 * a layout is read, every key is unplaced and a toggle presses nothing.
 */
#include "host/surface_keys.h"

#include <cctype>
#include <string>

#include "platform/key_layout_file.h"

namespace host {

namespace {

int surface_index(char letter) {
    // Lowercased, so Ctrl+O and Ctrl+o both find 'o'; '\0' is refused because the function-key
    // entries carry '\0' as their letter and would otherwise match.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (lower == '\0') return -1;
    for (size_t i = 0; i < kSurfaceKeys.size(); ++i) {
        if (kSurfaceKeys[i].letter == lower) return static_cast<int>(i);
    }
    return -1;
}

int function_key_index(int fkey) {
    // Letter entries carry fkey 0, so 0 must not match them.
    if (fkey == 0) return -1;
    for (size_t i = 0; i < kSurfaceKeys.size(); ++i) {
        if (kSurfaceKeys[i].fkey == fkey) return static_cast<int>(i);
    }
    return -1;
}

int surface_index(int code) {
    for (size_t i = 0; i < kSurfaceKeys.size(); ++i) {
        if (kSurfaceKeys[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void SurfaceKeys::read_layout(std::string_view keyboard_cfg) {
    // Reset first: a key with no line in this text stays unplaced (column -1), and down goes back
    // to false for every key.
    places_ = {};
    platform::for_each_key_layout_line(keyboard_cfg, [&](int line_number, std::string_view line) {
        if (!platform::is_key_layout_key_line(line_number)) return;
        const auto code = platform::key_layout_number(line, platform::kKeyLayoutCodePosition);
        const auto column = platform::key_layout_number(line, platform::kKeyLayoutColumnPosition);
        const auto row = platform::key_layout_number(line, platform::kKeyLayoutRowPosition);
        if (!code || !column || !row) return;
        if (*column < 0 || *row < 0) return;  // the card refuses other places itself
        const int index = surface_index(*code);
        if (index < 0) return;
        // A later line for the same code overwrites an earlier one.
        places_[static_cast<size_t>(index)] = Place{*column, *row, false};
    });
}

void SurfaceKeys::load_layout(const std::filesystem::path& keyboard_cfg) {
    read_layout(platform::read_key_layout_file(keyboard_cfg));
}

bool SurfaceKeys::latches(char letter) { return surface_index(letter) >= 0; }

bool SurfaceKeys::unread(const platform::CardBus& cards) const {
    // Only the first fitted card is asked, the same card toggle_at presses on; with no card fitted
    // nothing waits.
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        if (cards.fitted(slot)) return cards.keys_unread(slot);
    }
    return false;
}

bool SurfaceKeys::toggle(platform::CardBus& cards, char letter) { return toggle_at(cards, surface_index(letter)); }

bool SurfaceKeys::toggle_function_key(platform::CardBus& cards, int fkey) {
    return toggle_at(cards, function_key_index(fkey));
}

bool SurfaceKeys::toggle_at(platform::CardBus& cards, int index) {
    if (index < 0) return false;
    Place& place = places_[static_cast<size_t>(index)];
    // True still: the Ctrl+letter is taken as a latch key, though nothing is pressed.
    if (place.column < 0) return true;  // not on this surface: the key types nothing
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        if (!cards.fitted(slot)) continue;
        const bool pushed = place.down ? cards.release(slot, place.row, place.column)
                                       : cards.press(slot, place.row, place.column);
        // A press or release the card refuses leaves down unchanged, so the next toggle tries the
        // same action again.
        if (pushed) place.down = !place.down;
        break;
    }
    return true;
}

bool SurfaceKeys::held(char letter) const {
    const int index = surface_index(letter);
    return index >= 0 && places_[static_cast<size_t>(index)].down;
}

bool SurfaceKeys::function_key_held(int fkey) const {
    const int index = function_key_index(fkey);
    return index >= 0 && places_[static_cast<size_t>(index)].down;
}

}  // namespace host
