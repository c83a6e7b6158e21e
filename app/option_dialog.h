// The common frame of the option dialogs: controls named by their control numbers (so that
// the commands and the tests find them), laid out on one grid, check-follow rules, number
// fields checked against their ranges on OK, colour buttons with swatches, and the title-bar
// help button that opens the dialog's help key.
#pragma once

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <string>
#include <vector>

// A push button that paints a colour swatch (plain) or a pen sample of a colour word over its
// face. The word is borrowed from the dialog that owns it.
class SwatchButton : public QPushButton {
    Q_OBJECT
  public:
    SwatchButton(int* colour_word, bool plain, QWidget* parent);
    int* word;
    bool plain;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A three-state box that steps unchecked, checked, third state, as the old three-state
// buttons did.
class TriStateBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit TriStateBox(QWidget* parent) : QCheckBox(parent) { setTristate(true); }

  protected:
    void nextCheckState() override;
};

// What Enter does while Cancel holds the focus: OK stays the default, or Cancel takes Enter
// (as every push button of a plain QDialog does while it holds the focus).
enum class CancelTakesEnter { kNo, kWhenFocused };

// The OK ("1") and Cancel ("2") buttons at the end of `row`, mask 1 OK, 2 Cancel, 3 both. OK is
// the default; they call accept() and reject() and take texts 800 and 801.
void add_ok_cancel(QDialog* dialog, QBoxLayout* row, int mask, CancelTakesEnter cancel_enter);

class OptionDialog : public QDialog {
    Q_OBJECT
  public:
    // `help_key`: the topic of the help button (null or "": the current global key, else
    // "@" and the dialog's class name).
    OptionDialog(QWidget* parent, const char* help_key);

    template <class T> T* control(int id) const { return findChild<T*>(QString::number(id)); }
    bool checked(int id) const;
    void set_checked(int id, bool on);
    QString text(int id) const;
    void set_text(int id, const QString& text);
    // The checked radio of a group as its position from `first` (-1 none); setting -1 clears
    // every radio of the group.
    int radio_index(int first, int count) const;
    void set_radio_index(int first, int count, int index);
    // Enables a control (and does nothing for a control the dialog lacks).
    void enable(int id, bool on);

    // Number fields as the framework's data exchange reads them: false (with the standard
    // message, the field focused) when the text is no number or lies outside lo..hi.
    bool read_double(int id, double lo, double hi, double* out);
    bool read_unsigned(int id, unsigned lo, unsigned hi, unsigned* out);
    // A number shown as the data exchange writes it (15 significant digits). read_double
    // gives back the number itself while its text is left as shown: the text is rounded.
    void show_double(int id, double value);
    void show_unsigned(int id, unsigned value);
    // place_dialog with the place remembered for the dialog's template.
    void place_by_template(int template_id);
    // The help topic the button opens now.
    const char* help_topic() const;

    // Fills the controls from the members (once, before the first run) and runs the dialog.
    int exec() override;
    void init_once();
    // Fills the controls from the members; each dialog's own.
    virtual void OnInitDialog() {}

  protected:
    bool event(QEvent* event) override;
    // Layout: each call places one control in cell (row, column) spanning `span` columns.
    QCheckBox* add_check(int id, int row, int column, int span = 1);
    QCheckBox* add_tristate(int id, int row, int column, int span = 1);
    QRadioButton* add_radio(int id, int row, int column, int span = 1);
    QLineEdit* add_edit(int id, int row, int column, int span = 1);
    QLabel* add_label(int id, int row, int column, int span = 1);
    QPushButton* add_button(int id, int row, int column, int span = 1);
    SwatchButton* add_swatch(int id, int* word, bool plain, int row, int column, int span = 1);
    QComboBox* add_combo(int id, int row, int column, int span = 1);
    // Radios first..first+count-1 as one exclusive group.
    QButtonGroup* group_radios(int first, int count);
    // The OK ("1") and Cancel ("2") buttons below the grid, mask 1 OK, 2 Cancel, 3 both; they
    // call accept() and reject() and take texts 800 and 801. Enter with Cancel focused is OK.
    void add_ok_cancel(int mask);

    QGridLayout* grid;
    const char* help_key;

  private:
    bool initialised_ = false;
    mutable std::string class_topic_;
    struct Shown {
        int id;
        QString text;
        double value;
    };
    std::vector<Shown> shown_;
};

// Text `number` with one integer put in: used as a format only when its one conversion is a
// "%d" (a translated text must not read past the argument), else the number follows the text.
std::string format_with_number(int number, int value);
