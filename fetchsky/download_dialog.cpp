// The download progress dialog.
#include "fetchsky/download_dialog.h"

#include "fetchsky/command_line.h"
#include "fetchsky/debug_txt.h"
#include "platform/ui.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include "ephemkit/constants.h"

namespace {

// The error box appears once per process.
std::atomic<bool> error_shown{false};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 255 characters, which is ample for the progress lines it builds. Longer
// text, such as a URL, should not go through it.
std::string format(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

} // namespace

// The downloader's own icon, drawn at 16 and 32 pixels.
static QIcon program_icon() {
    // Our own glyph: a star over a downward arrow on a night-blue disc, at both sizes.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The glyph is laid out on a 16-unit grid, so u is 1 at 16 pixels and 2 at 32.
        const double u = size / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(16, 32, 96));
        p.drawEllipse(QRectF(0.5 * u, 0.5 * u, 15 * u, 15 * u));
        p.setBrush(QColor(255, 236, 160));
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten corners 36 degrees apart alternate between radius 3.6 and 1.4, giving five
            // points. The start at -90 degrees puts the first point at the top, since y grows
            // downwards.
            const double a = i * kPi / 5 - kPi / 2, r = (i % 2 ? 1.4 : 3.6) * u;
            star << QPointF(8 * u + r * std::cos(a), 5.5 * u + r * std::sin(a));
        }
        p.drawPolygon(star);
        p.setBrush(QColor(160, 220, 255));
        p.drawPolygon(QPolygonF({QPointF(5 * u, 10 * u), QPointF(11 * u, 10 * u),
                                 QPointF(8 * u, 14 * u)}));
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Only a reference to the request is kept, so the request must outlive the dialog.
CDownloadDlg::CDownloadDlg(DownloadRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
    setWindowTitle("Download");
    setWindowIcon(program_icon());
    line1_ = new QLabel(this);
    line1_->setObjectName("line1");
    line2_ = new QLabel(this);
    line2_->setObjectName("line2");
    for (QLabel* label : {line1_, line2_}) {
        label->setMinimumWidth(420);
        // Without this the label would guess the format, and a URL or path that looks like markup
        // would be rendered instead of shown as it is.
        label->setTextFormat(Qt::PlainText);
    }
    bar_ = new QProgressBar(this);
    // The bar counts in tenths of a percent: tick() turns 42.5% into position 425.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    pause_ = new QPushButton("&Pause", this);
    cancel_ = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pause_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line1_);
    layout->addWidget(line2_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    connect(pause_, &QPushButton::clicked, this, &CDownloadDlg::on_pause);
    connect(cancel_, &QPushButton::clicked, this, &CDownloadDlg::reject);
    connect(&timer_, &QTimer::timeout, this, &CDownloadDlg::on_timer);

    debug_txt("In InitDialog: '%s' '%s'\n", redact_url(request_.url).c_str(),
              request_.output_file.c_str());
    // The whole URL is redacted first and cut to 90 characters afterwards. The line is filled here
    // because the first tick comes a second later.
    line1_->setText(QString::fromStdString(redact_url(request_.url).substr(0, 90)));
    timer_.start(1000);
}

