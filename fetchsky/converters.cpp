// Result converters of the downloader: GSC 2.2 tables, VizieR ascii-table pages, VizieR
// FITS tables.
#include "fetchsky/converters.h"

#include "fetchsky/debug_txt.h"
#include "fetchsky/safe_output.h"
#include "platform/fixed_format.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

namespace {

// Reads a file in large blocks and hands out its lines as views into the block, each with its
// line end (the last line of a file may have none). A line longer than the block grows it. A
// view stays valid until the next call.
class LineReader {
  public:
    explicit LineReader(FILE* file) : file_(file), buffer_(new char[kBlock]), capacity_(kBlock) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    bool next(std::string_view& line) {
        size_t searched = begin_;
        for (;;) {
            if (const void* found = std::memchr(buffer_.get() + searched, '\n', end_ - searched)) {
                const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - buffer_.get()) + 1;
                line = std::string_view(buffer_.get() + begin_, stop - begin_);
                begin_ = stop;
                return true;
            }
            if (at_end_) {
                if (begin_ == end_) return false;
                line = std::string_view(buffer_.get() + begin_, end_ - begin_);
                begin_ = end_;
                return true;
            }
            // Keep the unfinished line at the front, the block twice as large when it fills it.
            const size_t kept = end_ - begin_;
            if (begin_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
            begin_ = 0;
            end_ = kept;
            searched = kept;
            if (end_ == capacity_) {
                // A line too long for the memory ends the reading, as at the end of the file
                // before it: the converters then find no end of their table and refuse it.
                std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity_ * 2]);
                if (!larger) {
                    begin_ = end_ = 0;
                    at_end_ = true;
                    return false;
                }
                std::memcpy(larger.get(), buffer_.get(), end_);
                buffer_ = std::move(larger);
                capacity_ *= 2;
            }
            const size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
            end_ += got;
            if (got == 0) at_end_ = true;
        }
    }

  private:
    static constexpr size_t kBlock = 1 << 18;
    FILE* file_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_;
    size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
};

// Rows are put together in one large buffer, written to the scratch file each time it fills.
class RowWriter {
  public:
    explicit RowWriter(ScratchFile& file) : file_(file), buffer_(new char[kBlock]), capacity_(kBlock) {}
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    // Room for `n` more bytes at the returned place; done() takes the end of what went there.
    char* room(size_t n) {
        if (capacity_ - size_ < n) {
            flush();
            if (capacity_ < n) {
                buffer_.reset(new char[n]);
                capacity_ = n;
            }
        }
        return buffer_.get() + size_;
    }
    void done(char* end) { size_ = static_cast<size_t>(end - buffer_.get()); }
    void append(std::string_view text) {
        char* p = room(text.size());
        std::memcpy(p, text.data(), text.size());
        done(p + text.size());
    }
    bool flush() {
        if (size_ > 0 && ok_ && !write_scratch(file_, buffer_.get(), size_)) ok_ = false;
        size_ = 0;
        return ok_;
    }

  private:
    static constexpr size_t kBlock = 1 << 20;
    ScratchFile& file_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_;
    size_t size_ = 0;
    bool ok_ = true;
};

// Byte by byte: the texts are short, a library call would cost more than the compare.
bool starts_with(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text[i] != prefix[i]) return false;
    return true;
}

// Where `marker` first stands in `text`, or npos.
size_t find_marker(std::string_view text, std::string_view marker) {
    if (marker.empty()) return 0;
    for (size_t from = 0; from + marker.size() <= text.size();) {
        const void* first = std::memchr(text.data() + from, marker[0], text.size() - marker.size() + 1 - from);
        if (!first) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(first) - text.data());
        if (starts_with(text.substr(at), marker)) return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// Opens input and scratch output in the order whose failures the callers rely on: a missing
// input is reported before anything is created.
struct ConvertFiles {
    FILE* in = nullptr;
    ScratchFile out;
    ~ConvertFiles() {
        if (in) std::fclose(in);
        discard_scratch(out);
    }
};

int open_convert_files(ConvertFiles& files, const std::string& output_file,
                       const std::string& input_file, const char* mode) {
    files.in = std::fopen(input_file.c_str(), "rb");
    if (!files.in) return kConvertNoInput;
    bool append = mode && std::strchr(mode, 'a');
    if (!open_scratch(files.out, output_file, append)) return kConvertNoOutput;
    return kConvertOk;
}

int finish_convert(ConvertFiles& files, RowWriter& rows) {
    if (!rows.flush()) return kConvertNoOutput;
    return commit_scratch(files.out) ? kConvertOk : kConvertNoOutput;
}

constexpr int kGscWidths[22] = {14, 12, 12, 8, 8, 11, 13, 13, 10, 10, 5,
                                5,  5,  5,  5, 5, 5,  5,  6,  6,  6,  1};

// A value formatted "%6.2f" into the six characters at p; one that does not fit shows as
// '?'. Returns the end.
char* six_wide(char* p, double value) {
    char text[340];
    const char* end = fixed_format::put_fixed(text, value, 6, 2);
    if (end - text != 6) std::memset(text, '?', 6);
    std::memcpy(p, text, 6);
    return p + 6;
}

// The value of a field as atof reads it. A plain decimal ("-12.345", at most 15 digits) is
// the quotient of two exact doubles, which one correctly rounded division gives as strtod
// does; anything else goes to atof itself.
double field_value(std::string_view field) {
    static constexpr double kPowers[16] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    int count = 0, after_point = 0;
    bool point = false, plain = i < field.size();
    for (; i < field.size() && plain; ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            after_point += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            plain = false;
        }
    }
    if (plain && count > 0 && count <= 15) {
        const double v = static_cast<double>(digits) / kPowers[after_point];
        return negative ? -v : v;
    }
    return std::atof(std::string(field).c_str());
}

} // namespace

