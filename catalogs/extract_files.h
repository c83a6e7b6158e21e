// Shared pieces of the text extracts of published catalogues (UCAC2, UCAC3, UCAC4,
// USNO-B1.0): opening a catalogue file in the working folder or the user's folder, reading
// little-endian fields of a record, and the magnitude texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

// The file `name` in the working folder, else in `folder` (a separator put between when the
// folder does not end with one); null when neither opens.
FILE* open_catalogue_file(const char* name, const char* folder);
// `folder` followed by `name` with a separator between.
std::string catalogue_path(const char* folder, const char* name);

inline int32_t record_int32(const uint8_t* r, int at) {
    return static_cast<int32_t>(r[at] | (r[at + 1] << 8) | (r[at + 2] << 16) |
                                (static_cast<uint32_t>(r[at + 3]) << 24));
}
inline int16_t record_int16(const uint8_t* r, int at) { return static_cast<int16_t>(r[at] | (r[at + 1] << 8)); }
inline uint16_t record_uint16(const uint8_t* r, int at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); }
inline int record_int8(const uint8_t* r, int at) { return static_cast<int8_t>(r[at]); }

// Whole records of `size` bytes in an open file (0 when its size cannot be had).
inline long file_records(FILE* f, int size) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long bytes = std::ftell(f);
    return bytes > 0 ? bytes / size : 0;
}
// The RA (the first int32) of record i of `size` bytes; false when it cannot be read.
inline bool record_ra(FILE* f, long i, int size, int32_t* ra) {
    uint8_t b[4];
    if (i < 0 || std::fseek(f, i * size, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
    *ra = record_int32(b, 0);
    return true;
}

// The lines of an extract gathered in one buffer and written to the file each time it fills
// and at the end, instead of a library call per line. Each line is put together in place at
// line_room() (at most kLineRoom bytes) and ended with done(). Without the memory for the
// buffer each line is written as it is done.
class ExtractOutput {
  public:
    static constexpr size_t kLineRoom = 512;
    explicit ExtractOutput(FILE* out) : out_(out), buffer_(out ? new (std::nothrow) char[kBytes] : nullptr) {}
    ~ExtractOutput() { flush(); }
    ExtractOutput(const ExtractOutput&) = delete;
    ExtractOutput& operator=(const ExtractOutput&) = delete;
    char* line_room() {
        if (!buffer_) return line_;
        if (size_ > kBytes - kLineRoom) flush();
        return buffer_.get() + size_;
    }
    void done(const char* end) {
        if (buffer_)
            size_ = static_cast<size_t>(end - buffer_.get());
        else if (out_)
            std::fwrite(line_, 1, static_cast<size_t>(end - line_), out_);
    }
    void flush() {
        if (size_ > 0) std::fwrite(buffer_.get(), 1, size_, out_);
        size_ = 0;
    }

  private:
    static constexpr size_t kBytes = 1 << 16;
    FILE* out_;
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
    char line_[kLineRoom];
};

// Writes v as printf's "%<width>d" (zero_pad: "%0<width>d") would, without its format
// parsing: the extracts write a million lines a second. The digits are counted first and
// written from the last, two at a time from a table. Returns the end of the text.
inline char* put_int(char* p, long v, int width, bool zero_pad = false) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    int n = 1;
    for (unsigned long t = u; t >= 10; t /= 10) ++n;
    const int length = n + (v < 0 ? 1 : 0);
    if (!zero_pad)
        for (int i = length; i < width; ++i) *p++ = ' ';
    if (v < 0) *p++ = '-';
    if (zero_pad)
        for (int i = length; i < width; ++i) *p++ = '0';
    char* q = p + n;
    while (u >= 100) {
        const unsigned pair = static_cast<unsigned>(u % 100) * 2;
        u /= 100;
        *--q = kPairs[pair + 1];
        *--q = kPairs[pair];
    }
    if (u >= 10) {
        *--q = kPairs[u * 2 + 1];
        *--q = kPairs[u * 2];
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return p + n;
}
inline char* put_blanks(char* p, int count) {
    for (int i = 0; i < count; ++i) *p++ = ' ';
    return p;
}
inline char* put_char(char* p, char c) {
    *p++ = c;
    return p;
}

// "%2d.%03d" of a value in 0.001 units, or "%2d.%02d" of one in 0.01 units, with the whole
// part carrying the sign, so that -0.500 keeps it. Returns the characters written.
int format_thousandths(char* out, int value);
int format_hundredths(char* out, int value);
