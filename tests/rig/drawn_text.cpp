#include "rig/drawn_text.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/graphics_log.h"
#include "platform/machine.h"
#include "rig/rig.h"
#include "ui/helpers.h"

namespace rig {

namespace {

// The log's lines in words, each kept beside the logged call it was made
// from, in the log's own slots: a test asks at every pass of a wait, and
// putting thousands of lines into words each time costs far more than the
// console's work in that pass. A slot whose call is the same to the byte
// keeps its words; any other is put into words again.
struct LogWords {
    std::array<platform::CallLogLine, platform::kCallLogLines> calls{};
    std::array<std::string, platform::kCallLogLines> words;
};

const std::string& words_of(LogWords& cache, size_t slot, const platform::CallLogLine& call) {
    if (std::memcmp(&cache.calls[slot], &call, sizeof call) != 0 || cache.calls[slot].format == nullptr) {
        std::memcpy(static_cast<void*>(&cache.calls[slot]), &call, sizeof call);
        cache.words[slot] = platform::format_call_line(call);
    }
    return cache.words[slot];
}

}  // namespace

bool text_drawn(std::string_view text) {
    static LogWords cache;
    const auto& log = platform::machine().graphics.log;
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    const uint64_t first = log.total - log.size();
    for (uint64_t n = first; n < log.total; ++n) {
        const size_t slot = static_cast<size_t>(n % platform::kCallLogLines);
        if (words_of(cache, slot, log.entries[slot]).find(quoted) != std::string::npos) return true;
    }
    return false;
}

}  // namespace rig

namespace rig {

bool box_shows_small_text(Rig& rig, int x1, int y1, int x2, int y2, int16_t background, int tx, int ty,
                          int16_t colour, const char* text) {
    const auto area = [&] {
        std::string pixels;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) pixels.push_back(static_cast<char>(rig.pixel(x, y)));
        }
        return pixels;
    };
    const std::string before = area();
    ui::fill_box(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2),
                 background);
    ui::draw_small_text(static_cast<int16_t>(tx), static_cast<int16_t>(ty), colour, text);
    return before == area();
}

}  // namespace rig
