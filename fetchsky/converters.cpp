// Result converters of the downloader: GSC 2.2 tables, VizieR ascii-table pages, VizieR
// FITS tables. The answer is cut into pieces at line (or row) ends, converted on a few
// threads, and the pieces' rows written in their order as they are ready: the extract's bytes
// are those of converting it line by line.
#include "fetchsky/converters.h"

#include "fetchsky/background_work.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/safe_output.h"
#include "platform/fixed_format.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kReleaseMapBytes = 1 << 20;

void unmap_memory(std::uintptr_t at, std::uint64_t bytes, std::uint64_t) {
    ::munmap(reinterpret_cast<void*>(at), static_cast<size_t>(bytes));
}

// The answer held in memory whole: the file mapped where it can be (the answer is our own
// finished download, which nothing shortens while it is converted), else read.
class Answer {
  public:
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
        if (!map_) return;
        // A large mapping is let go on the release thread: taking down its page tables and
        // their cached translations on every core that read it is some tens of microseconds.
        if (size_ >= kReleaseMapBytes &&
            run_in_background(release_queue(), {unmap_memory, reinterpret_cast<std::uintptr_t>(map_), size_, 0}))
            return;
        ::munmap(map_, size_);
    }
    // False when the bytes cannot be had (a read error, no memory for them).
    bool load(FILE* file) {
        const int fd = ::fileno(file);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                map_ = map;
                size_ = static_cast<size_t>(st.st_size);
                data_ = static_cast<const char*>(map);
                return true;
            }
        }
        try {
            std::rewind(file);
            char block[65536];
            for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) copy_.append(block, n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (std::ferror(file)) return false;
        data_ = copy_.data();
        size_ = copy_.size();
        return true;
    }
    std::string_view text() const { return {data_, size_}; }

  private:
    void* map_ = nullptr;
    const char* data_ = nullptr;
    size_t size_ = 0;
    std::string copy_;
};

// The line of `text` that starts at `at`, with its line end (the last line may have none);
// `at` moves to the next. False at the end of the text.
bool next_line(std::string_view text, size_t& at, std::string_view& line) {
    if (at >= text.size()) return false;
    const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
    const size_t stop =
        found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) + 1 : text.size();
    line = text.substr(at, stop - at);
    at = stop;
    return true;
}

// Rows put together in place in memory that grows as they come. Without the memory the
// growth throws std::bad_alloc.
class RowBuffer {
  public:
    // Room for `n` more bytes at the returned place; done() takes the end of what went there.
    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void done(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void reserve(size_t n) {
        if (n > capacity_) grow(n - size_);
    }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }

  private:
    void grow(size_t n) {
        const size_t want = std::max(capacity_ * 2, size_ + n);
        std::unique_ptr<char[]> larger(new char[want]);
        if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
        data_ = std::move(larger);
        capacity_ = want;
    }
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// What a converter makes of one piece of the answer: its rows, its lines for the log, and
// whether the line that ends the table stood in it (the lines after it are not converted).
struct PieceRows {
    RowBuffer rows;
    std::string log;
    bool table_end = false;
};

// Pieces of the answer of about this size are converted on their own, each into its own rows.
constexpr size_t kPieceBytes = 1 << 18;
constexpr unsigned kWorkers = 4;
// How many pieces the converting may run ahead of the writing, for the memory.
constexpr size_t kPiecesAhead = 4 * kWorkers;
// Rows of ready pieces are written together up to about this much.
constexpr size_t kWriteTogetherBytes = 1 << 20;

// The size of piece k: the first are smaller, two of each size, doubling up to kPieceBytes.
// The writing waits for the first piece's rows before it can start, and a converting thread's
// first piece must be ready before the writing has gone through the pieces ahead of it.
constexpr size_t kFirstPieceBytes = 1 << 14;
size_t piece_bytes(size_t k) { return k >= 10 ? kPieceBytes : std::min(kPieceBytes, kFirstPieceBytes << (k / 2)); }

// Offsets that cut text[from, end) into pieces of about piece_bytes(k), each cut after a line
// end: the first is `from`, the last the text's end.
std::vector<size_t> line_cuts(std::string_view text, size_t from) {
    std::vector<size_t> cuts{from};
    for (size_t at = from; text.size() - at > piece_bytes(cuts.size() - 1);) {
        const size_t look = at + piece_bytes(cuts.size() - 1) - 1;
        const void* found = std::memchr(text.data() + look, '\n', text.size() - look);
        if (!found) break;
        at = static_cast<size_t>(static_cast<const char*>(found) - text.data()) + 1;
        if (at == text.size()) break;
        cuts.push_back(at);
    }
    cuts.push_back(text.size());
    return cuts;
}

enum class PiecesWritten { kTableEnded, kNoTableEnd, kFailed };

// Threads kept for the converting from the first conversion on, so that a conversion does not
// start and end threads of its own (their start-up and the release of their stacks were the
// calling thread's work). One conversion at a time uses them; another, while they are busy,
// starts threads of its own. Never destroyed: the threads wait for work to the process's end.
class ConvertPool {
  public:
    static ConvertPool* instance() {
        // Without the memory or the threads there is no pool (nullptr); the callers start
        // threads of their own or convert on the calling thread.
        static ConvertPool* const pool = [] {
            ConvertPool* made = new (std::nothrow) ConvertPool;
            if (made && !made->start()) made = nullptr; // its threads, if any, stay waiting
            return made;
        }();
        return pool;
    }
    // The pool's threads when no other conversion uses them; released by finish().
    bool try_acquire() { return use_.try_lock(); }
    // Runs `job` once on each of `count` (at most kWorkers) threads of the pool and returns at
    // once; wait() returns when every one has finished it.
    void run(unsigned count, std::function<void()> job) {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        wanted_ = count;
        taken_ = 0;
        running_ = count;
        ++round_;
        work_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
    }
    void finish() { use_.unlock(); }