namespace {

constexpr char kUnknownField[] = "????????????????";

// The places of the first (at most) 22 tabs of the line, found eight bytes at a time; returns
// how many there are.
int find_tabs(std::string_view text, size_t tabs[22]) {
    int count = 0;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kTabs = 0x0909090909090909ULL;
        for (; count < 22 && i + 8 <= text.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            const uint64_t x = word ^ kTabs; // a zero byte where a tab was
            uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7);
            while (found != 0 && count < 22) {
                tabs[count++] = i + static_cast<size_t>(std::countr_zero(found) >> 3);
                found &= found - 1;
            }
        }
    }
    for (; count < 22 && i < text.size(); ++i)
        if (text[i] == '\t') tabs[count++] = i;
    return count;
}

// The tabs of the n bytes at p turned into blanks, eight bytes at a time: a tab byte's mark
// times 0x29 turns 0x09 into 0x20 and touches no other byte.
void tabs_to_blanks(char* p, size_t n) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kTabs = 0x0909090909090909ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        const uint64_t x = word ^ kTabs;
        const uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7);
        word ^= (found >> 7) * 0x29;
        std::memcpy(p + i, &word, 8);
    }
    for (; i < n; ++i)
        if (p[i] == '\t') p[i] = ' ';
}

// Whether the ten bytes at p are "0.00000000".
bool is_zero_decimal(const char* p) {
    uint64_t head, want_head;
    uint16_t rest, want_rest;
    std::memcpy(&head, p, 8);
    std::memcpy(&want_head, "0.000000", 8);
    std::memcpy(&rest, p + 8, 2);
    std::memcpy(&want_rest, "00", 2);
    return head == want_head && rest == want_rest;
}

// The fixed columns (at most 22 fields of their widths plus the magnitude tail: 200 bytes)
// and then the rest of the line, written at p. Returns the end.
constexpr size_t kGscRowRoom = 256;
char* put_gsc22_row(std::string_view text, char* p) {
    size_t pos = 0;
    double axis = 0; // the semi-major axis of column 18, for the minor axis of column 19
    char tail[8];
    std::memset(tail, ' ', sizeof tail);
    bool magnitude_chosen = false;
    const size_t size = text.size();
    // Blanks go as one store of 16 whatever their count (at most 15): what lies past them is
    // written over next, and the room after p is far more than the fixed columns take.
    auto fill = [&p](size_t n) {
        static constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        std::memcpy(p, kBlanks, sizeof kBlanks);
        p += n;
    };
    // A field (at most 14 bytes) goes as one store of 16 where 16 bytes can be read there.
    const char* const text_end = text.data() + size;
    auto copy = [&p, text_end](std::string_view f) {
        if (f.empty()) return;
        if (f.data() == kUnknownField || text_end - f.data() >= 16)
            std::memcpy(p, f.data(), 16);
        else
            std::memcpy(p, f.data(), f.size());
        p += f.size();
    };
    // The field after the last of these tabs, with the line end, is written after the columns.
    size_t tabs[22];
    const int fields = find_tabs(text, tabs);
    for (int c = 0; c < fields; ++c) {
        const size_t width = static_cast<size_t>(kGscWidths[c]);
        std::string_view field = text.substr(pos, tabs[c] - pos);
        pos = tabs[c] + 1;
        if (field.size() > width) field = std::string_view(kUnknownField, width);
        if (c >= 6 && c <= 9 && field.size() == 10 && is_zero_decimal(field.data())) field = {};
        if (c >= 10 && c <= 19 && field.size() == 5 && field[0] == '9' && field[1] == '9' && field[2] == '.')
            field = {};
        if (c == 18 && !is_blank(field)) axis = field_value(field);
        if (c == 19 || c == 20) {
            // 19 holds 1 - b/a, the extract wants the minor axis b; 20 is the position angle
            // turned by 90 degrees into 0..180. Both are six wide after one blank.
            *p++ = ' ';
            if (c == 19 ? axis == 0 || is_blank(field) : is_blank(field)) {
                fill(6);
            } else if (c == 19) {
                p = six_wide(p, (1.0 - field_value(field)) * axis);
            } else {
                double angle = field_value(field) + 90.0;
                if (angle >= 180.0) angle -= 180.0;
                p = six_wide(p, angle);
            }
            continue;
        }
        if ((c == 10 || c == 12 || c == 14 || c == 16) && field.size() == 5 && field[2] == '.' &&
            (c == 14 || !magnitude_chosen)) {
            static const char bands[] = {'F', 'J', 'V', 'N'};
            tail[0] = ' ';
            std::memcpy(tail + 1, field.data(), 5);
            tail[6] = bands[(c - 10) / 2];
            tail[7] = ' ';
            magnitude_chosen = true;
        }
        if (c == 0) {
            copy(field);
            fill(15 - field.size());
        } else {
            fill(width - field.size() + 1);
            copy(field);
        }
    }
    std::memcpy(p, tail, sizeof tail);
    p += sizeof tail;
    std::memcpy(p, text.data() + pos, size - pos);
    return p + (size - pos);
}

} // namespace

