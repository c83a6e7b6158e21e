// The main frame: command forwarding, menu labels and the shutdown order.
#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/avi_writer.h"
#include "app/command_line.h"
#include "app/menu_bar.h"
#include "app/porla8_doc.h"
#include "app/porla8_view.h"
#include "app/single_instance.h"
#include "app/window_state.h"
#include "catalogs/tdf_layer.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "drive/engine_startup.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "telescope/bridge_binding.h"
#include "engine/chart/param_numbers.h"

namespace {
constexpr uint32_t kStartCommand = 32778; // the one item of the placeholder menu
constexpr uint32_t kFilePrint = 57607;
constexpr uint32_t kFilePrintPreview = 57609;
constexpr uint32_t kHelp = 57670;
constexpr uint32_t kAppExit = 57665;
constexpr int kRedrawNotice = 2999;
} // namespace

bool frame_forwards_command(uint32_t wparam) {
    return wparam < 9900 || (wparam >= 0x8001 && wparam <= 0x8003);
}

std::string menu_label_from_text(const char* text, bool* grayed, bool* checked) {
    *grayed = *checked = false;
    if (*text == '@') {
        *grayed = true;
        ++text;
    }
    if (*text == '$') {
        *checked = true;
        ++text;
    }
    return text;
}

namespace {
constexpr int kFirstWidth = 1024, kFirstHeight = 720;
}

CMainFrame::CMainFrame(CPorla8Doc* document) : document_(document) {
    view_ = new CPorla8View(document, this);
    setCentralWidget(view_);
    // The chart's keys (F7 clock mode, the arrows, Page Up) are the view's: the window hands
    // its focus to the view from the start, also before any click and where no window manager
    // activates it.
    setFocusProxy(view_);
    view_->setFocus();
    resize(kFirstWidth, kFirstHeight);
    BuildPlaceholderMenu();
}

// The first size, 1024 x 720, and a title bar over it do not fit a screen of 768 rows with a
// panel: the chart's bottom rows, the legend's last line among them, fell off the screen.
void CMainFrame::FitFirstSizeToScreen() {
    if (!fit_pending_) {
        fit_pending_ = true;
        QTimer::singleShot(3000, this, [this] { fit_pending_ = false; });
    }
    if (size() != QSize(kFirstWidth, kFirstHeight) || !screen()) return;
    const QRect room = screen()->availableGeometry();
    const QRect outer = frameGeometry();
    const int extra_w = outer.width() - width(), extra_h = outer.height() - height();
    const int w = std::max(100, std::min(width(), room.width() - extra_w));
    const int h = std::max(80, std::min(height(), room.height() - extra_h));
    const int x = std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - (w + extra_w)));
    const int y = std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - (h + extra_h)));
    if (w != width() || h != height()) resize(w, h);
    if (x != outer.left() || y != outer.top()) move(x, y);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (fit_pending_) FitFirstSizeToScreen();
}

CMainFrame::~CMainFrame() {
    if (!destroyed_) OnDestroy();
}

// The menu of the window before the view's first paint builds the real menu bar: one item
// "Start", and the accelerator Ctrl+P for printing.
void CMainFrame::BuildPlaceholderMenu() {
    QMenu* menu = menuBar()->addMenu("&Start");
    QAction* start = menu->addAction("Start");
    start->setData(kStartCommand);
    connect(start, &QAction::triggered, this, [this] { OnCommand(kStartCommand); });
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnInitMenuPopup(menu, 0, false); });
    connect(menu, &QMenu::aboutToHide, this, [this] { OnExitMenuLoop(); });
    auto* print = new QAction(this);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(print, &QAction::triggered, this, [this] { OnCommand(kFilePrint); });
    addAction(print);
}

int CMainFrame::OnCommand(uint32_t wparam, intptr_t) {
    if (frame_forwards_command(wparam)) {
        QPointer<CPorla8View> target = view_;
        const int command = int(wparam);
        QMetaObject::invokeMethod(
            view_,
            [target, command] {
                if (target) target->OnCommand(command);
            },
            Qt::QueuedConnection);
    }
    // The framework's own routing: printing goes to the view's print handlers.
    if (wparam == kFilePrint)
        view_->OnFilePrint();
    else if (wparam == kFilePrintPreview)
        view_->OnFilePrintPreview();
    if (wparam == kAppExit) close();
    if (wparam == kHelp) {
        // The help window comes with its own issue; the current help key opens it there.
    }
    return 1;
}

