// The two-angle entry, the class-mode choice, the background colours, the ephemeris dialogs
// and the class table; the class names.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/chart_option_dialogs.h"
#include "app/dialog_toolkit.h"
#include "engine/chart/params.h"
#include "engine/core/texts.h"
#include "engine/chart/param_numbers.h"

namespace {

// "%d.%d" of a limit in tenths, the sign kept also between -1 and 0.
QString tenths_text(int limit) {
    char b[32];
    const int a = std::abs(limit);
    std::snprintf(b, sizeof b, "%s%d.%d", limit < 0 ? "-" : "", a / 10, a % 10);
    return QString::fromLatin1(b);
}

} // namespace

int class_name(int cls, std::string* out) {
    int id = -1;
    if (cls >= 0 && cls <= 10) id = 390 + cls;
    else if (cls == 11) id = 1007;
    else if (cls == 12) id = 1162;
    else if (cls == 13) id = 1163;
    else if (cls == 14) id = 1187;
    if (out) {
        out->clear();
        if (id >= 0) {
            char b[256] = {0};
            copy_text_string(id, b, sizeof b);
            const size_t n = std::strlen(b);
            b[n > 4 ? n - 4 : 0] = 0;
            strip_dialog_markup(b);
            *out = b;
        }
    }
    return id;
}

// ---- two angles ----

CAltAzDlg::CAltAzDlg(int angle_mode, QWidget* parent) : OptionDialog(parent, nullptr), mode(angle_mode) {
    add_label(124, 0, 0);
    add_edit(121, 0, 1);
    add_label(123, 1, 0);
    add_edit(122, 1, 1);
    add_ok_cancel(3);
}

void CAltAzDlg::OnInitDialog() {
    const int m = mode >= 0 && mode <= 3 ? mode : 0;
    static const unsigned titles[4] = {592, 1010, 1011, 1547};
    static const unsigned label_a[4] = {1012, 1014, 1014, 1014};
    static const unsigned label_b[4] = {1013, 1015, 1015, 1015};
    const DialogText texts[] = {{-1, titles[m]}, {124, label_a[m]}, {123, label_b[m]}, {0, 0}};
    set_dialog_texts(this, texts);
    // The texts keep three decimals.
    auto cut = [](double v) {
        QString t = QString::number(v, 'g', 15);
        const int dot = t.indexOf('.');
        if (dot >= 0 && t.size() > dot + 4 && !t.contains('e')) t.truncate(dot + 4);
        return t;
    };
    set_text(121, cut(first));
    set_text(122, cut(second));
    shown_[0] = text(121);
    shown_[1] = text(122);
    place_by_template(112);
}

void CAltAzDlg::accept() {
    double v[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (text(121 + i) == shown_[i]) continue;
        if (!read_double(121 + i, -1e9, 1e9, &v[i])) return;
    }
    first = v[0];
    second = v[1];
    QDialog::accept();
}

// ---- class mode ----

CClassModeDlg::CClassModeDlg(QWidget* parent) : OptionDialog(parent, "") {
    for (int i = 0; i < 3; ++i) add_radio(551 + i, i, 0);
    group_radios(551, 3);
    add_ok_cancel(3);
}

void CClassModeDlg::OnInitDialog() {
    static const DialogText texts[] = {{551, 218}, {552, 219}, {553, 220}, {-1, 977}, {0, 0}};
    set_dialog_texts(this, texts);
    set_radio_index(551, 3, choice);
}

void CClassModeDlg::accept() {
    if (radio_index(551, 3) >= 0) choice = radio_index(551, 3);
    QDialog::accept();
}

// ---- background colours ----

CBgndDlg::CBgndDlg(QWidget* parent) : OptionDialog(parent, "@BgndDlg") {
    for (int i = 0; i < 5; ++i) add_radio(551 + i, i, 0, 2);
    group_radios(551, 5);
    add_check(501, 5, 0, 2);
    add_check(502, 6, 0, 2);
    for (int i = 0; i < 4; ++i) {
        auto* b = add_swatch(187 + i, &colours[i], true, i, 2);
        connect(b, &QPushButton::clicked, this, [this, i] {
            keep_dialog_position(this, 3, 0);
            if (choose_color(this, &colours[i])) update();
        });
    }
    add_ok_cancel(3);
}

