// Context help in dialogs: the F1 key and the title bar's help request of every dialog.
#include "app/context_help.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWhatsThis>

#include "app/dialog_toolkit.h"
#include "app/help_viewer.h"

namespace {

// The dialog a help request belongs to; null for the help window itself and for windows that
// are no dialog (the chart's own F1 is a hotkey).
QDialog* dialog_of(QObject* watched) {
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (!w) w = QApplication::activeModalWidget();
    if (!w) return nullptr;
    auto* d = qobject_cast<QDialog*>(w->window());
    if (!d || qobject_cast<CHelpViewer*>(d)) return nullptr;
    return d;
}

// True when the dialog handled the request itself.
bool has_own_topic(QDialog* d) { return d->inherits("OptionDialog"); }

void show_current_topic(QDialog* d) {
    // The key is borrowed: the help window may run commands that change it. A dialog run
    // without one has the topic named after its class ("@CUserObjDlg").
    const char* key = current_help_key;
    std::string topic = key && *key ? std::string(key) : std::string();
    if (topic.empty() && d->metaObject() != &QDialog::staticMetaObject) topic = std::string("@") + d->metaObject()->className();
    if (topic.empty()) return;
    show_help(topic.c_str(), 0, nullptr);
    current_help_key = key;
    d->update();
}

} // namespace

bool ContextHelpFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        QDialog* d = dialog_of(watched);
        if (!d || !watched->isWidgetType()) return false;
        if (has_own_topic(d)) {
            QEvent request(QEvent::EnterWhatsThisMode);
            QCoreApplication::sendEvent(d, &request);
        } else {
            show_current_topic(d);
        }
        return true;
    }
    if (event->type() == QEvent::EnterWhatsThisMode) {
        QDialog* d = dialog_of(watched);
        if (!d) return false;
        // The option dialogs get the request delivered to them; others, or a request sent to
        // the application, are answered here instead of entering the what's-this mode.
        if (has_own_topic(d)) {
            if (watched == d) return false;
            QEvent request(QEvent::EnterWhatsThisMode);
            QCoreApplication::sendEvent(d, &request);
            return true;
        }
        if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
        show_current_topic(d);
        return true;
    }
    return false;
}

void install_context_help() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ContextHelpFilter(QCoreApplication::instance()));
}