void convert_gsc22_line(const std::string& line, std::string& out) {
    const size_t start = out.size();
    out.resize(start + kGscRowRoom + line.size());
    char* end = put_gsc22_row(line, out.data() + start);
    out.resize(static_cast<size_t>(end - out.data()));
}

int convert_gsc22_table(const std::string& output_file, const std::string& input_file,
                        const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    LineReader reader(files.in);
    RowWriter rows(files.out);
    std::string_view line;
    int header = 0;
    bool end_seen = false;
    while (reader.next(line)) {
        if (header < 2) {
            if (header == 0 && starts_with(line, "<")) break;
            ++header;
            continue;
        }
        if (starts_with(line, "[EOD]")) {
            end_seen = true;
            break;
        }
        rows.done(put_gsc22_row(line, rows.room(kGscRowRoom + line.size())));
    }
    if (!end_seen) {
        debug_txt("gsc22: answer has no [EOD] line (truncated or not a table)\n");
        return kConvertBadAnswer;
    }
    return finish_convert(files, rows);
}

namespace {

// The n characters at `in` without their HTML tags, written at `out` (which may be `in`
// itself or before it). Returns the end.
char* put_without_tags(const char* in, size_t n, char* out) {
    size_t i = 0;
    while (i < n) {
        const void* open = std::memchr(in + i, '<', n - i);
        const size_t stop = open ? static_cast<size_t>(static_cast<const char*>(open) - in) : n;
        std::memmove(out, in + i, stop - i);
        out += stop - i;
        i = stop;
        if (i == n) break;
        size_t j = i + 1;
        while (j < n && in[j] != '<' && in[j] != '>') ++j;
        if (j < n && in[j] == '>') {
            i = j + 1;
        } else {
            *out++ = '<';
            ++i;
        }
    }
    return out;
}

} // namespace

void strip_html_tags(std::string& text) {
    text.resize(static_cast<size_t>(put_without_tags(text.data(), text.size(), text.data()) - text.data()));
}

int convert_vizier_table(const std::string& output_file, const std::string& input_file,
                         const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    const std::string name = std::filesystem::path(output_file).filename().string();
    const std::string marker = name == "2mass.dat" ? "</EM>" : "</FONT>";
    const bool usno_b = name == "b10.dat";
    LineReader reader(files.in);
    RowWriter rows(files.out);
    std::string_view line;
    bool in_table = false, table_ended = false;
    while (reader.next(line)) {
        if (!in_table) {
            in_table = starts_with(line, "<HR>");
            continue;
        }
        if (starts_with(line, "<HR>")) {
            table_ended = true;
            break;
        }
        if (line.size() < 51) continue;
        // The row is never longer than the line, the USNO-B1.0 number and a line end.
        char* p = rows.room(line.size() + 9);
        if (usno_b) {
            // The USNO-B1.0 number sits in characters 128..134 of the page line.
            if (line.size() > 127) {
                const std::string_view number = line.substr(127, 7);
                std::memcpy(p, number.data(), number.size());
                p += number.size();
            }
            *p++ = ' ';
            if (line.size() > 134) line = line.substr(0, 134);
        }
        size_t start;
        size_t found = find_marker(line, marker);
        if (found != std::string_view::npos) {
            start = found + marker.size();
        } else {
            // Up to its first NUL, as a C string of the line would print; no copy of the line.
            const int shown = static_cast<int>(std::min<size_t>(line.size(), INT_MAX));
            debug_txt("Didn't find '%s':\n%.*s\n", marker.c_str(), shown, line.data());
            size_t gt = line.substr(0, 171).rfind('>');
            start = gt != std::string_view::npos ? gt + 1 : 1;
        }
        start = std::min(start, line.size());
        char* const row = p;
        p = put_without_tags(line.data() + start, line.size() - start, p);
        // A row that lost its line end to the cut above still ends its line.
        if (p == row || p[-1] != '\n') *p++ = '\n';
        rows.done(p);
    }
    if (!table_ended) {
        debug_txt("vizier: %s\n", in_table ? "answer ends inside the table (truncated)"
                                           : "answer holds no table (no <HR> line)");
        return kConvertBadAnswer;
    }
    return finish_convert(files, rows);
}

