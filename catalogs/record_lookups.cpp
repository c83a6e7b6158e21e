// The record look-ups by number. Halving searches and scans stop at either end of the file;
// text lines are read whole, the part that does not fit the output dropped.
#include "catalogs/record_lookups.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/core/text_lines.h"

namespace {

constexpr long kMcgPositive = 25035; // entries 0..25034 hold the zones 0 to 15
constexpr long kMcgLast = 31916;
constexpr int kMcgEntry = 13;
constexpr long kEsoRecords = 18422;

// Owns one stream and closes it on every return path. A null stream is allowed and must be tested
// by the user; copying is barred because two owners would close the same stream twice.
struct File {
    FILE* f = nullptr;
    explicit File(FILE* stream) : f(stream) {}
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// Leaves the position at the end of the file, so a seek must come before the next read.
long long file_size(FILE* f) {
    fseeko(f, 0, SEEK_END);
    return ftello(f);
}

// Length of the file's first line with its line end; fallback when it has none.
int first_line_length(FILE* f, int fallback) {
    fseeko(f, 0, SEEK_SET);
    int n = 0, c;
    // A line end not met within 4000 bytes counts as missing. The result is at least 1 when a line
    // end is found, so callers can divide the file size by it.
    while ((c = std::fgetc(f)) != EOF && n < 4000) {
        ++n;
        if (c == '\n') return n;
    }
    return fallback;
}

// Succeeds only for the full length, so a cut-off last record counts as unreadable. No terminator
// is added.
bool read_at(FILE* f, long long offset, char* out, int length) {
    if (offset < 0 || fseeko(f, offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
}

// Fixed columns may touch each other; copying the field first keeps strtol from running into the
// next one. A blank field gives 0.
long leading_integer(const char* text, int width) {
    char buffer[16];
    int n = std::min(width, 15);
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    return std::strtol(buffer, nullptr, 10);
}

// Cuts the record to the output and terminates it; out_size must be at least 1.
void copy_record(char* out, int out_size, const char* record, int length) {
    int n = std::min(length, out_size - 1);
    std::memcpy(out, record, static_cast<size_t>(n));
    out[n] = 0;
}

} // namespace

// ---- MCG ----

int find_mcg_record(int zone, int field, int number, char* out, int out_size) {
    if (zone < -5 || zone > 15 || !out || out_size <= 0) return kLookupFailed;
    char key[16];
    // Zone 5, field 3, number 12 give "+05-03-012 ", eleven characters; the closing blank is
    // compared too, so an entry with anything else in that column does not match.
    std::snprintf(key, sizeof key, "%c%02d-%02d-%03d ", zone < 0 ? '-' : '+', std::abs(zone) % 100, field % 100,
                  number % 1000);
    File index(open_data_file("galaxies\\mercg\\comp_mcg.idx", "rb"));
    if (!index.f) return kLookupFailed;
    const long count = static_cast<long>(file_size(index.f) / kMcgEntry);
    const long first = zone < 0 ? kMcgPositive : 0;
    // An index shorter than expected narrows the range, so no probe goes past its end.
    const long last = std::min(zone < 0 ? kMcgLast : kMcgPositive - 1, count - 1);
    if (first > last) return kRecordNotFound;
    // strtol stops at the second '-', so only the signed zone is read: 5 from "+05-03-012 ".
    const long key_zone = std::strtol(key, nullptr, 10);
    char entry[kMcgEntry + 1];
    long current = first;
    for (long step = 16384; step >= 1; step /= 2) {
        const long probe = current + step;
        // A probe past the end is skipped and not ended on, since a smaller step may still fit.
        if (probe > last) continue;
        if (!read_at(index.f, probe * kMcgEntry, entry, 9)) break;
        entry[9] = 0;
        // Moves on only while the probed zone is above the wanted one, so `current` ends at or
        // before the first entry of the zone.
        if (key_zone < std::strtol(entry, nullptr, 10)) current = probe;
    }
    for (long i = current; i <= last; ++i) {
        if (!read_at(index.f, i * kMcgEntry, entry, 11)) break;
        entry[11] = 0;
        if (std::memcmp(entry, key, 11) == 0) {
            std::vector<uint8_t> record(4096);
            if (read_crunched_file_record("galaxies\\mercg\\comp_mcg.dat", record.data(), static_cast<int>(i)) != 0)
                return kLookupFailed;
            // strnlen keeps the length within the buffer when the record fills it without a zero
            // byte.
            copy_record(out, out_size, reinterpret_cast<const char*>(record.data()),
                        static_cast<int>(strnlen(reinterpret_cast<const char*>(record.data()), record.size())));
            return 0;
        }
        // Zones fall along the index, so the first lower zone ends the search.
        if (std::strtol(entry, nullptr, 10) < key_zone) break;
    }
    return kRecordNotFound;
}

// ---- ESO-Uppsala ----

int find_eso_uppsala_record(long ra_seconds, int field, int number, char* out, int out_size) {
    long s = ra_seconds % 86400;
    // The remainder of a negative number is negative in C++: -3600 becomes 82800.
    if (s < 0) s += 86400;
    char key_text[16];
    // The file's key is hours, minutes and seconds written as one number: 45296 seconds become
    // 123456.
    std::snprintf(key_text, sizeof key_text, "%02ld%02ld%02ld", s / 3600, s / 60 % 60, s % 60);
    const long key = std::strtol(key_text, nullptr, 10);
    File f(open_data_file("galaxies\\esoupp\\esoupp.dat", "rb"));
    if (!f.f) return kLookupFailed;
    const int L = first_line_length(f.f, 190);
    const long count = std::min(kEsoRecords, static_cast<long>(file_size(f.f) / L));
    std::vector<char> record(static_cast<size_t>(L) + 1);
    long current = 0;
    // The steps end at 8 because the scan below covers the rest.
    for (long step = 16384; step >= 8; step /= 2) {
        const long probe = current + step;
        if (probe >= count) continue;
        if (!read_at(f.f, probe * static_cast<long long>(L), record.data(), 6)) break;
        if (leading_integer(record.data(), 6) < key) current = probe;
    }
    // The window is centred on the landing point but pulled back at the end of the file: with
    // 18422 records and a landing at 18408 it runs from 18322 to 18421. A file under 100 records
    // is scanned from 0.
    long start = std::max(0L, std::min(current - 50, count - 100));
    for (long i = start; i < start + 100 && i < count; ++i) {
        if (!read_at(f.f, i * static_cast<long long>(L), record.data(), L)) break;
        // atoi below has no width, so the terminator keeps it inside the record.
        record[static_cast<size_t>(L)] = 0;
        if (L > 21 && std::atoi(record.data() + 14) == field && std::atoi(record.data() + 21) == number) {
            copy_record(out, out_size, record.data(), L);
            return 0;
        }
    }
    return kRecordNotFound;
}

// ---- UGC ----

int read_ugc_record(int number, int component, char* out, int out_size) {
    if (number < 1 || number > 12921) return kLookupFailed;
    File f(open_data_file("galaxies\\ugc\\ugc.dat", "rb"));
    if (!f.f) return kLookupFailed;
    const int L = first_line_length(f.f, 83);
    std::vector<char> record(static_cast<size_t>(L) + 1);
    // Additional component records push later numbers back, so the search starts at number - 1 and
    // goes on until the number read is too large.
    for (long i = number - 1;; ++i) {
        // Column 9 is read below, so a record shorter than 10 bytes cannot be used.
        if (!read_at(f.f, i * static_cast<long long>(L), record.data(), L) || L < 10) break;
        const long n = leading_integer(record.data() + 4, 5);
        if (n > number) break;
        // Any nonzero component asks for the record marked 'A', zero for the one with a blank
        // there.
        if (n == number && record[9] == (component ? 'A' : ' ')) {
            copy_record(out, out_size, record.data(), L);
            return 0;
        }
    }
    return kRecordNotFound;
}

// ---- PGC identifications ----

namespace {

struct PgcEntry {
    long code, number, value, pgc;
};

// Reads entry i from either form of the file into the same four values, so the search need not
// know which one is open.
bool read_pgc_entry(FILE* f, bool binary, int L, long i, PgcEntry* e) {
    char record[64];
    if (binary) {
        uint8_t b[7];
        if (fseeko(f, i * 7LL, SEEK_SET) != 0 || std::fread(b, 1, 7, f) != 7) return false;
        // Numbers are stored low byte first; the cast to 16 bits restores the sign of code and
        // number, while pgc stays unsigned.
        e->code = static_cast<int16_t>(b[0] | b[1] << 8);
        e->number = static_cast<int16_t>(b[2] | b[3] << 8);
        e->pgc = static_cast<uint16_t>(b[4] | b[5] << 8);
        int value = static_cast<int8_t>(b[6]);
        // Values run from -40 to 87, which leaves the other byte values free to carry a 17th bit
        // of pgc. With that bit set, 5 is stored as 0x85, read as -123; flipping the top bit gives
        // 5 again and pgc gains 65536.
        if (value > 87 || value < -40) {
            e->pgc += 65536;
            value = static_cast<int8_t>(b[6] ^ 0x80);
        }
        e->value = value;
        return true;
    }
    // The four six-character columns need 24 bytes, the only part read.
    if (L < 24 || L > 60 || !read_at(f, i * static_cast<long long>(L), record, 24)) return false;
    e->code = leading_integer(record, 6);
    e->number = leading_integer(record + 6, 6);
    e->value = leading_integer(record + 12, 6);
    e->pgc = leading_integer(record + 18, 6);
    return true;
}

} // namespace

// Searches only the entries first to first + count - 1, which must be sorted by code and then
// number; the caller picks the range.
int find_pgc_identification(int code, int number, char* out, int out_size, long first, long count) {
    bool binary = true;
    FILE* stream = open_data_file("pgc\\idrom.bin", "rb");
    if (!stream) {
        binary = false;
        stream = open_data_file("pgc\\idrom.dat", "rb");
    }
    File f(stream);
    if (!f.f) return kLookupFailed;
    const int L = binary ? 7 : first_line_length(f.f, 25);
    const long in_file = static_cast<long>(file_size(f.f) / L);
    const long last = std::min(first + count - 1, in_file - 1);
    if (first < 0 || last < first) return kRecordNotFound;
    auto before = [&](const PgcEntry& e) { return e.code < code || (e.code == code && e.number < number); };
    // `current` is the last entry known to lie before the key; first - 1 means none yet. Each
    // probe is at least `first`, since the step is never below 1.
    long current = first - 1;
    PgcEntry e{};
    for (long step = 65536; step >= 1; step /= 2) {
        const long probe = current + step;
        if (probe > last) continue;
        if (!read_pgc_entry(f.f, binary, L, probe, &e)) break;
        if (before(e)) current = probe;
    }
    // The entry after `current` is the first one not before the key, so of several equal entries
    // the first is returned.
    if (current + 1 > last || !read_pgc_entry(f.f, binary, L, current + 1, &e)) return kRecordNotFound;
    if (e.code != code || e.number != number) return kRecordNotFound;
    char line[64];
    // Both file forms answer with the same line of four six-character columns.
    std::snprintf(line, sizeof line, "%6ld%6ld%6ld%6ld", e.code, e.number, e.value, e.pgc);
    copy_record(out, out_size, line, static_cast<int>(std::strlen(line)));
    return 0;
}

// ---- NGC/IC revisions ----

namespace {

// Builds the line index of a revision text in the working folder: 7-byte entries of the
// line's leading number, its component letter (0 for a blank) and its byte offset.
bool build_revision_index(FILE* text, const char* index_name) {
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, index_name, true);
    if (!out) return false;
    fseeko(text, 0, SEEK_SET);
    char line[181];
    for (;;) {
        // The offset is taken before the read, so that it names the start of the line.
        const long long offset = ftello(text);
        if (!read_cut_line(line, sizeof line, text, LineTail::Returns)) break;
        const size_t n = std::strlen(line);
        // Column 6 tells a first line ('1' or blank) from a continuation; only first lines are
        // indexed. A line too short to have the column counts as blank.
        const char part = n > 6 ? line[6] : ' ';
        if (part != '1' && part != ' ') continue;
        const long number = std::strtol(line, nullptr, 10);
        const char letter = n > 4 && line[4] != ' ' ? line[4] : 0;
        // Number in two bytes, letter in one, offset in four, low bytes first; search_revision
        // takes them apart in the same order.
        const uint8_t entry[7] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8 & 0xFF),
                                  static_cast<uint8_t>(letter),         static_cast<uint8_t>(offset & 0xFF),
                                  static_cast<uint8_t>(offset >> 8 & 0xFF), static_cast<uint8_t>(offset >> 16 & 0xFF),
                                  static_cast<uint8_t>(offset >> 24 & 0xFF)};
        std::fwrite(entry, 1, 7, out);
    }
    return finish_rewrite(rewrite) == 0;
}

// An index entry still names a line start of this copy holding its number.
bool entry_fits(FILE* text, long long offset, long number) {
    // A line starts at offset 0 or right after a line feed. Testing the byte before and then the
    // number catches an index made from a text with other line lengths.
    if (offset > 0) {
        if (fseeko(text, offset - 1, SEEK_SET) != 0 || std::fgetc(text) != '\n') return false;
    } else if (fseeko(text, 0, SEEK_SET) != 0) {
        return false;
    }
    char line[32];
    return read_cut_line(line, sizeof line, text, LineTail::Returns) && std::strtol(line, nullptr, 10) == number;
}

// Scans the index for number and letter, then reads the text at the stored offset. When an entry
// does not fit the text it sets `stale` and returns -2, and the caller must rebuild the index
// before it trusts that answer.
int search_revision(FILE* text, FILE* index, long number, int letter, int part, char* out, int out_size, bool* stale) {
    fseeko(index, 0, SEEK_SET);
    uint8_t e[7];
    while (std::fread(e, 1, 7, index) == 7) {
        const long n = static_cast<int16_t>(e[0] | e[1] << 8);
        if (n != number || e[2] != letter) continue;
        const long long offset = static_cast<long long>(e[3]) | static_cast<long long>(e[4]) << 8 |
                                 static_cast<long long>(e[5]) << 16 | static_cast<long long>(e[6]) << 24;
        if (!entry_fits(text, offset, number)) {
            *stale = true;
            return -2;
        }
        // entry_fits has moved the position, so the line start is sought again.
        fseeko(text, offset, SEEK_SET);
        char line[512];
        if (!read_cut_line(line, sizeof line, text, LineTail::Returns)) continue;
        // Part 0 takes the first line whatever its column 5 holds; another part must match the
        // digit there.
        if (part == 0 || (std::strlen(line) > 5 && line[5] == '0' + part)) {
            copy_record(out, out_size, line, static_cast<int>(std::strlen(line)));
            return 0;
        }
        // The continuation lines follow their first line.
        for (;;) {
            if (!read_cut_line(line, sizeof line, text, LineTail::Returns)) break;
            // Another number or a new first line ends this object's group; the outer loop then
            // tries later index entries of the same number and letter.
            if (std::strtol(line, nullptr, 10) != number || (std::strlen(line) > 6 && line[6] == '1')) break;
            if (std::strlen(line) > 5 && line[5] == '0' + part) {
                copy_record(out, out_size, line, static_cast<int>(std::strlen(line)));
                return 0;
            }
        }
    }
    return -2;
}

} // namespace