void CMainFrame::OnInitMenuPopup(QMenu* popup, int, bool is_system_menu) {
    if (is_system_menu || !popup) return;
    view_->menu_open = 1;
    const int scope_type = api_get_param_int(view_->chart_slot(), kParamScopeType);
    const int scope_port = api_get_param_int(view_->chart_slot(), kParamComPort);
    for (QAction* item : popup->actions()) {
        if (item->isSeparator()) continue;
        item->setEnabled(lx200_item_offered(item->data().toInt(), scope_type, scope_port));
        char text[400] = {0};
        if (view_->MenuItemText(item->data().toInt(), text) != 0) continue;
        bool grayed = false, checked = false;
        std::string label = menu_label_from_text(text, &grayed, &checked);
        item->setText(QString::fromLatin1(label.c_str()));
        item->setEnabled(!grayed);
        item->setCheckable(checked);
        item->setChecked(checked);
    }
}

void CMainFrame::OnExitMenuLoop() {
    view_->menu_open = 0;
}

void CMainFrame::StartNotify() {
    // The listener's thread only queues the redraw; the view runs it on the window's thread.
    // A second start on the same working folder hands its command line over: it acts on
    // this chart as it would have at that start, and the chart is drawn again.
    auto command_line = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (destroyed_ || !document_) return;
                const int slot = document_->chart_slot();
                run_command_line(slot, text.c_str(), api_get_param_double(slot, kParamChartJd));
                view_->OnCommand(kRedrawNotice);
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
    };
    start_main_window_notify(
        windowTitle().toStdString(),
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (destroyed_) return;
                    // The downloader has written an extract: the catalogue list is built
                    // again, so that the new rows are drawn.
                    mark_tdf_list_stale();
                    view_->OnCommand(kRedrawNotice);
                },
                Qt::QueuedConnection);
        },
        command_line);
    announce_working_folder_listener();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!destroyed_) OnDestroy();
    event->accept();
}

void CMainFrame::OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    stop_main_window_notify();

    // 1. The window state.
    ScreenRect rect{};
    if (!isMinimized()) {
        const QRect r = frameGeometry();
        rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    // The alternative the engine shows now (action 2358 turns it) is the one kept.
    if (startup_status == 0) window_state.text_alternative = engine_state.language_number & 1;
    // A working folder that is no folder was said at the start: nothing goes there.
    std::error_code no_folder;
    if (!std::filesystem::is_directory(working_folder(), no_folder)) {
    } else if (!save_window_state_file(window_state, isMaximized(), rect)) {
        const int cause = rewrite_error();
        const char* t = api_text(1964);
        char message[600];
        std::snprintf(message, sizeof message,
                      t && *t ? t
                              : "%s cannot be written. Allow porla8 to write in its "
                                "working folder.",
                      "maximum.dat");
        // The permission message only where permissions are the cause (not a full disc).
        if (cause == 0 || cause == EACCES || cause == EPERM || cause == EROFS)
            show_message_box(message, "PORLA", MB_OK_ONLY | MB_ICON_WARNING);
        else
            report_write_failure("maximum.dat", cause);
    }
    // 2. The toolbar bitmaps. 3. The telescope bridge.
    toolbar_bitmap(nullptr);
    unload_scope_bridge();
    // 4. The system colours.
    tint_system_colours(0, 0);
    // 5. The start-up settings, only after a successful start-up.
    // A session that cannot be saved (a full disc) is said, with its cause.
    if (startup_status == 0 && api_save_settings(0, "startup.mar", nullptr) != 0)
        report_write_failure("startup.mar", rewrite_error());
    // 6. The chart and the engine.
    delete CPorla8View::frame_sink;
    CPorla8View::frame_sink = nullptr;
    api_free_chart(0);
    api_shutdown();
    if (document_) document_->set_chart_slot(-1);
}
