// The image, mirroring, margins, star display and trail dialogs.
#include "app/display_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/view_command_numbers.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

// Climbs from the dialog's parent to the nearest enclosing CPorla8View and gives it the command.
// With no view among the ancestors, as when the dialog was built with a null parent, nothing
// happens and nobody is told.
void post_to_view(QWidget* dialog, int command) {
    for (QWidget* w = dialog->parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<CPorla8View*>(w)) {
            view->PostCommand(command);
            return;
        }
}

std::string text_of(int number) {
    // Zeroed so that the result is an empty string even if nothing is copied into it.
    char b[256] = {0};
    copy_text_string(number, b, sizeof b);
    return b;
}

// A text without its last `n` characters and with the marks of dialog texts removed.
std::string cut_text(int number, size_t n) {
    std::string s = text_of(number);
    // The count is taken on the raw text, before the marks go, so marks within the last `n`
    // characters count too. A text of `n` characters or fewer becomes empty instead of wrapping
    // the unsigned subtraction.
    s.resize(s.size() > n ? s.size() - n : 0);
    char b[256];
    std::snprintf(b, sizeof b, "%s", s.c_str());
    strip_dialog_markup(b);
    return b;
}

} // namespace

// ---- image display ----

namespace {
// The position in this list is the first digit of DSS_SURVEY, so reordering changes the meaning of
// stored values. Ten entries are the most that one digit can hold.
const char* const kSurveys[] = {"DSS-1",
                                "POSS1 Red",
                                "POSS1 Blue",
                                "POSS2/UKSTU Red ",
                                "POSS2/UKSTU Blue",
                                "POSS2/UKSTU IR",
                                "All (server picks \"best\" survey)",
                                "Quick-V",
                                "Phase-2 GSC 1",
                                "Phase-2 GSC 2"};
// Stored as twice the position, in the second digit of DSS_SURVEY: 0, 2, 4 or 6.
const char* const kOverlays[] = {"Normal", "Red overlay", "Green overlay", "Blue overlay"};
} // namespace

CImageDlg::CImageDlg(QWidget* parent) : OptionDialog(parent, "@ImageDlg") {
    add_check(501, 0, 0, 2);
    add_check(502, 1, 0, 2);
    add_label(353, 2, 0);
    add_edit(472, 2, 1);
    add_edit(473, 2, 2);
    add_label(351, 3, 0);
    add_combo(348, 3, 1, 2);
    add_combo(349, 4, 1, 2);
    add_button(223, 5, 0);
    add_button(222, 5, 1);
    add_button(336, 6, 0);
    add_button(337, 6, 1);
    add_ok_cancel(3);
    // Filled here because OnInitDialog() selects entries by index, which needs the items to be
    // present.
    for (const char* s : kSurveys) control<QComboBox>(348)->addItem(QString::fromLatin1(s));
    for (const char* s : kOverlays) control<QComboBox>(349)->addItem(QString::fromLatin1(s));
    // This button and the next two only pass a command to the view: they neither read the controls
    // nor end the dialog.
    connect(control<QPushButton>(222), &QPushButton::clicked, this, [this] { post_to_view(this, kActionAddImage); });
    connect(control<QPushButton>(336), &QPushButton::clicked, this, [this] { post_to_view(this, kActionDeleteSurveyImages); });
    connect(control<QPushButton>(337), &QPushButton::clicked, this, [this] { post_to_view(this, kViewSurveyImage); });
    connect(control<QPushButton>(223), &QPushButton::clicked, this, &CImageDlg::OnDownload);
}