// Opens the text, makes its index in the working folder when there is none, and replaces an index
// that belongs to another text, at most once per call.
int find_ngcic_revision(long id, int component, char* out, int out_size) {
    if (id < 0) return -2;
    // The id packs the part above the number: 21069 is 13228 + 7841, so part 1 of IC 1, as numbers
    // above 7840 are IC numbers.
    long n = id % 13228;
    const int part = static_cast<int>(id / 13228);
    const bool ic = n > 7840;
    const char* index_name = ic ? "revic.idx" : "revngc.idx";
    FILE* stream = ic ? open_data_file("ngcic\\revic.txt", "rb") : open_data_file("ngcic\\revngc.txt", "rb");
    if (!stream && !ic) stream = open_data_file("ngcic\\revngc2.txt", "rb");
    File text(stream);
    if (!text.f) return -1;
    // No component and a blank both become 0, the value the index stores for a blank letter
    // column.
    int letter = component && component != ' ' ? ascii_toupper(component) : 0;
    if (ic) n -= 7840;
    // A request for NGC 6766 is answered with the lines of NGC 6884.
    if (!ic && n == 6766) n = 6884;
    for (int attempt = 0; attempt < 2; ++attempt) {
        File index(open_path(index_name, "rb"));
        if (!index.f) {
            if (!build_revision_index(text.f, index_name)) return -2;
            // Handing the new stream to `index` leaves the closing to its destructor.
            index.f = open_path(index_name, "rb");
            if (!index.f) return -2;
        }
        bool stale = false;
        int r = search_revision(text.f, index.f, n, letter, part, out, out_size, &stale);
        if (!stale) return r;
        // An index of another copy of the text: built again from this one.
        std::fclose(index.f);
        // The destructor still runs at the end of this pass and would close the stream a second
        // time.
        index.f = nullptr;
        remove_path(index_name);
    }
    // Reached when the index is still found stale on the second attempt.
    return -2;
}

