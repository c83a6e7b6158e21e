// The keyboard focus handed back when a dialog or the help window closes: the window under it
// is activated again, as a window manager does. Without one (a bare X server, Xvfb) the X
// server gives the focus to whatever window the pointer is over, and the chart's keys (Ctrl+F,
// the arrows, Page Up) or the dialog under the help window took no key until clicked.
#pragma once

#include <QObject>

class FocusReturnFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the filter on the application once; call after the QApplication exists.
void install_focus_return();
