// Throughput of the downloader's result converters on answers of about 8 MB, built from the
// shape of real replies (GSC 2.2 tab-separated rows, VizieR ascii-table lines, FITS rows),
// each written to the extract it makes; beside them the same bytes copied through a scratch
// file, the limit of the file path they share. The rates are per second of wall time: the
// waits for the disk count, and so would work handed to other threads.
//
// Each run replaces the extract the run before it wrote, so it also frees that many blocks.
// On a disc that discards blocks as they are freed (ext4 mounted with "discard", as on the
// development machines) the freeing keeps the disc busy about as long again as the writing
// (64 MB: written and synced in 43 ms, then removed and synced in 50-70 ms), and every
// benchmark here takes time in proportion to the bytes it writes. A converter whose extract
// is larger than its answer then comes no nearer the copy of its answer than the copy of its
// own extract does: for GSC 2.2, 1.29 times the bytes, about 0.77 of the answer's copy.
#include "fetchsky/converters.h"
#include "fetchsky/safe_output.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("bench_fetchsky_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

std::string gsc_answer(size_t bytes) {
    std::string text = "gsc2ID\tra\tdec\n------\t--\t---\n";
    const std::string row =
        "S1112013210\t12.50123\t-0.25012\t0.25\t0.27\t1990.789\t0.00000000\t0.00000000\t"
        "0.00000000\t0.00000000\t15.23\t0.41\t16.01\t0.39\t99.99\t99.99\t14.86\t0.40\t3.0\t0.25\t"
        "100\t0\t00000000\n";
    while (text.size() < bytes)
        text += row;
    return text + "[EOD]\n";
}

std::string vizier_answer(size_t bytes) {
    std::string text = "<HTML><BODY>\n<HR>\n<PRE>\n";
    const std::string row =
        "<A HREF=\"/viz-bin/VizieR-5?-info=XML&-source=II/246/out&-c=012.500-00.250\"><EM>  0.123"
        "</EM></A> 00 50 00.12 -00 15 01.3 00495999-0015013  14.123  0.031 13.801  0.035 13.702 "
        " 0.045 AAA\n";
    while (text.size() < bytes)
        text += row;
    return text + "</PRE>\n<HR>\n</BODY></HTML>\n";
}

std::string fits_answer(size_t bytes) {
    auto card = [](std::string c) {
        c.resize(80, ' ');
        return c;
    };
    const std::string row = "     1\t00 50 00.12\t-00 15 01.3\t13.20    \n";
    const size_t rows = bytes / row.size();
    char naxis1[81], naxis2[81];
    std::snprintf(naxis1, sizeof naxis1, "NAXIS1  = %20zu", row.size());
    std::snprintf(naxis2, sizeof naxis2, "NAXIS2  = %20zu", rows);
    std::string text = card("SIMPLE  =                    T") + card("END");
    text.resize(2880, ' ');
    text += card("XTENSION= 'TABLE   '") + card(naxis1) + card(naxis2) + card("END");
    text.resize(5760, ' ');
    for (size_t i = 0; i < rows; ++i)
        text += row;
    return text;
}

