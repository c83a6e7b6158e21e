// The element cache and its magnitude merge, the set reader, standard magnitudes and the
// found-object record of a satellite. The merge reads the outside lists in step with the
// element file, both in ascending catalogue number; a list that is missing only lowers the
// result code. The cache is written to a scratch file, checked, and renamed over the old one.
#include "solar/tle_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr const char* kCacheName = "cache\\temp.3le";

TleElements g_current_elements{};
TleRecord g_current_record{};
// The current artificial satellite is chosen afresh by the next pick or search.
const KeptState kept_state("current satellite", KeptState::Memory, [] {
    g_current_elements = TleElements{};
    g_current_record = TleRecord{};
});

void pad(char* line, size_t width) {
    size_t n = std::strlen(line);
    while (n < width)
        line[n++] = ' ';
    line[n] = 0;
}

void cut_trailing_blanks(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == ' ')
        line[--n] = 0;
}

// One outside list read in step with the element file.
struct OutsideList {
    FILE* file = nullptr;
    char line[128] = "";
    bool ended = false;
    bool by_text = false; // the magnitude list compares its first five characters as text

    void advance() {
        if (!file || ended) return;
        if (!read_cut_line(line, 120, file)) {
            ended = true;
            std::strcpy(line, by_text ? "" : "99999");
        }
    }
    int number() const { return std::atoi(line); }
};

FILE* open_first_of(const char* a, const char* b) {
    FILE* f = open_data_file(a, "rb");
    if (!f && b) f = open_data_file(b, "rb");
    return f;
}

// A name line that an earlier merge rebuilt.
bool already_rebuilt(const char* line) {
    const size_t n = std::strlen(line);
    return n >= 36 && n <= 42 && line[18] == '.' && line[23] == '.' && line[28] == '.' && line[33] == '.' &&
           line[25] == ' ' && line[30] == ' ' && line[35] == ' ';
}

void copy_columns(char* to, int to_column, const char* from, int from_column, int count) {
    std::memcpy(to + to_column, from + from_column, static_cast<size_t>(count));
}

void rebuild_from_magnitudes(char* held, const char* magnitude_line) {
    char m[128];
    std::snprintf(m, sizeof m, "%s", magnitude_line);
    pad(m, 54);
    char out[64];
    if (m[5] == 'n') {
        std::memcpy(out, m + 7, 47);
        out[47] = 0;
    } else {
        std::memset(out, ' ', 42);
        out[42] = 0;
        copy_columns(out, 0, m, 18, 15);
        copy_columns(out, 16, m, 38, 4);
        copy_columns(out, 21, m, 42, 4);
        copy_columns(out, 26, m, 46, 4);
        if (m[35] != ' ') {
            char value[8];
            std::snprintf(value, sizeof value, "%4.1f", std::atof(m + 33) + 1.5);
            std::memcpy(out + 31, value, std::min<size_t>(4, std::strlen(value)));
        }
        copy_columns(out, 38, m, 50, 4);
    }
    cut_trailing_blanks(out);
    std::strcpy(held, out);
}

void rebuild_from_information(char* held, const char* information_line) {
    char c[128];
    std::snprintf(c, sizeof c, "%s", information_line);
    pad(c, 40);
    char out[64];
    std::memset(out, ' ', 42);
    out[42] = 0;
    copy_columns(out, 0, c, 15, 21);
    copy_columns(out, 38, c, 36, 4);
    cut_trailing_blanks(out);
    std::strcpy(held, out);
}

void put_radar_size(char* held, const char* radar_line) {
    char r[64];
    std::snprintf(r, sizeof r, "%s", radar_line);
    pad(r, 10);
    pad(held, 38);
    std::memcpy(held + 38, r + 6, 4);
    held[42] = 0;
    cut_trailing_blanks(held);
}

// Removes the numeric columns that the merge added to a name line.
void cut_numeric_columns(char* name) {
    static const int kColumns[] = {38, 31, 26, 21, 16};
    for (int column : kColumns) {
        const size_t n = std::strlen(name);
        if (n != static_cast<size_t>(column) + 4 || name[column - 1] != ' ') continue;
        char field[8];
        std::memcpy(field, name + column, 4);
        field[4] = 0;
        char* end = nullptr;
        const char* start = field;
        while (*start == ' ')
            ++start;
        if (!*start) continue;
        std::strtod(start, &end);
        while (end && *end == ' ')
            ++end;
        if (!end || *end) continue;
        name[column] = 0;
        cut_trailing_blanks(name);
    }
}

