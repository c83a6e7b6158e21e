// porla8's entry point: the Qt application, the engine's message boxes, and the application
// object's start-up; the program runs until the main window closes. SIGHUP, SIGINT and
// SIGTERM close every window the ordinary way (quit_signals.h), so that the shutdown still
// saves the window state and the start-up settings; they are caught from the start, so that
// one that comes while a start-up message waits is not lost.
#include <QApplication>
#include <memory>
#include <string>

#include "app/abort_keys.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "platform/qt/display_guard.h"
#include "platform/scratch_file.h"

namespace {

// The application object, or one line and exit status 1 when no display can be opened.
QApplication* make_application(int& argc, char** argv) {
    DisplayGuard guard("porla8");
    return new QApplication(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> application(make_application(argc, argv));
    QApplication& qt = *application;
    catch_quit_signals();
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
    // Another porla8 on this working folder has been told, and has our command line.
    if (!claim_working_folder(command_line)) {
        release_abort_keys();
        return 0;
    }
    // The scratch files of rewrites and downloads whose process died.
    remove_stale_scratch_files(working_folder());
    CPorla8App app;
    app.InitInstance(command_line);
    CMainFrame* frame = app.main_window();
    if (!frame) {
        // Start-up failed (its box has been shown): a failure to whoever started us.
        release_abort_keys();
        return 1;
    }

    end_on_signals(frame, [] { QCoreApplication::exit(0); });
    const int result = qt.exec();
    release_abort_keys();
    return result;
}
