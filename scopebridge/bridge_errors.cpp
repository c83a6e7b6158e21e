// The bridge's error reporter: one message per failure, then the library error.
#include "scopebridge/bridge_errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

#include "scopebridge/bridge_log.h"
#include "scopebridge/bridge_text.h"

namespace {

BridgeMessageHandler host_handler = nullptr;
void* host_user = nullptr;

// A widgets application whose thread is ours: only then may the library open a window.
bool can_show_window() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void set_bridge_message_handler(BridgeMessageHandler handler, void* user) {
    host_handler = handler;
    host_user = user;
}

void show_bridge_message(const std::string& text, const std::string& caption, bool error_icon) {
    if (host_handler) {
        std::string t = bstr_to_ansi(text), c = bstr_to_ansi(caption);
        host_handler(t.c_str(), c.c_str(), host_user);
        return;
    }
    if (can_show_window()) {
        QMessageBox box(error_icon ? QMessageBox::Critical : QMessageBox::NoIcon,
                        QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                        QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint); // brought to the foreground
        box.raise();
        box.activateWindow();
        box.exec();
        return;
    }
    // The real standard error, also while the client library's output is captured.
    write_real_stderr(caption + ": " + text + "\n");
}

std::string format_message(std::string_view pattern, std::string_view argument) {
    std::string out(pattern);
    size_t at = out.find("%s");
    if (at != out.npos) out.replace(at, 2, argument);
    return out;
}

void report_driver_error(std::string_view message, const DriverException* info, bool end_scope) {
    // The driver's own words when it gave any, under its name; else the library's message.
    if (info && !info->description.empty() && !info->source.empty())
        show_bridge_message(info->description, info->source, true);
    else
        show_bridge_message(std::string(message), kBridgeCaption, false);
    if (end_scope) bridge_end_scope();
    throw BridgeError{SCOPEBRIDGE_ERROR};
}

void raise_not_implemented() {
    throw BridgeError{SCOPEBRIDGE_NOT_IMPLEMENTED};
}