// ---- NGC 2000.0 and the SAC notes ----

long ngc2000_index(long object) {
    if (object >= 1 && object <= 7840) return object + 5385;
    if (object >= 10001 && object <= 15386) return object - 10000 - 1;
    return -1;
}

int read_ngc2000_record(long object, char* out, int out_size) {
    const long index = ngc2000_index(object);
    if (index < 0) return kLookupFailed;
    File f(open_data_file("ngc2000\\ngc2000.dat", "rb"));
    if (!f.f) return kLookupFailed;
    const int L = first_line_length(f.f, 102);
    return read_fixed_record(f.f, out, out_size, L, index, 0);
}

namespace {

// Byte offsets of every 500th note, so at most 499 lines are skipped after the jump. They hold
// only for one exact text with two-byte line ends.
constexpr long kSacNoteOffsets[] = {0,      33617,  68251,  102112, 138270, 174870, 212907, 244325, 279864,
                                    314705, 350399, 387567, 426268, 465245, 505144, 542830, 581379, 620482,
                                    660270, 699495, 737214, 774725, 812972, 853321, 891787, 930786, 969417};

} // namespace

int read_sac_note(long object, char* out, int out_size) {
    const long index = ngc2000_index(object);
    if (index < 0) return kLookupFailed;
    File f(open_data_file("sac\\ngc_rem.txt", "rb"));
    if (!f.f) return kLookupFailed;
    // Object 7840 has index 13225, which gives block 26, the last of the table, and 225 lines to
    // skip.
    const size_t block = static_cast<size_t>(index / 500);
    if (block >= sizeof kSacNoteOffsets / sizeof kSacNoteOffsets[0]) return kLookupFailed;
    // The table counts two-byte line ends; a copy with other line ends is counted through.
    char line[201];
    long skip = index % 500;
    fseeko(f.f, 0, SEEK_SET);
    int c = 0, previous = 0;
    // The first line decides for the whole file: a carriage return just before its line feed means
    // two-byte line ends.
    while ((c = std::fgetc(f.f)) != EOF && c != '\n')
        previous = c;
    const bool crlf = c == '\n' && previous == '\r';
    if (crlf) {
        if (fseeko(f.f, kSacNoteOffsets[block], SEEK_SET) != 0) return kLookupFailed;
        if (kSacNoteOffsets[block] > 0) {
            // The byte before a line start must be a line feed; otherwise the offsets do not
            // belong to this copy, and jumping would return some other object's note.
            fseeko(f.f, kSacNoteOffsets[block] - 1, SEEK_SET);
            if (std::fgetc(f.f) != '\n') return kLookupFailed;
        }
    } else {
        fseeko(f.f, 0, SEEK_SET);
        // Without usable offsets all lines before the note are read from the start.
        skip = index;
    }
    // The loop runs skip + 1 times, and the last line read is the wanted one.
    for (long i = 0; i <= skip; ++i)
        if (!read_cut_line(line, sizeof line, f.f, LineTail::Returns)) return kRecordNotFound;
    copy_record(out, out_size, line, static_cast<int>(std::strlen(line)));
    return 0;
}

