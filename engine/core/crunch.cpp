// Packed record files: decompressor, encoder, the crunched record file and the ".rai" block
// file readers and writers. Relies on the tracked heap (engine/core/heap.h), the data-file search
// (engine/core/data_files.h) and the debug log.
#include "engine/core/crunch.h"

#include <cstring>

#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"

namespace {

// Marks the stream position as unknown. Its successor -9998 is no valid record number, so the
// in-order test in read_crunched_record fails and a seek is made.
constexpr int kNoneRead = -9999;
constexpr int kNoBlock = -99;
// Headers larger than this are damaged files, not catalogues.
constexpr int32_t kMaxRecordLength = 1 << 24;
// Also keeps the unpacked size within an int, which uncrunch takes as its output limit.
constexpr size_t kMaxBlockBytes = size_t(1) << 28;

// Put together byte by byte, so the result depends on neither the byte order nor the alignment
// rules of the machine.
uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool read_le32(FILE* f, int32_t* out) {
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    *out = int32_t(get_le32(b));
    return true;
}

// Puts the stream back where it was, so a caller can ask in the middle of reading; -1 when the end
// cannot be reached.
long stream_size(FILE* f) {
    long here = ftell(f);
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long size = ftell(f);
    fseek(f, here, SEEK_SET);
    return size;
}

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}
// Second character of a pair: a digit 0..9 or '.' as 10.
int pair_code(uint8_t c) {
    return is_digit(c) ? c - '0' : (c == '.' ? 10 : -1);
}

} // namespace

// Input bytes: 0..117 themselves; 118 escapes the next byte; 119..228 a digit and a digit or
// '.'; 229..239 '.' and a digit or '.'; 240..255 runs (blanks in mode 0, blanks or copies of
// the last byte written in mode 1). The output never exceeds out_size.
int uncrunch(uint8_t* out, const uint8_t* in, int in_len, int out_size, int mode) {
    int o = 0;
    int i = 0;
    uint8_t last = ' '; // the fill character: the blank until something is written
    auto run = [&](int n, uint8_t c) {
        // A run that would pass the end of the output is cut to the room left, so a damaged count
        // cannot write beyond out_size.
        if (n > out_size - o) n = out_size - o;
        memset(out + o, c, size_t(n));
        o += n;
        // A blank run also makes the blank the fill character. The encoder must follow the same
        // rule, or later copy runs in mode 1 would unpack to the wrong byte.
        last = c;
    };
    while (i < in_len && o < out_size) {
        uint8_t b = in[i++];
        if (b < 118) {
            out[o++] = last = b;
        } else if (b == 118) {
            // An escape or long run cut off at the end of the input ends the work; what was
            // unpacked so far still counts.
            if (i >= in_len) break;
            out[o++] = last = in[i++];
        } else if (b <= 228) {
            // The pair "37" is packed as 119 + 3 * 11 + 7 = 159; here d is 40, and 40 / 11 gives
            // 3, remainder 7.
            int d = b - 119;
            out[o++] = last = uint8_t('0' + d / 11);
            if (o < out_size) {
                int r = d % 11;
                out[o++] = last = uint8_t(r == 10 ? '.' : '0' + r);
            }
        } else if (b <= 239) {
            out[o++] = last = '.';
            if (o < out_size) {
                // 229 - 119 is 110, a multiple of 11, so the remainder runs from 0 for byte 229 to
                // 10 (the second '.') for 239.
                int r = (b - 119) % 11;
                out[o++] = last = uint8_t(r == 10 ? '.' : '0' + r);
            }
        } else if (mode == 0) {
            // Mode 0: 240..254 stand for 2 to 16 blanks; 255 takes a further byte and stands for
            // 16 to 271.
            if (b < 255) {
                run(b - 238, ' ');
            } else {
                if (i >= in_len) break;
                run(in[i++] + 16, ' ');
            }
        } else {
            // Mode 1: 240..243 stand for 2 to 5 blanks, 244..254 for 2 to 12 copies of the last
            // byte, and 255 takes the number of copies from the next byte.
            if (b <= 243) {
                run(b - 238, ' ');
            } else if (b < 255) {
                run(b - 242, last);
            } else {
                if (i >= in_len) break;
                run(in[i++], last);
            }
        }
    }
    return o;
}

