// The dialogs that set how the chart itself looks: image overlays and the survey choice,
// mirroring and rotation, the legend, line styles, print margins, planet display, the
// position format, the coordinate grids and other measurement overlays, star display and
// object trails; and the class display dialog they share with the object-class settings.
// Each dialog's members are filled by its caller before the run and read after OK.
#pragma once

#include <QString>
#include <string>

#include "app/option_dialog.h"

class QPlainTextEdit;
class QScrollBar;

// Image display (template 180): check 501, check 502, a field-width window (edits 472, 473),
// the survey choice of the configuration value DSS_SURVEY.
class CImageDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CImageDlg(QWidget* parent = nullptr);
    bool images_shown = false; // 501
    bool flag_502 = false;
    double window[2] = {0, 180}; // degrees
    void OnInitDialog() override;
    void accept() override;
    // Button 223: stores the survey and overlay choice, then asks for the download.
    void OnDownload();
};

// Mirroring and rotation (template 111): two radio groups and the rotation in degrees.
class CInvDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CInvDlg(QWidget* parent = nullptr);
    int mirror = 0;       // 101-104
    int inversion = 0;    // 105-108
    double rotation = 0;  // degrees (119)
    void OnInitDialog() override;
    void accept() override;
};

// The legend (template 113): 19 item boxes over the legend bit word, three layout choices,
// the legend-shown flag and the caption text; box 141 also picks the second time zone.
class CLegendDlg : public OptionDialog {
    Q_OBJECT
  public:
    CLegendDlg(int slot, QWidget* parent = nullptr);
    int slot;
    unsigned bits = 0;     // parameter 39
    int layout_a = 0;      // bit 0 of 83 (553-554)
    int layout_b = 0;      // bits from 3 up of 83 (555-556)
    int layout_c = 0;      // bits 1-2 of 83 (558-560)
    bool shown = false;    // 307
    QString caption;       // lines joined by "\r\r\n"
    // The bit of box i (0..18) and whether a checked box clears it.
    static int box_bit(int i);
    static bool box_inverted(int i);
    void OnInitDialog() override;
    void accept() override;
    // Box 141 clicked on: the second time zone from the zone list (or typed).
    void OnTimeZone();

  private:
    QPlainTextEdit* caption_edit_;
};

// Pen style and width of a colour word (template 181). A style button ends the run with 0;
// Cancel ends it with 2 and leaves the caller's word alone.
class CLineStyleDlg : public OptionDialog {
    Q_OBJECT
  public:
    CLineStyleDlg(int style, int colour_word, QWidget* parent = nullptr);
    int style;
    int colour; // bits 28-31 the width 0..7, bits 24-27 clear
    int samples[5];
    void OnInitDialog() override;
    void OnStyle(int style);
    void OnWidth(int delta);
    void reject() override; // Cancel: result 2

  private:
    void refresh();
};

// Print margins (template 130) in inches or centimetres, and four side-label flags.
class CMarginsDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CMarginsDlg(QWidget* parent = nullptr);
    double margins[4] = {0, 0, 0, 0};
    bool labels[4] = {false, false, false, false};
    void OnInitDialog() override;
    void accept() override;
    void OnDefaults();
};

// Planet display (template 168): the surface-map variant, flags, two angles, the Moon's value,
// a contrast value, the brightness and contrast bars and three colours.
class CPlanetDispDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CPlanetDispDlg(QWidget* parent = nullptr);
    int body = 0;
    int variant[5] = {-1, -1, -1, -1, -1};
    unsigned fingerprint[5] = {0, 0, 0, 0, 0};
    int chosen = 0; // 0 none of the maps, 1..5 the listed variants
    bool flags[3] = {false, false, false};
    double angles[2] = {0, 0};
    bool flags2[2] = {false, false};
    double moon_value = 0; // 473
    double value_334 = 0;
    int c1 = 0, c2 = 256;
    int colours[3] = {0, 0, 0};
    void OnInitDialog() override;
    void accept() override;

  private:
    int shown_bars_[2] = {0, 0};
    QScrollBar* bar_318_;
    QScrollBar* bar_317_;
};

