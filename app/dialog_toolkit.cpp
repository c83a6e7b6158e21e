// The dialog toolkit: prompts, list picks, choosers, swatches, control texts and placement.
#include "app/dialog_toolkit.h"
#include "platform/ascii_case.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "engine/core/name_lists.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "info/pick_texts.h"
#include "platform/paths.h"

// Runs the modal dialogs in which the user types an answer or picks a list entry, a colour or a
// file, and hands the result back as plain text or numbers. Labels are fetched by text number,
// mapped to the program's letters and put into controls found by object name, which is the control
// number in decimal. The numbered prompt and the list pick read the last answer from the
// configuration, run the dialog and store the new answer only on success. The globals here carry
// help key, click mode and positions between calls, so a function that borrows the help key must
// put it back.
const char* current_help_key = nullptr;
// When nonzero, a change of the current row or a click accepts a ListObjects dialog at once.
int single_click_choice = 0;
// Copied from the list dialog after each run, so it tells only about the latest one.
int chosen_by_click = 0;
int oem_conversion = 0;
// A negative x means not placed yet; place_dialog then fills in the pair, and later dialogs of
// that kind open at the same spot. An index of -1 preselects no row.
int prompt_x = -1, prompt_y = -1, list_x = -1, list_y = -1, list_remembered_index = -1;