// ---- SAC ----

int find_sac_record(int ic, int number, int component, char* out, int out_size) {
    long start;
    // The estimate is a straight line between two ends: IC 10 to 5338 map to records 560 to 806,
    // and NGC 1 to 7840 below to 922 to 9084.
    if (ic && number >= 10 && number <= 5338) start = (number - 10) * 246L / 5328 + 560;
    else if (!ic && number >= 1 && number <= 7840) start = (number - 1) * 8162L / 7839 + 922;
    else return -1;
    FILE* stream = open_data_file("sac\\sac_60.dat", "rb");
    int fallback = 238;
    if (!stream) {
        stream = open_data_file("sac\\sac_72.dat", "rb");
        fallback = 251;
    }
    File f(stream);
    if (!f.f) return -2;
    const int L = first_line_length(f.f, fallback);
    const long count = static_cast<long>(file_size(f.f) / L);
    const int at = ic ? 3 : 4;
    // The five key characters must lie inside the record for the comparison below.
    if (L < at + 5) return kRecordNotFound;
    char key[16];
    // The number is right-aligned in four columns and followed by the component letter: " 224 ". A
    // blank sorts before the digits, so comparing bytes gives the numeric order.
    std::snprintf(key, sizeof key, "%4d%c", number % 10000, component ? component : ' ');
    std::vector<char> record(static_cast<size_t>(L) + 1);
    int direction = 0;
    // The estimate is held to the last record; in an empty file i starts at -1 and the loop does
    // not run.
    for (long i = std::min(start, count - 1); i >= 0 && i < count; i += direction) {
        if (!read_at(f.f, i * static_cast<long long>(L), record.data(), L)) break;
        const int cmp = std::memcmp(key, record.data() + at, 5);
        if (cmp == 0) {
            copy_record(out, out_size, record.data(), L);
            return 0;
        }
        const int d = cmp > 0 ? 1 : -1;
        // A change of direction means the key would lie between two neighbouring records, so it is
        // absent; without this stop the walk would go back and forth for ever.
        if (direction != 0 && d != direction) break;
        direction = d;
    }
    return kRecordNotFound;
}

