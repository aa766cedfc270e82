// What the show start says about a damaged data file. An error beep (400 Hz,
// 1000 ms, a plain delay) for every bad record of a file would stall the
// start for many minutes on a file of random bytes and still name nothing.
// So only the first few bad records of a file beep; the
// others are counted in silence, and once the file is loaded one message
// names it and the count (and the copy kept of it, when it is rewritten).
// The message is drawn on the start screen under the progress list and
// shown on the message line once the main screen is up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace datafiles {

constexpr int kBeepedRefusals = 3;

// The records of one file refused while it loads.
struct Refusals {
    int32_t count = 0;
    int32_t beeped = 0;
    // One more; the error beep while fewer than kBeepedRefusals have had
    // one (a record dropped silently never beeps).
    void refuse(bool with_beep = true);
};

// What a load found wrong with a file.
struct FileDamage {
    int32_t refused = 0;         // records refused
    int32_t entries = 0;         // index entries the file should hold
    int32_t entries_read = 0;    // index entries it held whole (entries when not cut short)
    int32_t places_dropped = 0;  // record places found unfit for reuse
    int32_t unloaded = 0;        // records left on file because memory ran out
    bool other_version = false;  // headed by a version text this program does not write
    int64_t grown_bytes = 0;     // the file's size, when it runs far past its last record; 0 otherwise
};

// "1 RECORD", "12 RECORDS": a count with its noun, singular for one.
std::string counted(int64_t n, const char* one, const char* many);

// What the report says of the damage: "WRONG SIZE (1073741824 BYTES)",
// "UNKNOWN VERSION", "12 RECORDS
// REFUSED", "CUT SHORT AFTER ENTRY 1200", "3 RECORD PLACES MENDED", "5
// RECORDS NOT LOADED (MEMORY FULL)" ("1 RECORD REFUSED" for one), joined by
// ", ".
std::string damage_text(const FileDamage& damage);

// "MEM.DAT: 12 RECORDS REFUSED", with ", COPY IN MEM.K01" when a copy was
// kept: drawn in red on the start screen and kept for the message line; as
// two lines where it is too long for the line (report_found_and_done).
void report_damaged_file(const std::string& path, int32_t refused, const std::string& kept_copy);
void report_damaged_file(const std::string& path, const FileDamage& damage, const std::string& kept_copy);
// Any other word about a file: "MEM.DAT: " and the text, with the copy kept
// (the text alone for an empty path).
void report_file(const std::string& path, const std::string& text, const std::string& kept_copy);
// As report_file, but a report too long for the message line says a size
// of megabytes in MB or GB ("WRONG SIZE (OVER 4 GB)"), and one still too
// long (a long finding) is made two, each with the file's name: what was found (up to the first ", "; a longer part of it
// where the rest would not fit the line), then the rest and what was done,
// with the copy; neither is cut. Damage reports (report_damaged_file) come
// this way too.
void report_found_and_done(const std::string& path, const std::string& what, const std::string& kept_copy);
// The same while the show starts; once it runs (a file read on the
// operator's demand), the text on the message line with the error beep.
void report_file_or_say(const std::string& path, const std::string& text, const std::string& kept_copy);
// A data file the start can't take as it is, before defaults or a mend
// replace it or the show runs without it: kept as NAME.Knn (once while it
// stays as it is) and named with what was found and done ("VALUES.DEF:
// WRONG SIZE (4095 BYTES), REBUILT, COPY IN VALUES.K01", as
// report_found_and_done makes it). False when no copy
// could be kept: the report then says ", FILE LEFT AS IT WAS", the caller
// must leave the file as it is, and no store writes into it or replaces it
// until its copy can be kept (hold_writes_for_copy, whole_files.h).
bool keep_damaged_file(const std::string& path, const std::string& what);
// A report of the data folder's check (check_data_files), made before the
// show start: held, and reported as above when the start begins.
void hold_report_for_start(const std::string& path, const std::string& what, const std::string& kept_copy);
// "WRONG SIZE (4095 BYTES)", the size a lookup finds.
std::string wrong_size_text(const std::string& path);
// A data file that could not be written (a full disk, a protected file):
// while the show starts, a report as above ("MEM.DAT: NOT SAVED"); once it
// runs, "ERROR SAVING MEM.DAT" on the message line with the error beep
// (400 Hz, 2000 ms, interruptible).
// Gives written back: a writer ends with `return written_or_reported(path, ok)`.
bool written_or_reported(const std::string& path, bool written);
// A file replaced whose folder could not be committed after the rename:
// the name holds the new file, which a power cut may still lose. While the
// show starts, a report ("GROUPS.DAT: SAVED, MAY NOT BE ON THE DISK"); once
// it runs, "ERROR SAVING GROUPS.DAT: MAY NOT BE ON THE DISK" on the message
// line with the error tone, which sounds without a wait (the writer goes on
// to its end, its tables holding what the file holds).
void say_not_on_disk(const std::string& path);
// For a command whose last words must name a file said not on the disk in
// its course (a SAVE's list): a mark taken before, and the file said since
// it (the last one), else empty.
struct NotOnDiskMark {
    uint64_t sayings = 0;
};
NotOnDiskMark not_on_disk_mark();
std::string said_not_on_disk_since(NotOnDiskMark mark);
// "ERROR SAVING MEM.DAT", and why when a refused record that could not be
// set aside holds the writes back (refused_record_left, whole_files.h):
// "ERROR SAVING MEM.DAT: ENTRY.REC LEFT AS IT WAS (NO FREE NAME K01-K99)", or
// a damaged file whose copy can't be kept yet (copy_kept_before_write):
// "ERROR SAVING MEM.DAT: FILE LEFT AS IT WAS (NO COPY KEPT)"; else what holds
// the name when it is no file: "ERROR SAVING LISTB.LST: A FOLDER, NOT A FILE".
std::string save_error_text(const std::string& path);
// From the data folder's check (or a restart's loading) until the reports
// reach the message line, the start keeps a journal in data\ of the copies
// it is about to keep or set aside and of its reports, so that a start that
// follows one cut short (a kill, a power cut) still names them, marked "(START
// CUT SHORT)", or "DATA\VALUES.K01: KEPT BY A START CUT SHORT" for a copy no
// report named. Opening it reads what a cut start left: only lines of the
// form a start writes (a copy under a kept copy's name NAME.Knn), no more of
// them than a start writes; anything but a file at its names is set aside
// and named.
void open_start_journal();
// The most reports and copies a start writes into its journal, and so the
// most one journal brings back: a start names each data file a few times at
// most.
constexpr size_t kJournalMostReports = 64;
constexpr size_t kJournalMostCopies = 64;
// Called before a copy is kept or a file set aside under the DOS path, while a start runs.
void note_copy_to_keep(const std::string& path);
// Each show start begins without reports.
void clear_load_reports();
// Every global of this module back to its value at program load (a clean start for each test).
void reset_load_report_globals();
// The reports of this start; show_load_reports (data_files.h) puts them on
// the message line one by one (each reaches the headless echo whole), then
// as many whole ones as fit joined by "; ", with "; 2 MORE REPORTS" for the
// rest, and ends the start.
const std::vector<std::string>& load_reports();

}  // namespace datafiles