void CBgndDlg::OnInitDialog() {
    static const DialogText texts[] = {{551, 9},    {552, 1062}, {553, 17},  {554, 1259},
                                       {555, 1260}, {501, 1251}, {502, 1252}, {-1, 1261},
                                       {0, 0}};
    set_dialog_texts(this, texts);
    set_radio_index(551, 5, mode);
    set_checked(501, flags[0]);
    set_checked(502, flags[1]);
    keep_dialog_position(this, 3, 1);
}

void CBgndDlg::accept() {
    if (radio_index(551, 5) >= 0) mode = radio_index(551, 5);
    flags[0] = checked(501);
    flags[1] = checked(502);
    keep_dialog_position(this, 3, 0);
    QDialog::accept();
}

// ---- ephemeris items ----

namespace {
int item_text(int bit) {
    if (bit <= 13) return 1218 + bit;
    if (bit == 14) return 1327;
    if (bit == 15) return 1661;
    if (bit >= 28 && bit <= 30) return 1236 + bit - 28;
    return 0;
}
} // namespace

CEphemItemsDlg::CEphemItemsDlg(QWidget* parent) : OptionDialog(parent, "@EphemItemsDlg") {
    int n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (item_text(bit)) {
            add_check(501 + bit, n % 10, n / 10);
            ++n;
        }
    add_label(351, 10, 0);
    add_edit(471, 10, 1);
    add_label(352, 11, 0, 2);
    add_ok_cancel(3);
}

void CEphemItemsDlg::OnInitDialog() {
    for (int bit = 0; bit < 32; ++bit)
        if (const int t = item_text(bit)) {
            set_text(501 + bit, QString::fromLatin1(dialog_text(unsigned(t)).c_str()));
            set_checked(501 + bit, (items >> bit) & 1u);
        }
    static const DialogText texts[] = {{351, 1239}, {352, 1240}, {-1, 1217}, {0, 0}};
    set_dialog_texts(this, texts);
    show_double(471, number);
}

void CEphemItemsDlg::accept() {
    double v;
    if (!read_double(471, -1e9, 1e9, &v)) return;
    number = v;
    // Bits without a box are not this dialog's: they stay as they were.
    for (int bit = 0; bit < 32; ++bit)
        if (item_text(bit)) items = checked(501 + bit) ? (items | 1u << bit) : (items & ~(1u << bit));
    QDialog::accept();
}

// ---- ephemeris ----

CEphemDlg::CEphemDlg(int slot_number, QWidget* parent)
    : OptionDialog(parent, "@EphemDlg"), slot(slot_number) {
    add_label(351, 0, 0);
    add_edit(471, 0, 1);
    add_label(352, 1, 0);
    add_edit(472, 1, 1);
    add_check(353, 2, 0, 2);
    add_button(325, 3, 0);
    add_ok_cancel(3);
    connect(control<QPushButton>(325), &QPushButton::clicked, this, &CEphemDlg::OnItems);
}

void CEphemDlg::OnInitDialog() {
    static const DialogText texts[] = {{351, 1384}, {352, 217}, {325, 1365 | 0x4000},
                                       {353, 1550 | 0x4000}, {-1, 211}, {0, 0}};
    set_dialog_texts(this, texts);
    set_text(471, step_text);
    show_unsigned(472, count);
    set_checked(353, flag);
}

void CEphemDlg::OnItems() {
    CEphemItemsDlg d(this);
    d.items = unsigned(api_get_param_int(slot, kParamEphemerisBits));
    const int kept94 = api_get_param_int(slot, kParamEphemerisSunLimit);
    d.number = kept94 * 0.01;
    const double shown = d.number;
    if (d.exec() != QDialog::Accepted) return;
    api_set_param_int(slot, kParamEphemerisBits, int(d.items));
    if (d.number != shown) api_set_param_int(slot, kParamEphemerisSunLimit, int(std::floor(d.number * 100 + 0.5)));
}

