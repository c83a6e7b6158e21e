// Activates the window under a dialog or help window that closes; see focus_return.h.
#include "app/focus_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

bool FocusReturnFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* closing = static_cast<QWidget*>(watched);
        QWidget* under = closing->isWindow() && qobject_cast<QDialog*>(closing) && closing->parentWidget()
                             ? closing->parentWidget()->window()
                             : nullptr;
        if (under && under != closing) {
            // After the closing window has left the screen: the next dialog a command opens
            // at once takes the focus itself.
            QTimer::singleShot(0, under, [target = QPointer<QWidget>(under)] {
                if (!target || !target->isVisible()) return;
                QWidget* active = QApplication::activeModalWidget();
                if (active && active != target) return;  // another dialog is up
                target->activateWindow();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void install_focus_return() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new FocusReturnFilter(QCoreApplication::instance()));
}