void CImageDlg::OnInitDialog() {
    static const DialogText texts[] = {{-1, 1453}, {501, 1454}, {502, 1455}, {353, 1364},
                                       {351, 1466}, {222, 1196}, {336, 1063}, {337, 1043},
                                       {223, 1457}, {0, 0}};
    set_dialog_texts(this, texts);
    set_checked(501, images_shown);
    set_checked(502, flag_502);
    show_double(472, window[0]);
    show_double(473, window[1]);
    const char* survey = get_config("DSS_SURVEY");
    // A missing value or a non-digit gives entry 0. The cast is needed because isdigit is
    // undefined for negative char values.
    const int a = survey && std::isdigit(static_cast<unsigned char>(survey[0])) ? survey[0] - '0' : 0;
    // The second character is looked at only when the first is not the terminator. Halving undoes
    // the doubling in OnDownload(): "36" selects survey 3 and overlay 3, "Blue overlay".
    const int b = survey && survey[0] && std::isdigit(static_cast<unsigned char>(survey[1]))
                      ? (survey[1] - '0') / 2
                      : 0;
    control<QComboBox>(348)->setCurrentIndex(a);
    // A stored 8 or 9 halves to 4, one past the last overlay, and falls back to "Normal".
    control<QComboBox>(349)->setCurrentIndex(b < 4 ? b : 0);
}

void CImageDlg::OnDownload() {
    char value[8];
    // Survey 4 with overlay 1 is written as "42".
    std::snprintf(value, sizeof value, "%d%d", control<QComboBox>(348)->currentIndex(),
                  2 * control<QComboBox>(349)->currentIndex());
    // The setting must be written before the command is posted, so that it is in place when the
    // view acts. It is kept even if the dialog is cancelled afterwards; accept() does not store
    // the two combos.
    set_config("DSS_SURVEY", value);
    post_to_view(this, kActionExtractChartField);
}

void CImageDlg::accept() {
    double w[2];
    // Both numbers go into locals first: if either is refused, the dialog stays open and no member
    // has changed.
    if (!read_double(472, -1e9, 1e9, &w[0]) || !read_double(473, -1e9, 1e9, &w[1])) return;
    window[0] = w[0];
    window[1] = w[1];
    images_shown = checked(501);
    flag_502 = checked(502);
    QDialog::accept();
}

// ---- mirroring and rotation ----

CInvDlg::CInvDlg(QWidget* parent) : OptionDialog(parent, "@InvDlg") {
    for (int i = 0; i < 4; ++i) {
        add_radio(101 + i, i, 0);
        add_radio(105 + i, i, 1);
    }
    // Two separate groups, so that a choice in one column leaves the choice in the other alone.
    group_radios(101, 4);
    group_radios(105, 4);
    add_label(120, 4, 0);
    add_edit(119, 4, 1);
    add_ok_cancel(3);
}

void CInvDlg::OnInitDialog() {
    static const DialogText texts[] = {{-1, 972},  {101, 123},  {102, 124},  {103, 125},
                                       {104, 126}, {105, 1282}, {106, 1283}, {107, 1284},
                                       {108, 1285}, {0, 0}};
    set_dialog_texts(this, texts);
    std::string label = dialog_text(91);
    // Keeps the first word only. Without a space, find() gives npos and substr() returns the whole
    // text.
    label = label.substr(0, label.find(' '));
    set_text(120, QString::fromLatin1(label.c_str()));
    set_radio_index(101, 4, mirror);
    set_radio_index(105, 4, inversion);
    show_double(119, rotation);
    place_by_template(111);
}

void CInvDlg::accept() {
    double r;
    if (!read_double(119, -1e9, 1e9, &r)) return;
    rotation = r;
    // A negative index means that no button of the group is down; the caller's value then stands.
    if (radio_index(101, 4) >= 0) mirror = radio_index(101, 4);
    if (radio_index(105, 4) >= 0) inversion = radio_index(105, 4);
    QDialog::accept();
}

// ---- margins ----

CMarginsDlg::CMarginsDlg(QWidget* parent) : OptionDialog(parent, "@MarginsDlg") {
    // Row i ties together label 351+i, edit 471+i and box 501+i; the other methods rely on the
    // same offsets.
    for (int i = 0; i < 4; ++i) {
        add_label(351 + i, i, 0);
        add_edit(471 + i, i, 1);
        add_check(501 + i, i, 2);
    }
    add_label(355, 4, 2);
    add_button(187, 4, 0, 2);
    add_ok_cancel(3);
    connect(control<QPushButton>(187), &QPushButton::clicked, this, &CMarginsDlg::OnDefaults);
}