// Position format (template 146) with its live sample, and the chart's epoch.
class CRADecFmtDlg : public OptionDialog {
    Q_OBJECT
  public:
    CRADecFmtDlg(int slot, QWidget* parent = nullptr);
    int slot;
    int mode = 0;          // 551-554: degrees, hours, hours and minutes, h m s
    int precision = 0;     // 555-557
    int epoch_choice = 0;  // 558-562: J2000.0, B1950.0, of date, apparent, other
    QString epoch_text;    // 471, for the other epoch
    bool zero_fill = false; // 501
    int latlon_style = 0;  // 564-566
    int angle_style = 0;   // 567-569
    int units = 0;         // 570-571
    int sign2 = 0;         // 572-573: compass letters, signs
    // The format word of the controls' choices.
    int format_word() const;
    void OnInitDialog() override;
    void accept() override;
    void ShowSample();

  private:
    void read_controls();
};

// One coordinate grid (template 117).
class CSpacingDlg : public OptionDialog {
    Q_OBJECT
  public:
    CSpacingDlg(int slot, int kind, QWidget* parent = nullptr);
    int slot, kind;
    int colour = 0;
    bool automatic = false; // 146
    int ra_step = 0;        // 158-168
    QString epoch_text;     // 169
    int dec_step = 0;       // 147-157
    int system = 0;         // 551-554
    bool shown = false;     // 173
    void OnInitDialog() override;
    void accept() override;
    void OnStep(int id);
    void OnAutomatic();

  private:
    void read_controls();
    void show_steps();
};

// Which measurement overlays are on (template 118); each box runs its settings at once.
class CMeasurementsDlg : public OptionDialog {
    Q_OBJECT
  public:
    CMeasurementsDlg(int slot, QWidget* parent = nullptr);
    int slot;
    void OnInitDialog() override;
    void OnBox(int kind);
    void ShowBox(int kind);
};

// The settings of a measurement overlay (kinds 0..3 grids, 4..10 the others); 1 when the
// settings were changed (OK), else 0.
int edit_measurement(QWidget* parent, int slot, int kind);

// Star display (template 114).
class CStarDispDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CStarDispDlg(QWidget* parent = nullptr);
    bool check_137 = false, check_138 = false, check_287 = false;
    double values[6] = {0, 0, 0, 0, 0, 0}; // edits 142, 144, 143, 150, 155, 156
    unsigned saturation = 0;  // 338, 0..100
    unsigned rings = 0;       // 339, 0..50
    unsigned mask_a = 0, mask_b = 0;
    int colours[3] = {0, 0, 0};
    int band = 0;             // combo 313 (parameter 157)
    bool hide_287 = false;
    static const int kBoxes[10][3]; // control, text, bit
    void OnInitDialog() override;
    void accept() override;
    void OnBox();

  private:
    void read_boxes();
    void show_boxes();
};

// Trails of the selected object (template 175). Results: 1 OK, 324 make the trail, 325
// erase "tracks.uov", 0 cancelled.
class CTrailDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CTrailDlg(QWidget* parent = nullptr);
    int colour = 0;
    QString step_text;              // 471
    unsigned counts[3] = {0, 0, 0}; // 472, 473, 474
    bool check_501 = false, check_502 = false, check_355 = false;
    void OnInitDialog() override;
    void accept() override;

  private:
    bool read_controls();
    void apply_rules();
};

// Display of a class of objects or an overlay (template 121): shown mode, label flag, limits,
// field widths, colour and a More button whose kind the caller gives.
class CClassDispDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CClassDispDlg(QWidget* parent = nullptr);
    int kind_flags = 0;
    int colour = 0;
    QString title;
    int mode = 0;           // 551-554
    bool labels = false;    // 501
    double widths[2] = {0, 0}; // 472, 473
    QString magnitude;      // 471
    int more_kind = 0;      // 0 none, 1..5
    int slot = 0;
    // The runner of the More button's own dialog (set by the caller; kinds 1 to 5).
    int (*run_more)(QWidget* parent, int slot, int kind) = nullptr;
    void OnInitDialog() override;
    void accept() override;
    void OnMoreOptions();

  private:
    void magnitude_rule(int shown_mode);
};