void CDownloadDlg::tick(double now) {
    DownloadRequest& r = request_;
    std::string line1, line2;
    const int64_t read = r.bytes_read.load();
    const int64_t total = r.total.load();
    // Both counters start at -1, so the URL and file name show until the worker reports bytes.
    // Only the percentage branch updates last_shown_: there, a tick without new bytes goes back to
    // the names, while the plain count is refreshed at every tick.
    if (read != last_shown_ && total != 0) {
        const double elapsed = now - r.start_time.load();
        const double rate = elapsed > 0 ? read / (elapsed * 1024.0) : 0.0;
        // An unknown total is -1, which is below any real count and so leads to the plain count,
        // as does a total that the transfer has overrun.
        if (r.want_percent && total >= read) {
            last_shown_ = read;
            const double p = static_cast<double>(read) * 100.0 / static_cast<double>(total);
            bar_->setValue(static_cast<int>(p * 10));
            line1 =
                format("%2d%% (%lld Kbytes of %lld KBytes)", static_cast<int>(p),
                       static_cast<long long>(read / 1024), static_cast<long long>(total / 1024));
            // Needed because p is the divisor. The remaining time assumes a steady rate: 25% after
            // 10 seconds gives 75 * 10 / 25 = 30 seconds.
            if (read > 0)
                line2 = format("%.0f seconds elapsed; %.0f remain (%.2f KBytes/sec)", elapsed,
                               (100.0 - p) * elapsed / p, rate);
        } else {
            line1 = format("%lld KBytes read", static_cast<long long>(read > 0 ? read / 1024 : 0));
            if (read > 0) line2 = format("%.0f seconds elapsed (%.2f KBytes/sec)", elapsed, rate);
        }
    } else {
        line1 = redact_url(r.url).substr(0, 90);
        line2 = r.output_file.substr(0, 90);
    }

    // This acquire load must come before error_text is read below.
    const int code = r.error_code.load(std::memory_order_acquire);
    const bool cancelled = r.cancel.load() != 0;
    // Only a failed transfer (code 2) has a message worth a box; the others end quietly.
    if (code == kFetchFailed && !error_shown.exchange(true)) {
        timer_.stop(); // no tick may run while the box is open
        show_message_box(r.error_text.data(), "Download", MB_ICON_ERROR);
    }
    // A cancel ends the dialog while the worker may still be running, so the caller must not take
    // the dialog's end for the worker's. If the transfer had already succeeded, the result is
    // still kDialogOk.
    if (code != kFetchRunning || cancelled) {
        timer_.stop();
        done(code == kFetchOk ? kDialogOk : kDialogCancel);
    }
    if (cancelled) line1 = "Cancelled download";
    if (!line1.empty()) line1_->setText(QString::fromStdString(line1));
    if (!line2.empty()) line2_->setText(QString::fromStdString(line2));
}

QString CDownloadDlg::first_line() const {
    return line1_->text();
}
QString CDownloadDlg::second_line() const {
    return line2_->text();
}
int CDownloadDlg::progress_position() const {
    return bar_->value();
}

void CDownloadDlg::allow_error_box_again() {
    error_shown.store(false);
}

void CDownloadDlg::reject() {
    // The base class is deliberately not called: the window stays open, and tick() closes it with
    // the right result.
    request_.cancel.store(1);
}

void CDownloadDlg::on_timer() {
    tick(process_seconds());
}

void CDownloadDlg::on_pause() {
    // The dialog is the only writer of this flag, so a separate load and store cannot lose a
    // change.
    const bool paused = request_.pause.load() == 0;
    request_.pause.store(paused ? 1 : 0);
    pause_->setText(paused ? "&Resume" : "&Pause");
}

bool CDownloadDlg::ask_credentials(const std::string& host, const std::string& realm,
                                   FetchCredentials& out) {
    QDialog box(this);
    box.setWindowTitle("Download");
    auto* user = new QLineEdit(&box);
    auto* password = new QLineEdit(&box);
    password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(&box);
    QString where = QString::fromStdString(host);
    if (!realm.empty()) where += " (" + QString::fromStdString(realm).trimmed() + ")";
    form->addRow(new QLabel("The server " + where + " asks for a user name and password.", &box));
    form->addRow("User name", user);
    form->addRow("Password", password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    // exec() runs its own event loop, so the progress timer goes on ticking meanwhile. A cancel
    // set by the time the box closes counts as declining, even after OK, and out is then left
    // untouched.
    const bool ok = box.exec() == QDialog::Accepted && request_.cancel.load() == 0;
    if (ok) {
        out.user = user->text().toStdString();
        out.password = password->text().toStdString();
    }
    // Leave no copy of the password in the widget.
    password->setText(QString(password->text().size(), QChar('x')));
    password->clear();
    return ok;
}
