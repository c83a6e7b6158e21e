// The legend dialog: which legend items are drawn, where the legend stands, whether it is
// shown, its caption lines, and the second time zone that one legend item shows.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "engine/chart/params.h"
#include "engine/core/texts.h"
#include "engine/chart/param_numbers.h"

namespace {

constexpr int kBoxCount = 19;
// The position in this table also fixes the control id (125 + i) and, through box_bit, the flag,
// so entries cannot be reordered or inserted alone.
const int kBoxTexts[kBoxCount] = {478, 479, 1660, 481, 482, 714, 715, 716, 771, 772,
                                  775, 1010, 1011, 1244, 1446, 173, 1531, 1541, 1547};
constexpr int kZoneBox = 16; // box 141

std::string box_text(int i) {
    char b[256] = {0};
    copy_text_string(kBoxTexts[i], b, sizeof b);
    std::string s = b;
    // The first fifteen are menu texts ending in a four-character state field; texts shared
    // with other uses have none and are shown whole.
    const bool state_field = s.size() > 4 && (s.compare(s.size() - 4, 4, "zzzz") == 0 ||
                                              s.compare(s.size() - 4, 4, "....") == 0);
    if (i < 15 && state_field) s.resize(s.size() - 4);
    char c[256];
    std::snprintf(c, sizeof c, "%s", s.c_str());
    // The markup is stripped in place, hence the copy into a character array and back.
    strip_dialog_markup(c);
    s = c;
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

} // namespace

// Maps a box to its bit in bits: box 2 uses bit 21, boxes 0 to 9 otherwise their own number, and
// later ones move up by one (10 to 11, 18 to 19). No two boxes share a bit.
int CLegendDlg::box_bit(int i) {
    return i == 2 ? 21 : i < 10 ? i : i + 1;
}

// For boxes 5 to 7 a tick means a clear bit. OnInitDialog and accept must both apply this, or
// opening and confirming would flip them.
bool CLegendDlg::box_inverted(int i) {
    return i >= 5 && i <= 7;
}

CLegendDlg::CLegendDlg(int slot_number, QWidget* parent)
    : OptionDialog(parent, "@LegendDlg"), slot(slot_number) {
    // Ten boxes to a column: box 12 stands in row 2 of column 1.
    for (int i = 0; i < kBoxCount; ++i) add_check(125 + i, i % 10, i / 10);
    add_label(351, 10, 0);
    int row = 11;
    for (int id : {558, 559, 560}) add_radio(id, row, id - 558);
    ++row;
    add_radio(555, row, 0);
    add_radio(556, row, 1);
    ++row;
    add_radio(553, row, 0);
    add_radio(554, row, 1);
    group_radios(558, 3);
    group_radios(555, 2);
    group_radios(553, 2);
    add_check(307, ++row, 0, 2);
    add_label(360, ++row, 0, 2);
    caption_edit_ = new QPlainTextEdit(this);
    caption_edit_->setObjectName("367");
    caption_edit_->setMaximumHeight(90);
    grid->addWidget(caption_edit_, ++row, 0, 1, 3);
    add_ok_cancel(3);
    // Qt emits clicked for user action but not for a programmatic check, so filling the boxes in
    // OnInitDialog does not open the zone list.
    connect(control<QCheckBox>(125 + kZoneBox), &QCheckBox::clicked, this, [this](bool on) {
        if (on) OnTimeZone();
    });
}

void CLegendDlg::OnInitDialog() {
    for (int i = 0; i < kBoxCount; ++i) {
        const bool bit = (bits >> box_bit(i)) & 1u;
        set_checked(125 + i, box_inverted(i) ? !bit : bit);
        set_text(125 + i, QString::fromLatin1(box_text(i).c_str()));
    }
    static const DialogText texts[] = {{351, 1110}, {360, 1111}, {307, 1160}, {-1, 973}, {0, 0}};
    set_dialog_texts(this, texts);
    std::string joined;
    // The space keeps the last word of one text apart from the first of the next. The seven radio
    // buttons then take the words by position, so the word order in the texts matters; a missing
    // word leaves an empty label.
    for (int t : {1105, 1106, 1107}) joined += dialog_text(unsigned(t)) + " ";
    const QStringList words = QString::fromLatin1(joined.c_str()).split(' ', Qt::SkipEmptyParts);
    const int order[7] = {558, 559, 560, 555, 556, 553, 554};
    for (int k = 0; k < 7; ++k) set_text(order[k], k < words.size() ? words[k] : QString());
    set_radio_index(553, 2, layout_a);
    set_radio_index(555, 2, layout_b);
    set_radio_index(558, 3, layout_c);
    set_checked(307, shown);
    // Stored captions break lines with "\r\r\n" and the edit field with "\n"; accept converts
    // back.
    caption_edit_->setPlainText(QString(caption).replace("\r\r\n", "\n"));
    place_by_template(113);
}

// Writes the zone to the chart slot at once, without waiting for accept. Leaving the list or the
// prompt early keeps the stored zone.
void CLegendDlg::OnTimeZone() {
    char line[512] = {0};
    if (pick_from_list(1403, "timezone.nam", line, 17, 80) < 0) return;
    double value = 0;
    std::string name;
    // A list line holds the value in front and the name from column 6, at most 11 characters. A
    // short line, or one with a blank in that column, asks for a typed value instead.
    if (std::strlen(line) > 6 && line[6] != ' ') {
        value = std::atof(line);
        name.assign(line + 6, strnlen(line + 6, 11));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n'))
            name.pop_back();
    } else {
        char answer[64] = {0};
        if (prompt_text(answer, sizeof answer, 166, 166) != 0) return;
        char* end = nullptr;
        value = std::strtod(answer, &end);
        // Nothing numeric was typed, so the stored zone stays rather than becoming 0. A typed
        // value leaves name empty, which clears the stored name below.
        if (end == answer) return;
    }
    api_set_param_double(slot, kParamSecondZoneCode, value);
    if (char* p = static_cast<char*>(api_param_address(slot, kParamSecondZoneName))) {
        // The parameter's count bounds the copy, so a longer name is cut and still terminated.
        const int size = param_info(kParamSecondZoneName).count;
        if (size > 0) std::snprintf(p, size_t(size), "%s", name.c_str());
    }
}

void CLegendDlg::accept() {
    for (int i = 0; i < kBoxCount; ++i) {
        // The inequality undoes the inversion: box 5 ticked gives false and clears bit 5.
        const bool on = checked(125 + i) != box_inverted(i);
        const unsigned bit = 1u << box_bit(i);
        // Changes one bit at a time, so flags without a box, such as bit 2, keep their value.
        bits = on ? (bits | bit) : (bits & ~bit);
    }
    // A negative index means no button of the group is chosen, and the previous layout value
    // stays.
    if (radio_index(553, 2) >= 0) layout_a = radio_index(553, 2);
    if (radio_index(555, 2) >= 0) layout_b = radio_index(555, 2);
    if (radio_index(558, 3) >= 0) layout_c = radio_index(558, 3);
    shown = checked(307);
    caption = caption_edit_->toPlainText().replace("\n", "\r\r\n");
    QDialog::accept();
}
