// The date and time format dialog: calendar, order of day, month and year, the time fields
// shown and their decimals, numeric months, ISO dates and two-digit years, with a sample.
#pragma once

#include <QDialog>

class CTimeFormDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CTimeFormDlg(int word, QWidget* parent = nullptr);
    // The format word (format_jd flags) the controls give now.
    int word() const;
    // Sets label 351 to a sample date written with word().
    void ShowSample();

  private:
    int kept_bits_;  // bits of the word that no control shows (14, 17 and up)
};

// Runs the dialog on *word; on OK the word is replaced. 1 OK, 0 cancelled. In any case the
// month names are those of the calendar of the word afterwards.
int time_format_dialog(QWidget* parent, int* word);
