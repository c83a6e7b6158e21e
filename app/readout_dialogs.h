// The live read-out dialog (what the read-out shows, with the read-out itself refreshed
// twice a second) and the satellite-pass search dialog.
#pragma once

#include <QString>
#include <QTimer>

#include "app/option_dialog.h"

class CReadoutDlg : public OptionDialog {
    Q_OBJECT
  public:
    CReadoutDlg(int slot, QWidget* parent = nullptr);
    int slot;
    int choice = 0; // 551-553 (parameter 171)
    void OnInitDialog() override;
    void accept() override;
    // Timer 1: button 365 shows the engine's read-out text.
    void Refresh();
    // Button 365: the table of the read-out; the read-out is shown again a second later
    // without holding the dialog.
    void OnTable();

  private:
    QTimer timer_;
};

class CSatPassDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CSatPassDlg(QWidget* parent = nullptr);
    bool sunlit = true;   // 501
    QString names;        // 329
    double days = 6, least_altitude = 0, sun_altitude = -6, magnitude = 5; // 328, 330, 331, 332
    void OnInitDialog() override;
    void accept() override;

  private:
    void rules();
};
