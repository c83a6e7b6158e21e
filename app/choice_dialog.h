// The choice dialog of the right-click pick (CChoiceDlg): a message of several lines above up
// to six buttons in two columns, and the button set that belongs to the picked object.
#pragma once

#include <QDialog>
#include <QPoint>
#include <string>
#include <vector>

// The labels of a button text: every '^' with an even number of '^' before it opens a label,
// the next closes it, and the character just before the closing '^' goes with it.
std::vector<std::string> choice_labels(const std::string& text);

// The buttons of the pick dialog for an object kind and class (engine parameters 64 and 126)
// and the other values the extras depend on: labels and their action codes (at most six).
struct PickButtons {
    std::vector<std::string> labels;
    std::vector<int> codes;
};
struct PickFacts {
    int kind = 0;            // parameter 64
    int object_class = -1;   // parameter 126
    int sub_kind = 0;        // parameter 68
    int number = 0;          // parameter 90
    double time_value = 0;   // parameter 167
    bool image_index = false; // the image-list entry is an index file (".idx")
};
PickButtons pick_buttons(const PickFacts& facts);

class CChoiceDlg : public QDialog {
    Q_OBJECT
  public:
    // `message`: lines separated by any run of characters below 32.
    CChoiceDlg(QWidget* parent, const std::string& message, const std::vector<std::string>& labels);
    const std::vector<std::string>& lines() const { return lines_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::string> lines_;
    int char_width_ = 8, line_height_ = 16;
};

// Runs the pick dialog on the identify text and answers the action code of the button pressed
// (0 for Esc or closing the window). With `at` (a point of the screen, the click) the dialog
// opens beside it, inside the screen; without it at its kept position.
int pick_object_dialog(int slot, const char* text, const QPoint* at = nullptr);
