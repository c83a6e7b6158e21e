// The position-entry dialog. Right ascensions are read in hours and declinations in degrees;
// the results are the engine's pair (minus the right ascension, declination) in radians.
#include "app/position_dialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/format.h"
#include "info/pick_texts.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "platform/ascii_case.h"

namespace {

QString plain_text(int n) {
    char b[512];
    const char* t = api_text(n);
    std::snprintf(b, sizeof b, "%s", t ? t : "");
    strip_dialog_markup(b);
    return QString::fromLatin1(b);
}

// Characters first..end of text n with trailing blanks removed; a text too short for the
// slice is taken whole.
QString slice_text(int n, int first, int end) {
    const QString t = plain_text(n);
    const QString s = t.size() > first ? t.mid(first, end - first) : t;
    QString out = s;
    while (out.endsWith(' ')) out.chop(1);
    return out.trimmed();
}

} // namespace

// Three sexagesimal fields: six leading digits are hhmmss (seconds with optional decimals),
// else "%d %d %lf". The value h + m / 60 + s / 3600 into *value; false when they do not read.
static bool parse_ra_fields(const char* text, double* value) {
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 6) {
        const long n = std::strtol(std::string(text, 6).c_str(), nullptr, 10);
        const long h = n / 10000, m = n / 100 % 100;
        const double s = std::strtod(text + 4, nullptr);
        *value = h + m / 60.0 + s / 3600.0;
        return true;
    }
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text, "%d %d %lf", &h, &m, &s) != 3 || !std::isfinite(s)) return false;
    *value = h + m / 60.0 + s / 3600.0;
    return true;
}

int parse_ra_text(const char* text, double* ra, double* dec) {
    while (*text == ' ') ++text;
    int result = 0;
    if (ra && parse_ra_fields(text, ra)) result |= 1;
    const char* sign = std::strpbrk(text, "+-");
    if (sign) {
        double d = 0;
        if (parse_ra_fields(sign + 1, &d)) {
            if (dec) *dec = *sign == '-' ? -d : d;
            result |= 2;
        }
    }
    return result;
}

void epoch_to_text(int slot, QString* text, int* choice) {
    const int letter = ascii_toupper(api_get_param_int(slot, kParamEpochLetter) & 0xFF);
    const double year = api_get_param_double(slot, kParamEpoch);
    char b[64] = {0};
    if (letter != 'D' && letter != 'A') std::snprintf(b, sizeof b, "%c%.1lf", letter, year);
    *text = QString::fromLatin1(b);
    if (letter == 'D') *choice = 2;
    else if (letter == 'A') *choice = 3;
    else if (*text == "J2000.0") *choice = 0;
    else if (*text == "B1950.0") *choice = 1;
    else *choice = 4;
}

int text_to_epoch(int slot, const QString& text, int choice) {
    int letter = ascii_toupper(api_get_param_int(slot, kParamEpochLetter) & 0xFF);
    switch (choice) {
    case 0:
        letter = 'J';
        api_set_param_double(slot, kParamEpoch, 2000.0);
        break;
    case 1:
        letter = 'B';
        api_set_param_double(slot, kParamEpoch, 1950.0);
        break;
    case 2:
        letter = 'D';
        break;
    case 3:
        letter = 'A';
        break;
    default: {
        QByteArray t = text.trimmed().toLatin1();
        const char* p = t.constData();
        if (*p == 'J' || *p == 'j' || *p == 'B' || *p == 'b') letter = ascii_toupper(*p++);
        char* end = nullptr;
        const double year = std::strtod(p, &end);
        if (end != p && std::isfinite(year)) api_set_param_double(slot, kParamEpoch, year);
        if (letter != 'J' && letter != 'B') letter = 'J';
        break;
    }
    }
    api_set_param_int(slot, kParamEpochLetter, letter);
    return letter;
}

CRADecDlg::CRADecDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* ra_label = new QLabel(this);
    ra_label->setObjectName("104");
    auto* ra_edit = new QLineEdit(this);
    ra_edit->setObjectName("220");
    auto* dec_label = new QLabel(this);
    dec_label->setObjectName("105");
    auto* dec_edit = new QLineEdit(this);
    dec_edit->setObjectName("102");
    form->addRow(ra_label, ra_edit);
    form->addRow(dec_label, dec_edit);
    outer->addLayout(form);
    auto* epoch_label = new QLabel(slice_text(1173, 31, 47), this);
    epoch_label->setObjectName("353");
    outer->addWidget(epoch_label);
    auto* group = new QButtonGroup(this);
    const struct {
        int text, first, end;
    } slices[5] = {{1174, 40, 56}, {1175, 40, 56}, {1176, 40, 56}, {1560, 0, 60}, {1177, 38, 56}};
    auto* other = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(slice_text(slices[i].text, slices[i].first, slices[i].end), this);
        r->setObjectName(QString::number(558 + i));
        group->addButton(r, i);
        if (i < 4) outer->addWidget(r);
        else other->addWidget(r);
    }
    auto* epoch_edit = new QLineEdit(this);
    epoch_edit->setObjectName("471");
    other->addWidget(epoch_edit);
    outer->addLayout(other);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    add_ok_cancel(this, buttons, 3, CancelTakesEnter::kWhenFocused);
    outer->addLayout(buttons);
    static const DialogText texts[] = {{-1, 958}, {104, 968}, {105, 969}, {0, 0}};
    set_dialog_texts(this, texts);
}

void CRADecDlg::showEvent(QShowEvent* event) {
    if (!filled_) {
        filled_ = true;
        findChild<QLineEdit*>("220")->setText(ra_text);
        findChild<QLineEdit*>("102")->setText(dec_text);
        findChild<QLineEdit*>("471")->setText(epoch_text);
        if (auto* r = findChild<QRadioButton*>(QString::number(558 + epoch_choice)))
            r->setChecked(true);
        static int x = -1, y = -1;
        place_dialog(this, &x, &y);
    }
    QDialog::showEvent(event);
}

void CRADecDlg::accept() {
    ra_text = findChild<QLineEdit*>("220")->text();
    dec_text = findChild<QLineEdit*>("102")->text();
    epoch_text = findChild<QLineEdit*>("471")->text();
    for (int i = 0; i < 5; ++i)
        if (findChild<QRadioButton*>(QString::number(558 + i))->isChecked()) epoch_choice = i;
    const QByteArray ra_bytes = ra_text.toLatin1(), dec_bytes = dec_text.toLatin1();
    double hours = 0, degrees = 0;
    int format = 0;
    const int got = parse_ra_text(ra_bytes.constData(), &hours, &degrees);
    if (!(got & 1) && parse_angle(ra_bytes.constData(), 0, &hours, &format) != 0) {
        show_message_box("Not a valid RA!", "PORLA", MB_OK_ONLY);
        return;
    }
    if (!(got & 2)) {
        const int short_form = parse_ra_text(dec_bytes.constData(), nullptr, &degrees);
        if (!(short_form & 2) && parse_angle(dec_bytes.constData(), 1, &degrees, &format) != 0) {
            show_message_box("Not a valid declination!", "PORLA", MB_OK_ONLY);
            return;
        }
    }
    ra = (360.0 - hours * 15.0) * kDegToRad;
    dec = degrees * kDegToRad;
    QDialog::accept();
}
