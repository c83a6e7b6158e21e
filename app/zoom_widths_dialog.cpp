// The zoom-level widths dialog.
#include "app/zoom_widths_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/chart/param_numbers.h"

namespace {

int32_t* widths(int slot) {
    return static_cast<int32_t*>(api_param_address(slot, kParamZoomWidths));
}

} // namespace

std::string format_zoom_width(long milliarcseconds) {
    const double s = milliarcseconds / 1000.0;
    double v = s;
    const char* mark = "\"";
    if (s > 3599) {
        v = s / 3600;
        mark = "";
    } else if (s > 59) {
        v = s / 60;
        mark = "'";
    }
    char b[64];
    std::snprintf(b, sizeof b, "%.3lf", v + 0.0001);
    size_t n = std::strlen(b);
    while (n > 0 && b[n - 1] == '0') b[--n] = 0;
    if (n > 0 && b[n - 1] == '.') b[--n] = 0;
    return std::string(b) + mark;
}

long parse_zoom_width(const char* text) {
    char* end = nullptr;
    double x = std::strtod(text, &end);
    if (end == text || !std::isfinite(x) || x == 0) return 0;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    const char last = n > 0 ? text[n - 1] : 0;
    if (last == '"') x /= 3600;
    else if (last == '\'') x /= 60;
    const double mas = std::floor(x * 3600000.0 + 0.5);
    if (std::fabs(mas) > 2147483647.0) return 0;
    return long(mas);
}

CTimeStepDlg::CTimeStepDlg(int slot_number, QWidget* parent) : QDialog(parent), slot(slot_number) {
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const int32_t* w = widths(slot);
    for (int level = 1; level <= 20; ++level) {
        auto* label = new QLabel(QString::number(level), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(470 + level));
        if (w) edit->setText(QString::fromLatin1(format_zoom_width(w[level]).c_str()));
        const int r = (level - 1) % 10, c = (level - 1) / 10 * 2;
        grid->addWidget(label, r, c);
        grid->addWidget(edit, r, c + 1);
    }
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    add_ok_cancel(this, buttons, 3, CancelTakesEnter::kWhenFocused);
    outer->addLayout(buttons);
    static const DialogText texts[] = {{-1, 1553}, {0, 0}};
    set_dialog_texts(this, texts);
    const int current = int(api_get_param_double(slot, kParamZoomLevel) + 0.5);
    if (current >= 1 && current <= 20)
        if (auto* e = findChild<QLineEdit*>(QString::number(470 + current))) e->setFocus();
}

void CTimeStepDlg::accept() {
    int32_t* w = widths(slot);
    if (w)
        for (int level = 1; level <= 20; ++level) {
            const auto* e = findChild<QLineEdit*>(QString::number(470 + level));
            // The text keeps three decimals only: an untouched width stays as it is.
            if (e->text() == QString::fromLatin1(format_zoom_width(w[level]).c_str())) continue;
            const long mas = parse_zoom_width(e->text().toLatin1().constData());
            if (mas == 0) continue;
            if (w[level] != mas) {
                w[level] = int32_t(mas);
                changed = 1;
            }
        }
    QDialog::accept();
}
