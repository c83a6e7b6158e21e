// The position-format dialog: how right ascensions, declinations and angles are written, with
// a sample that follows the choices, and the chart's epoch.
#include <QLabel>
#include <QPushButton>
#include <cstring>
#include <string>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "app/time_format_dialog.h"
#include "engine/chart/params.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/chart/param_numbers.h"

namespace {

// Characters first..end of a text, trailing blanks removed; the whole text when it is shorter
// than the slice's start.
QString slice(int number, size_t first, size_t end) {
    char b[256] = {0};
    copy_text_string(number, b, sizeof b);
    std::string s = b;
    if (s.size() <= first) {
        first = 0;
        end = s.size();
    }
    // substr stops at the end of the text, so a slice may reach past it: 40 to 56 of a
    // 50-character text gives the last ten characters.
    s = s.substr(first, end - first);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    char c[256];
    std::snprintf(c, sizeof c, "%s", s.c_str());
    strip_dialog_markup(c);
    return QString::fromLatin1(c);
}

} // namespace

// Places and connects the controls only; OnInitDialog fills in the captions and the current
// settings afterwards. The arguments are the control id, then row and column.
CRADecFmtDlg::CRADecFmtDlg(int slot_number, QWidget* parent)
    : OptionDialog(parent, "@RADecFmt"), slot(slot_number) {
    add_label(351, 0, 0);
    add_label(352, 0, 1);
    add_label(353, 0, 2);
    for (int i = 0; i < 4; ++i) add_radio(551 + i, 1 + i, 0);
    for (int i = 0; i < 3; ++i) add_radio(555 + i, 1 + i, 1);
    for (int i = 0; i < 3; ++i) add_radio(558 + i, 1 + i, 2);
    add_radio(561, 4, 2);
    add_label(354, 5, 0);
    add_label(355, 5, 1);
    for (int i = 0; i < 3; ++i) add_radio(564 + i, 6 + i, 0);
    for (int i = 0; i < 3; ++i) add_radio(567 + i, 6 + i, 1);
    for (int i = 0; i < 2; ++i) add_radio(570 + i, 6 + i, 2);
    add_radio(562, 9, 2);
    add_edit(471, 10, 2);
    add_check(501, 10, 0);
    add_radio(572, 11, 0);
    add_radio(573, 11, 1);
    add_button(349, 11, 2);
    add_label(356, 12, 0, 3);
    // Seven independent choices share the window, so each run of radios gets a group of its own.
    // The run from 558 holds five, 558 to 562, although 562 stands lower down, above the epoch
    // edit.
    group_radios(551, 4);
    group_radios(555, 3);
    group_radios(558, 5);
    group_radios(564, 3);
    group_radios(567, 3);
    group_radios(570, 2);
    group_radios(572, 2);
    add_ok_cancel(3);
    // The id 563 is not in use, so the lookup can come back null within this range.
    for (int id = 551; id <= 573; ++id)
        if (auto* b = control<QAbstractButton>(id))
            connect(b, &QAbstractButton::clicked, this, &CRADecFmtDlg::ShowSample);
    connect(control<QAbstractButton>(501), &QAbstractButton::clicked, this, &CRADecFmtDlg::ShowSample);
    // The time format goes into the chart's parameter as soon as its own dialog is accepted;
    // cancelling this dialog afterwards does not undo that. The month names follow the low four
    // bits of the stored word.
    connect(control<QPushButton>(349), &QPushButton::clicked, this, [this] {
        int word = api_get_param_int(slot, kParamTimeFormat);
        if (time_format_dialog(this, &word)) api_set_param_int(slot, kParamTimeFormat, word);
        load_month_names(api_get_param_int(slot, kParamTimeFormat) & 15);
    });
}