void CEphemDlg::accept() {
    unsigned c;
    if (!read_unsigned(472, 0, 0xFFFFFFFFu, &c)) return;
    count = c;
    step_text = text(471);
    flag = checked(353);
    QDialog::accept();
}

// ---- class table ----

CFullDataDlg::CFullDataDlg(QWidget* parent) : OptionDialog(parent, "") {
    add_label(271, 0, 1);
    add_label(272, 0, 2);
    add_label(274, 0, 3);
    add_label(273, 0, 4);
    add_label(300, 0, 5);
    add_label(315, 0, 6);
    for (int c = 0; c < 15; ++c) {
        add_label(351 + c, 1 + c, 0);
        for (int m = 0; m < 4; ++m) {
            add_radio(401 + 4 * c + m, 1 + c, 1 + m);
            connect(control<QAbstractButton>(401 + 4 * c + m), &QAbstractButton::clicked, this,
                    [this, c, m] {
                        if (c != 13) enable(471 + c, m > 1);
                    });
        }
        group_radios(401 + 4 * c, 4);
        if (c != 13) add_edit(471 + c, 1 + c, 5)->setMaximumWidth(60);
        add_check(501 + c, 1 + c, 6);
        const int button = c >= 2 && c <= 4 ? 185 + c : c >= 7 ? 183 + c : 0;
        if (button) {
            auto* b = add_swatch(button, &colours[c], true, 1 + c, 7);
            connect(b, &QPushButton::clicked, this, [this, c] {
                if (choose_color(this, &colours[c])) update();
            });
        }
    }
    add_label(304, 16, 0);
    add_label(301, 16, 2, 3);
    for (int i = 0; i < 3; ++i) {
        add_radio(559 + i, 17 + i, 0, 2);
        add_radio(562 + i, 17 + i, 2, 3);
    }
    group_radios(559, 3);
    group_radios(562, 3);
    add_check(306, 17, 5, 3);
    add_check(307, 18, 5, 3);
    add_ok_cancel(3);
}

void CFullDataDlg::OnInitDialog() {
    for (int c = 0; c < 15; ++c) {
        set_radio_index(401 + 4 * c, 4, words[c] & 3);
        std::string name;
        class_name(c, &name);
        set_text(351 + c, QString::fromLatin1(name.c_str()));
        if (c != 13) {
            set_text(471 + c, tenths_text(limits[c]));
            enable(471 + c, words[c] & 2);
        }
        set_checked(501 + c, words[c] & 4);
    }
    set_radio_index(559, 3, asteroid_mode);
    const int m9 = (words[9] >> 3) & 3;
    set_radio_index(562, 3, m9 - 1);
    static const DialogText texts[] = {{559, 920}, {560, 921}, {561, 922}, {562, 218},
                                       {563, 219}, {564, 220}, {271, 76},  {273, 77},
                                       {272, 78},  {300, 976}, {301, 977}, {315, 979},
                                       {304, 1108}, {306, 1100}, {307, 1102}, {274, 1351},
                                       {-1, 978},  {0, 0}};
    set_dialog_texts(this, texts);
    set_checked(306, check_306);
    set_checked(307, check_307);
    place_by_template(129);
}

void CFullDataDlg::accept() {
    int new_limits[15];
    for (int c = 0; c < 15; ++c) {
        new_limits[c] = limits[c];
        if (c == 13 || text(471 + c) == tenths_text(limits[c])) continue;
        double v;
        if (!read_double(471 + c, -1000, 1000, &v)) return;
        new_limits[c] = int(std::floor(v * 10 + 0.5));
    }
    for (int c = 0; c < 15; ++c) {
        limits[c] = new_limits[c];
        const int m = radio_index(401 + 4 * c, 4);
        if (m >= 0) words[c] = (words[c] & ~3) | m;
        words[c] = checked(501 + c) ? (words[c] | 4) : (words[c] & ~4);
    }
    if (radio_index(559, 3) >= 0) asteroid_mode = radio_index(559, 3);
    if (radio_index(562, 3) >= 0) words[9] = (words[9] & ~0x18) | (radio_index(562, 3) + 1) << 3;
    check_306 = checked(306);
    check_307 = checked(307);
    QDialog::accept();
}
