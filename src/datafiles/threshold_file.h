// The threshold file memthrsh.dat: the 70 thresholds, each a name and one
// byte per function record, which the playbacks use to shape crossfades.
//
// The file has no version text: 70 index entries of 101 bytes (7070 bytes),
// then blocks of 128 threshold bytes, each behind the tag "+-%04d.%02d-+"
// (threshold, block 1..16). Block b holds the bytes of function records
// 128 * (b - 1) + 1 to 128 * b; the blocks up to `function_record_capacity`
// are read and written, a last partial one padded with zeros. A block that holds only
// zeros is not written and keeps its place on file for later. A block saved
// again never goes over the copy the file shows: it takes a place no entry
// names (free_places.h), so a block saved again and again alternates between
// two places and the file stops growing, also across starts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafiles/record_files.h"

namespace datafiles {

constexpr int kThresholds = 70;
constexpr size_t kThresholdBlockBytes = 128;

// Thresholds 1..70 (element 0 unused). The index holds the same values as
// the file's index.
extern std::array<ThresholdIndexEntry, kThresholds + 1> threshold_index;
// The bytes of threshold t: element r for function record r, 1 to
// `function_record_capacity` (element 0 unused); null while t has no data.
extern std::array<uint8_t*, kThresholds + 1> threshold_tables;
// 1 while threshold t holds data.
extern std::array<uint8_t, kThresholds + 1> threshold_programmed;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_threshold_file_globals();

// Show start: the whole file into the tables. A block whose tag or length is
// wrong is left empty, with the error beep (400 Hz, 1000 ms) for the first
// few of them and then one message naming the file and the count
// (load_report.h); the rest still loads. A place kept for a block not
// present that the file can't hold (inside the index, beyond its end) is
// dropped and counted as a place mended, not a record refused. A damaged
// file is kept as a copy (MEMTHRSH.Knn); without the copy (a full disk) it
// is said to be left as it was and nothing writes into it until its copy
// is kept (hold_writes_for_copy). Without the file every threshold stays
// empty. The number of the threshold being read is shown at (376, 155).
void load_threshold_file();
// Writes the data blocks of threshold t (1..70) and its index entry back,
// committed to the disk; the old blocks stay whole until the entry switches.
// A file cut short inside its index first gets the entries it lacks (empty),
// so that nothing behind the index leaves a hole of zeros in it. A file its
// load found damaged (whole_store_wanted) is written whole instead, through
// a new copy, every threshold of the tables with this one.
// False, said on the message line, when the file could not be written.
bool save_threshold_record(int16_t t);

// The blocks that the function record capacity reaches into (0..16); a
// last partial block holds the records up to the capacity and is padded
// with zeros on file.
int threshold_block_count();
// The whole file anew, for a caller that commits it with other files (the
// rig conversion): every threshold's blocks that hold data, in threshold
// and block order; the index in memory takes the new places (names kept).
std::vector<uint8_t> threshold_file_bytes();
// The table of threshold t, allocated (all 0) when it has none; null when
// memory runs out or t is outside 1..70.
uint8_t* allocate_threshold_table(int16_t t);
// Frees every threshold table (show restart and program end).
void free_threshold_tables();

}  // namespace datafiles