const uint8_t* magnitude_table(ChartState* chart, int* count) {
    if (!chart->satellite_magnitudes) {
        fetch_to_local("vsop\\varnet.bin");
        long length = 0;
        char* block = load_whole_file("vsop\\varnet.bin", &length);
        // The chart keeps the block; a failed load keeps an empty one and is not retried.
        const long records = length >= 2 ? (length - 2) / 3 : 0;
        int stored = 0;
        if (block && length >= 2) {
            stored = static_cast<int16_t>(static_cast<uint8_t>(block[0]) | (static_cast<uint8_t>(block[1]) << 8));
            stored = std::clamp<int>(stored, 0, static_cast<int>(records));
        }
        auto* table = static_cast<uint8_t*>(MUST_CALLOC(sizeof(int32_t) + 3 * static_cast<size_t>(stored) + 1));
        const int32_t n = stored;
        std::memcpy(table, &n, sizeof n);
        if (stored > 0) std::memcpy(table + sizeof(int32_t), block + 2, 3 * static_cast<size_t>(stored));
        TRACKED_FREE(block);
        chart->satellite_magnitudes = table;
    }
    const auto* table = static_cast<const uint8_t*>(chart->satellite_magnitudes);
    int32_t n;
    std::memcpy(&n, table, sizeof n);
    *count = n;
    return table + sizeof(int32_t);
}

} // namespace

int add_tle_magnitudes(const char* source, const char* output_name) {
    FILE* in = open_data_file(source, "rb");
    if (!in) return -1;
    std::string scratch = std::string(output_name) + ".tmp";
    make_folder("cache");
    FILE* out = open_path(scratch, "wb");
    if (!out) {
        std::fclose(in);
        return -2;
    }
    OutsideList magnitudes, information, radar;
    magnitudes.by_text = true;
    magnitudes.file = open_first_of("quicksat.mag", "qs.mag");
    information.file = open_first_of("catinfo.html", "catinfo.htm");
    radar.file = open_data_file("rcs", "rb");
    int rval = 0;
    if (!information.file && !magnitudes.file) rval = -5;
    else if (!magnitudes.file) rval = -4;
    else if (!information.file) rval = -3;
    if (!radar.file) rval -= 3;
    if (!magnitudes.file) magnitudes.ended = true;
    if (!information.file) std::strcpy(information.line, "99999"), information.ended = true;
    if (!radar.file) std::strcpy(radar.line, "99999"), radar.ended = true;
    magnitudes.advance();
    information.advance();
    if (radar.file) {
        // The radar list's lines are short: read them with its own width.
        if (!read_cut_line(radar.line, 50, radar.file)) radar.ended = true, std::strcpy(radar.line, "99999");
    }

    const std::time_t now = std::time(nullptr);
    std::fprintf(out, "# Magnitudes added from %s, using 'pelvard'\n", source);
    std::fprintf(out, "# Version %s %s; rval %d; run time %s", __DATE__, __TIME__, rval, std::ctime(&now));
    std::fputs("\n", out);

    char line[128], held[128] = "";
    bool holding = false;
    while (read_cut_line(line, 120, in)) {
        if (line[0] == '1' && tle_line_checksum(line) == 0) {
            char number_text[6];
            std::memcpy(number_text, line + 2, 5);
            number_text[5] = 0;
            const int number = std::atoi(number_text);
            while (!magnitudes.ended && std::strncmp(magnitudes.line, number_text, 5) < 0)
                magnitudes.advance();
            while (!information.ended && information.number() < number)
                information.advance();
            while (!radar.ended && radar.number() < number) {
                if (!read_cut_line(radar.line, 50, radar.file)) radar.ended = true, std::strcpy(radar.line, "99999");
            }
            bool rebuilt = false;
            if (holding && !already_rebuilt(held)) {
                if (!magnitudes.ended && std::strncmp(magnitudes.line, number_text, 5) == 0) {
                    std::fprintf(out, "%s\n", held);
                    rebuild_from_magnitudes(held, magnitudes.line);
                    rebuilt = true;
                } else if (information.number() == number) {
                    std::fprintf(out, "%s\n", held);
                    rebuild_from_information(held, information.line);
                    rebuilt = true;
                }
                if (rebuilt && radar.number() == number) put_radar_size(held, radar.line);
            }
        }
        if (holding) std::fprintf(out, "%s\n", held);
        std::snprintf(held, sizeof held, "%s", line);
        holding = true;
    }
    if (holding) std::fprintf(out, "%s\n", held);
    std::fclose(in);
    if (magnitudes.file) std::fclose(magnitudes.file);
    if (information.file) std::fclose(information.file);
    if (radar.file) std::fclose(radar.file);

    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || rename_path(scratch, output_name) != 0) {
        remove_path(scratch);
        return -2;
    }
    return rval;
}