// ---- PPM ----

long ppm_start_index(long number) {
    if (number > 699999) return number - 320819;
    long start = number <= 181721 ? number - 1 : number - 2;
    // Numbers up to 699999 start at 378900 at the latest: 400000 would give 399998 and is held
    // there.
    return std::min(start, 378900L);
}

// Returns the record's index and not 0 on success. `out` is also the read buffer, so after a
// failed search it may hold another star's record.
long read_ppm_record(uint8_t out[50], long number) {
    if (number < 1 || number > 800000) return kLookupFailed;
    File f(open_data_file("ppm\\ppm.dat", "rb"));
    if (!f.f) return kLookupFailed;
    const long count = static_cast<long>(file_size(f.f) / 50);
    for (long i = std::max(0L, ppm_start_index(number)); i < count; ++i) {
        if (!read_at(f.f, i * 50LL, reinterpret_cast<char*>(out), 50)) break;
        // The star number is stored low byte first at byte 16; the unsigned casts keep the top
        // byte from being shifted into a sign bit.
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(out[16]) | static_cast<uint32_t>(out[17]) << 8 |
                                               static_cast<uint32_t>(out[18]) << 16 |
                                               static_cast<uint32_t>(out[19]) << 24);
        if (n == number) return i;
        // The numbers rise along the file, so a larger one ends the search.
        if (n > number) break;
    }
    return kRecordNotFound;
}

