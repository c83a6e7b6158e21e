// The kept sky index of the user catalogues' data files (see tdf_index.h).
#include "catalogs/tdf_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "catalogs/tdf_records.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/kept_files.h"
#include "engine/core/kept_state.h"

namespace {

constexpr size_t kWindow = 1 << 16;  // bytes read at a time by position
constexpr int kTextRecord = 4000;    // longest text record; the rest of a line is the next one
constexpr size_t kPerCell = 48;      // records a cell on average

// An index serves only the `version` stored beside it. A later build under the same key replaces
// the entry, so a changed file leaves no second index behind.
struct KeptIndex {
    std::string real;
    std::uint64_t version = 0;
    std::shared_ptr<const TdfIndex> index;
};

// Guards `kept` alone. It is held for the lookup, the store and the clearing, not while an index
// is being built.
std::mutex kept_lock;
std::unordered_map<std::string, KeptIndex> kept;
const KeptState kept_state("user-catalogue indexes", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(kept_lock);
    kept.clear();
});

// Appends the object's raw bytes, so T must be a plain value or array without padding or pointers.
// Equal settings then give equal keys.
template <class T> void append_bytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything of the definition that decides which records are entered and where.
std::string index_key(const std::string& real, const TdfDefinition& def) {
    // The zero byte ends the path, and everything after it has a fixed length, so two different
    // definitions cannot run together into one key. Of `second_loc` only the value 9999 counts,
    // because only joined records change what is entered. A new setting that affects filtering or
    // decoding must be added here, or an index built under the old setting would be served.
    std::string key = real;
    key.push_back(0);
    append_bytes(key, def.col_start);
    append_bytes(key, def.col_width);
    append_bytes(key, def.units);
    for (int v : {def.shutoff_char, def.turnon_char, def.shutoff_column, def.turnon_column, def.is_geo, def.pm_mode,
                  def.line_size, def.second_loc == 9999 ? 1 : 0, def.crunched ? 1 : 0})
        append_bytes(key, v);
    for (double v : {def.resize, def.pm_ra_unit, def.pm_de_unit})
        append_bytes(key, v);
    for (long v : {def.data_offset, def.record_count})
        append_bytes(key, v);
    return key;
}

// The records a file may hold, for the size of the grid: its length over the record length
// (text lines taken as 40 bytes).
size_t expected_records(FILE* data, const TdfDefinition& def) {
    // This is only an estimate: 4,000,000 bytes of text lines after the data offset count as
    // 100,000 records. The reading loop does not depend on it.
    if (def.record_count > 0) return static_cast<size_t>(def.record_count);
    struct stat st {};
    if (::fstat(::fileno(data), &st) != 0 || st.st_size <= def.data_offset) return 0;
    const long long bytes = st.st_size - def.data_offset;
    return static_cast<size_t>(bytes / (def.line_size > 0 ? def.line_size : 40));
}

// Reads the file once from its data offset, decodes each record that passes the filters, and
// enters its index value in the cell of its position. Decoding overwrites `last_ra` and `last_dec`
// in the caller's definition, so both are put back at the end.
std::shared_ptr<const TdfIndex> build_index(FILE* data, TdfDefinition* def) {
    TdfRecordReader reader(data, def);
    // The reader refuses a fixed record that leaves no room for the terminator, so the buffer must
    // be longer than `line_size`.
    const int size = std::max(kTextRecord, def->line_size + 10) + 1;
    std::vector<char> record(static_cast<size_t>(size));
    auto index = std::make_shared<TdfIndex>();
    index->cells = make_sky_cells(expected_records(data, *def), kPerCell);
    CellEntriesBuilder builder;
    // A record joined to the one before it by a line is also entered in the cell of the one
    // after it, which needs its position to draw that line.
    const bool joined = def->second_loc == 9999;
    const bool numbered = def->line_size > 0 || def->crunched;
    struct Previous {
        uint64_t value, end; // its index value, and the value of the record after it
        uint32_t cell;
    } previous{0, UINT64_MAX, 0};
    const double saved[2] = {def->last_ra, def->last_dec};
    uint64_t value = 0;
    // n counts refused records too, which keeps it equal to the record's number in the file. A
    // `record_count` of 0 means reading on until the reader fails.
    for (long n = 0;; ++n) {
        if (def->record_count != 0 && n >= def->record_count) break;
        long long consumed = 0;
        const uint64_t here = numbered ? static_cast<uint64_t>(n) : value;
        if (reader.read(here, record.data(), size, &consumed) != 0) break;
        value += static_cast<uint64_t>(consumed);
        const int length = static_cast<int>(std::strlen(record.data()));
        TdfRecord r;
        if (!tdf_record_passes_filters(*def, record.data(), length) ||
            parse_tdf_record(def, record.data(), &r, nullptr, -1, 0.0) != 0)
            continue;
        const uint32_t cell = sky_cell(index->cells, def->last_ra, def->last_dec);
        // With records 4 and 5 in cells 10 and 11, cell 11 receives both 4 and 5. If record 5 is
        // refused, `previous.end` is still 5 when record 6 arrives, so no join is made across the
        // gap. The starting `end` of UINT64_MAX keeps the first record from matching.
        if (joined && previous.end == here && previous.cell != cell) builder.add(cell, previous.value);
        builder.add(cell, here);
        previous = {here, numbered ? here + 1 : value, cell};
        ++index->records;
        index->max_size = std::max(index->max_size, std::fabs(r.size));
        index->max_pm_ra = std::max(index->max_pm_ra, std::fabs(r.pm_ra));
        index->max_pm_dec = std::max(index->max_pm_dec, std::fabs(r.pm_dec));
    }
    def->last_ra = saved[0];
    def->last_dec = saved[1];
    index->entries = builder.finish(index->cells.all_cells());
    return index;
}

} // namespace

