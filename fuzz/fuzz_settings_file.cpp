// libFuzzer harness for the chart-settings files (".mar"). The input is a settings file, read
// from memory (no file per input) into a fresh chart; the chart is written out, read into a
// second fresh chart and written again, and read into a third, which must write the same text
// as the second (once the reader has made its fix-ups, a written file reads back to itself);
// then the first chart of one input in kDrawEvery is redrawn onto a recording device. Reading,
// writing and drawing must never crash or hang, whatever the file holds. The engine starts
// once per run.
//   build-fuzz/bin/fuzz_settings_file -timeout=10 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <functional>
#include <unistd.h>

#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160, kHeight = 120; // the charts' size in pixels
constexpr size_t kDrawEvery = 512;

// A working folder with the start-up settings and the configuration file, made once per run,
// blank bitmap fonts, and a data root that holds only the comet file: a
// settings file's layers are drawn from what little is there, so that an input costs its
// reading, writing and one small redraw, never a catalogue's, and no look-up walks the folders
// again for a file that is not there (a missing configuration file is looked for at each key,
// a missing font at each chart made). Message boxes go nowhere.
void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    char pattern[] = "/tmp/porla_fuzz_settings_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const fs::path root = folder / "root", installed = folder / "installed";
    fs::create_directories(root / "asteroid");
    fs::create_directories(installed);
    fs::create_directories(folder / "text");
    std::ofstream(root / "asteroid" / "cometg.dat") << "0000 Comet\n";
    std::ofstream(folder / "startup.mar")
        << "998 created 2461000.5 702 [fuzz]\n18 drive    " << root.string() << "\n";
    std::ofstream(folder / "porla.dat") << "; no keys set\n";
    std::ofstream(folder / "text" / "bitfont", std::ios::binary) << std::string(BITFONT_BYTES, '\0');
    std::ofstream(folder / "text" / "bigfont", std::ios::binary) << std::string(BIGFONT_BYTES, '\0');
    setenv("PORLA8_DATA", installed.c_str(), 1);
    set_working_folder(folder);
    set_data_roots("");
    set_message_box_handler([](const std::string&, const std::string&, int) { return int(ANSWER_OK); });
}

// Reads the settings text into the chart from memory.
int read_from_memory(ChartState* chart, const void* data, size_t size) {
    // fmemopen takes no empty buffer: an empty file is one byte of nothing.
    static const char nothing = 0;
    FILE* f = size ? fmemopen(const_cast<void*>(data), size, "rb") : fmemopen(const_cast<char*>(&nothing), 1, "rb");
    if (!f) std::abort();
    return read_chart_settings_stream(chart, f, "fuzz.mar", nullptr);
}

// The next line of `text` from `at` on (without its line end) that is not line 998, which
// carries the clock time; false at the text's end.
bool next_kept_line(std::string_view text, size_t& at, std::string_view& line) {
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("998 ", 0) != 0) return true;
    }
    return false;
}

// The first pair of lines in which two written texts differ, line 998 aside; false when they
// are the same.
bool first_difference(std::string_view a, std::string_view b, std::string_view& la, std::string_view& lb) {
    size_t at_a = 0, at_b = 0;
    for (;;) {
        const bool more_a = next_kept_line(a, at_a, la), more_b = next_kept_line(b, at_b, lb);
        if (!more_a) la = {};
        if (!more_b) lb = {};
        if (!more_a && !more_b) return false;
        if (more_a != more_b || la != lb) return true;
    }
}

// Whether the input of this hash is to be drawn: the first two times it comes, not after. The
// fuzzer runs the same bytes again and again (a mutation that changed nothing, a corpus entry
// tried anew), nine of ten drawings were of inputs drawn before, and each drawing sets off a
// leak search; the second time is the fuzzer's own run again for that search. Held in a table
// of its own, without the heap: an input's allocations stay its own.
bool first_drawings_of(size_t hash) {
    constexpr size_t kSlots = 1 << 14;
    static size_t hashes[kSlots];
    static unsigned char times[kSlots];
    for (size_t i = hash % kSlots, probes = 0; probes < kSlots; i = (i + 1) % kSlots, ++probes) {
        if (times[i] == 0) {
            hashes[i] = hash;
            times[i] = 1;
            return true;
        }
        if (hashes[i] == hash) return times[i]++ < 2;
    }
    return true; // the table is full: every drawing chosen is made
}

ChartState* new_chart() {
    const int slot = api_create_chart();
    if (slot < 0) std::abort();
    api_set_chart_size(slot, kWidth, kHeight);
    ChartState* c = chart_at(slot);
    c->abort_callback = nullptr; // no keyboard here
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    // The reader fixes some values up (a reply wait of 0 becomes 15, ...), so the text of a
    // chart read from its own written file is what must stay the same from then on.
    ChartState* first = new_chart();
    read_from_memory(first, data, size);
    const std::string first_text = format_chart_settings(first, "fuzz");
    ChartState* second = new_chart();
    if (read_from_memory(second, first_text.data(), first_text.size()) != 0) std::abort();
    const std::string second_text = format_chart_settings(second, "fuzz");
    ChartState* third = new_chart();
    if (read_from_memory(third, second_text.data(), second_text.size()) != 0) std::abort();
    const std::string third_text = format_chart_settings(third, "fuzz");
    std::string_view la, lb;
    if (first_difference(second_text, third_text, la, lb)) {
        // A written file that does not read back to itself: the first line that differs.
        std::fprintf(stderr, "written: %.*s\nread back and written: %.*s\n", int(la.size()), la.data(),
                     int(lb.size()), lb.data());
        std::abort();
    }

    // One input in kDrawEvery is drawn as well, chosen by its own bytes so that a crash in
    // the drawing comes back with the input: a redraw costs some hundred readings, with the
    // leak search that the caches it fills set off.
    const size_t hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
    if (hash % kDrawEvery != 0 || !first_drawings_of(hash)) {
        for (int slot = 0; slot < kChartSlotCount; ++slot)
            api_free_chart(slot);
        return 0;
    }
    RecordingDc dc;
    dc.w = kWidth;
    dc.h = kHeight;
    first->surface->dc = &dc;
    first->pass_mode = Pass::kDraw;
    redraw_chart(first);
    first->surface->dc = nullptr;

    for (int slot = 0; slot < kChartSlotCount; ++slot)
        api_free_chart(slot);
    return 0;
}