  private:
    bool start() {
        try {
            for (unsigned t = 0; t < kWorkers; ++t) std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    void serve() {
        std::unique_lock lock(mutex_);
        // From round 0, the pool's making: a thread that starts late still takes the first round.
        for (unsigned long seen = 0;;) {
            work_.wait(lock, [&] { return round_ != seen && taken_ < wanted_; });
            seen = round_;
            ++taken_;
            lock.unlock();
            job_();
            lock.lock();
            if (--running_ == 0) finished_.notify_all();
        }
    }
    std::mutex use_, mutex_;
    std::condition_variable work_, finished_;
    std::function<void()> job_;
    unsigned long round_ = 0;
    unsigned wanted_ = 0, taken_ = 0, running_ = 0;
};

// Converts the pieces text[cuts[i], cuts[i+1]) with `convert(piece, rows)` on up to kWorkers
// threads and writes their rows and log lines in order to `out`, up to the piece that holds
// the end of the table. kFailed when a write fails or the memory for the rows runs out.
template <class Convert>
PiecesWritten convert_pieces(std::string_view text, const std::vector<size_t>& cuts, const Convert& convert,
                             ScratchFile& out) {
    struct Slot {
        PieceRows piece;
        std::atomic<int> state{0}; // 0 to come, 1 ready, 2 out of memory
    };
    const size_t n = cuts.size() - 1;
    std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[n]);
    if (!slots) return PiecesWritten::kFailed;
    std::atomic<size_t> next{0}, written{0};
    std::atomic<size_t> last{n}; // no piece after this one is wanted
    auto want_no_more_than = [&last](size_t i) {
        for (size_t l = last.load(); i < l && !last.compare_exchange_weak(l, i);) {
        }
    };
    auto work_on = [&](size_t i) {
        Slot& slot = slots[i];
        int state = 1;
        if (i <= last.load()) {
            try {
                convert(text.substr(cuts[i], cuts[i + 1] - cuts[i]), slot.piece);
                if (slot.piece.table_end) want_no_more_than(i);
            } catch (const std::bad_alloc&) {
                slot.piece = PieceRows{};
                state = 2;
            }
        }
        slot.state.store(state);
        slot.state.notify_all();
    };
    // The workers that wait for the writing to catch up: the writer wakes them only when there
    // are any (a wake is a system call, one a piece on the writer's own time).
    std::atomic<unsigned> window_waiters{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            for (size_t w = written.load(); i >= w + kPiecesAhead; w = written.load()) {
                // Counted before the wait looks at `written` again: a writer that moved it
                // after this count sees the count, one that moved it before is seen by the wait.
                window_waiters.fetch_add(1);
                written.wait(w);
                window_waiters.fetch_sub(1);
            }
            work_on(i);
        }
    };
    std::vector<std::thread> threads;
    // Asked once: the library reads it from the system's files at every call.
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t count = n > 1 && cores > 1 ? std::min<size_t>({n, kWorkers, cores}) : 0;
    ConvertPool* pool = count > 0 ? ConvertPool::instance() : nullptr;
    if (pool && !pool->try_acquire()) pool = nullptr;
    bool pooled = false;
    if (pool) {
        try {
            pool->run(static_cast<unsigned>(count), worker);
            pooled = true;
        } catch (const std::bad_alloc&) {
            pool->finish();
            pool = nullptr;
        }
    }
    // Without the threads (or the memory to list them) the pieces are converted here.
    try {
        if (!pooled) {
            threads.reserve(count);
            for (size_t t = 0; t < count; ++t) threads.emplace_back(worker);
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    PiecesWritten result = PiecesWritten::kNoTableEnd;
    // Ready pieces are written together, in one system call for up to a MiB of rows: with a
    // write for each piece, the conversion of an 8 MB VizieR page took a fifth longer.
    size_t unwritten = 0, unwritten_bytes = 0;
    auto write_ready = [&](size_t end) {
        std::string_view parts[kPiecesAhead];
        size_t count = 0;
        for (size_t k = unwritten; k < end; ++k)
            parts[count++] = {slots[k].piece.rows.data(), slots[k].piece.rows.size()};
        const bool ok = write_scratch_parts(out, parts, count);
        for (size_t k = unwritten; k < end; ++k) slots[k].piece = PieceRows{};
        unwritten = end;
        unwritten_bytes = 0;
        written.store(end);
        if (window_waiters.load() > 0) written.notify_all();
        return ok;
    };
    for (size_t i = 0; i < n; ++i) {
        Slot& slot = slots[i];
        // A piece no thread has taken yet is converted here rather than waited for: the first
        // before the threads are under way, every one when there are none.
        if (size_t untaken = i; slot.state.load() == 0 && next.compare_exchange_strong(untaken, i + 1)) work_on(i);
        // What is ready goes to the file before the writer waits for more.
        if (slot.state.load() == 0 && unwritten < i && !write_ready(i)) {
            result = PiecesWritten::kFailed;
            break;
        }
        for (int s = slot.state.load(); s == 0; s = slot.state.load()) slot.state.wait(s);
        if (slot.state.load() == 2) {
            result = PiecesWritten::kFailed;
            break;
        }
        if (!slot.piece.log.empty()) debug_txt("%s", slot.piece.log.c_str());
        unwritten_bytes += slot.piece.rows.size();
        const bool ended = slot.piece.table_end;
        if ((ended || i + 1 == n || unwritten_bytes >= kWriteTogetherBytes || i + 1 - unwritten == kPiecesAhead) &&
            !write_ready(i + 1)) {
            result = PiecesWritten::kFailed;
            break;
        }
        if (ended) {
            result = PiecesWritten::kTableEnded;
            break;
        }
    }
    // The pieces still to come are skipped; the workers waiting to run ahead go on to do so.
    want_no_more_than(0);
    written.store(SIZE_MAX / 2);
    written.notify_all();
    for (std::thread& t : threads) t.join();
    if (pooled) {
        pool->wait();
        pool->finish();
    }
    return result;
}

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

int finish_convert(ConvertFiles& files) {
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

// The places of the first (at most) 22 tabs of the line, found sixteen bytes at a time (eight
// where there is no SSE2); returns how many there are.
int find_tabs(std::string_view text, size_t tabs[22]) {
    int count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i kTabBytes = _mm_set1_epi8('\t');
    for (; count < 22 && i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        for (unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, kTabBytes)));
             found != 0 && count < 22; found &= found - 1)
            tabs[count++] = i + static_cast<size_t>(std::countr_zero(found));
    }
#endif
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

namespace {

// The rows of a piece of the GSC 2.2 table's lines, up to its [EOD] line.
void gsc22_piece(std::string_view text, PieceRows& out) {
    out.rows.reserve(text.size() + text.size() / 2 + kGscRowRoom);
    size_t at = 0;
    std::string_view line;
    while (next_line(text, at, line)) {
        if (starts_with(line, "[EOD]")) {
            out.table_end = true;
            return;
        }
        out.rows.done(put_gsc22_row(line, out.rows.room(kGscRowRoom + line.size())));
    }
}

} // namespace

int convert_gsc22_table(const std::string& output_file, const std::string& input_file,
                        const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    Answer answer;
    if (!answer.load(files.in)) return kConvertBadAnswer;
    const std::string_view text = answer.text();
    // Two header lines, the first of which is no HTML page, then the rows up to [EOD].
    size_t at = 0;
    std::string_view line;
    bool page = false;
    for (int header = 0; header < 2 && next_line(text, at, line); ++header)
        if (header == 0 && starts_with(line, "<")) {
            page = true;
            break;
        }
    const PiecesWritten written =
        page ? PiecesWritten::kNoTableEnd : convert_pieces(text, line_cuts(text, at), gsc22_piece, files.out);
    if (written == PiecesWritten::kFailed) return kConvertNoOutput;
    if (written != PiecesWritten::kTableEnded) {
        debug_txt("gsc22: answer has no [EOD] line (truncated or not a table)\n");
        return kConvertBadAnswer;
    }
    return finish_convert(files);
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

namespace {

struct VizierForm {
    std::string marker; // the end of the row's first cell
    bool usno_b;        // rows start with the USNO-B1.0 number
};

// The rows of a piece of the VizieR page's table lines, up to the <HR> line after the table.
void vizier_piece(std::string_view text, const VizierForm& form, PieceRows& out) {
    out.rows.reserve(text.size() + 64);
    const std::string_view marker = form.marker;
    size_t at = 0;
    std::string_view line;
    while (next_line(text, at, line)) {
        if (starts_with(line, "<HR>")) {
            out.table_end = true;
            return;
        }
        if (line.size() < 51) continue;
        // The row is never longer than the line, the USNO-B1.0 number and a line end.
        char* p = out.rows.room(line.size() + 9);
        if (form.usno_b) {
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
            // Up to its first NUL, as a C string of the line would print.
            out.log.append("Didn't find '").append(marker).append("':\n");
            out.log.append(line.substr(0, line.find('\0'))).append("\n");
            size_t gt = line.substr(0, 171).rfind('>');
            start = gt != std::string_view::npos ? gt + 1 : 1;
        }
        start = std::min(start, line.size());
        char* const row = p;
        p = put_without_tags(line.data() + start, line.size() - start, p);
        // A row that lost its line end to the cut above still ends its line.
        if (p == row || p[-1] != '\n') *p++ = '\n';
        out.rows.done(p);
    }
}

} // namespace

int convert_vizier_table(const std::string& output_file, const std::string& input_file,
                         const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    const std::string name = std::filesystem::path(output_file).filename().string();
    const VizierForm form{name == "2mass.dat" ? "</EM>" : "</FONT>", name == "b10.dat"};
    Answer answer;
    if (!answer.load(files.in)) return kConvertBadAnswer;
    const std::string_view text = answer.text();
    // The table's lines stand between two <HR> lines.
    size_t at = 0;
    std::string_view line;
    bool in_table = false;
    while (!in_table && next_line(text, at, line)) in_table = starts_with(line, "<HR>");
    PiecesWritten written = PiecesWritten::kNoTableEnd;
    if (in_table)
        written = convert_pieces(
            text, line_cuts(text, at), [&form](std::string_view piece, PieceRows& out) { vizier_piece(piece, form, out); },
            files.out);
    if (written == PiecesWritten::kFailed) return kConvertNoOutput;
    if (written != PiecesWritten::kTableEnded) {
        debug_txt("vizier: %s\n", in_table ? "answer ends inside the table (truncated)"
                                           : "answer holds no table (no <HR> line)");
        return kConvertBadAnswer;
    }
    return finish_convert(files);
}

int convert_fits_table(const std::string& output_file, const std::string& input_file,
                       const char* mode) {
    ConvertFiles files;
    if (int r = open_convert_files(files, output_file, input_file, mode); r != kConvertOk) return r;
    Answer answer;
    if (!answer.load(files.in)) return kConvertBadAnswer;
    const std::string_view text = answer.text();
    constexpr int kCardLimit = 3000;
    constexpr long kRowLimit = 1L << 24; // a row wider than this is no VizieR table
    const char* card = nullptr;
    int cards = 0;
    auto read_card = [&]() {
        if (text.size() / 80 <= static_cast<size_t>(cards)) return false;
        card = text.data() + 80 * static_cast<size_t>(cards);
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
            std::string value(card + 9, 80 - 9);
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
    if (static_cast<long double>(text.size()) <
        static_cast<long double>(data_start) + static_cast<long double>(width) * rows) {
        debug_txt("fits: data shorter than %ld rows of %ld bytes (truncated)\n", rows, width);
        return kConvertBadAnswer;
    }
    // Whole rows go to a piece; each row's text after its first tab is written with its other
    // tabs as blanks.
    const size_t row_bytes = static_cast<size_t>(width);
    const size_t first = static_cast<size_t>(data_start);
    const size_t data_end = first + row_bytes * static_cast<size_t>(rows);
    std::vector<size_t> cuts{first};
    for (size_t at = first;;) {
        const size_t bytes = std::max<size_t>(1, piece_bytes(cuts.size() - 1) / row_bytes) * row_bytes;
        if (data_end - at <= bytes) break;
        cuts.push_back(at += bytes);
    }
    cuts.push_back(data_end);
    auto fits_piece = [row_bytes](std::string_view piece, PieceRows& out) {
        out.rows.reserve(piece.size());
        char* p = out.rows.room(piece.size());
        for (size_t at = 0; at < piece.size(); at += row_bytes) {
            const char* row = piece.data() + at;
            const void* tab = std::memchr(row, '\t', row_bytes);
            if (!tab) continue;
            const char* const from = static_cast<const char*>(tab) + 1;
            const size_t n = static_cast<size_t>(row + row_bytes - from);
            std::memcpy(p, from, n);
            tabs_to_blanks(p, n);
            p += n;
        }
        out.rows.done(p);
    };
    if (convert_pieces(text, cuts, fits_piece, files.out) == PiecesWritten::kFailed) return kConvertNoOutput;
    return finish_convert(files);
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
    case kConvertColumnTwice:
        return "The answer names its position column twice, so its rows cannot be placed";
    case kConvertNoRows:
        return "None of the answer's rows has a position on the sky";
    default:
        return "Conversion failed";
    }
}