// ---- fixed records ----

int read_fixed_record(FILE* stream, char* out, int out_size, int L, long n, long h, int* length) {
    if (!stream || n < 0) return -2;
    if (L <= 0) {
        L = 0;
        int c;
        // A line without a line end within 1000 bytes is taken as 1000 bytes long.
        while ((c = std::fgetc(stream)) != EOF && L < 1000) {
            ++L;
            if (c == '\n') break;
        }
        if (L == 0) return -3;
    }
    // Reported before the size check, so a caller whose buffer is too small still learns the
    // length.
    if (length) *length = L;
    // One byte beyond the record is needed for the terminator.
    if (L > out_size - 1) return -3;
    if (fseeko(stream, h + static_cast<long long>(n) * L, SEEK_SET) != 0) return -2;
    if (std::fread(out, 1, static_cast<size_t>(L), stream) != static_cast<size_t>(L)) return -3;
    out[L] = 0;
    return 0;
}

int read_fixed_record_file(const char* name, char* out, int out_size, int L, long n, long h, int* length) {
    File f(open_data_file(name, "rb"));
    if (!f.f) return -1;
    return read_fixed_record(f.f, out, out_size, L, n, h, length);
}

// ---- sexagesimal columns ----

double parse_sexagesimal_columns(const char* format, const char* text) {
    // The sign is kept apart from the first field, so that "-00" degrees with 30 minutes still
    // comes out negative.
    double sign = 1.0;
    if (*format == 'c') {
        if (*text == '-' || *text == 'S' || *text == 's') sign = -1.0;
        // An empty text must not be stepped past its terminator.
        if (*text) ++text;
        ++format;
    }
    double value = 0.0, unit = 1.0;
    for (; std::isdigit(static_cast<unsigned char>(*format)); ++format) {
        const int width = *format - '0';
        char field[16];
        int k = 0;
        // Stops at the end of the text, so missing fields count as 0. Separators are not skipped,
        // but strtod passes over leading blanks: "12 30 45" can be read with "233".
        while (k < width && k < 15 && text[k]) {
            field[k] = text[k];
            ++k;
        }
        field[k] = 0;
        text += k;
        value += std::strtod(field, nullptr) * unit;
        unit /= 60.0;
    }
    return sign * value;
}

