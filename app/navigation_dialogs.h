// The navigation choosers: the ten view directions, and the buttons of the twenty zoom levels
// or of the solar-system bodies.
#pragma once

#include <QDialog>

// Ten view directions: eight compass points, the zenith and the nadir. choice 0..9 after a
// direction button, -1 after Cancel.
class CHorizDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHorizDlg(QWidget* parent = nullptr);
    int choice = -1;
};

// Buttons made at run time: mode 0 the zoom levels 1..20, 1 a body to find, 2 the home body.
// `choice` is the preselected index on entry (-1 none) and the chosen one on exit (-1 none).
class CSelLevelDlg : public QDialog {
    Q_OBJECT
  public:
    CSelLevelDlg(int mode, int choice, QWidget* parent = nullptr);
    int mode = 0;
    int choice = -1;

  protected:
    void showEvent(QShowEvent* event) override;
};

// The label of body b on its button: its name cut before a blank that precedes '('.
QString body_button_label(int body);

// The view-direction command: the centre (frame 2) for direction k at a chart altitude of
// `altitude` radians for the compass points. out = (azimuth, altitude), radians.
void view_direction(int k, double altitude, double out[2]);
