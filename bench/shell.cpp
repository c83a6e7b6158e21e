// The main window on the installed data (offscreen): from the application's start-up to the
// first chart in the window, a full repaint of a 1920 x 1080 chart, and the memory the
// running program holds (peak resident set, reported as a counter in MB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The object is created on the first call, shared by both benchmarks and not deleted.
QApplication* application() {
    static int argc = 1;
    static char name[] = "bench_shell";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform when the QApplication is constructed, so the variable has to be set
    // before that. A value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Each call moves to a new folder numbered by a counter, so no start-up finds files written by the
// one before. Anything left under the same name is removed first.
void fresh_home() {
    static int run = 0;
    const auto home =
        std::filesystem::temp_directory_path() /
        ("porla_bench_shell_" + std::to_string(getpid()) + "_" + std::to_string(run++));
    std::filesystem::remove_all(home);
    set_working_folder(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    // Message boxes are answered with 1 at once, so the run does not wait for a user.
    set_message_box_handler([](const std::string&, const std::string&, int) { return 1; });
}

// Reads the VmHWM line, which Linux gives in kB: 204800 becomes 200. The result is 0 if the file
// cannot be opened or has no such line. The peak belongs to the whole process and never falls, so
// it includes the benchmarks run earlier.
double peak_resident_mb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

void start_up_to_first_chart(benchmark::State& state) {
    application();
    for (auto _ : state) {
        fresh_home();
        // This state outlives the application object, so it is reset by hand before each start.
        window_state = WindowState{};
        CPorla8App app;
        app.InitInstance("");
        if (!app.main_window()) {
            state.SkipWithError("start-up failed (run make data)");
            return;
        }
        CPorla8View* view = app.main_window()->view();
        QElapsedTimer t;
        t.start();
        // Events are handled in slices of at most 5 ms until the view has drawn; the wait ends
        // after 10 s in any case.
        while (!view->drawn_once && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Closing the window and destroying the application object fall inside the timed iteration
        // too.
        app.main_window()->close();
    }
    state.counters["peak_MB"] = peak_resident_mb();
}

void repaint_1920x1080(benchmark::State& state) {
    application();
    fresh_home();
    window_state = WindowState{};
    CPorla8App app;
    app.InitInstance("");
    if (!app.main_window()) {
        state.SkipWithError("start-up failed (run make data)");
        return;
    }
    CPorla8View* view = app.main_window()->view();
    app.main_window()->resize(1920, 1080 + 30);
    QElapsedTimer t;
    t.start();
    while (!view->drawn_once && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The view itself gets the exact chart size here, after the first drawing; only the rendering
    // below is timed.
    view->resize(1920, 1080);
    for (auto _ : state)
        view->RenderChart(nullptr, 1920, 1080, nullptr);
    state.counters["peak_MB"] = peak_resident_mb();
    app.main_window()->close();
}

BENCHMARK(start_up_to_first_chart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(repaint_1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
