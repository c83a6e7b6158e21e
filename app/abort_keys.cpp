// Space and Esc reported to the platform key layer for the redraw abort.
#include "app/abort_keys.h"

#include <QApplication>
#include <QKeyEvent>

#include "engine/chart/chart_slots.h"
#include "platform/keys.h"

bool AbortKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = type == QEvent::KeyPress;
        if (key->key() == Qt::Key_Space) note_key_event(kVirtualKeySpace, down);
        if (key->key() == Qt::Key_Escape) note_key_event(kVirtualKeyEscape, down);
    } else if (type == QEvent::ApplicationDeactivate) {
        reset_key_events();  // a release that happens in another application is never seen
    }
    return QObject::eventFilter(watched, event);
}

bool install_key_state_query() {
    const bool x11 = open_x11_keymap(nullptr);
    set_key_state_query(x11 ? x11_key_state : event_key_state);
    return x11;
}

void install_abort_keys() {
    install_key_state_query();
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new AbortKeyFilter(app));
}

void release_abort_keys() { close_x11_keymap(); }