// Greedy encoder: runs first, then digit pairs, then literals (escaped above 117).
std::vector<uint8_t> crunch(const uint8_t* in, size_t len, int mode) {
    std::vector<uint8_t> out;
    out.reserve(len);
    // Has to start as the blank and change exactly as in uncrunch, since a copy run names no
    // character of its own.
    uint8_t last = ' ';
    size_t i = 0;
    auto run_length = [&](uint8_t c, size_t max) {
        size_t n = 0;
        while (i + n < len && in[i + n] == c && n < max)
            ++n;
        return n;
    };
    while (i < len) {
        uint8_t c = in[i];
        if (mode == 0) {
            // 271 is the longest run one code can hold: 255 in the count byte plus 16. A single
            // blank is left to the literal branch, where it also takes one byte.
            size_t n = run_length(' ', 271);
            if (n >= 2) {
                if (n <= 16) {
                    out.push_back(uint8_t(238 + n));
                } else {
                    out.push_back(255);
                    out.push_back(uint8_t(n - 16));
                }
                i += n;
                last = ' ';
                continue;
            }
        } else {
            size_t n = run_length(last, 255);
            if (n >= 2) {
                if (n <= 12) {
                    out.push_back(uint8_t(242 + n));
                } else {
                    out.push_back(255);
                    out.push_back(uint8_t(n));
                }
                i += n;
                continue;
            }
            // At most five blanks fit this code, but it makes the blank the last byte, so the rest
            // of a longer run goes out as copies. Twenty blanks after an 'A' become 243, then 255
            // and 15.
            n = run_length(' ', 5);
            if (n >= 2) {
                out.push_back(uint8_t(238 + n));
                i += n;
                last = ' ';
                continue;
            }
        }
        if (i + 1 < len) {
            int second = pair_code(in[i + 1]);
            if (second >= 0 && is_digit(c)) {
                out.push_back(uint8_t(119 + (c - '0') * 11 + second));
                last = in[i + 1];
                i += 2;
                continue;
            }
            if (second >= 0 && c == '.') {
                out.push_back(uint8_t(229 + second));
                last = in[i + 1];
                i += 2;
                continue;
            }
        }
        // From 118 upwards a plain byte would be read as a code, hence the escape. This is the
        // worst case, two bytes for one, on which the buffer size in open_crunched_file rests.
        if (c >= 118) out.push_back(118);
        out.push_back(c);
        last = c;
        ++i;
    }
    return out;
}

