// The user-object list "user_obj.nam": named sky positions the user adds from the chart
// centre, deletes, exports, goes to and uploads to a SkyComm controller.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class CUserObjDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CUserObjDlg(int slot, QWidget* parent = nullptr);

    int slot = 0;
    // The chart centre (minus the right ascension, declination; radians, J2000) given by the
    // caller, and after "go to" the chosen entry's.
    double position[2] = {0, 0};
    int port = 0;          // the telescope port (parameter 48)
    int skycomm = 0;       // the scope type is the SkyComm controller
    int selection = -1;
    int count = 0;

    // 1 add, 2 delete, 3 export, 4 go to, 5 upload: the five buttons.
    void RunMode(int mode);

  private:
    void fill_list();
    void update_buttons();
    std::vector<std::string> entries_;  // the file's entry lines without their line feeds
};

// The program-wide current user object (set by "go to"; -1 none).
extern int current_user_object;

// Reads an entry line's position: minus the right ascension and the declination, radians.
void parse_user_obj_position(const char* line, double* ra, double* dec);
// The entries of "user_obj.nam" (empty when it is missing or unreadable).
std::vector<std::string> read_user_objects();
// An entry line for a name at a position (minus RA, dec; radians), numbered 0.
std::string make_user_object_entry(const std::string& name, const double position[2]);
