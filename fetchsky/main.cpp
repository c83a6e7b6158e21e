// fetchsky2: porla8's catalogue downloader. Started by porla8 in its working folder with one
// of three command lines (see fetchsky/command_line.h); shows a progress dialog while the
// download runs and ends when it is done.
#include "fetchsky/command_line.h"
#include "fetchsky/download_worker.h"
#include "fetchsky/downloader_app.h"
#include "platform/paths.h"
#include "platform/qt/display_guard.h"
#include "platform/scratch_file.h"
#include "platform/ui.h"

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    // Help needs no display, no working folder and no network.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(fetch_usage_text(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // porla8 starts us in its working folder; without $PORLA8_HOME that folder is the truth.
    if (const char* home = std::getenv("PORLA8_HOME"); !home || !*home)
        set_working_folder(std::filesystem::current_path());
    // The scratch files of downloads (ours, or porla8's rewrites) whose process died.
    remove_stale_scratch_files(working_folder());
    // Our own words, taken before Qt looks at the arguments.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    init_download_library();
    std::unique_ptr<QApplication> app;
    {
        DisplayGuard guard("fetchsky2");
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Qt took the whole locale from the environment; numbers are read from the command line
    // and the answers, and written into the extracts, in the C locale ("83.6", never "83,6").
    std::setlocale(LC_NUMERIC, "C");
    set_message_box_handler([](const std::string& text, const std::string& caption, int) {
        QMessageBox::warning(nullptr, QString::fromStdString(caption),
                             QString::fromLocal8Bit(text.c_str()));
        return static_cast<int>(ANSWER_OK);
    });
    return run_downloader(command_line);
}
