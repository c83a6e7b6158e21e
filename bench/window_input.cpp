// The window's input on the installed data (offscreen, a 1920 x 1080 chart): a key or a wheel
// notch to the finished redraw, a mouse move while a zoom box is dragged (exclusive-or only),
// a right click to the open choice dialog, a menu rebuild with 100 toolbar buttons, and the
// dispatcher's own cost on a command that only toggles a parameter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QDialog>
#include <QMenuBar>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

QApplication* application() {
    static int argc = 1;
    static char name[] = "bench_window_input";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// One started window with a 1920 x 1080 chart, for the whole program.
struct Window {
    std::unique_ptr<CPorla8App> app;
    CPorla8View* view = nullptr;
};

// Left running at exit: the engine's shutdown belongs to a closed window, not to the end of a
// benchmark program.
Window& window() {
    static Window& w = *new Window;
    if (w.view) return w;
    application();
    const auto home = std::filesystem::temp_directory_path() /
                      ("porla_bench_window_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    set_working_folder(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_message_box_handler([](const std::string&, const std::string&, int) { return 1; });
    window_state = WindowState{};
    w.app = std::make_unique<CPorla8App>();
    w.app->InitInstance("");
    if (!w.app->main_window()) return w;
    w.app->main_window()->show();
    w.view = w.app->main_window()->view();
    QElapsedTimer t;
    t.start();
    while (!w.view->drawn_once && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.app->main_window()->resize(1920, 1080 + w.app->main_window()->menuBar()->height());
    QCoreApplication::processEvents();
    w.view->resize(1920, 1080);
    return w;
}

// Posted commands and the paint they ask for, until the view is idle again.
void run_until_drawn(CPorla8View* view) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    view->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void key_to_redraw(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    bool in = true;
    for (auto _ : state) {
        w.view->OnKeyDown(in ? 0x21 : 0x22, false, false); // PageUp / PageDown
        run_until_drawn(w.view);
        in = !in;
    }
}

void wheel_to_redraw(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    int delta = 120;
    for (auto _ : state) {
        w.view->OnMouseWheel(delta);
        run_until_drawn(w.view);
        delta = -delta;
    }
}

void zoom_box_mouse_move(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    w.view->OnLButtonDown(0, 800, 500);
    int x = 900;
    for (auto _ : state) {
        w.view->OnMouseMove(0, x, 600);
        x = x == 900 ? 1000 : 900;
    }
    w.view->TrackRubberBand(800, 500);
    w.view->button_bits = 0;
}

void right_click_to_choice_dialog(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    QElapsedTimer clock;
    for (auto _ : state) {
        qint64 shown = -1;
        // The dialog closes itself as soon as it is up; the time is taken when it shows.
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QWidget* d = QApplication::activeModalWidget()) {
                if (shown < 0) shown = clock.nsecsElapsed();
                static_cast<QDialog*>(d)->reject();
            }
        });
        probe.start();
        clock.start();
        w.view->OnRButtonDown(0, 960, 540);
        w.view->OnRButtonUp(0, 960, 540);
        probe.stop();
        state.SetIterationTime(double(shown < 0 ? clock.nsecsElapsed() : shown) * 1e-9);
    }
}

void rebuild_menu_100_buttons(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    // A toolbar list of 100 buttons over the installed pictures, in the working folder.
    std::ofstream list(working_folder() / "toolbar.dat", std::ios::binary);
    const char* names[] = {"zoomin.bmp", "zoomout.bmp", "up.bmp", "down.bmp", "find.bmp"};
    list << "100 buttons\r\n";
    for (int i = 0; i < 100; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "  %-6dgb%-16sButton %d\r\n", 3000 + i, names[i % 5], i);
        list << line;
    }
    list.close();
    for (auto _ : state) {
        CPorla8View::busy = 0;
        w.view->RebuildMenu();
    }
    std::filesystem::remove(working_folder() / "toolbar.dat");
}

void dispatcher_overhead(benchmark::State& state) {
    Window& w = window();
    if (!w.view) return state.SkipWithError("start-up failed (run make data)");
    for (auto _ : state) w.view->DispatchCommand(2027); // a toggle without a redraw
}

BENCHMARK(key_to_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(wheel_to_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(zoom_box_mouse_move)->Unit(benchmark::kMillisecond);
BENCHMARK(right_click_to_choice_dialog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(rebuild_menu_100_buttons)->Unit(benchmark::kMillisecond);
BENCHMARK(dispatcher_overhead)->Unit(benchmark::kMicrosecond);

} // namespace