// ---- SAO ----

void unpack_sao_record(SaoRecord* out, const uint8_t p[36]) {
    auto u32 = [p](int at) {
        return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
               static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    };
    auto i16 = [p](int at) { return static_cast<int16_t>(p[at] | p[at + 1] << 8); };
    const uint32_t w8 = u32(8), w12 = u32(12), w16 = u32(16), w24 = u32(24), w28 = u32(28), w32 = u32(32);
    out->ra = static_cast<int32_t>(u32(0));
    out->dec = static_cast<int32_t>(u32(4));
    out->flags = static_cast<int32_t>(w32 >> 8);
    out->value_b = i16(22);
    out->value_a = i16(20);
    // The low 14 bits of the word; the upper 18 are the signed pm_ra taken below.
    out->aux_ra = static_cast<int16_t>(w8 & 0x3FFF);
    out->aux_dec = static_cast<int16_t>(w12 & 0x3FFF);
    // This word holds three values: the top 12 bits, the next 12, and the low byte, which goes to
    // low_byte.
    out->value_12a = static_cast<int16_t>(w16 >> 20);
    out->value_12b = static_cast<int16_t>(w16 >> 8 & 0xFFF);
    out->magnitude = static_cast<int16_t>(w24 >> 8 & 0x7FF);
    int bs = static_cast<int>(w24 >> 19);
    // The 13 bits above reach only 8191; the top bit of the last word, which also stays in
    // `flags`, adds a fourteenth: a stored 5 with it set means 8197.
    if (w32 >> 8 & (1u << 23)) bs += 8192;
    out->bright_star = static_cast<int16_t>(bs);
    // The cast to signed comes before the shift, so that the sign bit is carried down and negative
    // motions stay negative.
    out->pm_ra = static_cast<int32_t>(w8) >> 14;
    out->pm_dec = static_cast<int32_t>(w12) >> 14;
    // The top byte of the word at 28, read as signed; the two bytes below it are the number and
    // the lowest is a spectral character.
    out->dm_zone = static_cast<int8_t>(p[31]);
    out->dm_number = static_cast<int16_t>(w28 >> 8 & 0xFFFF);
    // The three characters are the low bytes of three successive words, not neighbours in the
    // record.
    out->spectral[0] = static_cast<char>(w24 & 0xFF);
    out->spectral[1] = static_cast<char>(w28 & 0xFF);
    out->spectral[2] = static_cast<char>(w32 & 0xFF);
    out->spare = 0;
    out->low_byte = static_cast<uint8_t>(w16 & 0xFF);
}