TdfRecordReader::TdfRecordReader(FILE* data, TdfDefinition* def) : data_(data), def_(def) {}

// Makes the window cover `offset`, reading again only when it must. True does not promise `need`
// bytes: near the end of the file there may be fewer, so callers check `window_length_`. `pread`
// leaves the file position alone, so the caller's own stream reading is not disturbed.
bool TdfRecordReader::fill(long long offset, size_t need) {
    if (window_at_ >= 0 && offset >= window_at_) {
        const size_t into = static_cast<size_t>(offset - window_at_);
        // A window shorter than its buffer ended at the end of the file.
        if (into + need <= window_length_ || (window_length_ < window_.size() && into <= window_length_)) return true;
    }
    window_.resize(std::max(kWindow, need));
    const ssize_t got = ::pread(::fileno(data_), window_.data(), window_.size(), offset);
    if (got < 0) {
        // Marks the window as empty, so that the next call reads again instead of using a failed
        // buffer.
        window_at_ = -1;
        return false;
    }
    window_at_ = offset;
    window_length_ = static_cast<size_t>(got);
    return true;
}

int TdfRecordReader::read(uint64_t value, char* buffer, int size, long long* consumed) {
    *consumed = 0;
    TdfDefinition* def = def_;
    if (def->crunched) {
        int length = 0;
        if (read_crunched_record(def->crunched, reinterpret_cast<uint8_t*>(buffer), static_cast<int>(value), &length))
            return -1;
        // The shortest of the three lengths wins, which leaves room for the terminator; a negative
        // length gives an empty record.
        const int end = std::min({length, def->line_size, size - 1});
        buffer[end < 0 ? 0 : end] = 0;
        *consumed = def->line_size;
    } else if (def->line_size > 0) {
        if (def->line_size >= size) return -1;
        const long long at = def->data_offset + static_cast<long long>(value) * def->line_size;
        const size_t need = static_cast<size_t>(def->line_size);
        if (!fill(at, need)) return -1;
        const size_t into = static_cast<size_t>(at - window_at_);
        // A last record cut short by the end of the file counts as the end, not as a record.
        if (into + need > window_length_) return -1;
        std::memcpy(buffer, window_.data() + into, need);
        buffer[def->line_size] = 0;
        *consumed = def->line_size;
    } else {
        const long long at = def->data_offset + static_cast<long long>(value);
        // With a large enough buffer this is 4000. A line of 4500 characters comes back as 4000
        // and then the rest, the second part starting 4000 bytes further on.
        const size_t most = static_cast<size_t>(std::min(size, kTextRecord + 1) - 1);
        if (!fill(at, most)) return -1;
        const size_t into = static_cast<size_t>(at - window_at_);
        const size_t there = std::min(most, window_length_ - std::min(into, window_length_));
        if (there == 0) return -1;
        const char* from = window_.data() + into;
        const void* end = std::memchr(from, '\n', there);
        // The newline is counted, so adding `*consumed` to the value gives the start of the next
        // line. The count is taken before trimming for the same reason.
        const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - from) + 1 : there;
        std::memcpy(buffer, from, n);
        buffer[n] = 0;
        *consumed = static_cast<long long>(n);
    }
    trim_right(buffer);
    return 0;
}

// The two filters treat short records differently: one that ends before the shut-off column
// passes, one that ends before the turn-on column is refused. Bytes are compared unsigned, so
// codes above 127 match as 128 to 255.
bool tdf_record_passes_filters(const TdfDefinition& def, const char* record, int length) {
    if (def.shutoff_column > 0 && def.shutoff_column <= length &&
        static_cast<unsigned char>(record[def.shutoff_column - 1]) == def.shutoff_char)
        return false;
    if (def.turnon_column > 0 &&
        (def.turnon_column > length || static_cast<unsigned char>(record[def.turnon_column - 1]) != def.turnon_char))
        return false;
    return true;
}

// Call it after open_tdf_compressed, since the key includes the line size, record count and
// crunched state that the file's header may set.
std::shared_ptr<const TdfIndex> kept_tdf_index(FILE* data, TdfDefinition* def, const char* data_name) {
    if (!data || !data_name || !*data_name) return nullptr;
    const bool searched = data_name[0] == '!';
    if (searched && std::strlen(data_name) <= 3) return nullptr;
    std::string real;
    const std::uint64_t version = opened_file_version(data, searched ? data_name + 3 : data_name, searched, &real);
    if (version == 0) return nullptr;
    const std::string key = index_key(real, *def);
    {
        std::lock_guard hold(kept_lock);
        auto it = kept.find(key);
        if (it != kept.end() && it->second.version == version) return it->second.index;
    }
    // Built without the lock, so a long build does not hold up other lookups. Two callers may
    // build the same index at once; the later store wins, and the shared pointer keeps the earlier
    // one alive for its holder.
    std::shared_ptr<const TdfIndex> index = build_index(data, def);
    std::lock_guard hold(kept_lock);
    kept[key] = KeptIndex{real, version, index};
    return index;
}