void CMarginsDlg::OnInitDialog() {
    static const DialogText texts[] = {{351, 108}, {352, 109}, {353, 110}, {354, 111},
                                       {355, 1352}, {187, 112}, {-1, 71},  {0, 0}};
    set_dialog_texts(this, texts);
    // The margins are inches in English and centimetres otherwise (the print command's
    // divisor); each label says which.
    const QString unit = program_text(dialog_text(language_letter() == 'e' ? 3718 : 3719).c_str());
    // Works on the label texts just set, so it has to follow set_dialog_texts(). A final colon is
    // moved behind the unit: "X:" becomes "X (unit):".
    for (int i = 0; i < 4; ++i) {
        QString label = control<QLabel>(351 + i)->text();
        if (label.endsWith(':')) label.chop(1);
        set_text(351 + i, label + " (" + unit + "):");
    }
    for (int i = 0; i < 4; ++i) {
        show_double(471 + i, margins[i]);
        set_checked(501 + i, labels[i]);
    }
    place_by_template(130);
}

void CMarginsDlg::OnDefaults() {
    // Half an inch, or about the same in centimetres. Only the edits change; the margins
    // themselves follow when accept() reads them.
    const double m = language_letter() == 'e' ? 0.5 : 1.25;
    for (int i = 0; i < 4; ++i) show_double(471 + i, m);
}

void CMarginsDlg::accept() {
    double m[4];
    // All four edits are checked before the first margin is stored, so a refused entry cannot
    // leave a mixture of old and new values.
    for (int i = 0; i < 4; ++i)
        if (!read_double(471 + i, -1e6, 1e6, &m[i])) return;
    for (int i = 0; i < 4; ++i) {
        margins[i] = m[i];
        labels[i] = checked(501 + i);
    }
    QDialog::accept();
}

// ---- star display ----

const int CStarDispDlg::kBoxes[10][3] = {{151, 1172, 8192}, {145, 60, 16},   {146, 61, 32},
                                         {147, 62, 8},      {148, 69, 2048}, {149, 70, 4096},
                                         {152, 1168, 64},   {153, 1169, 128}, {154, 1170, 256},
                                         {157, 1657, 2}};

CStarDispDlg::CStarDispDlg(QWidget* parent) : OptionDialog(parent, "@StarDispDlg") {
    add_check(137, 0, 0, 2);
    add_check(138, 0, 2, 2);
    static const int edits[6][2] = {{139, 142}, {140, 144}, {141, 143},
                                    {235, 150}, {312, 155}, {236, 156}};
    // Two label and edit pairs to a row: i = 3 lands in row 2, with its label in column 2 and its
    // edit in column 3.
    for (int i = 0; i < 6; ++i) {
        add_label(edits[i][0], 1 + i / 2, (i % 2) * 2);
        add_edit(edits[i][1], 1 + i / 2, (i % 2) * 2 + 1);
    }
    add_check(287, 4, 0, 2);
    add_label(351, 4, 2);
    add_combo(313, 4, 3);
    add_label(352, 5, 0);
    add_edit(338, 5, 1);
    add_label(350, 5, 2);
    add_edit(339, 5, 3);
    for (int i = 0; i < 10; ++i) {
        add_tristate(kBoxes[i][0], 6 + i / 2, (i % 2) * 2, 2);
        connect(control<QAbstractButton>(kBoxes[i][0]), &QAbstractButton::clicked, this,
                &CStarDispDlg::OnBox);
    }
    for (int i = 0; i < 3; ++i) {
        // The swatch is given the address of the member, and choose_color() writes to that same
        // member, so update() is enough to show the new colour. The member changes before OK, and
        // Cancel does not put the old colour back.
        auto* b = add_swatch(187 + i, &colours[i], true, 11, i);
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (choose_color(this, &colours[i])) update();
        });
    }
    add_ok_cancel(3);
    static const char* const bands[] = {"Vj", "Bj", "VT", "BT", "Uj", "Rc", "Ic"};
    // The position in this list is the value kept in `band`, 0 to 6.
    for (const char* b : bands) control<QComboBox>(313)->addItem(b);
}

