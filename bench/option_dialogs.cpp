// The option dialogs on the installed data (offscreen): opening each dialog until it is
// painted, filling a list of 5,000 entries, and one control change (a three-state box that
// relabels itself) without the chart's redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/chart_option_dialogs.h"
#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/toolbar_dialog.h"
#include "app/window_state.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

QApplication* application() {
    static int argc = 1;
    static char name[] = "bench_option_dialogs";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// One started window for all the benchmarks (the dialogs read the chart and the texts).
CPorla8App* started() {
    static CPorla8App* app = [] {
        application();
        const auto home = std::filesystem::temp_directory_path() /
                          ("porla_bench_options_" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        set_working_folder(home);
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_message_box_handler([](const std::string&, const std::string&, int) { return 1; });
        window_state = WindowState{};
        auto* a = new CPorla8App;
        a->InitInstance("");
        if (a->main_window()) {
            a->main_window()->show();
            QElapsedTimer t;
            t.start();
            while (!a->main_window()->view()->drawn_once && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return a;
    }();
    return app->main_window() ? app : nullptr;
}

template <class Dialog> void open_dialog(benchmark::State& state, std::function<Dialog*(QWidget*)> make) {
    CPorla8App* app = started();
    if (!app) {
        state.SkipWithError("start-up failed (run make data)");
        return;
    }
    QWidget* parent = app->main_window()->view();
    for (auto _ : state) {
        std::unique_ptr<Dialog> d(make(parent));
        d->init_once();
        d->show();
        d->repaint();
        QCoreApplication::processEvents();
        d->hide();
    }
}

void open_star_display(benchmark::State& s) {
    open_dialog<CStarDispDlg>(s, [](QWidget* p) { return new CStarDispDlg(p); });
}
void open_legend(benchmark::State& s) {
    open_dialog<CLegendDlg>(s, [](QWidget* p) { return new CLegendDlg(0, p); });
}
void open_class_table(benchmark::State& s) {
    open_dialog<CFullDataDlg>(s, [](QWidget* p) { return new CFullDataDlg(p); });
}
void open_grid(benchmark::State& s) {
    open_dialog<CSpacingDlg>(s, [](QWidget* p) { return new CSpacingDlg(0, 0, p); });
}
void open_position_format(benchmark::State& s) {
    open_dialog<CRADecFmtDlg>(s, [](QWidget* p) { return new CRADecFmtDlg(0, p); });
}
void open_toolbar_editor(benchmark::State& s) {
    open_dialog<CToolbarDlg>(s, [](QWidget* p) { return new CToolbarDlg(p); });
}
void open_ccd_panel(benchmark::State& s) {
    open_dialog<CCCDFrameDlg>(s, [](QWidget* p) { return new CCCDFrameDlg(p); });
}
void open_comet_entry(benchmark::State& s) {
    open_dialog<CAddCometDlg>(s, [](QWidget* p) { return new CAddCometDlg(p); });
}

void fill_5000_entry_list(benchmark::State& state) {
    if (!started()) {
        state.SkipWithError("start-up failed (run make data)");
        return;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("Entry " + std::to_string(i) + " of the list");
    std::vector<char*> entries;
    for (auto& t : texts) entries.push_back(t.data());
    for (auto _ : state) {
        ListObjects d(903, entries.data(), int(entries.size()));
        d.show();
        d.repaint();
        QCoreApplication::processEvents();
        d.hide();
    }
}

void three_state_box_change(benchmark::State& state) {
    CPorla8App* app = started();
    if (!app) {
        state.SkipWithError("start-up failed (run make data)");
        return;
    }
    CStarDispDlg d(app->main_window()->view());
    d.init_once();
    d.show();
    auto* box = d.findChild<QCheckBox*>("145");
    for (auto _ : state) {
        box->click();
        d.repaint();
    }
}

BENCHMARK(open_star_display)->Unit(benchmark::kMillisecond);
BENCHMARK(open_legend)->Unit(benchmark::kMillisecond);
BENCHMARK(open_class_table)->Unit(benchmark::kMillisecond);
BENCHMARK(open_grid)->Unit(benchmark::kMillisecond);
BENCHMARK(open_position_format)->Unit(benchmark::kMillisecond);
BENCHMARK(open_toolbar_editor)->Unit(benchmark::kMillisecond);
BENCHMARK(open_ccd_panel)->Unit(benchmark::kMillisecond);
BENCHMARK(open_comet_entry)->Unit(benchmark::kMillisecond);
BENCHMARK(fill_5000_entry_list)->Unit(benchmark::kMillisecond);
BENCHMARK(three_state_box_change)->Unit(benchmark::kMillisecond);

} // namespace
