// The option dialogs' common frame.
#include "app/option_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/dialog_toolkit.h"
#include "app/help_viewer.h"
#include "engine/core/texts.h"
#include "platform/ui.h"

// Builds the frame that the option dialogs share: a grid of controls above a row of buttons, where
// a control's object name is its number in decimal. The add_ calls give these names and the
// accessors look controls up by them, so a number the dialog lacks is passed over quietly. A
// derived constructor adds the controls first; exec() or init_once() then runs OnInitDialog() once
// to fill them. Number fields remember what they showed, so that read_double() can return the
// unrounded value. A swatch button keeps a pointer to its colour word, which must outlive it.
SwatchButton::SwatchButton(int* colour_word, bool plain_colour, QWidget* parent)
    : QPushButton(parent), word(colour_word), plain(plain_colour) {
    setMinimumSize(48, 24);
}

void SwatchButton::paintEvent(QPaintEvent* event) {
    // The button face goes first, since the swatch is painted over it. The word is read at each
    // paint, so a changed colour shows after an update().
    QPushButton::paintEvent(event);
    if (!word) return;
    QPainter p(this);
    const QRect r = rect().adjusted(6, 6, -6, -6);
    // A plain swatch takes the low 24 bits alone; a pen sample gets the whole word.
    draw_swatch(p, r, plain ? (*word & 0xFFFFFF) : *word, plain);
}

// A text "Step %d" with 5 gives "Step 5", while "Step %s" is not used as a format and gives "Step
// %s 5". A width as in "%3d" also counts as foreign, because the letter must follow the percent
// sign directly.
std::string format_with_number(int number, int value) {
    char text[256] = {0};
    copy_text_string(number, text, sizeof text);
    int conversions = 0;
    bool only_d = true;
    for (const char* p = text; *p; ++p)
        if (*p == '%') {
            // "%%" prints a percent sign and takes no argument, so both characters are skipped
            // uncounted.
            if (p[1] == '%') {
                ++p;
                continue;
            }
            ++conversions;
            if (p[1] != 'd') only_d = false;
        }
    char out[300];
    if (conversions == 1 && only_d) std::snprintf(out, sizeof out, text, value);
    else std::snprintf(out, sizeof out, "%s %d", text, value);
    return out;
}

// The standard messages of the range checks (also used by dialogs that read fields by hand).
static void range_message(double lo, double hi, bool integer) {
    char text[160];
    if (integer)
        std::snprintf(text, sizeof text, "Please enter an integer between %.0f and %.0f.", lo, hi);
    else
        std::snprintf(text, sizeof text, "Please enter a number between %g and %g.", lo, hi);
    show_message_box(text, "PORLA", MB_OK_ONLY);
}

namespace {

// Room for the title bar's icon, help and close buttons and its margins, with the title
// drawn somewhat larger than the dialog's own font.
constexpr int kTitleBarButtonsPx = 160;

}  // namespace

OptionDialog::OptionDialog(QWidget* parent, const char* key) : QDialog(parent), help_key(key) {
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    grid = new QGridLayout;
    outer->addLayout(grid);
}

void OptionDialog::place_by_template(int template_id) {
    // One entry per template for the life of the program, starting at -1, -1. A later dialog of
    // the same template finds the entry already there, and map entries stay put when others are
    // added, so the two pointers hold.
    static std::map<int, std::pair<int, int>> places;
    auto it = places.try_emplace(template_id, -1, -1).first;
    place_dialog(this, &it->second.first, &it->second.second);
}

void OptionDialog::init_once() {
    if (initialised_) return;
    // Set before the virtual call, so that an OnInitDialog() that comes back here does not run
    // twice. The constructor cannot make this call, as it would not reach the derived class's
    // override. A panel that is not run through exec() needs init_once() called for it.
    initialised_ = true;
    OnInitDialog();
}

int OptionDialog::exec() {
    // Comes before the measuring, because OnInitDialog() may set the title.
    init_once();
    // The window manager shortens a title wider than its window ("Measu...erlays"): the
    // dialog is kept wide enough for its title beside the title bar's buttons.
    const int wanted = QFontMetrics(font()).horizontalAdvance(windowTitle()) + kTitleBarButtonsPx;
    // Raises the minimum and never lowers one that the dialog set itself.
    if (minimumWidth() < wanted) setMinimumWidth(wanted);
    return QDialog::exec();
}

