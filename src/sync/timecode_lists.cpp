#include "sync/timecode_lists.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "datafiles/file_moves.h"
#include "datafiles/load_report.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "runtime/config_records.h"
#include "runtime/long_work.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_player.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace synchro {

TimecodeList timecode_list;
TimecodeListReallocator timecode_list_reallocator = std::realloc;

namespace {

constexpr size_t kLineChars = 99;         // longer lines are cut
constexpr size_t kHeaderChars = 15;       // the source and rate lines are compared on 15 characters
constexpr std::string_view kEventLetters = "CPFMSRG";
constexpr std::string_view kEndText = "END";
constexpr std::string_view kAutosave = "AUTOSAVE";
// Events sorted a run at a time, then merged in widening pairs, and read or
// written as text so many at a time: each step takes a bounded time, and
// inside a LongWork the show runs between them.
constexpr int32_t kSortRunEvents = 4096;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string list_path(const std::string& name) { return datafiles::data_path((name + ".lst").c_str()); }

// A list file open for reading, and the characters it may still give.
struct ListFile {
    FILE* file = nullptr;
    uint64_t left = kMostListBytes;
    bool cut = false;  // the file goes on past what is read of it
};

int next_char(ListFile& list) {
    if (list.left == 0) {
        list.cut = list.cut || std::fgetc(list.file) != EOF;
        return EOF;
    }
    --list.left;
    return std::fgetc(list.file);
}

// One line of a text file without its line end (CR LF or LF), cut to
// kLineChars characters; the rest of a longer line is dropped. False at the
// end of the file, or of what is read of it.
bool read_line(ListFile& list, std::string& line) {
    line.clear();
    int c = next_char(list);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line.size() < kLineChars) line.push_back(static_cast<char>(c));
        c = next_char(list);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The kept name of the list, and the ini file that remembers it.
void remember_list_name(const std::string& name) {
    const std::string kept = upper(name);
    if (upper(runtime::current_list_name) == kept) return;
    runtime::current_list_name = kept;
    runtime::save_ini_file();
}

bool grow_to(int32_t capacity) {
    void* block = timecode_list_reallocator(timecode_list.events, sizeof(TimecodeEvent) * static_cast<size_t>(capacity + 1));
    if (block == nullptr) return false;
    timecode_list.events = static_cast<TimecodeEvent*>(block);
    if (timecode_list.capacity == 0) timecode_list.events[0] = TimecodeEvent{};
    timecode_list.capacity = capacity;
    return true;
}

// Room for one more event read from a file: the block doubles, so that a
// long list is read with a few dozen reallocations, not one per 20 events.
bool reserve_loaded_event() {
    if (timecode_list.count + 1 <= timecode_list.capacity) return true;
    return grow_to(std::max(timecode_list.count + kListGrowth, 2 * timecode_list.capacity));
}

bool is_end(const TimecodeEvent& event) { return event_text(event) == kEndText; }

// A time read from a "T" line: a finite number of seconds, not negative.
// Times past a day are kept: a list recorded on a clock that ran past
// midnight holds them.
bool parse_time(const std::string& line, double& time) {
    char letter = 0;
    if (std::sscanf(line.c_str(), "%c %lf", &letter, &time) != 2) return false;
    return std::isfinite(time) && time >= 0.0;
}

bool kept_event_text(const std::string& text) {
    return text == kEndText || (!text.empty() && kEventLetters.find(text[0]) != std::string_view::npos);
}

void not_enough_memory() {
    ui::show_message("NOT ENOUGH MEMORY...");
    ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

}  // namespace

void reset_timecode_lists_globals() {
    std::free(timecode_list.events);
    timecode_list = {};
    timecode_list_reallocator = std::realloc;
}

std::string_view event_text(const TimecodeEvent& event) {
    return std::string_view(event.text.data(), strnlen(event.text.data(), event.text.size()));
}

void set_event_text(TimecodeEvent& event, std::string_view text) {
    event.text.fill('\0');
    std::copy_n(text.data(), std::min(text.size(), kEventTextBytes - 1), event.text.data());
}

bool valid_list_name(std::string_view name) { return !name.empty() && name.size() <= kListNameChars; }

bool reserve_timecode_event() {
    if (timecode_list.count + 1 <= timecode_list.capacity) return true;
    return grow_to(timecode_list.count + kListGrowth);
}

bool reserve_one_timecode_event() {
    if (timecode_list.count + 1 <= timecode_list.capacity) return true;
    return grow_to(timecode_list.count + 1);
}

bool reserve_timecode_events(int32_t n) {
    if (timecode_list.count + n <= timecode_list.capacity) return true;
    return grow_to(timecode_list.count + n);
}

bool insert_timecode_event(int32_t i, double time, std::string_view text) {
    if (i < 1 || i > timecode_list.count + 1) return false;
    if (!reserve_timecode_event()) return false;
    TimecodeEvent* events = timecode_list.events;
    std::copy_backward(events + i, events + timecode_list.count + 1, events + timecode_list.count + 2);
    events[i] = TimecodeEvent{};
    events[i].time = time;
    set_event_text(events[i], text);
    ++timecode_list.count;
    return true;
}

bool save_timecode_list(const std::string& name) {
    std::string unsaved_file;
    return save_timecode_list(name, unsaved_file);
}

// Written to a new copy that replaces the old file only once it is whole: a
// full disk leaves the old list as it was, and the save reports failure.
// Under a new name the list and the ini file that names it are replaced as
// one commit, so that a cut never leaves the new list beside an ini file
// that still names the old one.
bool save_timecode_list(const std::string& name, std::string& unsaved_file) {
    unsaved_file = list_path(name);
    if (!valid_list_name(name)) return false;
    std::string text;
    text += kTimecodeSourceNames[std::clamp<int>(timecode_source, 1, kTimecodeSources)];
    text += "\r\n";
    text += timecode_source == kTimecodeSourceCdrom ? kCdRateName
                                                     : kTimecodeRateNames[std::clamp<int>(timecode_frame_rate, 1, 4)];
    text += "\r\n";
    for (int32_t i = 1; i <= timecode_list.count; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "T %09.3lf\r\n", timecode_event(i).time);
        text += time;
        text += event_text(timecode_event(i));
        text += "\r\n";
        if (i % kSortRunEvents == 0) runtime::let_show_run_and_end_on_quit();  // the list is only read
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const std::string kept = upper(name);
    if (kept == kAutosave || kept == upper(runtime::current_list_name)) {
        return datafiles::replace_file(list_path(name), std::span<const uint8_t>(bytes, text.size()));
    }
    // An ini file the start could not read is not written over (said): the
    // list is saved alone, and the next start loads the list it names.
    if (!runtime::ini_file_may_be_written()) {
        if (!datafiles::replace_file(list_path(name), std::span<const uint8_t>(bytes, text.size()))) return false;
        runtime::current_list_name = kept;
        return true;
    }
    const std::string ini = runtime::ini_file_text(kept);
    const std::array<datafiles::FileImage, 2> files = {
        datafiles::FileImage{list_path(name), std::vector<uint8_t>(bytes, bytes + text.size())},
        datafiles::FileImage{runtime::home_path(runtime::kIniFileName), std::vector<uint8_t>(ini.begin(), ini.end())}};
    const datafiles::CommitResult result =
        datafiles::replace_files_together(files, datafiles::CommitOperation::timecode_list_save);
    if (!result.committed) {
        if (!result.unwritten.empty()) unsaved_file = result.unwritten;
        return false;
    }
    // Saved; a rename that waits is made by the next start, which names it.
    runtime::current_list_name = kept;
    return true;
}

namespace {

// The events of an open list file after its two header lines, read into
// timecode_list; false when memory ran out. A list is written as pairs of a
// "T" line and its event's text: every other line that is not empty, a time
// that can't be read and an event the console does not know are counted in
// unread (a damaged file), and passed over.
bool read_list_events(ListFile& file, int32_t& unread) {
    std::string line;
    while (read_line(file, line)) {
        if (line.empty()) continue;
        if (line[0] != 'T' && line[0] != 't') {
            ++unread;
            continue;
        }
        double time = 0.0;
        const bool timed = parse_time(line, time);
        std::string text;
        if (!read_line(file, text)) {
            ++unread;
            break;
        }
        text = upper(text.substr(0, kEventTextBytes - 1));
        if (!timed || !kept_event_text(text)) {
            unread += 2;
            continue;
        }
        if (!reserve_loaded_event()) return false;
        TimecodeEvent& event = timecode_event(++timecode_list.count);
        event = TimecodeEvent{};
        event.time = time;
        set_event_text(event, text);
        if (timecode_list.count % kSortRunEvents == 0) runtime::let_show_run_and_end_on_quit();
    }
    return true;
}

// The source and rate lines; the lines missing, or naming no source or
// rate the console knows, are counted in unread (the source and rate then
// stay as they were).
void read_list_header(ListFile& file, int32_t& unread) {
    std::string line;
    bool known = false;
    if (read_line(file, line)) {
        const std::string source = line.substr(0, kHeaderChars);
        for (uint8_t s = 1; s <= kTimecodeSources; ++s) {
            if (source != kTimecodeSourceNames[s]) continue;
            timecode_source = s;
            known = true;
        }
    }
    unread += known ? 0 : 1;
    known = false;
    if (read_line(file, line)) {
        const std::string rate = line.substr(0, kHeaderChars);
        if (timecode_source == kTimecodeSourceCdrom) timecode_frame_rate = 1;
        known = rate == kCdRateName;
        for (uint8_t r = 1; r <= kTimecodeRates; ++r) {
            if (rate != kTimecodeRateNames[r]) continue;
            if (timecode_source != kTimecodeSourceCdrom) timecode_frame_rate = r;
            known = true;
        }
    }
    unread += known ? 0 : 1;
}

}  // namespace

// The new list is read into a block of its own; the list before is freed
// only once the new one is whole, and put back when memory runs out.
ListLoad read_timecode_list(const std::string& name) {
    if (!valid_list_name(name)) return ListLoad::not_found;
    ListFile file{platform::dos_fopen(list_path(name).c_str(), "r")};
    if (file.file == nullptr) return ListLoad::not_found;
    const TimecodeList before = timecode_list;
    const uint8_t source_before = timecode_source;
    const uint8_t rate_before = timecode_frame_rate;
    timecode_list = {};
    int32_t unread = 0;
    read_list_header(file, unread);
    // No job reads the list while none plays or records: the show runs
    // between the events of a long one.
    std::optional<runtime::LongWork> long_work;
    if (timecode_mode == kTimecodeIdle) long_work.emplace();
    const bool whole = read_list_events(file, unread);
    long_work.reset();
    std::fclose(file.file);
    if (!whole) {
        std::free(timecode_list.events);
        timecode_list = before;
        timecode_source = source_before;
        timecode_frame_rate = rate_before;
        not_enough_memory();
        return ListLoad::no_memory;
    }
    std::free(before.events);
    remember_list_name(name);
    // In lower case, as the data files are: a copy is made under this spelling.
    std::string lower_name = name;
    for (char& c : lower_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string path = list_path(lower_name);
    uint64_t size_bytes = 0;
    if (datafiles::lookup_file_size(path, size_bytes) && size_bytes == 0) {
        // Nothing to keep and no lines to count: an empty list.
        datafiles::report_file_or_say(path, "EMPTY (0 BYTES), NO EVENTS", "");
    } else if (unread > 0 || file.cut) {
        // Grown far past what is read: a save takes what is read.
        if (file.cut) datafiles::note_grown_file(path, size_bytes, kMostListBytes);
        // A later save of the list would drop what could not be read: the
        // file as it is is kept first, and named.
        const std::string kept = datafiles::keep_copy_once(path);
        std::string what = unread == 0 ? "" : datafiles::counted(unread, "LINE", "LINES") + " NOT READ";
        if (file.cut) what += std::string(what.empty() ? "" : ", ") + "READ TO ITS FIRST 16 MB";
        datafiles::report_file_or_say(path, kept.empty() ? what + ", FILE LEFT AS IT WAS" : what, kept);
    }
    return ListLoad::loaded;
}

bool load_timecode_list(const std::string& name) { return read_timecode_list(name) == ListLoad::loaded; }

namespace {

bool earlier(const TimecodeEvent& a, const TimecodeEvent& b) { return a.time < b.time; }

// The END event last, at the list's largest time; true when that moved or
// changed it.
bool end_event_last(TimecodeEvent* first, int32_t count) {
    int32_t end = 0;
    double largest = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        if (is_end(first[i])) end = i + 1;
        largest = std::max(largest, first[i].time);
    }
    if (end == 0 || (first[end - 1].time >= largest && end == count)) return false;
    TimecodeEvent moved = first[end - 1];
    moved.time = largest;
    std::copy(first + end, first + count, first + end - 1);
    first[count - 1] = moved;
    return true;
}

// A stable sort by time of the count events at `events`, through `scratch`
// (room for as many): runs sorted in place, then merged in widening pairs
// from one block into the other, the show running between the steps inside
// a LongWork. Returns the block that holds the sorted events.
TimecodeEvent* sort_by_time(TimecodeEvent* events, TimecodeEvent* scratch, int32_t count) {
    for (int32_t run = 0; run < count; run += kSortRunEvents) {
        std::stable_sort(events + run, events + std::min(count, run + kSortRunEvents), earlier);
        runtime::let_show_run_and_end_on_quit();
    }
    TimecodeEvent* from = events;
    TimecodeEvent* to = scratch;
    for (int32_t width = kSortRunEvents; width < count; width *= 2) {
        for (int32_t left = 0; left < count; left += 2 * width) {
            const int32_t middle = std::min(count, left + width);
            const int32_t right = std::min(count, left + 2 * width);
            std::merge(from + left, from + middle, from + middle, from + right, to + left, earlier);
            runtime::let_show_run_and_end_on_quit();
        }
        std::swap(from, to);
    }
    return from;
}

struct FreeEvents {
    void operator()(TimecodeEvent* events) const { std::free(events); }
};
using EventBlock = std::unique_ptr<TimecodeEvent, FreeEvents>;

EventBlock new_event_block(int32_t count) {
    return EventBlock(static_cast<TimecodeEvent*>(std::malloc(sizeof(TimecodeEvent) * static_cast<size_t>(count))));
}

}  // namespace

// The list is sorted in a copy while the show runs (a timecode job reads the
// list whole, as it was); the copy replaces the events in one step. Without
// memory for the copy, or when the list changed meanwhile, it is sorted in
// place in one go.
bool sort_timecode_events() {
    const int32_t count = timecode_list.count;
    TimecodeEvent* const events = timecode_list.events;
    if (count < 1) return false;
    const EventBlock copy = new_event_block(count);
    const EventBlock scratch = new_event_block(count);
    if (copy != nullptr && scratch != nullptr) {
        std::copy(events + 1, events + count + 1, copy.get());
        bool changed = end_event_last(copy.get(), count);
        changed = !std::is_sorted(copy.get(), copy.get() + count, earlier) || changed;
        if (!changed) return false;
        const runtime::LongWork long_work;
        const TimecodeEvent* sorted = sort_by_time(copy.get(), scratch.get(), count);
        if (timecode_list.events == events && timecode_list.count == count) {
            std::copy(sorted, sorted + count, events + 1);
            return true;
        }
    }
    const int32_t now_count = timecode_list.count;
    if (now_count < 1) return false;
    TimecodeEvent* const first = timecode_list.events + 1;
    bool changed = end_event_last(first, now_count);
    changed = !std::is_sorted(first, first + now_count, earlier) || changed;
    std::stable_sort(first, first + now_count, earlier);
    return changed;
}

void free_timecode_list() {
    std::free(timecode_list.events);
    timecode_list = {};
}

}  // namespace synchro
