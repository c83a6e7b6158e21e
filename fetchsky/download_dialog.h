// CDownloadDlg, the downloader's only window: shows what is being fetched and how far the
// transfer has come, lets the user pause, resume or cancel, and ends itself at the first tick
// after the worker finished or the user cancelled. It polls the request block once a second
// and never waits on the worker.
#pragma once

#include "fetchsky/download_request.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// Dialog results, as the application reads them.
enum DownloadDialogResult : int { kDialogOk = 1, kDialogCancel = 2 };

class CDownloadDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CDownloadDlg(DownloadRequest& request, QWidget* parent = nullptr);

    // One timer step at process-clock time `now` (seconds).
    void tick(double now);

    QString first_line() const;
    QString second_line() const;
    int progress_position() const;
    QPushButton* pause_button() const { return pause_; }
    QPushButton* cancel_button() const { return cancel_; }

    // The error box appears once per process; tests that look at it start afresh.
    static void allow_error_box_again();

    // Asks for a user name and password (on the dialog's thread); false when declined.
    bool ask_credentials(const std::string& host, const std::string& realm, FetchCredentials& out);

  public slots:
    // Cancel, Esc and the window's close button only ask the worker to stop; the next tick
    // ends the dialog.
    void reject() override;

  private slots:
    void on_timer();
    void on_pause();

  private:
    DownloadRequest& request_;
    QLabel* line1_;
    QLabel* line2_;
    QProgressBar* bar_;
    QPushButton* pause_;
    QPushButton* cancel_;
    QTimer timer_;
    int64_t last_shown_ = -1; // byte count last shown as a percentage
};
