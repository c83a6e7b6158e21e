// porla8's entry point: the Qt application, the engine's message boxes, and the application
// object's start-up; the program runs until the main window closes. SIGINT and SIGTERM close
// the main window the ordinary way, so that the shutdown still saves the window state and the
// start-up settings.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/abort_keys.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "platform/qt/display_guard.h"

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
}

// The application object, or one line and exit status 1 when no display can be opened.
QApplication* make_application(int& argc, char** argv) {
    DisplayGuard guard("porla8");
    return new QApplication(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> application(make_application(argc, argv));
    QApplication& qt = *application;
    keep_c_numeric_locale();
    install_qt_message_boxes();
    set_refused_file_handler(report_refused_file);
    install_abort_keys();
    // The command line as one text, as the options reader takes it.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    CPorla8App app;
    app.InitInstance(command_line);
    CMainFrame* frame = app.main_window();
    if (!frame) {
        // Start-up failed (its box has been shown): a failure to whoever started us.
        release_abort_keys();
        return 1;
    }

    if (pipe(signal_pipe) == 0) {
        auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &qt);
        QObject::connect(notifier, &QSocketNotifier::activated, frame, [frame] {
            char byte;
            [[maybe_unused]] ssize_t n = read(signal_pipe[0], &byte, 1);
            frame->close();
        });
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    const int result = qt.exec();
    release_abort_keys();
    return result;
}