// Lays out three header words, the offset table and the packed records back to back. The table has
// one entry more than there are records, the end of the last one, so each size is the difference
// of two neighbours. Two records packed to 5 and 7 bytes give the offsets 24, 29 and 36.
std::vector<uint8_t> build_crunched_file(const std::vector<std::string>& records) {
    std::vector<std::vector<uint8_t>> packed;
    packed.reserve(records.size());
    uint32_t longest = 0;
    for (const std::string& r : records) {
        packed.push_back(crunch(r, 0));
        if (r.size() > longest) longest = uint32_t(r.size());
    }
    std::vector<uint8_t> out;
    put_le32(out, kCrunchedFileMagic);
    put_le32(out, uint32_t(records.size()));
    put_le32(out, longest);
    uint32_t offset = uint32_t(12 + 4 * (records.size() + 1));
    for (const auto& p : packed) {
        put_le32(out, offset);
        offset += uint32_t(p.size());
    }
    put_le32(out, offset);
    for (const auto& p : packed)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Packs the records in blocks, without an end offset: the reader takes the file size as the end of
// the last block. per_block must be positive. Ten records at four per block make three blocks, the
// last with two records.
std::vector<uint8_t> build_rai_file(const uint8_t* records, int count, int record_length,
                                    int per_block) {
    int blocks = count <= 0 ? 0 : (count + per_block - 1) / per_block;
    std::vector<std::vector<uint8_t>> packed;
    std::vector<uint8_t> columns;
    for (int j = 0; j < blocks; ++j) {
        int first = j * per_block;
        int m = count - first < per_block ? count - first : per_block;
        columns.assign(size_t(m) * size_t(record_length), 0);
        // Stores a block column by column: first byte 0 of all its records, then byte 1, and so
        // on. Columns that hold the same byte in many records become long runs, which mode 1 packs
        // well. The step is m, the records really in this block, and the reader must use the same
        // step.
        for (int t = 0; t < record_length; ++t)
            for (int r = 0; r < m; ++r)
                columns[size_t(t) * m + r] = records[size_t(first + r) * record_length + t];
        packed.push_back(crunch(columns.data(), columns.size(), 1));
    }
    std::vector<uint8_t> out;
    put_le32(out, kRaiFileMagic);
    put_le32(out, uint32_t(count));
    put_le32(out, uint32_t(record_length));
    put_le32(out, 0);
    put_le32(out, uint32_t(per_block));
    uint32_t offset = uint32_t(20 + 4 * blocks);
    for (const auto& p : packed) {
        put_le32(out, offset);
        offset += uint32_t(p.size());
    }
    for (const auto& p : packed)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- crunched record file -------------------------------------------------------------

CrunchedFile* open_crunched_file(FILE* stream, int k, int header[2]) {
    // The stream stays the caller's, on failure as well as on success, and must remain open as
    // long as the handle is used.
    if (!stream) return nullptr;
    // The reader divides by the cache size, so it must be at least 1.
    if (k < 1) k = 1;
    rewind(stream);
    int32_t magic = 0, n = 0, longest = 0;
    if (!read_le32(stream, &magic) || uint32_t(magic) != kCrunchedFileMagic) return nullptr;
    if (!read_le32(stream, &n) || !read_le32(stream, &longest)) return nullptr;
    long size = stream_size(stream);
    if (n < 0 || longest < 0 || longest > kMaxRecordLength || size < 0 ||
        12 + 4 * (long(n) + 1) > size)
        return nullptr;
    if (header) {
        header[0] = n;
        header[1] = longest;
    }
    // A valid record never needs more than two input bytes per output byte; a longer
    // compressed record is read only as far as that bound.
    int buffer_size = 2 * longest + 8;
    // Handle, offset window and input buffer share one allocation, so a single free releases them
    // all. The window needs k + 1 entries; k + 10 are reserved.
    size_t bytes = sizeof(CrunchedFile) + 4 * size_t(k + 10) + size_t(buffer_size);
    auto* h = static_cast<CrunchedFile*>(TRACKED_CALLOC(bytes));
    if (!h) return nullptr;
    h->file = stream;
    h->longest = longest;
    h->count = n;
    // No window starts at -1, so the first read always loads its offsets.
    h->cached_base = -1;
    h->offsets = reinterpret_cast<int32_t*>(h + 1);
    h->last_read = kNoneRead;
    h->cache_size = k;
    h->buffer = reinterpret_cast<uint8_t*>(h->offsets + k + 10);
    h->file_size = size;
    h->buffer_size = buffer_size;
    return h;
}

// The output needs room for the file's longest record and gets no terminating zero; the length
// tells how much was written, and is 0 on failure.
int read_crunched_record(CrunchedFile* h, uint8_t* out, int n, int* length) {
    if (length) *length = 0;
    if (!h || n < 0 || n >= h->count) return -1;
    int k = h->cache_size;
    // With 100 offsets cached, record 250 lies in the window from 200. Entry 300 is loaded too,
    // because it is the end of record 299.
    int base = k * (n / k);
    if (base != h->cached_base) {
        // Entries base .. base + k, clipped to the table's N + 1 entries.
        int entries = k + 1;
        if (base + entries > h->count + 1) entries = h->count + 1 - base;
        if (fseek(h->file, 12 + 4 * long(base), SEEK_SET) != 0) return -1;
        uint8_t raw[4];
        for (int e = 0; e < entries; ++e) {
            if (fread(raw, 1, 4, h->file) != 4) {
                // The window is partly overwritten by now, so it must not pass for the old one or
                // the new one.
                h->cached_base = -1;
                return -1;
            }
            h->offsets[e] = int32_t(get_le32(raw));
        }
        h->cached_base = base;
        // Reading the table moved the stream away from the records, so the next one needs a seek.
        h->last_read = kNoneRead;
    }
    long start = h->offsets[n - base];
    long end = h->offsets[n - base + 1];
    long table_end = 12 + 4 * (long(h->count) + 1);
    // Offsets come from the file: a record has to lie behind the table, must not end before it
    // starts, and must end within the file.
    if (start < table_end || end < start || end > h->file_size) return -1;
    // Records follow each other without gaps, so after record n - 1 the stream already stands at
    // record n. This holds only while nobody else moves the stream between calls.
    if (n != h->last_read + 1 && fseek(h->file, start, SEEK_SET) != 0) return -1;
    h->last_read = n;
    long packed = end - start;
    long take = packed < h->buffer_size ? packed : h->buffer_size;
    if (fread(h->buffer, 1, size_t(take), h->file) != size_t(take)) {
        h->last_read = kNoneRead;
        return -1;
    }
    if (take < packed) {
        // Keep the stream at the next record so that in-order reading stays seek-free.
        if (fseek(h->file, end, SEEK_SET) != 0) h->last_read = kNoneRead;
    }
    int written = uncrunch(out, h->buffer, int(take), h->longest, 0);
    if (length) *length = written;
    return 0;
}

// Frees the handle only; closing the stream is left to the caller.
void close_crunched_file(CrunchedFile* h) {
    TRACKED_FREE(h);
}

int read_crunched_file_record(const char* name, uint8_t* out, int n) {
    FILE* f = open_data_file(name, "rb");
    if (!f) return -1;
    CrunchedFile* h = open_crunched_file(f, 1);
    int result = -1;
    if (h) {
        result = read_crunched_record(h, out, n);
        close_crunched_file(h);
    }
    fclose(f);
    return result;
}

// ---- ".rai" block file -------------------------------------------------------------------

RaiFile* open_rai_file(FILE* stream) {
    // Unlike open_crunched_file, this takes over the stream: it is closed here on every failure
    // and by close_rai_file after success. A null stream is accepted, so the result of a failed
    // open can be passed straight in.
    if (!stream) return nullptr;
    rewind(stream);
    int32_t head[5];
    for (int32_t& w : head) {
        if (!read_le32(stream, &w)) {
            fclose(stream);
            return nullptr;
        }
    }
    long size = stream_size(stream);
    if (uint32_t(head[0]) != kRaiFileMagic || head[1] < 0 || head[2] <= 0 ||
        head[2] > kMaxRecordLength || head[4] <= 0 || size < 0) {
        fclose(stream);
        return nullptr;
    }
    auto* h = static_cast<RaiFile*>(TRACKED_CALLOC(sizeof(RaiFile)));
    if (!h) {
        fclose(stream);
        return nullptr;
    }
    h->count = head[1];
    h->record_length = head[2];
    h->reserved = head[3];
    h->per_block = head[4];
    h->current_block = kNoBlock;
    h->file = stream;
    h->file_size = size;
    return h;
}

int read_rai_file_record(RaiFile* h, uint8_t* out, int n) {
    if (!h || n < 0 || n >= h->count) return -1;
    int B = h->per_block;
    int R = h->record_length;
    int j = n / B;
    // The unpacked block is kept, so further records of the same block need no disc access.
    if (j != h->current_block) {
        int blocks = (h->count + B - 1) / B;
        long table_end = 20 + 4 * long(blocks);
        int32_t start = 0, next = 0;
        if (fseek(h->file, 20 + 4 * long(j), SEEK_SET) != 0 || !read_le32(h->file, &start))
            return -1;
        // The last block may be short: with 10 records at 4 per block, block 2 holds 10 - 8 = 2.
        int m = h->count - j * B < B ? h->count - j * B : B;
        if (j + 1 < blocks) {
            // The stream stands just behind the entry read above, so the next block's offset
            // follows without a seek.
            if (!read_le32(h->file, &next)) return -1;
        } else {
            next = int32_t(h->file_size);
        }
        if (start < table_end || next < start || next > h->file_size) return -1;
        size_t unpacked = size_t(R) * size_t(m);
        if (unpacked > kMaxBlockBytes) return -1; // a damaged header, not a catalogue block
        // Up to here a failure leaves the old block usable. From here on the handle counts as
        // empty until the new block is unpacked, so that a failed read is not taken for a cached
        // block later.
        TRACKED_FREE(h->block);
        h->block = nullptr;
        h->current_block = kNoBlock;
        // One piece of memory holds the packed bytes and, right behind them, the unpacked columns.
        h->block = static_cast<uint8_t*>(TRACKED_CALLOC(size_t(next - start) + unpacked));
        if (!h->block) return -1;
        if (fseek(h->file, start, SEEK_SET) != 0 ||
            fread(h->block, 1, size_t(next - start), h->file) != size_t(next - start))
            return -1;
        h->packed_size = next - start;
        h->block_records = m;
        uncrunch(h->block + h->packed_size, h->block, h->packed_size, int(unpacked), 1);
        h->current_block = j;
    }
    const uint8_t* columns = h->block + h->packed_size;
    int m = h->block_records;
    int i = n % B;
    // Collects the record from the columns: byte t of record i stands at i + t * m. In a block of
    // 2 records, byte 3 of the second is at 1 + 3 * 2 = 7.
    for (int t = 0; t < R; ++t)
        out[t] = columns[i + size_t(t) * m];
    return 0;
}

int close_rai_file(RaiFile* h) {
    if (!h) return 0;
    if (h->file) fclose(h->file);
    TRACKED_FREE(h->block);
    TRACKED_FREE(h);
    return 0;
}

int read_rai_record(const char* name, uint8_t* out, int n) {
    std::string path(name);
    size_t dot = path.find('.');
    // The extension is replaced, not added to: "stars.dat" opens "stars.rai". A name without a dot
    // just gets the ending.
    if (dot != std::string::npos) path.erase(dot);
    path += ".rai";
    RaiFile* h = open_rai_file(open_data_file(path.c_str(), "rb"));
    if (!h) return -1;
    int result = read_rai_file_record(h, out, n);
    close_rai_file(h);
    return result;
}

// ---- raw reads -----------------------------------------------------------------------------

size_t read_with_report(void* buffer, size_t size, size_t count, FILE* stream, int line,
                        const char* source) {
    // A short read is only logged; the caller still has to compare the returned number of whole
    // items with what it asked for. Reaching the end of the file counts as short too.
    size_t got = fread(buffer, size, count, stream);
    if (got < count) {
        debug_log("Failed read: size %d, count %d, %d read\n", int(size), int(count), int(got));
        debug_log("Line %d, %s\n", line, source);
    }
    return got;
}

size_t read_block(void* buffer, size_t size, size_t count, FILE* stream) {
    return fread(buffer, size, count, stream);
}
