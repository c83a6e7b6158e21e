// The redraw abort keys: Space and Esc held during a long redraw stop it. The engine asks the
// platform key layer; this filter reports the key presses and releases of every window of the
// application to it (the X11 keymap, when there is one, answers as well).
#pragma once

#include <QObject>

class AbortKeyFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the engine's key query and the filter on the application; call once after the
// QApplication exists. release_abort_keys() closes the X11 connection at shutdown.
void install_abort_keys();
void release_abort_keys();

// Installs the key query into the engine's abort test: the X11 keymap when $DISPLAY is set
// and the server answers, else the reported events. Returns true for X11.
bool install_key_state_query();