// The answer copied as it is, in blocks of 1 MiB, through a scratch file written and
// committed as the converters write and commit theirs.
int copy_answer(const std::string& output_file, const std::string& input_file, const char*) {
    FILE* in = std::fopen(input_file.c_str(), "rb");
    if (!in) return kConvertNoInput;
    ScratchFile out;
    bool ok = open_scratch(out, output_file, false);
    std::vector<char> block(1 << 20);
    for (size_t n; ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
        ok = write_scratch(out, block.data(), n);
    std::fclose(in);
    ok = ok && commit_scratch(out);
    discard_scratch(out);
    return ok ? kConvertOk : kConvertNoOutput;
}

// Each run converts `answer` into `extract`; with `earlier` rows the extract holds them before
// each run (written outside the timing) and the answer's rows are appended, as the
// downloader appends a query's rows.
void run(benchmark::State& state, const std::string& extract, const std::string& answer,
         int (*convert)(const std::string&, const std::string&, const char*),
         const std::string* earlier = nullptr) {
    const fs::path input = scratch("temp.dat");
    const fs::path output = scratch(extract);
    std::ofstream(input, std::ios::binary) << answer;
    for (auto _ : state) {
        if (earlier) {
            state.PauseTiming();
            std::ofstream(output, std::ios::binary) << *earlier;
            state.ResumeTiming();
        }
        if (convert(output.string(), input.string(), earlier ? "ab" : "wb") != kConvertOk)
            state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
    // What the converter wrote, per second of the run.
    std::error_code ec;
    const auto written = fs::file_size(output, ec);
    state.counters["output_bytes_per_second"] =
        benchmark::Counter(ec ? 0.0 : static_cast<double>(written) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
    fs::remove_all(input.parent_path());
}

constexpr size_t kAnswerBytes = 8 << 20;

void BM_ConvertGsc22(benchmark::State& state) {
    run(state, "gsc22.dat", gsc_answer(kAnswerBytes), convert_gsc22_table);
}
void BM_ConvertVizierTable(benchmark::State& state) {
    run(state, "2mass.dat", vizier_answer(kAnswerBytes), convert_vizier_table);
}
void BM_ConvertFitsTable(benchmark::State& state) {
    run(state, "u2.dat", fits_answer(kAnswerBytes), convert_fits_table);
}
// A query's rows appended to an extract of 32 MB from earlier queries.
void BM_AppendGsc22ToLargeExtract(benchmark::State& state) {
    const std::string earlier(32 << 20, 'x');
    run(state, "gsc22.dat", gsc_answer(kAnswerBytes), convert_gsc22_table, &earlier);
}
void BM_CopyAnswerThroughScratchFile(benchmark::State& state) {
    run(state, "copy.dat", gsc_answer(kAnswerBytes), copy_answer);
}
// A converter's own extract copied the same way: the limit of the file path at that
// converter's output size, where the commit's sync weighs more or less than at the answer's.
void copy_extract(benchmark::State& state, const std::string& name, const std::string& answer,
                  int (*convert)(const std::string&, const std::string&, const char*)) {
    const fs::path input = scratch("answer.txt");
    const fs::path output = scratch(name); // the name that picks the extract's form
    std::ofstream(input, std::ios::binary) << answer;
    std::string extract;
    if (convert(output.string(), input.string(), "wb") == kConvertOk) {
        std::ifstream in(output, std::ios::binary);
        extract.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (extract.empty()) {
        state.SkipWithError("conversion failed");
        return;
    }
    run(state, "copy.dat", extract, copy_answer);
}

// The VizieR converter's extract is about half its answer (2MASS rows).
void BM_CopyVizierExtractThroughScratchFile(benchmark::State& state) {
    copy_extract(state, "2mass.dat", vizier_answer(kAnswerBytes), convert_vizier_table);
}
// The GSC 2.2 converter's extract is about 1.3 times its answer (fixed columns).
void BM_CopyGsc22ExtractThroughScratchFile(benchmark::State& state) {
    copy_extract(state, "gsc22.dat", gsc_answer(kAnswerBytes), convert_gsc22_table);
}

} // namespace

BENCHMARK(BM_ConvertGsc22)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertVizierTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertFitsTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendGsc22ToLargeExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAnswerThroughScratchFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyVizierExtractThroughScratchFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyGsc22ExtractThroughScratchFile)->Unit(benchmark::kMillisecond)->UseRealTime();


namespace {
// The GSC 2.2 rows alone, on one thread, line by line into memory: the converter's own work
// without the file path and the threads.
void BM_Gsc22RowsInMemory(benchmark::State& state) {
    const std::string answer = gsc_answer(kAnswerBytes);
    std::vector<std::string> lines;
    for (size_t at = 0; at < answer.size();) {
        size_t end = answer.find('\n', at);
        end = end == std::string::npos ? answer.size() : end + 1;
        lines.push_back(answer.substr(at, end - at));
        at = end;
    }
    std::string out;
    out.reserve(answer.size() * 2);
    for (auto _ : state) {
        out.clear();
        for (const std::string& l : lines) convert_gsc22_line(l, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
} // namespace
BENCHMARK(BM_Gsc22RowsInMemory)->Unit(benchmark::kMillisecond);