// Precision takes bits 0 and 1, the sign choice bit 2, the zero fill bit 3 and the mode higher
// bits, so the additions cannot carry. Mode 1, precision 2, zero fill and sign2 1 give 0x400 + 2 +
// 8 + 4 = 0x40E.
int CRADecFmtDlg::format_word() const {
    static const int mode_bits[4] = {0, 0x400, 0x40, 0x80};
    int word = mode_bits[mode >= 0 && mode < 4 ? mode : 0] | (precision & 3);
    if (zero_fill) word += 8;
    if (sign2 > 0) word += 4;
    return word;
}

void CRADecFmtDlg::OnInitDialog() {
    // Several captions share one text; a row cuts out the characters from first up to, but not
    // including, end. Text 1173 gives the headings 351, 352 and 353 this way.
    static const struct {
        int text, first, end, control;
    } slices[] = {{1173, 0, 16, 351},  {1173, 16, 31, 352}, {1173, 31, 47, 353},
                  {1174, 5, 18, 551},  {1175, 5, 18, 552},  {1176, 5, 18, 553},
                  {1177, 5, 18, 554},  {1174, 23, 35, 555}, {1175, 23, 35, 556},
                  {1176, 23, 35, 557}, {1174, 40, 56, 558}, {1175, 40, 56, 559},
                  {1176, 40, 56, 560}, {1560, 0, 60, 561},  {1177, 38, 56, 562},
                  {1178, 31, 41, 572}, {1178, 46, 53, 573},
                  {1304, 0, 32, 354},  {1304, 32, 47, 355}};
    for (const auto& s : slices) set_text(s.control, slice(s.text, size_t(s.first), size_t(s.end)));
    static const DialogText texts[] = {{349, 1536}, {-1, 1181}, {0, 0}};
    set_dialog_texts(this, texts);
    // The lat/lon, angle and unit styles have no texts of their own in the table.
    static const char* const styles[] = {"d m s", "d m", "d.ddd", "d m s", "d m", "d.ddd",
                                         "Degrees", "Hours"};
    for (int i = 0; i < 8; ++i) set_text(564 + i, styles[i]);
    // Text 1178 begins with the date format's ISO caption; the zero fill has its own.
    set_text(501, "Leading &zeros");
    // A member is an index counted from the first radio of its group: epoch_choice 4 checks 562.
    set_radio_index(551, 4, mode);
    set_radio_index(555, 3, precision);
    set_radio_index(558, 5, epoch_choice);
    set_radio_index(564, 3, latlon_style);
    set_radio_index(567, 3, angle_style);
    set_radio_index(570, 2, units);
    set_radio_index(572, 2, sign2);
    set_text(471, epoch_text);
    set_checked(501, zero_fill);
    // This comes last because ShowSample reads the controls back into the members and would
    // overwrite any that were not yet shown.
    ShowSample();
}

void CRADecFmtDlg::read_controls() {
    // A group with no radio checked gives a negative index and leaves its member as it was.
    auto take = [this](int first, int count, int* member) {
        const int i = radio_index(first, count);
        if (i >= 0) *member = i;
    };
    take(551, 4, &mode);
    take(555, 3, &precision);
    take(558, 5, &epoch_choice);
    take(564, 3, &latlon_style);
    take(567, 3, &angle_style);
    take(570, 2, &units);
    take(572, 2, &sign2);
    epoch_text = text(471);
    zero_fill = checked(501);
}

void CRADecFmtDlg::ShowSample() {
    // The members follow the controls at each click, before OK, so a caller must look at the
    // dialog's result before using them.
    read_controls();
    const int word = format_word();
    constexpr double tolerance = 2.777777777777778e-05;
    char ra[kFormatTextSize], dec[kFormatTextSize];
    format_ra(ra, -123.69679166666664, word, tolerance);
    format_angle(dec, 2.953575, word, tolerance);
    std::string label = dialog_text(1179);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    label += "  ";
    label += ra;
    label += "  ";
    label += dec;
    set_text(356, QString::fromLatin1(label.c_str()));
}

void CRADecFmtDlg::accept() {
    // The epoch edit is not connected to ShowSample, so text typed after the last click reaches
    // epoch_text only through this call.
    read_controls();
    QDialog::accept();
}
