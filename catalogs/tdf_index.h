// The sky index of a user catalogue's data file: its records by sky cell, built once per
// version of the file and kept while the file is unchanged, so that a redraw reads and decodes
// only the records whose cells meet the chart. Records are held as their numbers (fixed-length
// and crunched files) or as the byte offsets of their lines from the data offset (text lines),
// never as decoded records.
//
// Positions are the definition's last_ra and last_dec of each record decoded without proper
// motion (the catalogue's frame and epoch; RA as the engine keeps it, radians).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "catalogs/sky_cells.h"
#include "catalogs/tdf_definitions.h"

struct TdfIndex {
    SkyCells cells;
    CellEntries entries; // record numbers or line offsets from the data offset
    size_t records = 0;  // records entered (those the filters and the decoding accept)
    // Over the entered records: the largest size (radians) and proper motions (radians per
    // year, the engine's RA sense), which widen the part of the sky a chart reads.
    double max_size = 0.0, max_pm_ra = 0.0, max_pm_dec = 0.0;
};

// Reads records of a data file by position: the same records, cut the same way, as reading
// the file through from its data offset. Text lines are read up to their end or their first
// 4000 characters.
class TdfRecordReader {
  public:
    // data: the open data file (open_tdf_data and open_tdf_compressed done); it stays the caller's.
    TdfRecordReader(FILE* data, TdfDefinition* def);
    // The record at an index value (a record number, or a line's offset from the data offset)
    // into buffer (size bytes), trailing blanks removed; *consumed: its length in the file.
    // 0, or -1 past the end.
    int read(uint64_t value, char* buffer, int size, long long* consumed);

  private:
    bool fill(long long offset, size_t need);
    FILE* data_;
    TdfDefinition* def_;
    std::vector<char> window_;
    long long window_at_ = -1;
    size_t window_length_ = 0;
};

// The record filters every reading applies (the shut-off and turn-on columns).
bool tdf_record_passes_filters(const TdfDefinition& def, const char* record, int length);

// The index of the definition's data file as the stream reads it, named `data_name` (the
// definition's data file); built when there is none for this version of the file. Null when
// the file's version cannot be told: the caller then reads the file through.
std::shared_ptr<const TdfIndex> kept_tdf_index(FILE* data, TdfDefinition* def, const char* data_name);
