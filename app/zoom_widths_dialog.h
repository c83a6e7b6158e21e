// The dialog of the field widths of the twenty zoom levels (engine parameter 60, elements 1 to
// 20, in milliarcseconds).
#pragma once

#include <QDialog>
#include <string>

class CTimeStepDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CTimeStepDlg(int slot, QWidget* parent = nullptr);
    int slot = 0;
    int changed = 0;  // set by OK when any width differs
    void accept() override;
};

// A width in milliarcseconds as the dialog shows it: degrees without a mark, minutes with an
// apostrophe, seconds with a double-quote mark, up to three decimals.
std::string format_zoom_width(long milliarcseconds);
// A typed width back in milliarcseconds (rounded); 0 when the text gives no width.
long parse_zoom_width(const char* text);