FILE* open_tle_cache(const char* tle_file) {
    FILE* f = open_path(kCacheName, "rb");
    if (f) return f;
    if (!tle_file || !*tle_file) return nullptr;
    add_tle_magnitudes(tle_file, kCacheName);
    return open_path(kCacheName, "rb");
}

namespace {

// Element lines end at their checksum column; files of the makers of the model carry test
// times after it.
void cut_line1(char* line) {
    if ((line[0] == '1' || line[0] == '2') && line[1] == ' ' && std::strlen(line) > 69) line[69] = 0;
}
void cut_line2(char* line) {
    if (line[0] == '2' && line[1] == ' ' && std::strlen(line) > 69) line[69] = 0;
}

// The record of a set from its name line (as read, at most 71 characters) and its two lines.
void fill_record(const char* name, const char* line1, const char* line2, long line1_offset, TleRecord* record) {
    std::snprintf(record->raw_name, sizeof record->raw_name, "%s", name);
    std::snprintf(record->line1, sizeof record->line1, "%.71s", line1);
    std::snprintf(record->line2, sizeof record->line2, "%.71s", line2);
    record->line1_offset = line1_offset;
    const char* start = name;
    while (*start == ' ')
        ++start;
    std::snprintf(record->name, sizeof record->name, "%s", start);
    cut_trailing_blanks(record->name);
    cut_numeric_columns(record->name);
}

// read_tle_set, also giving the file position of the line the name came from (-1 when the
// set has none) and whether that line was read as a line 2 (and so cut as one).
int read_set(FILE* file, TleRecord* record, TleElements* elements, long* name_offset, bool* name_as_line2) {
    char line[128];
    char name[72] = "";
    long named_at = -1;
    bool as_line2 = false;
    for (;;) {
        const long offset = std::ftell(file);
        if (!read_cut_line(line, 80, file)) return -1;
        cut_line1(line);
        if (!(line[0] == '1' && line[1] == ' ' && tle_line_checksum(line) >= 0)) {
            std::snprintf(name, sizeof name, "%.71s", line);
            named_at = offset;
            as_line2 = false;
            continue;
        }
        const long line2_offset = std::ftell(file);
        char line2[128];
        if (!read_cut_line(line2, 80, file)) return -1;
        cut_line2(line2);
        TleElements parsed{};
        const int parsed_result = parse_tle(line, line2, &parsed);
        if (parsed_result == -105) {
            // A whole set whose values no orbit has: left out with its name.
            name[0] = 0;
            named_at = -1;
            continue;
        }
        if (parsed_result < 0) {
            // Not a set: what was read as line 2 may be the next set's name.
            std::snprintf(name, sizeof name, "%.71s", line2);
            named_at = line2_offset;
            as_line2 = true;
            continue;
        }
        fill_record(name, line, line2, offset, record);
        if (elements) {
            *elements = parsed;
            cut_trailing_blanks(elements->designator);
        }
        if (name_offset) *name_offset = named_at;
        if (name_as_line2) *name_as_line2 = as_line2;
        return 0;
    }
}

// A digest of the whole of an open file from its start; the stream's position is left at
// its end.
uint64_t stream_digest(FILE* f) {
    uint64_t h = 14695981039346656037ull;
    std::rewind(f);
    unsigned char block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        for (size_t i = 0; i < n; ++i)
            h = (h ^ block[i]) * 1099511628211ull;
    return h;
}

} // namespace

int read_tle_set(FILE* file, TleRecord* record, TleElements* elements) {
    return read_set(file, record, elements, nullptr, nullptr);
}

TleSets::~TleSets() {
    if (file_) std::fclose(file_);
}

bool TleSets::read(size_t i, TleRecord* record, TleElements* elements) const {
    if (!file_ || i >= entries_.size()) return false;
    const Entry& e = entries_[i];
    char name[72] = "", line[128], line2[128];
    if (e.name_back != 0) {
        const int64_t back = e.name_back > 0 ? e.name_back : -e.name_back;
        if (std::fseek(file_, static_cast<long>(e.line1_offset - back), SEEK_SET) != 0 || !read_cut_line(line, 80, file_))
            return false;
        if (e.name_back > 0)
            cut_line1(line);
        else
            cut_line2(line);
        std::snprintf(name, sizeof name, "%.71s", line);
    }
    if (std::fseek(file_, static_cast<long>(e.line1_offset), SEEK_SET) != 0 || !read_cut_line(line, 80, file_) ||
        !read_cut_line(line2, 80, file_))
        return false;
    cut_line1(line);
    cut_line2(line2);
    TleElements parsed{};
    if (!(line[0] == '1' && line[1] == ' ' && tle_line_checksum(line) >= 0) || parse_tle(line, line2, &parsed) < 0)
        return false;
    TleRecord read{};
    fill_record(name, line, line2, static_cast<long>(e.line1_offset), &read);
    // A file rewritten in place since it was kept: its set here is another one.
    if (std::strcmp(read.name, this->name(i)) != 0 || std::memcmp(read.line1 + 2, e.numbers, sizeof e.numbers) != 0)
        return false;
    *record = read;
    if (elements) {
        *elements = parsed;
        cut_trailing_blanks(elements->designator);
    }
    return true;
}

