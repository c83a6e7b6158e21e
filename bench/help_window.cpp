// The help window on the installed help: opening it on the main page, one paint of a page and
// one scroll step (the page cached, not read again), a type-ahead search over a page of
// 10,000 lines, a page build from the indexed help file, and a chart written as a BMP file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/help_viewer.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "engine/core/help_pages.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

QApplication* application() {
    static int argc = 1;
    static char name[] = "bench_help_window";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

struct Window {
    std::unique_ptr<CPorla8App> app;
    CPorla8View* view = nullptr;
    std::filesystem::path home;
};

// One started program for the whole run, left running at exit.
Window& window() {
    static Window& w = *new Window;
    if (w.view) return w;
    application();
    w.home = std::filesystem::temp_directory_path() / ("porla_bench_help_" + std::to_string(getpid()));
    std::filesystem::remove_all(w.home);
    set_working_folder(w.home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_message_box_handler([](const std::string&, const std::string&, int) { return 1; });
    window_state = WindowState{};
    w.app = std::make_unique<CPorla8App>();
    w.app->InitInstance("");
    if (!w.app->main_window()) return w;
    w.app->main_window()->resize(1280, 900);
    w.app->main_window()->show();
    w.view = w.app->main_window()->view();
    QElapsedTimer t;
    t.start();
    while (!w.view->drawn_once && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return w;
}

void open_main_page(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    for (auto _ : state) {
        CHelpViewer viewer(0, "main menu");
        viewer.resize(640, 560);
        viewer.show();
        viewer.repaint();
        benchmark::DoNotOptimize(viewer.total_lines());
    }
}

void paint_and_scroll(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    CHelpViewer viewer(0, "Using help");
    viewer.resize(640, 300);
    viewer.show();
    QCoreApplication::processEvents();
    bool down = true;
    for (auto _ : state) {
        viewer.OnKeyDown(down ? 40 : 38);
        viewer.RenderPage(-1, -1, nullptr);
        down = !down;
    }
}

void search_10000_lines(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    std::string page = "~Long page\n";
    for (int i = 0; i < 10000; ++i) page += "line " + std::to_string(i) + " of a long help page with ^links^\n";
    page += "the needle is here\n";
    // A help file of its own, named as an "@h" line names one: looked in first.
    std::ofstream(w.home / "longpage.hlp", std::ios::binary) << page;
    help_link_file = "longpage.hlp";
    CHelpViewer viewer(0, "Long page");
    help_link_file.clear();
    if (viewer.total_lines() < 10000) return state.SkipWithError("the long page was not built");
    viewer.resize(640, 300);
    for (auto _ : state) {
        // Four keys of one search; Backspace empties it again between the rounds.
        viewer.OnKeyDown('N');
        viewer.OnKeyDown('E');
        viewer.OnKeyDown('E');
        viewer.OnKeyDown('D');
        benchmark::DoNotOptimize(viewer.first_visible());
        state.PauseTiming();
        for (int i = 0; i < 4; ++i) viewer.OnKeyDown(8);
        state.ResumeTiming();
    }
    std::filesystem::remove(w.home / "longpage.hlp");
}

void build_page(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    for (auto _ : state) benchmark::DoNotOptimize(api_build_help("About porla8"));
}

void write_bmp(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    const std::string file = (w.home / "bench.bmp").string();
    for (auto _ : state) w.view->RenderChart(nullptr, 0, 0, file.c_str());
}

} // namespace

BENCHMARK(open_main_page)->Unit(benchmark::kMillisecond);
BENCHMARK(paint_and_scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(search_10000_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(build_page)->Unit(benchmark::kMillisecond);
BENCHMARK(write_bmp)->Unit(benchmark::kMillisecond);
