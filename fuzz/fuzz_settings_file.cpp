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
#include <sstream>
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

// A working folder with the start-up settings, made once per run, and a data root that holds
// only the comet file: a settings file's layers are drawn from what little is there, so that
// an input costs its reading, writing and one small redraw, never a catalogue's. Message
// boxes go nowhere.
void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    char pattern[] = "/tmp/porla_fuzz_settings_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const fs::path root = folder / "root", installed = folder / "installed";
    fs::create_directories(root / "asteroid");
    fs::create_directories(installed);
    std::ofstream(root / "asteroid" / "cometg.dat") << "0000 Comet\n";
    std::ofstream(folder / "startup.mar")
        << "998 created 2461000.5 702 [fuzz]\n18 drive    " << root.string() << "\n";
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

// The writer's text without line 998 (it carries the clock time).
std::string without_creation_line(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("998 ", 0) != 0) out += line + "\n";
    return out;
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
    std::string written = format_chart_settings(first, "fuzz");
    std::string texts[2];
    for (std::string& text : texts) {
        ChartState* next = new_chart();
        if (read_from_memory(next, written.data(), written.size()) != 0) std::abort();
        written = format_chart_settings(next, "fuzz");
        text = without_creation_line(written);
    }
    if (texts[0] != texts[1]) {
        // A written file that does not read back to itself: the first line that differs.
        std::istringstream ia(texts[0]), ib(texts[1]);
        std::string la, lb;
        while (std::getline(ia, la) && std::getline(ib, lb) && la == lb) {
        }
        std::fprintf(stderr, "written: %s\nread back and written: %s\n", la.c_str(), lb.c_str());
        std::abort();
    }

    // One input in kDrawEvery is drawn as well, chosen by its own bytes so that a crash in
    // the drawing comes back with the input: a redraw costs some hundred readings, with the
    // leak search that the caches it fills set off.
    if (std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) % kDrawEvery != 0) {
        for (int slot = 0; slot < kChartSlotCount; ++slot)
            api_free_chart(slot);
        return 0;
    }
    RecordingDc dc;
    dc.w = kWidth;
    dc.h = kHeight;
    first->surface->dc = &dc;
    first->pass_mode = 0;
    redraw_chart(first);
    first->surface->dc = nullptr;

    for (int slot = 0; slot < kChartSlotCount; ++slot)
        api_free_chart(slot);
    return 0;
}
