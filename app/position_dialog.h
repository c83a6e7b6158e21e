// The position-entry dialog: a right ascension, a declination and the epoch they are of.
#pragma once

#include <QDialog>
#include <QString>

class CRADecDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CRADecDlg(QWidget* parent = nullptr);

    // Filled by the caller before exec() and read after it.
    QString ra_text, dec_text, epoch_text;
    int epoch_choice = 0; // 0 J2000.0, 1 B1950.0, 2 of date, 3 apparent, 4 the epoch text
    // The results of OK: minus the right ascension and the declination, radians.
    double ra = 0.0, dec = 0.0;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool filled_ = false;
};

// A right ascension (hours, into *ra when asked for) and, after a '+' or '-' in the same text,
// a declination (degrees, into *dec when asked for). Bit 0: a right ascension was read;
// bit 1: a declination was.
int parse_ra_text(const char* text, double* ra, double* dec);

// The chart's epoch as the dialog shows it (engine parameters 10 and 11): the text (empty for
// of date and apparent) and the choice.
void epoch_to_text(int slot, QString* text, int* choice);
// Stores the epoch of the dialog into parameters 10 and 11; returns the epoch letter.
int text_to_epoch(int slot, const QString& text, int choice);
