// The downloader application: command line, worker, dialog, conversion and notice.
#include "fetchsky/downloader_app.h"

#include "fetchsky/command_line.h"
#include "fetchsky/converters.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/download_dialog.h"
#include "fetchsky/download_worker.h"
#include "fetchsky/extract_lock.h"
#include "fetchsky/safe_output.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// How long a download waits for another one in the same folder to write its extract.
constexpr double kExtractLockSeconds = 300;

// The answer in `input` converted and appended to the extract `output`: a ConvertResult.
int convert_answer(FetchConverter converter, const std::string& output, const std::string& input) {
    switch (converter) {
    case FetchConverter::Gsc22:
        return convert_gsc22_table(output, input, "ab");
    case FetchConverter::VizierTable:
        return convert_vizier_table(output, input, "ab");
    case FetchConverter::VizierTsv:
        return convert_vizier_tsv(output, input, "ab");
    case FetchConverter::FitsTable:
        return convert_fits_table(output, input, "ab");
    case FetchConverter::EsoTable:
        return convert_eso_table(output, input, "ab");
    case FetchConverter::None:
        break;
    }
    return kConvertOk;
}

} // namespace

int run_downloader(const std::string& command_line, const DownloaderOptions& options) {
    return CDownloaderApp(command_line, options).InitInstance();
}

int CDownloaderApp::InitInstance() {
    const std::string& command_line = command_line_;
    const DownloaderOptions& options = options_;
    const auto folder = working_folder();
    open_debug_txt(folder / "debug.txt");
    debug_txt("fetchsky2: %s %s\n%s\n", __DATE__, __TIME__, redact_url(command_line).c_str());

    const FetchSettings settings = read_fetch_settings(resolve_path("porla.dat"));
    const FetchJob job = parse_fetch_command_line(command_line, settings);
    if (!job.error.empty()) {
        debug_txt("%s\n", job.error.c_str());
        show_message_box(job.error, "Download", MB_ICON_ERROR);
        close_debug_txt();
        return kExitBadCommandLine;
    }
    if (job.mode == FetchMode::CatalogueQuery)
        debug_txt("RA %lf dec %lf size '%s' filename '%s'\n", job.ra, job.dec,
                  job.size_text.c_str(), job.switch_text.c_str());
    debug_txt("Grabbing URL '%s'\n", redact_url(job.url).c_str());

    DownloadRequest request;
    request.url = job.url;
    request.output_file = (folder / job.download_file).string();
    // An answer that is converted goes into a scratch file of this run's own (a new locked
    // name beside "temp.dat"), so that two downloads in one folder never read each other's
    // answer, and it goes when the run ends, whatever the outcome.
    ScratchFile body;
    if (job.converter != FetchConverter::None) {
        if (!open_scratch(body, request.output_file, false)) {
            const std::string text = "Cannot write the file " + request.output_file;
            debug_txt("%s\n", text.c_str());
            show_message_box(text, "Download", MB_ICON_ERROR);
            close_debug_txt();
            return kExitFailed;
        }
        request.output_file = body.scratch.string();
        request.body = &body;
    }
    request.append = job.append;
    request.want_percent = job.want_percent;
    request.estimate = job.estimate;
    request.stall_seconds = options.stall_seconds;

    CDownloadDlg dialog(request);
    request.ask_credentials = [&dialog](const std::string& host, const std::string& realm,
                                        FetchCredentials& out) {
        bool ok = false;
        QMetaObject::invokeMethod(
            &dialog, [&] { ok = dialog.ask_credentials(host, realm, out); },
            Qt::BlockingQueuedConnection);
        return ok;
    };

    std::atomic<bool> worker_done{false};
    std::thread worker([&] {
        download_thread_proc(&request);
        worker_done.store(true);
    });
    const int dialog_result = dialog.exec();
    // The worker may still need the dialog's thread (a password question), so events keep
    // flowing until it has ended.
    while (!worker_done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();

    const int code = request.error_code.load(std::memory_order_acquire);
    debug_txt("%lld bytes read of %lld\n", static_cast<long long>(request.bytes_read.load()),
              static_cast<long long>(request.total.load()));
    debug_txt("Estimated %lld bytes\n", static_cast<long long>(request.estimate));
    debug_txt("Errcode %d, nResponse %d\n", code, dialog_result);
    debug_txt("Progress location %d\n", request.progress_location.load());

    int exit_code = kExitFailed;
    if (dialog_result == kDialogOk && code == kFetchOk) {
        std::string failure;
        int converted = kConvertOk;
        if (job.converter != FetchConverter::None) {
            // From the copy of the old extract to the rename of the new one, no other run may
            // write an extract of this folder.
            const ExtractLock lock(folder, kExtractLockSeconds);
            if (!lock.held()) {
                failure = lock.error();
                debug_txt("%s\n", failure.c_str());
            } else {
                converted = convert_answer(job.converter, (folder / job.result_file).string(), request.output_file);
                if (converted != kConvertOk) failure = convert_result_text(converted);
            }
        }
        if (!failure.empty()) {
            const std::string text = failure + " (" + job.result_file + " is unchanged).";
            debug_txt("Conversion failed (%d): %s\n", converted, text.c_str());
            show_message_box(text, "Download", MB_ICON_ERROR);
        } else {
            // No porla8 window is not a failure (nothing to redraw); one that refused or did
            // not answer is: it still shows the old extract.
            const int notified = notify_main_window();
            debug_txt("Notified porla8: %d\n", notified);
            if (notified == kNotifySent || notified == kNotifyNoWindow) {
                exit_code = kExitOk;
            } else {
                debug_txt("The notice to porla8 failed: it will not redraw by itself\n");
                exit_code = kExitNoticeFailed;
            }
        }
    }
    discard_scratch(body);
    close_debug_txt();
    return exit_code;
}
