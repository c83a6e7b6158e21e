// The chart-time dialog: a month calendar in the chart's calendar, step buttons for every
// field of the local date and time, the time zone, a typed Julian date, the date format and
// the PC clock.
#pragma once

#include <QDialog>
#include <string>
#include "ephemkit/constants.h"

class QPushButton;

class CTimeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CTimeDlg(QWidget* parent = nullptr);

    // Filled by the caller before exec() and read after it.
    double jd = kJ2000;   // the chart time (Julian date, UT)
    double zone = 0.0;       // hours east of Greenwich, or a time-scale code
    std::string zone_name;   // empty when the zone has no name
    int format_word = 0;     // format_jd flags; the low four bits are the calendar
    int slot = 0;            // the chart the zone and time scales belong to

    // The local date and time shown, and the calendar cell of the current day.
    long year = 2000;
    int month = 1, day = 1, hour = 12, minute = 0;
    double seconds = 0.0;
    int today_cell = 0;

    // Recomputes the local fields from the Julian date (1) or the Julian date from the
    // local fields (0; this also normalises them), then shows them.
    void ShowMonth(int from_jd);
    // One button of the dialog, by its control number, as a click would press it.
    void OnButton(int id);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void set_text(int id, const QString& text);
    void step(int k, int sign);
    void pick_zone();
};

// Which of the two calendar warnings (texts 1005, 1006) a time calls for: a Gregorian date
// before the calendar reform, or a Julian-calendar date after it; 0 for none.
int calendar_warning(int format_word, double jd);
