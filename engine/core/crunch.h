// Packed record files: the byte-oriented decompressor tuned for fixed-column text
// (`uncrunch`) and its encoder, the crunched record file (magic 0x30C71A3E, one compressed
// record at a time behind an offset table) and the crunched block file ".rai" (magic
// 0x30C71A3F, blocks of fixed-length records stored column by column), plus the two raw read
// helpers of the binary readers. All integers in the files are 32-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kCrunchedFileMagic = 0x30C71A3E;
constexpr uint32_t kRaiFileMagic = 0x30C71A3F;

// Decompresses `in_len` bytes into at most `out_size` bytes; mode 0 for records, 1 for the
// column-ordered blocks. Returns the number of bytes written.
int uncrunch(uint8_t* out, const uint8_t* in, int in_len, int out_size, int mode);

// The encoder: any byte string comes back unchanged through uncrunch in the same mode.
std::vector<uint8_t> crunch(const uint8_t* in, size_t len, int mode);
inline std::vector<uint8_t> crunch(std::string_view text, int mode) {
    return crunch(reinterpret_cast<const uint8_t*>(text.data()), text.size(), mode);
}

// Handle of an open crunched record file; one heap block holding the handle, the cached
// offsets and the compressed-input buffer.
struct CrunchedFile {
    FILE* file;       // owned by the caller
    int longest;      // L, longest record after decompression
    int count;        // N
    int cached_base;  // first record whose offsets are cached; -1 none
    int32_t* offsets; // the cached k + 1 table entries
    int last_read;    // record read last; -9999 none
    int cache_size;   // k
    uint8_t* buffer;  // compressed input of one record
    long file_size;   // length of the file, for the offset checks
    int buffer_size;  // bytes of `buffer`
};

// Opens a crunched record file on a stream the caller owns, keeping k offsets in memory;
// fills (N, L) when `header` is given. Null when the magic differs or the header is damaged.
CrunchedFile* open_crunched_file(FILE* stream, int k, int header[2] = nullptr);
// Reads record n into `out` (at least L bytes); 0, or -1 for a record outside the file or a
// damaged offset table. The record is not zero-terminated; its length is returned in
// *length when given.
int read_crunched_record(CrunchedFile* handle, uint8_t* out, int n, int* length = nullptr);
// Frees the handle (not the stream).
void close_crunched_file(CrunchedFile* handle);
// Opens `name` through the data-file search, reads record n into `out`, closes. 0 or -1.
int read_crunched_file_record(const char* name, uint8_t* out, int n);

// Handle of an open ".rai" block file.
struct RaiFile {
    int per_block;     // B
    int record_length; // R
    int count;         // N
    int block_records; // m, records in the current block
    int packed_size;   // compressed size of the current block
    int reserved;      // header word at offset 12
    int current_block; // -99 none
    FILE* file;        // owned by the handle
    uint8_t* block;    // packed bytes followed by the decompressed R x m bytes
    long file_size;
};

// Opens a block file; a null stream gives null, a wrong magic closes the stream and gives null.
RaiFile* open_rai_file(FILE* stream);
// Reads record n (R bytes) into out; 0, or -1 when n is outside the file or the block is damaged.
int read_rai_file_record(RaiFile* handle, uint8_t* out, int n);
// Closes the stream and frees the block and the handle; 0.
int close_rai_file(RaiFile* handle);
// The name's text from its first '.' is replaced by ".rai"; opened through the data-file
// search, read and closed. 0 or -1.
int read_rai_record(const char* name, uint8_t* out, int n);

// Writers for our data builders and tests. `records` are the records of a crunched record
// file; the block file takes N records of `record_length` bytes back to back.
std::vector<uint8_t> build_crunched_file(const std::vector<std::string>& records);
std::vector<uint8_t> build_rai_file(const uint8_t* records, int count, int record_length,
                                    int per_block);

// fread with a debug-log report of a short read naming the caller's source position.
size_t read_with_report(void* buffer, size_t size, size_t count, FILE* stream, int line,
                        const char* source);
#define READ_WITH_REPORT(buffer, size, count, stream)                                              \
    read_with_report((buffer), (size), (count), (stream), __LINE__, __FILE__)
// fread without a report.
size_t read_block(void* buffer, size_t size, size_t count, FILE* stream);
