// The dialogs that set how objects and overlays are drawn: the comet list and its entry
// dialog, the two-angle entry, the animation panel, the asteroid, comet and object-class
// display dialogs with the class-mode choice, the background colours, the CCD frame panel,
// the overlay tool window, the two ephemeris dialogs and the class table. Members are filled
// by the caller before the run and read after OK; the panels post commands to the view.
#pragma once

#include <QString>
#include <string>

#include "app/option_dialog.h"

class QListWidget;

// The name of object class 0..14 (text 390 + class up to 10, then 1007, 1162, 1163, 1187):
// its text number, -1 for other classes; `out` (when given) the text without its last four
// characters and without dialog marks.
int class_name(int cls, std::string* out);

// One line of "comets.dat" (template 124).
class CAddCometDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CAddCometDlg(QWidget* parent = nullptr);
    QString name, date_text;
    double mean_anomaly = 0, q = 0, e = 0, inclination = 0, perihelion = 0, node = 0;
    double m1 = 0, k = 0;
    int index = -1;      // line of the list, -1 for a new comet
    bool minor_planet = false; // an 'A' line: field 474 is the semi-major axis
    int help_section = 1;
    void OnInitDialog() override;
    void accept() override;
    // Writes the entry as line k of "comets.dat" (appended when k is not below the count):
    // 0; -1 the list does not open or cannot be rewritten; -2 the month word is unknown.
    int SaveComet(int k);
    void OnDelete();
    void ShowFieldHelp(int section);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool read_fields();
};

// The comet list and the entry dialog: 1 when a comet was saved or deleted, else 0.
int select_or_add_comet(QWidget* parent);

// Two angles in degrees (template 112); the mode 0..3 picks the texts.
class CAltAzDlg : public OptionDialog {
    Q_OBJECT
  public:
    CAltAzDlg(int mode, QWidget* parent = nullptr);
    int mode;
    double first = 0, second = 0; // 121, 122
    void OnInitDialog() override;
    void accept() override;

  private:
    QString shown_[2];
};

// The animation panel (template 136), modeless.
class CAnimDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CAnimDlg(QWidget* parent = nullptr);
    int slot = 0;
    void OnInitDialog() override;
    // Command 2001 from the view: the step button shows the step.
    void Refresh();
    void OnCommand(int id);
    void OnRadio(int id);
    void accept() override;
    void reject() override;
};

// Asteroid display (template 170).
class CAstDispDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CAstDispDlg(QWidget* parent = nullptr);
    int slot = 0;
    int mode = 0;           // 551-553
    bool flag_502 = false;
    double value_471 = 0, value_472 = 0;
    bool mpcorb = false;    // 319
    unsigned count = 10000; // 369
    bool no_limit = false;  // 370
    void OnInitDialog() override;
    void accept() override;

  private:
    void rules();
};

// 1 on OK, 0 cancelled.
int asteroid_display_dialog(QWidget* parent, int slot);

// The three class modes of class 9 (template 173).
class CClassModeDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CClassModeDlg(QWidget* parent = nullptr);
    int choice = 0;
    void OnInitDialog() override;
    void accept() override;
};

// Comet display (template 174): one value that a check switches on.
class CCometDispDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CCometDispDlg(QWidget* parent = nullptr);
    bool on = false;
    double value = 0;
    void OnInitDialog() override;
    void accept() override;
};

// Background colours (template 149).
class CBgndDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CBgndDlg(QWidget* parent = nullptr);
    int mode = 0; // 551-555
    bool flags[2] = {false, false};
    int colours[4] = {0, 0, 0, 0};
    void OnInitDialog() override;
    void accept() override;
};

// The CCD frame panel (template 126), modeless.
class CCCDFrameDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CCCDFrameDlg(QWidget* parent = nullptr);
    int slot = 0;
    bool shown = false, check_308 = false, check_238 = false, secondary = false;
    int angle = 0;           // whole degrees
    double focal_length = 80; // inches as stored; shown in millimetres in metric form
    unsigned binning[2] = {1, 1};
    int camera = 0;
    bool metric = true;
    int colour = 0;
    int pixels[2] = {0, 0};
    QString secondary_text;
    double field[2] = {0, 0}; // degrees
    double pixel_size[2] = {0, 0}; // micrometres
    void OnInitDialog() override;
    // -1 fills the camera list; else takes the camera selected in it.
    void ShowCamera(int choice);
    // The focal length as the panel shows it and stores it: millimetres or inches.
    double shown_focal_length() const;
    void ReadControls();
    void Step(int sign);
    void accept() override;
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget* cameras_;
    QString focal_text_;
    bool filling_ = false;
    void post(int command);
};

// The overlay tool window (template 177), modeless.
class COverlayEditDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit COverlayEditDlg(QWidget* parent = nullptr);
    int mode = 0; // 551-554
    int colour = 0;
    void OnInitDialog() override;
    void accept() override;
    void reject() override;

  private:
    void post(int code);
};

// Ephemeris items (template 148).
class CEphemItemsDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CEphemItemsDlg(QWidget* parent = nullptr);
    unsigned items = 0;
    double number = 0;
    void OnInitDialog() override;
    void accept() override;
};

// Ephemeris (template 176).
class CEphemDlg : public OptionDialog {
    Q_OBJECT
  public:
    CEphemDlg(int slot, QWidget* parent = nullptr);
    int slot;
    QString step_text;
    unsigned count = 0;
    bool flag = false; // 353
    void OnInitDialog() override;
    void accept() override;
    void OnItems();
};

// The class table (template 129).
class CFullDataDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CFullDataDlg(QWidget* parent = nullptr);
    int words[15] = {};
    int limits[15] = {}; // tenths of a magnitude
    int colours[15] = {};
    int asteroid_mode = 0;
    bool check_306 = false, check_307 = false;
    void OnInitDialog() override;
    void accept() override;
};
