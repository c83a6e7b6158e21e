// Context help in dialogs: F1 (or the title bar's help button, where the window manager
// offers one) opens the help window on the topic of the dialog that is open, the current help
// key. Dialogs with a fixed topic of their own (the option dialogs) answer it themselves.
#pragma once

#include <QObject>

class ContextHelpFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the filter on the application once; later calls do nothing.
void install_context_help();