namespace {

// The code page 437 letters above 127 that the lists of the old data files use, as Latin-1.
char oem_to_latin1(unsigned char c) {
    static const unsigned char table[128] = {
        0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC,
        0xC4, 0xC5, 0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2,
        0xA3, 0xA5, 0x50, 0x66, 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x2B,
        0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB, 0x2D, 0x2D, 0x2D, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B,
        0x2B, 0x2B, 0x7C, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B,
        0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,
        0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2D, 0x2D, 0x7C, 0x7C, 0x2D, 0x61, 0xDF,
        0x47, 0x70, 0x53, 0x73, 0xB5, 0x74, 0x46, 0x54, 0x4F, 0x64, 0x38, 0x66, 0x65, 0x6E,
        0x3D, 0xB1, 0x3E, 0x3C, 0x7C, 0x7C, 0xF7, 0x7E, 0xB0, 0xB7, 0xB7, 0x76, 0x6E, 0xB2,
        0x2B, 0xA0};
    // Codes below 128 pass unchanged and the rest index the table from 0, so code 130 reads entry
    // 2. The table needs all 128 entries to cover every byte.
    return c < 128 ? char(c) : char(table[c - 128]);
}

QString oem_text(const char* text) {
    std::string s(text ? text : "");
    // The cast matters where char is signed: a letter above 127 would otherwise arrive as a
    // negative number.
    for (char& c : s) c = oem_to_latin1(static_cast<unsigned char>(c));
    return QString::fromLatin1(s.c_str());
}

QWidget* parent_or_main(QWidget* dialog) {
    if (dialog->parentWidget()) return dialog->parentWidget()->window();
    // This can be null or the dialog itself, so the caller has to check for both.
    return QApplication::activeWindow();
}

QRect available_screen(QWidget* dialog) {
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The top-left that centres the dialog over its parent (or over the screen without one).
QPoint centred_over_parent(QWidget* dialog) {
    // The size has to be settled first, as the centring below depends on the dialog's width and
    // height.
    dialog->adjustSize();
    const QRect d = dialog->frameGeometry();
    QWidget* parent = parent_or_main(dialog);
    const QRect p = parent && parent != dialog ? parent->frameGeometry() : available_screen(dialog);
    // The old rectangles had their right and bottom edges outside: left + width.
    const int pl = p.left(), pr = p.left() + p.width(), pt = p.top(), pb = p.top() + p.height();
    // The dialog's own position cancels out and only its size counts. A parent at left 100 with
    // width 800 and a dialog 300 wide give (100 + 900 - 300) / 2 = 350.
    return {(pl + pr + d.left() - (d.left() + d.width())) / 2,
            (pb + pt + d.top() - (d.top() + d.height())) / 2};
}

QPushButton* make_button(QDialogButtonBox* box, QDialogButtonBox::StandardButton which,
                         const char* name) {
    QPushButton* b = box->addButton(which);
    // set_dialog_texts finds the button by this name, so it must be the control number used in the
    // text tables.
    b->setObjectName(name);
    return b;
}

} // namespace

// ---- control texts -----------------------------------------------------------------------

std::string dialog_text(unsigned word) {
    char text[80] = {0};
    // The low 14 bits are the text number and the two bits above are switches: 0x4000 keeps the
    // markup, 0x8000 cuts the text at its first percent sign.
    copy_text_string(int(word & 0x3FFF), text, sizeof text);
    if (!(word & 0x4000)) strip_dialog_markup(text);
    if (word & 0x8000) {
        if (char* percent = std::strchr(text, '%')) {
            while (percent > text && (percent[-1] == ' ' || percent[-1] == '%')) --percent;
            *percent = 0;
        }
    }
    std::string s(text);
    // Without the 0x8000 switch only the "%d" itself is taken out and the text around it stays.
    for (size_t at; (at = s.find("%d")) != std::string::npos;) s.erase(at, 2);
    return s;
}

void set_dialog_texts(QWidget* dialog, const DialogText* table) {
    // A row with control 0 ends the table, so every table needs one.
    for (const DialogText* row = table; row && row->control != 0; ++row) {
        const QString text = program_text(dialog_text(row->word).c_str());
        // Zero has already ended the loop, so this catches the negative numbers, which stand for
        // the window title.
        if (row->control < 1) {
            dialog->setWindowTitle(text);
            continue;
        }
        // A number with no matching control gives null, all the casts below then fail, and the row
        // is passed over.
        QWidget* control = dialog->findChild<QWidget*>(QString::number(row->control));
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(text);
    }
}

void set_ok_cancel_texts(QWidget* dialog, int mask) {
    // Bit 1 of the mask asks for the OK text and bit 2 for Cancel. An unwanted row gets -9999
    // rather than 0, because 0 would end the table before the Cancel row.
    const DialogText rows[] = {{(mask & 1) ? 1 : -9999, 800}, {(mask & 2) ? 2 : -9999, 801}, {0, 0}};
    for (const DialogText* row = rows; row->control; ++row) {
        // Passed on, a negative control would overwrite the window title.
        if (row->control < 0) continue;
        const DialogText one[] = {*row, {0, 0}};
        set_dialog_texts(dialog, one);
    }
}

// ---- placement ---------------------------------------------------------------------------

void place_dialog(QWidget* dialog, int* x, int* y) {
    // Only x is tested. The computed point is written back through the pointers, so the caller's
    // variables keep it for the next dialog.
    if (*x < 0) {
        const QPoint c = centred_over_parent(dialog);
        *x = c.x();
        *y = c.y();
    }
    dialog->move(*x, *y);
}

void keep_dialog_position(QWidget* dialog, int i, int restore) {
    // window_state is used for slots 0 to 9 only; any other number neither saves nor moves
    // anything.
    if (i < 0 || i > 9) return;
    if (!restore) {
        const QPoint p = dialog->frameGeometry().topLeft();
        window_state.dialog_x[i] = int16_t(p.x());
        window_state.dialog_y[i] = int16_t(p.y());
        return;
    }
    QPoint p(window_state.dialog_x[i], window_state.dialog_y[i]);
    // A saved (0, 0) counts as no saved position.
    if (p.x() == 0 && p.y() == 0) p = centred_over_parent(dialog);
    const QRect screen = available_screen(dialog);
    const QSize size = dialog->frameGeometry().size();
    // The right and bottom limits come first so that the left and top limits win. On a screen from
    // 0 to 1024, a 300 wide dialog saved at 900 moves to 724; one 1200 wide gets -176 here and 0
    // below.
    p.setX(std::min(p.x(), screen.left() + screen.width() - size.width()));
    p.setY(std::min(p.y(), screen.top() + screen.height() - size.height()));
    // Also kept inside at the top and left: a dialog whose title bar is off screen cannot be
    // moved back by the user.
    p.setX(std::max(p.x(), screen.left()));
    p.setY(std::max(p.y(), screen.top()));
    dialog->move(p);
    // The corrected position replaces the saved one, so the slot matches where the dialog now
    // stands.
    window_state.dialog_x[i] = int16_t(p.x());
    window_state.dialog_y[i] = int16_t(p.y());
}

// ---- the prompt --------------------------------------------------------------------------

CEditDlg::CEditDlg(const QString& prompt, const QString& answer) {
    setObjectName("CEditDlg");
    setWindowTitle("PORLA");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setObjectName("351");
    label->setWordWrap(true);
    edit_ = new QLineEdit(answer, this);
    edit_->setObjectName("107");
    edit_->setMaxLength(255);
    edit_->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(this);
    make_button(buttons, QDialogButtonBox::Ok, "1")->setDefault(true);
    make_button(buttons, QDialogButtonBox::Cancel, "2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    // This looks the buttons up by name, so it must follow their creation.
    set_ok_cancel_texts(this, 3);
    // With the proposal selected, the first key typed replaces it.
    edit_->selectAll();
}

QString CEditDlg::answer() const {
    return edit_->text();
}

namespace {

// The prompt dialog on a prompt text and a proposed answer; 0 OK (answer in out), -1 not.
int run_prompt(char* out, size_t size, const char* prompt, const char* proposed) {
    // Without a buffer no dialog is shown. On Cancel, too, the buffer keeps what it held.
    if (!out || size == 0) return -1;
    CEditDlg dialog(program_text(prompt), program_text(proposed));
    dialog.adjustSize();
    // All prompts share this pair of coordinates, whichever text they show.
    place_dialog(&dialog, &prompt_x, &prompt_y);
    if (dialog.exec() != QDialog::Accepted) return -1;
    const QByteArray answer = dialog.answer().toLatin1();
    // An answer longer than the buffer is cut to size - 1 characters and still ends in a
    // terminator.
    std::snprintf(out, size, "%s", answer.constData());
    return 0;
}

} // namespace

int prompt_with_text(char* out, size_t size, const char* prompt) {
    // Nothing is proposed or remembered here, and the help key stays as the caller set it.
    return run_prompt(out, size, prompt, "");
}

int prompt_text(char* out, size_t size, int prompt, int remember) {
    const char* kept_key = current_help_key;
    char help_key[32];
    // Prompt 101 with remember 4101 gives the help topic "@Edit101" and the configuration key
    // "DLG_4101". A remember of 0 proposes nothing and stores nothing.
    std::snprintf(help_key, sizeof help_key, "@Edit%d", prompt);
    current_help_key = help_key;
    char key[32];
    std::snprintf(key, sizeof key, "DLG_%d", remember);
    char text[1000] = {0};
    copy_text_string(prompt, text, sizeof text);
    const int result = run_prompt(out, size, text, remember ? get_config(key) : "");
    // An empty answer confirmed with OK is stored as well, replacing the older one; Cancel leaves
    // it in place.
    if (result == 0 && remember) set_config(key, out);
    // The help key points into a local array, so it has to be restored before this function
    // returns.
    current_help_key = kept_key;
    return result;
}

// ---- the list pick -----------------------------------------------------------------------

ListObjects::ListObjects(int title, char** entries, int count) : title_(title) {
    setObjectName("ListObjects");
    setWindowTitle("PORLA");
    auto* layout = new QVBoxLayout(this);
    char text[1000] = {0};
    copy_text_string(title, text, sizeof text);
    auto* heading = new QLabel(program_text(text), this);
    heading->setObjectName("111");
    list_ = new QListWidget(this);
    list_->setObjectName("109");
    list_->setMinimumSize(360, 260);
    for (int i = 0; i < count; ++i)
        list_->addItem(oem_conversion ? oem_text(entries[i]) : program_text(entries[i]));
    // The row is preselected before the signals are connected; otherwise, in single-click mode,
    // the preselection itself would choose and close the dialog. An index outside the list is
    // ignored.
    if (list_remembered_index >= 0 && list_remembered_index < count) {
        list_->setCurrentRow(list_remembered_index);
        list_->scrollToItem(list_->item(list_remembered_index), QAbstractItemView::PositionAtTop);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = make_button(buttons, QDialogButtonBox::Ok, "1");
    QPushButton* cancel = make_button(buttons, QDialogButtonBox::Cancel, "2");
    ok->setDefault(true);
    // OK goes through choose instead of straight to accept, since choose is what records the row.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { choose(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { choose(true); });
    // In single-click mode moving with the arrow keys chooses too, because that also changes the
    // current row.
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (single_click_choice) choose(true);
    });
    // A click on the entry that is already current changes no selection, but chooses too.
    connect(list_, &QListWidget::itemClicked, this, [this] {
        // A click on another row has already chosen through currentRowChanged and hidden the
        // dialog; the visibility test keeps it from choosing twice.
        if (single_click_choice && isVisible()) choose(true);
    });
    layout->addWidget(heading);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    // The general button texts go in first so that the special ones below can replace them.
    set_ok_cancel_texts(this, 3);
    if (title_ == 1031) { // the user-catalogue list: its buttons say what they do there
        ok->setText(program_text(dialog_text(1544).c_str()));
        cancel->setText(program_text(dialog_text(1272).c_str()));
    }
}

void ListObjects::choose(bool click) {
    // This is -1 when no row is current, and the dialog is still accepted.
    result_index = list_->currentRow();
    by_click = click ? 1 : 0;
    // The top entry is what the next list of this kind opens with.
    if (result_index >= 0) {
        // A point just inside the list's corner finds the first visible row. With row 12 at the
        // top and row 15 chosen, result_index is 15 and the remembered index 12.
        const QModelIndex top = list_->indexAt(QPoint(2, 2));
        list_remembered_index = top.isValid() ? top.row() : result_index;
    }
    accept();
}

int choose_from_entries(int title, const std::vector<std::string>& entries) {
    std::vector<char*> pointers;
    // The pointers refer to the caller's strings and hold only while the entries are unchanged,
    // which covers the whole run of the dialog.
    for (const std::string& e : entries) pointers.push_back(const_cast<char*>(e.c_str()));
    ListObjects dialog(title, pointers.data(), int(pointers.size()));
    dialog.adjustSize();
    place_dialog(&dialog, &list_x, &list_y);
    const bool ok = dialog.exec() == QDialog::Accepted;
    chosen_by_click = dialog.by_click;
    // Cancel gives -2, while OK with no current row gives -1.
    return ok ? dialog.result_index : -2;
}

// As pick_from_list, proposing list_remembered_index and keeping nothing.
static int run_list_dialog(int title, const char* file, char* out, int column, int width) {
    int count = 0;
    // The loaded entries belong to this function, which releases them below once the dialog is
    // gone.
    char** entries = api_load_name_list(file, column, width, &count);
    if (!entries) return -2;
    // Only the first seven letters are compared, in either case, so any file name starting with
    // "scratch" counts.
    const bool scratch = ascii_strncasecmp(bare_name(file).c_str(), "scratch", 7) == 0;
    int index = -1;
    bool ok = false;
    {
        ListObjects dialog(title, entries, count);
        dialog.adjustSize();
        place_dialog(&dialog, &list_x, &list_y);
        ok = dialog.exec() == QDialog::Accepted;
        index = dialog.result_index;
        chosen_by_click = dialog.by_click;
        // For these lists the shown row is exchanged for the entry's own position, which then
        // selects the line to read. It must happen before the entries are freed, as the entry's
        // text is needed.
        if (ok && scratch && index >= 0 && index < count)
            index = name_list_position(entries[index]);
    }
    TRACKED_FREE(entries);
    out[0] = 0;
    if (!ok) return -2;
    if (index < 0) return -1;
    // The chosen entry's line (the file's first line is its heading), from the file the
    // entries came from: the user's own copy, else the one the data-path search finds.
    FILE* f = open_user_file(file);
    if (!f) f = open_data_file(file, "rb");
    if (!f) return -1;
    char line[210];
    // Index 0 takes two reads: the heading, then the first entry. If the file ends too early the
    // text is empty, but the index is still returned.
    for (int i = 0; i < index + 2; ++i) {
        if (!read_trimmed_line(line, 209, f)) {
            line[0] = 0;
            break;
        }
    }
    std::fclose(f);
    // The caller's buffer must hold at least 209 bytes: up to 208 characters and the terminator.
    std::snprintf(out, 209, "%.208s", line);
    return index;
}

int pick_from_list(int title, const char* file, char* out, int column, int width) {
    char key[32];
    std::snprintf(key, sizeof key, "LIS_%d", title);
    const char* kept_help = current_help_key;
    static char help_key[32];
    // A key the caller has already set takes precedence; otherwise the configuration key, such as
    // "LIS_905", doubles as the help topic.
    if (!current_help_key) {
        std::snprintf(help_key, sizeof help_key, "%s", key);
        current_help_key = help_key;
    }
    // This replaces what the last list left in the variable. A stored value without a number reads
    // as 0, the first row.
    list_remembered_index = std::atoi(get_config(key));
    const int result = run_list_dialog(title, file, out, column, width);
    // Negative results mean that nothing was picked, so the older choice stays stored.
    if (result >= 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", result);
        set_config(key, value);
    }
    current_help_key = kept_help;
    return result;
}

// ---- choosers ----------------------------------------------------------------------------

int choose_color(QWidget* parent, int* colour_word) {
    // Red is in the lowest byte, then green, then blue. The top byte holds the line style and
    // width that draw_swatch reads, and it survives the choice: 0x120000FF changed to pure green
    // becomes 0x1200FF00.
    const int w = *colour_word;
    const QColor initial(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(initial, parent, "PORLA");
    // Cancel returns an invalid colour; the word then stays as it was.
    if (!chosen.isValid()) return 0;
    *colour_word = int((unsigned(w) & 0xFF000000u) | unsigned(chosen.red()) |
                       unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16);
    return 1;
}

std::string choose_file(bool open, const char* extension, const char* name, const char* start) {
    // The dialog's own folder, not the process's: the engine's relative paths stay valid.
    QString folder;
    if (start && *start) {
        std::string s = start;
        // Only the folder part of start is used, and either kind of slash ends it: "charts/a.dat"
        // opens in "charts". With no slash the folder is left to Qt.
        const size_t cut = s.find_last_of("\\/");
        folder = cut == std::string::npos ? QString()
                                          : QString::fromLocal8Bit(
                                                resolve_path(s.substr(0, cut)).c_str());
    }
    QFileDialog dialog(nullptr, "PORLA", folder);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Added only when the user types a name without an extension.
    if (extension && *extension) dialog.setDefaultSuffix(QString::fromLatin1(extension));
    const QString pattern = QString::fromLatin1(name ? name : "");
    // A name with a star is a filter, its parts changed from semicolons to the blanks Qt expects:
    // "*.a;*.b" becomes "*.a *.b". Any other name is proposed as the file.
    if (pattern.contains('*'))
        dialog.setNameFilter(pattern.split(';').join(' '));
    else if (!pattern.isEmpty())
        dialog.selectFile(pattern);
    // An empty string tells the caller that no file was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toLocal8Bit().toStdString();
}

// ---- swatches ----------------------------------------------------------------------------

void draw_swatch(QPainter& p, const QRect& r, int colour_word, bool fill) {
    const QColor colour(colour_word & 0xFF, (colour_word >> 8) & 0xFF, (colour_word >> 16) & 0xFF);
    if (fill) {
        p.fillRect(r, colour);
    } else {
        const int style = (colour_word >> 24) & 0xF;
        const int width = (colour_word >> 28) + 1;
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
        // A word with its top bit set is negative and yields a width of 0 or less, which is raised
        // to 1 here.
        QPen pen(colour, std::max(width, 1));
        // Style 5 draws no line at all, and numbers past the table fall back to solid.
        pen.setStyle(style <= 5 ? styles[style] : Qt::SolidLine);
        p.setPen(pen);
        const int y = r.top() + r.height() / 2;
        p.drawLine(r.left(), y, r.right(), y);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The frame comes last so that it lies over the sample. An outline reaches one pixel past its
    // rectangle's width and height, hence the reduction by 1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

QString shown_text(const char* text) {
    // The same switch governs the list entries, so text shown elsewhere through this function
    // matches them.
    return oem_conversion ? oem_text(text) : program_text(text);
}

QString program_text(const char* text) {
    // The mapping changes letters in place, so it works on a copy and the caller's text stays as
    // it was. Null gives an empty string.
    std::string letters(text ? text : "");
    map_language_chars(letters.data());
    return QString::fromLatin1(letters.c_str());
}