void CStarDispDlg::OnInitDialog() {
    static const DialogText texts[] = {{137, 135}, {138, 134}, {287, 700}, {352, 1489},
                                       {350, 1540}, {139, 856 | 0x8000}, {140, 857 | 0x8000},
                                       {141, 858 | 0x8000}, {235, 964 | 0x8000},
                                       {312, 1280 | 0x8000}, {236, 1355 | 0x8000},
                                       {351, 1488 | 0x8000}, {-1, 925 | 0x8000}, {0, 0}};
    set_dialog_texts(this, texts);
    set_checked(137, check_137);
    set_checked(138, check_138);
    set_checked(287, check_287);
    // The order of `values`, which is not ascending: 144 comes before 143. accept() has the same
    // list, and the two must agree or values would change places on OK.
    static const int ids[6] = {142, 144, 143, 150, 155, 156};
    for (int i = 0; i < 6; ++i) show_double(ids[i], values[i]);
    show_unsigned(338, saturation);
    show_unsigned(339, rings);
    // A band outside 0..6 shows no selection, and accept() then leaves it as it was.
    control<QComboBox>(313)->setCurrentIndex(band >= 0 && band < 7 ? band : -1);
    // Hiding does not alter the check state set above.
    if (hide_287) control<QWidget>(287)->hide();
    show_boxes();
    place_by_template(114);
}

// Turns the three states of each box into one bit in two masks: unchecked clears it in both,
// checked sets it in mask_a only, partly checked sets it in both. For box 145 (bit 16), partly
// checked puts 16 in both masks. Bits that belong to no box are left untouched.
void CStarDispDlg::read_boxes() {
    for (const auto& b : kBoxes) {
        const auto state = control<QCheckBox>(b[0])->checkState();
        const unsigned bit = unsigned(b[2]);
        mask_a &= ~bit;
        mask_b &= ~bit;
        if (state != Qt::Unchecked) mask_a |= bit;
        if (state == Qt::PartiallyChecked) mask_b |= bit;
    }
}

void CStarDispDlg::show_boxes() {
    for (const auto& b : kBoxes) {
        const unsigned bit = unsigned(b[2]);
        // mask_a decides first: a bit set only in mask_b still shows as unchecked.
        const Qt::CheckState state = !(mask_a & bit) ? Qt::Unchecked
                                     : (mask_b & bit) ? Qt::PartiallyChecked
                                                      : Qt::Checked;
        const int suffix = state == Qt::Unchecked ? 76 : state == Qt::Checked ? 78 : 77;
        // The last four characters of the box's text give way to the text for its present state,
        // so the label is rebuilt from the table each time rather than extended.
        const std::string label = cut_text(b[1], 4) + dialog_text(unsigned(suffix));
        auto* box = control<QCheckBox>(b[0]);
        box->setCheckState(state);
        box->setText(QString::fromLatin1(label.c_str()));
    }
}

// By the time of the click, Qt has already moved the box to its next state; the masks take it over
// and the labels are rebuilt from them. Setting the state in show_boxes() does not emit clicked,
// so this does not call itself. The masks therefore change before OK.
void CStarDispDlg::OnBox() {
    read_boxes();
    show_boxes();
}

void CStarDispDlg::accept() {
    static const int ids[6] = {142, 144, 143, 150, 155, 156};
    double v[6];
    unsigned s = 0, r = 0;
    for (int i = 0; i < 6; ++i)
        if (!read_double(ids[i], -1e9, 1e9, &v[i])) return;
    // The last of the checks: up to here only locals are written, so a refused number leaves every
    // member as it was.
    if (!read_unsigned(338, 0, 100, &s) || !read_unsigned(339, 0, 50, &r)) return;
    for (int i = 0; i < 6; ++i) values[i] = v[i];
    saturation = s;
    rings = r;
    check_137 = checked(137);
    check_138 = checked(138);
    check_287 = checked(287);
    read_boxes();
    if (control<QComboBox>(313)->currentIndex() >= 0) band = control<QComboBox>(313)->currentIndex();
    QDialog::accept();
}

