// Services shared by the dialogs of porla8: the one-line prompt whose answers are kept in the
// configuration under "DLG_<n>", the list pick that keeps its place under "LIS_<title>", the
// colour and file choosers, colour and pen swatches, control texts from the text table,
// dialog placement (one kept place per dialog kind, ten places saved with the window state),
// and the current help key that context help opens.
#pragma once

#include <QDialog>
#include <cstddef>
#include <string>
#include <vector>

#include "info/pick_texts.h"

class QListWidget;
class QLineEdit;
class QLabel;
class QPainter;
class QRect;

// ---- program-wide values ----
// Help topic of the dialog now open (null: none). Borrowed: the text outlives the dialog.
extern const char* current_help_key;
// While set, a selection change in the list dialog already chooses.
extern int single_click_choice;
// Set when the last list choice came from a double click or a single-click choice.
extern int chosen_by_click;
// List entries are converted from the OEM character set before they are shown.
extern int oem_conversion;
// Prompt and list places (x = -1: not placed yet) and the list's remembered index.
extern int prompt_x, prompt_y, list_x, list_y, list_remembered_index;

// ---- prompts and lists ----
// Asks text `prompt` in a one-line dialog. With `remember` non-zero the last answer kept under
// "DLG_<remember>" is proposed and the new answer kept there. The answer goes into `out`
// (`size` bytes, cut to fit). 0 OK, -1 cancelled (out unchanged).
int prompt_text(char* out, size_t size, int prompt, int remember);
// As prompt_text with the prompt given as text; nothing is kept.
int prompt_with_text(char* out, size_t size, const char* prompt);
// The list dialog on entries given by the caller (title text `title`): the chosen index, -1
// none, -2 cancelled.
int choose_from_entries(int title, const std::vector<std::string>& entries);
// Lets the user choose a line of a list file (entries from `column`, `width` characters; the
// first line of the file is its heading). The chosen file line goes into `out` (at least 209
// bytes). Answers the chosen index, -1 OK without a choice, -2 cancelled or no list. The
// choice is kept under "LIS_<title>" and proposed the next time.
int pick_from_list(int title, const char* file, char* out, int column, int width);

// ---- choosers ----
// The colour dialog on the low 24 bits of a colour word (red in the low byte); on OK they are
// replaced and the top byte kept: 1. Otherwise 0 and the word unchanged.
int choose_color(QWidget* parent, int* colour_word);
// The file dialog (open or save). `name` is a file name or a pattern ("*.ps"); `start` a path
// whose folder the dialog starts in (null: the current folder). The process's current folder
// is left alone. Answers the chosen path in the program's own form, empty when cancelled.
std::string choose_file(bool open, const char* extension, const char* name, const char* start);

// A text of a data file as a control shows it: from the OEM character set when the
// conversion flag is on, else as program_text does.
QString shown_text(const char* text);

// A text of the program (a text table entry, a name, a caption) for a control or a title.
// The program's texts are Latin-1, except that in the languages whose high letters the text
// output maps, codes 128..165 and 225 are DOS letters (as the place lists and star names write
// the letters whose Latin-1 codes the program keeps for its own glyphs): those come out as their
// letters, not as control characters.
QString program_text(const char* text);

// ---- drawing helpers ----
// A colour swatch (fill) or a pen sample through the middle of a control's rectangle: style
// from bits 24-27 of the word, width from bits 28-30 plus one; a black frame round it. Called
// from the control's paint event with its painter.
void draw_swatch(QPainter& painter, const QRect& rect, int colour_word, bool fill);

// ---- control texts ----
// A row of a dialog's texts table: control id < 1 is the caption. The text word holds the
// text number in bits 0-13; 0x4000 keeps the '&' and '^' marks; 0x8000 cuts before the '%'.
struct DialogText {
    int control;
    unsigned word;
};
// The text shown for one text word (at most 79 characters).
std::string dialog_text(unsigned word);
// Sets the texts of a dialog's controls, found by their object names ("<control id>"); the
// table ends with a control id of 0.
void set_dialog_texts(QWidget* dialog, const DialogText* table);
// Bit 0: the OK button ("1") gets text 800; bit 1: the Cancel button ("2") text 801.
void set_ok_cancel_texts(QWidget* dialog, int mask);
// Removing the mark-up of a text for a control: strip_dialog_markup (info/pick_texts.h).

// ---- placement ----
// Places the dialog at (*x, *y); with *x < 0 first centres it over its parent (or the screen)
// and keeps that place in *x, *y.
void place_dialog(QWidget* dialog, int* x, int* y);
// restore 0: keeps the dialog's top-left as place i (0..9) of the window state. restore 1:
// moves it to place i (centred when the place is (0, 0)), pulled back inside the screen's
// available area, and keeps the result.
void keep_dialog_position(QWidget* dialog, int i, int restore);

// ---- the dialog classes ----
// The one-line prompt (template 107): control 351 the prompt, 107 the answer.
class CEditDlg : public QDialog {
    Q_OBJECT
  public:
    CEditDlg(const QString& prompt, const QString& answer);
    QString answer() const;

  private:
    QLineEdit* edit_;
};

// The list pick (template 103): control 109 the list, 111 the title.
class ListObjects : public QDialog {
    Q_OBJECT
  public:
    ListObjects(int title, char** entries, int count);
    int result_index = -1;    // the chosen entry, -1 none
    int by_click = 0;         // the choice came from a double click or a single-click choice
    QListWidget* list() const { return list_; }

  private:
    void choose(bool click);
    QListWidget* list_;
    int title_;
};