const char* OptionDialog::help_topic() const {
    // A dialog without a topic of its own ("") takes the one its command set, as a dialog
    // without a key does.
    if (help_key && *help_key) return help_key;
    // Read when help is asked for, not when the dialog is built, so the key in force at that
    // moment counts.
    if (current_help_key && *current_help_key) return current_help_key;
    // Else the topic named after the dialog's class ("@CSatPassDlg").
    class_topic_ = std::string("@") + metaObject()->className();
    // The string is a member because the caller gets a bare pointer into it; a local would be gone
    // on return.
    return class_topic_.c_str();
}

bool OptionDialog::event(QEvent* e) {
    if (e->type() == QEvent::EnterWhatsThisMode) {
        // Leaving the mode at once turns the title-bar button into a plain help button: the user
        // gets the topic without having to click a control next.
        QWhatsThis::leaveWhatsThisMode();
        const char* topic = help_topic();
        if (topic && *topic) show_help(topic, 0, nullptr);
        update();
        return true;
    }
    return QDialog::event(e);
}

bool OptionDialog::checked(int id) const {
    const auto* b = control<QAbstractButton>(id);
    // A control that is missing counts as unchecked. A three-state box in its third state counts
    // as checked, so telling the two apart takes checkState().
    return b && b->isChecked();
}

void OptionDialog::set_checked(int id, bool on) {
    if (auto* b = control<QAbstractButton>(id)) b->setChecked(on);
}