std::shared_ptr<const TleSets> kept_tle_sets(FILE* cache) {
    static FileStamp stamp;
    static std::shared_ptr<const TleSets> held;
    // The digest of the bytes the sets were kept from, while the stamp they were kept under
    // has not settled: a file changed within the settling time (the cache just made) may be
    // written again with every field of its stamp as it was, so there its bytes tell.
    static uint64_t held_digest = 0;
    const FileStamp now = file_stamp(cache);
    if (held && file_unchanged(stamp, now)) return held;
    FileStamp as_if_settled = stamp;
    as_if_settled.settled = true;
    if (held && !stamp.settled && file_unchanged(as_if_settled, now)) {
        if (stream_digest(cache) == held_digest) {
            stamp = now;
            return held;
        }
    }
    held.reset();
    if (!now.settled) held_digest = stream_digest(cache);
    auto kept = std::make_shared<TleSets>();
    // The sets are read again from a descriptor of their own: the caller closes its stream,
    // and the file may be replaced by a new cache while the sets are still in use.
    const int fd = ::dup(fileno(cache));
    if (fd >= 0) {
        kept->file_ = ::fdopen(fd, "rb");
        if (!kept->file_) ::close(fd);
    }
    std::rewind(cache);
    char line[128];
    for (int i = 0; i < 20 && std::fgets(line, sizeof line, cache); ++i)
        if (std::strncmp(line, "# Ephem range", 13) == 0)
            std::sscanf(line + 13, "%lf %lf", &kept->days_before, &kept->days_after);
    std::rewind(cache);
    TleRecord record;
    long name_offset = -1;
    bool name_as_line2 = false;
    while (read_set(cache, &record, nullptr, &name_offset, &name_as_line2) == 0) {
        TleSets::Entry e{};
        e.line1_offset = record.line1_offset;
        e.name_back = name_offset >= 0 ? record.line1_offset - name_offset : 0;
        if (name_as_line2) e.name_back = -e.name_back;
        e.name = static_cast<int64_t>(kept->names_.size());
        std::memcpy(e.numbers, record.line1 + 2, sizeof e.numbers);
        kept->names_.append(record.name).push_back('\0');
        kept->firsts_.push_back(record.name[0]);
        kept->entries_.push_back(e);
    }
    kept->entries_.shrink_to_fit();
    kept->names_.shrink_to_fit();
    kept->firsts_.shrink_to_fit();
    stamp = now;
    held = kept;
    return held;
}

double satellite_standard_magnitude(ChartState* chart, const TleRecord& record) {
    if (std::strlen(record.raw_name) > 33 && record.raw_name[33] == '.') return std::atof(record.raw_name + 31);
    int count = 0;
    const uint8_t* records = magnitude_table(chart, &count);
    const int number = std::atoi(record.line1 + 2);
    if (number > 32767 || count <= 0) return 999.0;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint8_t* r = records + 3 * mid;
        const int value = static_cast<int16_t>(r[0] | (r[1] << 8));
        if (value == number) return static_cast<int8_t>(r[2]) * 0.1;
        if (value < number)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 999.0;
}

int record_satellite_pick(ChartState* chart, const TleRecord& record) {
    FoundObject& f = chart->found;
    f.kind = kKindSatellite;
    f.detail = kSatelliteClass;
    f.magnitude = static_cast<int>(10.0 * satellite_standard_magnitude(chart, record) + 0.5);
    f.number = std::atoi(record.line1 + 2);
    f.extra[0] = static_cast<int>(record.line1_offset);
    std::memset(f.text, 0, sizeof f.text);
    std::snprintf(f.text, 70, "%.69s", record.name);
    char field[16];
    std::snprintf(field, sizeof field, "%.6s", record.line1 + 2);
    cut_trailing_blanks(field);
    std::snprintf(f.text + 70, 7, "%.6s", field);
    std::snprintf(field, sizeof field, "%.9s", record.line1 + 9);
    cut_trailing_blanks(field);
    std::snprintf(f.text + 77, sizeof f.text - 77, "%s", field);
    return 0;
}

TleElements& current_satellite_elements() {
    return g_current_elements;
}

TleRecord& current_satellite_record() {
    return g_current_record;
}