// ---- trails ----

CTrailDlg::CTrailDlg(QWidget* parent) : OptionDialog(parent, "@TrailDlg") {
    add_label(351, 0, 0);
    add_edit(471, 0, 1);
    add_check(501, 1, 0);
    add_edit(472, 1, 1);
    add_label(352, 2, 0);
    add_edit(473, 2, 1);
    add_check(502, 3, 0);
    add_edit(474, 3, 1);
    add_label(353, 4, 0);
    add_label(354, 4, 1);
    add_check(355, 5, 0, 2);
    add_swatch(187, &colour, false, 6, 0);
    add_button(324, 7, 0);
    add_button(325, 7, 1);
    add_ok_cancel(3);
    connect(control<QPushButton>(187), &QPushButton::clicked, this, [this] {
        if (choose_color(this, &colour)) update();
    });
    connect(control<QAbstractButton>(501), &QAbstractButton::clicked, this, [this] { apply_rules(); });
    connect(control<QAbstractButton>(502), &QAbstractButton::clicked, this, [this] { apply_rules(); });
    // Ends the run with 324 instead of 1, so the caller can tell this button from OK. A refused
    // count keeps the dialog open.
    connect(control<QPushButton>(324), &QPushButton::clicked, this, [this] {
        if (read_controls()) done(324);
    });
    connect(control<QPushButton>(325), &QPushButton::clicked, this, [this] {
        // The members are filled before the question is asked, and stay filled if the answer is
        // no. Only the result 325 is reported from here; the file is not erased in this handler.
        if (!read_controls()) return;
        const char* t = api_text(1523);
        // An absent or empty table text is replaced by the English question.
        if (show_message_box(t && *t ? t : "Erase the trails?", "PORLA", MB_YES_NO) == ANSWER_YES)
            done(325);
    });
}

void CTrailDlg::OnInitDialog() {
    // Text 210 serves twice: button 324 keeps its '&', which Qt shows as a keyboard shortcut,
    // while the caption has the marks removed.
    static const DialogText texts[] = {{351, 1384}, {352, 94},  {353, 217}, {354, 1449},
                                       {501, 1385 | 0x4000}, {502, 1450 | 0x4000},
                                       {355, 1550 | 0x4000}, {324, 210 | 0x4000},
                                       {325, 209 | 0x4000}, {-1, 210}, {0, 0}};
    set_dialog_texts(this, texts);
    set_text(471, step_text);
    for (int i = 0; i < 3; ++i) show_unsigned(472 + i, counts[i]);
    set_checked(501, check_501);
    set_checked(502, check_502);
    set_checked(355, check_355);
    // Comes after the boxes are set, because it reads their states.
    apply_rules();
}

// Edit 472 follows box 501 and edit 474 follows box 502; edit 473 is not governed by a box. The
// erase button is usable only while the trail file exists, which is looked up again at each click
// on either box.
void CTrailDlg::apply_rules() {
    enable(472, checked(501));
    enable(474, checked(502));
    enable(325, path_exists("tracks.uov"));
}

// Shared by OK and the two buttons that end the run with their own results. Answers false, with no
// member changed, as soon as one count is refused. All three counts are read, whatever the boxes
// say.
bool CTrailDlg::read_controls() {
    unsigned c[3];
    for (int i = 0; i < 3; ++i)
        if (!read_unsigned(472 + i, 0, 0xFFFFFFFFu, &c[i])) return false;
    for (int i = 0; i < 3; ++i) counts[i] = c[i];
    // Taken over as typed, without a check here.
    step_text = text(471);
    check_501 = checked(501);
    check_502 = checked(502);
    check_355 = checked(355);
    return true;
}

void CTrailDlg::accept() {
    if (read_controls()) QDialog::accept();
}