int convert_fits_table(const std::string& output_file, const std::string& input_file,
                       const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    constexpr int kCardLimit = 3000;
    constexpr long kRowLimit = 1L << 24; // a row wider than this is no VizieR table
    char card[80];
    int cards = 0;
    auto read_card = [&]() {
        if (std::fread(card, 1, sizeof card, files.in) != sizeof card) return false;
        ++cards;
        return true;
    };
    auto is_end = [&]() { return std::memcmp(card, "END ", 4) == 0; };
    bool primary_end = false;
    while (cards < kCardLimit && read_card()) {
        if (cards == 1 && std::memcmp(card, "SIMPLE  =", 9) != 0) break;
        if (is_end()) {
            primary_end = true;
            break;
        }
    }
    long width = -1, rows = -1;
    bool extension_end = false;
    while (primary_end && cards < kCardLimit && read_card()) {
        if (is_end()) {
            extension_end = true;
            break;
        }
        if (std::memcmp(card, "NAXIS", 5) == 0 && (card[5] == '1' || card[5] == '2') &&
            card[6] == ' ') {
            std::string value(card + 9, sizeof card - 9);
            char* end = nullptr;
            errno = 0;
            long v = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str() && errno == 0) (card[5] == '1' ? width : rows) = v;
        }
    }
    debug_txt("fits: line %d, size %ld, n_lines %ld\n", cards, width, rows);
    if (!primary_end || !extension_end || cards >= kCardLimit || width <= 0 || rows < 0 ||
        width > kRowLimit) {
        debug_txt("fits: bad header (%s)\n", !primary_end     ? "no primary END card"
                                             : !extension_end ? "no extension END card"
                                             : cards >= kCardLimit
                                                 ? "too many cards"
                                                 : "NAXIS1/NAXIS2 missing or out of range");
        return kConvertBadAnswer;
    }
    const long long data_start = (cards + 35) / 36 * 2880LL;
    std::error_code ec;
    const auto size = std::filesystem::file_size(input_file, ec);
    if (ec || static_cast<long double>(size) <
                  static_cast<long double>(data_start) + static_cast<long double>(width) * rows) {
        debug_txt("fits: data shorter than %ld rows of %ld bytes (truncated)\n", rows, width);
        return kConvertBadAnswer;
    }
    if (std::fseek(files.in, data_start, SEEK_SET) != 0) return kConvertBadAnswer;
    RowWriter out(files.out);
    // Whole rows are read a block at a time; each row's text after its first tab is written
    // with its other tabs as blanks.
    const size_t row_bytes = static_cast<size_t>(width);
    const size_t block_rows = std::max<size_t>(1, (1 << 18) / row_bytes);
    std::unique_ptr<char[]> block(new char[block_rows * row_bytes]);
    for (long r = 0; r < rows;) {
        const size_t n = static_cast<size_t>(std::min<long>(rows - r, static_cast<long>(block_rows)));
        if (std::fread(block.get(), row_bytes, n, files.in) != n) return kConvertBadAnswer;
        r += static_cast<long>(n);
        char* p = out.room(n * row_bytes);
        for (size_t i = 0; i < n; ++i) {
            const char* row = block.get() + i * row_bytes;
            const void* tab = std::memchr(row, '\t', row_bytes);
            if (!tab) continue;
            const char* const from = static_cast<const char*>(tab) + 1;
            const size_t n = static_cast<size_t>(row + row_bytes - from);
            std::memcpy(p, from, n);
            tabs_to_blanks(p, n);
            p += n;
        }
        out.done(p);
    }
    return finish_convert(files, out);
}

const char* convert_result_text(int result) {
    switch (result) {
    case kConvertOk:
        return "Converted";
    case kConvertNoInput:
        return "The downloaded answer is missing";
    case kConvertNoOutput:
        return "The extract file could not be written";
    case kConvertBadAnswer:
        return "The answer is empty, truncated or not a catalogue table";
    default:
        return "Conversion failed";
    }
}