QString OptionDialog::text(int id) const {
    // The kind is found by trying line edit, label, then button. Another kind, such as a combo
    // box, gives an empty string just as a missing control does.
    QWidget* w = control<QWidget>(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

void OptionDialog::set_text(int id, const QString& t) {
    QWidget* w = control<QWidget>(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
}

int OptionDialog::radio_index(int first, int count) const {
    // The radios must have consecutive numbers; the lowest checked one wins.
    for (int i = 0; i < count; ++i)
        if (checked(first + i)) return i;
    return -1;
}

void OptionDialog::set_radio_index(int first, int count, int index) {
    for (int i = 0; i < count; ++i) {
        auto* b = control<QAbstractButton>(first + i);
        // Gaps in the numbering are skipped but still count as positions.
        if (!b) continue;
        // An exclusive group keeps one radio checked; clearing all needs it open for a moment.
        QButtonGroup* g = b->group();
        const bool exclusive = g && g->exclusive();
        if (g && index < 0) g->setExclusive(false);
        b->setChecked(i == index);
        if (g && index < 0) g->setExclusive(exclusive);
    }
}

void OptionDialog::enable(int id, bool on) {
    if (QWidget* w = control<QWidget>(id)) w->setEnabled(on);
}

void OptionDialog::show_double(int id, double value) {
    const QString t = QString::number(value, 'g', 15);
    set_text(id, t);
    for (Shown& s : shown_)
        if (s.id == id) {
            // Replaces the earlier entry, so a field has one remembered number and an older one
            // cannot come back.
            s = {id, t, value};
            return;
        }
    shown_.push_back({id, t, value});
}

void OptionDialog::show_unsigned(int id, unsigned value) {
    set_text(id, QString::number(value));
}

// Writes *out on success alone. A field the dialog lacks succeeds and leaves *out as the caller
// set it.
bool OptionDialog::read_double(int id, double lo, double hi, double* out) {
    auto* e = control<QLineEdit>(id);
    if (!e) return true;
    // With 1/3 shown as 0.333333333333333, the untouched text returns the full 1/3. A remembered
    // value outside lo..hi is not taken here but goes through the check of the text below.
    for (const Shown& s : shown_)
        if (s.id == id && s.text == e->text() && s.value >= lo && s.value <= hi) {
            *out = s.value;
            return true;
        }
    bool ok = false;
    const double v = e->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) {
        // An empty field or a number out of range is told the limits; text such as "abc" is told
        // that a number is wanted.
        if (ok || e->text().trimmed().isEmpty()) range_message(lo, hi, false);
        else show_message_box("Please enter a number.", "PORLA", MB_OK_ONLY);
        e->setFocus();
        e->selectAll();
        return false;
    }
    *out = v;
    return true;
}

bool OptionDialog::read_unsigned(int id, unsigned lo, unsigned hi, unsigned* out) {
    auto* e = control<QLineEdit>(id);
    if (!e) return true;
    bool ok = false;
    // Parsed in 64 bits so that 4294967297 is still seen as too large; narrowed first, it would
    // become 1.
    const qulonglong v = e->text().trimmed().toULongLong(&ok);
    if (!ok || v < lo || v > hi) {
        range_message(lo, hi, true);
        e->setFocus();
        e->selectAll();
        return false;
    }
    *out = unsigned(v);
    return true;
}

namespace {
// The name set here is what control<T>(id) searches for. The widget comes back in its own type, so
// the caller can go on setting it up.
template <class T> T* place(QGridLayout* grid, T* w, int id, int row, int column, int span) {
    w->setObjectName(QString::number(id));
    grid->addWidget(w, row, column, 1, span);
    return w;
}
} // namespace

QCheckBox* OptionDialog::add_check(int id, int row, int column, int span) {
    return place(grid, new QCheckBox(this), id, row, column, span);
}

void TriStateBox::nextCheckState() {
    // Qt's own order puts the third state between unchecked and checked, hence the override.
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked
                  : checkState() == Qt::Checked ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
}

QCheckBox* OptionDialog::add_tristate(int id, int row, int column, int span) {
    return place(grid, new TriStateBox(this), id, row, column, span);
}

QRadioButton* OptionDialog::add_radio(int id, int row, int column, int span) {
    auto* r = place(grid, new QRadioButton(this), id, row, column, span);
    // Radios with the same parent would otherwise exclude one another across the whole dialog;
    // group_radios() sets which belong together.
    r->setAutoExclusive(false);
    return r;
}

QLineEdit* OptionDialog::add_edit(int id, int row, int column, int span) {
    return place(grid, new QLineEdit(this), id, row, column, span);
}

QLabel* OptionDialog::add_label(int id, int row, int column, int span) {
    return place(grid, new QLabel(this), id, row, column, span);
}

QPushButton* OptionDialog::add_button(int id, int row, int column, int span) {
    auto* b = place(grid, new QPushButton(this), id, row, column, span);
    // Push buttons in a dialog take Enter while focused unless this is off; Enter is to stay with
    // OK.
    b->setAutoDefault(false);
    return b;
}

SwatchButton* OptionDialog::add_swatch(int id, int* word, bool plain, int row, int column,
                                       int span) {
    auto* b = place(grid, new SwatchButton(word, plain, this), id, row, column, span);
    b->setAutoDefault(false);
    return b;
}

QComboBox* OptionDialog::add_combo(int id, int row, int column, int span) {
    return place(grid, new QComboBox(this), id, row, column, span);
}

QButtonGroup* OptionDialog::group_radios(int first, int count) {
    auto* g = new QButtonGroup(this);
    g->setExclusive(true);
    // The radios must have been added before this call, as missing ones are left out. Each one's
    // id in the group is its control number.
    for (int i = 0; i < count; ++i)
        if (auto* b = control<QAbstractButton>(first + i)) g->addButton(b, first + i);
    return g;
}

void add_ok_cancel(QDialog* dialog, QBoxLayout* row, int mask, CancelTakesEnter cancel_enter) {
    if (mask & 1) {
        auto* ok = new QPushButton(dialog);
        ok->setObjectName("1");
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        row->addWidget(ok);
    }
    if (mask & 2) {
        auto* cancel = new QPushButton(dialog);
        cancel->setObjectName("2");
        // With kNo, Enter goes to the default button even while Cancel has the focus.
        cancel->setAutoDefault(cancel_enter == CancelTakesEnter::kWhenFocused);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(cancel);
    }
    set_ok_cancel_texts(dialog, mask);
}

void OptionDialog::add_ok_cancel(int mask) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    ::add_ok_cancel(this, row, mask, CancelTakesEnter::kNo);
    // The cast relies on the vertical layout installed by the constructor, so a derived dialog
    // must not replace it.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}
