// The satellite element cache: "cache\temp.3le", a copy of the chart's element file whose
// name lines carry size and magnitude columns merged from three optional outside lists; the
// reading of one element set from it; the standard magnitude of a satellite; the current
// satellite (the set the last pick or selection chose) and the found-object record of a
// picked satellite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "solar/tle_elements.h"
#include "engine/chart/object_kind.h"

struct ChartState;

// One element set as read from the cache: the name (numeric columns cut), the name line as it
// stands in the file, line 1 and line 2 (at most 71 characters each), and the file position
// of line 1.
struct TleRecord {
    char name[72];
    char raw_name[72];
    char line1[72];
    char line2[72];
    long line1_offset;
};

constexpr int kSatelliteClass = 14;   // its display class

// "cache\temp.3le" opened for reading ("rb"); when missing it is first made from the named
// element file. Null when neither exists.
FILE* open_tle_cache(const char* tle_file);

// Copies the element file (found by the data-path search) into output_name, merging the
// magnitude, catalogue-information and radar cross-section lists into the name lines.
// Returns the merge code (0 all lists found; -3 without the information list, -4 without
// the magnitude list, -5 without both; 3 less again without the radar list), -1 when the
// source cannot be opened, -2 when the output cannot be written (the old output is kept).
int add_tle_magnitudes(const char* source, const char* output_name);

// Reads the next element set. With `elements` the lines are parsed into it. A set whose
// lines do not parse is skipped. Returns 0, or -1 at the end of the file.
int read_tle_set(FILE* file, TleRecord* record, TleElements* elements);

// The element sets of an open cache file, in file order, as read_tle_set reads them from its
// start, with the epoch window its "# Ephem range" line (among the first 20 lines) gives in
// days before and after the epoch (3650 each way without one). Kept until the file opened
// is another or has changed; the stream's position is left undefined. The caller's share
// stays whole while it walks the sets, even if the file is parsed again.
//
// What is kept of a set is what a search by name, catalogue number or designator looks at:
// its name (numeric columns cut) and line 1's columns 2-17, with the file positions of its
// lines. The whole set is read again from the kept file (held open, so a cache replaced
// since is still the one read) when it is used.
struct TleSet {
    TleRecord record;
    TleElements elements;
};
class TleSets {
  public:
    double days_before = -3650.0, days_after = 3650.0;

    TleSets() = default;
    TleSets(const TleSets&) = delete;
    TleSets& operator=(const TleSets&) = delete;
    ~TleSets();

    size_t size() const { return entries_.size(); }
    // The name as read_tle_set gives it in TleRecord::name.
    const char* name(size_t i) const { return names_.data() + entries_[i].name; }
    // The first character of every name (0 for an empty one), in set order: a scan for a
    // name looks at a set's name only where its first character can match.
    const std::string& first_characters() const { return firsts_; }
    // Line 1 from column 2 to 17 (16 characters, no terminating NUL): the catalogue number,
    // the classification letter, a blank and the international designator with the blank
    // after it.
    const char* numbers(size_t i) const { return entries_[i].numbers; }
    // Reads set i whole (the elements too when asked for). False when the kept file no
    // longer holds it as it was kept.
    bool read(size_t i, TleRecord* record, TleElements* elements) const;

  private:
    friend std::shared_ptr<const TleSets> kept_tle_sets(FILE* cache);
    struct Entry {
        int64_t line1_offset;
        // Line 1's offset less the name line's; 0 when the set has no name, negative when the
        // name line was read as a line 2 (and so cut as one).
        int64_t name_back;
        int64_t name;      // offset of the name in names_
        char numbers[16];
    };
    std::vector<Entry> entries_;
    std::string names_; // the names, each ended by a NUL
    std::string firsts_;
    FILE* file_ = nullptr;
};
std::shared_ptr<const TleSets> kept_tle_sets(FILE* cache);

// The standard magnitude (at 1000 km, half lit) from the name line's column 31, else from
// "vsop\varnet.bin"; 999 when none is known.
double satellite_standard_magnitude(ChartState* chart, const TleRecord& record);

// Fills the chart's found object for a satellite: kind 10013, detail 14, magnitude x 10, the
// name in text[0..69], the catalogue number with its classification letter from text[70],
// the international designator from text[77], the catalogue number as the object number
// and the cache position of line 1 in extra[0]. Returns 0.
int record_satellite_pick(ChartState* chart, const TleRecord& record);

// The current satellite: the set that the last pick or selection made current.
TleElements& current_satellite_elements();
TleRecord& current_satellite_record();
