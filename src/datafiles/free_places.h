// The places of an indexed record file that no index entry names.
//
// A store never writes over the record its entry shows on file: the new
// copy goes where no entry names a record, and the entry then switches to
// it in one recorded write, so a cut anywhere leaves the old record or the
// new one. The place the entry showed before is free from then on. Each
// file's free places are found from the file itself at its first store
// after a load (every byte behind the index that no entry's place covers,
// a place named whether its record is present or not), kept while the file
// is only written in place, given to a record that fits and taken back when
// an entry switches away. So a record stored again and again alternates
// between two places and the file stops growing, also across starts.
//
// A place is free only while no entry on file names any byte of it: places
// that two entries name, or that run past the end of the file, are never
// freed (a damaged file loses no byte to a store). The loaders read only
// what entries name, so a free place is never taken for a damaged record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "datafiles/record_files.h"

namespace datafiles {

// Bytes [start, end) of a record file.
struct FilePlace {
    int64_t start = 0;
    int64_t end = 0;
};

// The places an index entry (its bytes as on file, layout.entry_bytes of
// them) names for records, appended to places: a list's tag and its
// capacity or count of items (the larger), a fixed record's tag and payload,
// and each threshold block's tag and bytes, whether marked present or not.
void named_places(const RecordFileLayout& layout, std::span<const uint8_t> entry_bytes,
                  std::vector<FilePlace>& places);

// The start of a free place of `length` bytes in the file, open for a
// store, which from now on is no longer free whatever the store does with
// it; -1 when none is free or the free places can't be told (the record
// then goes to the end of the file). The first store after a load reads
// the file's index to find them.
int64_t take_free_place(FILE* file, const RecordFileLayout& layout, int64_t length);

// Once an entry switched on file from the places `before` to `after`: what
// only `before` covered is free.
void free_places_left(FILE* file, const RecordFileLayout& layout, std::span<const FilePlace> before,
                      std::span<const FilePlace> after);

// At the end of every store into the file, whatever became of it: the
// bytes it appended are no free place.
void note_store_end(FILE* file, const RecordFileLayout& layout);

// The file was read anew or written whole: its free places are found again
// at its next store.
void forget_free_places(const RecordFileLayout& layout);

// Every global of this module back to its value at program load.
void reset_free_places_globals();

}  // namespace datafiles
