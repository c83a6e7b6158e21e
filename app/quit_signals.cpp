// The end of porla8 on SIGHUP, SIGINT and SIGTERM. A signal only writes a byte into a pipe;
// the window's thread reads it and closes the windows. A modal dialog runs an event loop of
// its own, so closing the main window alone left that dialog, and the process, running. The
// signals are caught from the start of the process: one that comes while a start-up message
// waits closes that message, lets the start-up finish, and then closes the main window as
// soon as there is one, so that the session is saved.
#include "app/quit_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/main_frame.h"
#include "engine/core/debug_log.h"
#include "platform/ui.h"

namespace {

int signal_pipe[2] = {-1, -1};

// Set once the main window is there to close (end_on_signals); read by the handler.
volatile sig_atomic_t window_up = 0;

// A signal came; the main window (once there) is to close.
bool quit_requested = false;
CMainFrame* quit_frame = nullptr;
std::function<void()> quit_end;

// The close that a signal starts ends within this many seconds, whatever holds it up. An
// ordinary close saves the session in well under a second, but on a machine that is busy with
// other work it took more than two: the bound is for a close that hangs, not a slow one.
constexpr unsigned kCloseSeconds = 10;

void on_close_overdue(int) {
    static const char text[] = "porla8: the close after the signal took too long; ended\n";
    [[maybe_unused]] ssize_t n = write(2, text, sizeof text - 1);
    _exit(1);
}

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
    // Before the window is up the start-up still has its own work to finish; the close's
    // time runs from when the window is there (end_on_signals).
    if (window_up) alarm(kCloseSeconds);
}

// While the signal's close runs, a message box (a file that could not be saved, a question)
// would wait for a user who asked for the end: its text goes to the debug log, and it takes
// the answer that does nothing more.
int log_box(const std::string& text, const std::string& caption, int flags) {
    debug_log("%s (during the close after a signal): %s\n", caption.c_str(), text.c_str());
    return (flags & 0x0F) == MB_YES_NO ? ANSWER_NO : ANSWER_OK;
}

// A handler that opens a dialog again after one was closed gets it closed again; past this
// many the main window closes all the same.
constexpr int kMostDialogs = 1000;

} // namespace

// Closes every dialog, every other window and then `frame`, and calls `end`. Returns at
// once: the closing runs from the event loops.
static void close_every_window(CMainFrame* frame, std::function<void()> end) {
    QPointer<CMainFrame> target = frame;
    auto* timer = new QTimer;
    timer->setInterval(0);
    auto closed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, target, end, closed] {
        // The innermost dialog first: its loop is the one running this.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && ++*closed < kMostDialogs) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
            return;
        }
        timer->stop();
        timer->deleteLater();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != target && w->isVisible() && w->isWindow()) w->close();
        if (target) target->close();
        if (end) end();
    });
    timer->start();
}

// Closes the dialogs and message boxes open now, from inside their own loops, until none is
// left: the start-up then goes on without waiting for a user who asked for the end.
static void close_modal_windows() {
    auto* timer = new QTimer;
    timer->setInterval(0);
    auto closed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, closed] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && ++*closed < kMostDialogs) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

static void install_handlers();

static void start_close() {
    auto previous = std::make_shared<MessageBoxHandler>(set_message_box_handler(log_box));
    if (!quit_frame) {
        // Still starting: the end waits for the main window (end_on_signals).
        close_modal_windows();
        return;
    }
    close_every_window(quit_frame, [previous] {
        alarm(0);
        set_message_box_handler(*previous);
        if (quit_end) quit_end();
    });
}

void catch_quit_signals() {
    // The pipe and its reader once; the handlers at every call (stop_catching_quit_signals
    // puts the default actions back).
    if (signal_pipe[0] < 0 && pipe(signal_pipe) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return;
    }
    static bool reading = false;
    if (reading) {
        install_handlers();
        return;
    }
    reading = true;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] ssize_t n = read(signal_pipe[0], &byte, 1);
        if (quit_requested) return; // the close runs already
        quit_requested = true;
        start_close();
    });
    install_handlers();
}

static void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGHUP, SIGINT, SIGTERM})
        sigaction(number, &action, nullptr);
    struct sigaction overdue {};
    overdue.sa_handler = on_close_overdue;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
}

void end_on_signals(CMainFrame* frame, std::function<void()> end) {
    catch_quit_signals();
    quit_frame = frame;
    quit_end = std::move(end);
    window_up = 1;
    // A signal of the start-up: the window closes now.
    if (quit_requested) {
        alarm(kCloseSeconds);
        start_close();
    }
}

void stop_catching_quit_signals() {
    for (int number : {SIGHUP, SIGINT, SIGTERM})
        signal(number, SIG_DFL);
    window_up = 0;
    quit_requested = false;
    quit_frame = nullptr;
    quit_end = nullptr;
}
