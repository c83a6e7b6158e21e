// The observer-site dialog: longitude, latitude and height of the site, the home body, the
// geocentric and refraction switches and the three weather values.
#pragma once

#include <QDialog>
#include <string>

class CLocationDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CLocationDlg(int slot, QWidget* parent = nullptr);

    // Filled by the caller before exec() and read after it.
    int slot = 0;
    int geocentric = 0;        // check 501
    int refraction = 0;        // check 357
    int home_body = 3;         // combo 313
    std::string weather[3];    // humidity, temperature, pressure as typed (edits 474..476)
    // The results of OK: radians east and north, metres.
    double longitude = 0.0, latitude = 0.0, height = 0.0;
    // Which of the three site edits the user changed: the engine writes them rounded to a
    // second of arc and a metre, so an untouched edit must not be stored back.
    bool site_edited[3] = {false, false, false};

    // Reads the controls; on bad angles shows text 136, 137 or 138 and stays open.
    void accept() override;
    // Button 327: a site from a place name.
    void ImportSite();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fill_site_edits();
    bool initialised_ = false;
    std::string shown_[3];
};

// A height text: a number with an optional unit word whose first letter is A (astronomical
// units), F (feet) or K (kilometres); metres otherwise. False when no number reads.
bool parse_site_height(const char* text, double* metres);
// The value part of a weather menu label: the text after its first ':', or, in a label that
// has none, after the label's own words (`label`); blanks cut on both sides.
std::string weather_value(const char* menu_label, const char* label);
