// The telescope's slew pad: a modeless window that moves the mount north, south, east and
// west at one of four rates and stops it, centres the chart on the mount, slews the mount to
// the chart's centre and aligns it there. It keeps the chart, port and scope type it was
// opened with; closing it asks the view (command 2133) to destroy it.
#pragma once

#include <QDialog>

#include "telescope/scope_pad.h"

class QButtonGroup;

class CScopePadDlg : public QDialog {
    Q_OBJECT
  public:
    CScopePadDlg(int slot, QWidget* parent);
    ScopePad pad;

    // The rate radio into the pad (the one thing the dialog's data holds).
    void UpdateData();
    void OnSlewPorla();
    void OnSlew();
    void OnAlign();
    void OnStop();
    void OnMove(PadDirection direction);
    // OK and the window's close: keep the place (index 0) and ask for the destruction.
    void accept() override;
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ask_to_close();
    QButtonGroup* rates_;
};
