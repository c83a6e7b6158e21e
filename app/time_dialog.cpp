// The chart-time dialog. Dates are local: the engine turns the chart's Julian date (UT) into
// the zone's time scale and back, and the calendar of the format word splits it into fields.
#include "app/time_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "app/time_format_dialog.h"
#include "drive/chart_api.h"
#include "ephemkit/ephemkit.h"
#include "info/pick_texts.h"

namespace {

constexpr double kReformJd = 2299160.0;

// The seconds each step button k (0..12) moves, 0 for the month and year steps.
constexpr double kStepSeconds[13] = {864000, 86400, 0, 0, 0, 0, 0, 36000, 3600, 600, 60, 10, 1};
constexpr int kStepYears[13] = {0, 0, 0, 1000, 100, 10, 1, 0, 0, 0, 0, 0, 0};
const char* const kStepLabels[13] = {"10", "1", "1", "1000", "100", "10", "1",
                                     "10", "1", "10", "1", "10", "1"};

QString text_of(int n) {
    const char* t = api_text(n);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", t ? t : "");
    strip_dialog_markup(buffer);
    return QString::fromLatin1(buffer);
}

// "%lf" with trailing zeros and a trailing '.' removed.
std::string trimmed_number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%lf", v);
    size_t n = std::strlen(b);
    while (n > 0 && b[n - 1] == '0') b[--n] = 0;
    if (n > 0 && b[n - 1] == '.') b[--n] = 0;
    return b;
}

// A translated text used as a format must hold one conversion of a double and nothing else
// that printf would read.
bool one_double_format(const char* f) {
    int conversions = 0;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
        if (*p == 'l') ++p;
        if (!*p || !std::strchr("fFeEgG", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

long floor_div7_rem(long n) {
    long r = n % 7;
    return r < 0 ? r + 7 : r;
}

} // namespace

int calendar_warning(int format_word, double jd) {
    const int calendar = format_word & 15;
    if (calendar == 0 && jd < kReformJd) return 1005;
    if (calendar == 1 && jd >= kReformJd) return 1006;
    return 0;
}

CTimeDlg::CTimeDlg(QWidget* parent) : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto make = [this](int id, QWidget* into = nullptr) {
        auto* b = new QPushButton(into ? into : this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        return b;
    };

    // The fields with their step buttons: plus above, minus below.
    auto* fields = new QGridLayout;
    struct Field {
        int id, first_k, steps;
    };
    const Field row[] = {{312, 0, 3}, {308, 3, 4}, {309, 7, 2}, {310, 9, 2}, {311, 11, 2}};
    int column = 0;
    for (const Field& f : row) {
        for (int s = 0; s < f.steps; ++s) {
            const int k = f.first_k + s;
            QPushButton* up = make(187 + k);
            QPushButton* down = make(200 + k);
            up->setText(QString("+") + kStepLabels[k]);
            down->setText(QString("-") + kStepLabels[k]);
            up->setMaximumWidth(52);
            down->setMaximumWidth(52);
            fields->addWidget(up, 0, column + s);
            fields->addWidget(down, 2, column + s);
        }
        fields->addWidget(make(f.id), 1, column, 1, f.steps);
        column += f.steps + 1;
    }
    outer->addLayout(fields);

    // The month buttons and the calendar grid.
    auto* middle = new QHBoxLayout;
    auto* months = new QGridLayout;
    for (int m = 0; m < 12; ++m) months->addWidget(make(267 + m), m / 2, m % 2);
    middle->addLayout(months);
    auto* grid = new QGridLayout;
    for (int w = 0; w < 7; ++w) {
        auto* head = new QLabel(this);
        head->setObjectName(QString::number(300 + w));
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 0, w);
    }
    for (int i = 0; i < 42; ++i) {
        QPushButton* cell = make(217 + i);
        cell->setFlat(true);
        cell->setMaximumWidth(44);
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    middle->addLayout(grid);
    outer->addLayout(middle);

    auto* lower = new QGridLayout;
    lower->addWidget(make(279), 0, 0);
    lower->addWidget(make(280), 0, 1);
    lower->addWidget(make(281), 1, 0);
    lower->addWidget(make(282), 1, 1);
    outer->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Like the other buttons here, Cancel never takes Enter.
    add_ok_cancel(this, buttons, 3, CancelTakesEnter::kNo);
    outer->addLayout(buttons);

    setWindowTitle(text_of(959));
}

void CTimeDlg::showEvent(QShowEvent* event) {
    ShowMonth(1);
    static int x = -1, y = -1;
    place_dialog(this, &x, &y);
    QDialog::showEvent(event);
}

void CTimeDlg::set_text(int id, const QString& text) {
    auto* w = findChild<QWidget*>(QString::number(id));
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text() != text) b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != text) l->setText(text);
    }
}

void CTimeDlg::ShowMonth(int from_jd) {
    const int calendar = format_word & 15;
    double x;
    if (from_jd) {
        x = api_time_to_scale(slot, jd, zone);
    } else {
        x = double(day_number_from_date(day, month, year, calendar)) + hour / 24.0 +
            minute / 1440.0 + seconds / 86400.0 - 0.5;
        jd = api_time_from_scale(slot, x, zone);
    }
    jd_to_date_time(x, &year, &month, &day, &hour, &minute, &seconds, calendar);
    // The controls show whole seconds: the nearest one, so that a chart time on the hour
    // (which the time scales leave a few milliseconds off) does not show as 59 seconds. The
    // members keep the exact time for the steps.
    x = std::floor(x * 86400.0 + 0.5) / 86400.0;
    long y_shown = 0;
    int mo_shown = 0, d_shown = 0, h_shown = 0, mi_shown = 0;
    double s_shown = 0;
    jd_to_date_time(x, &y_shown, &mo_shown, &d_shown, &h_shown, &mi_shown, &s_shown, calendar);

    char b[128];
    std::snprintf(b, sizeof b, "%2d %s", d_shown, month_name(mo_shown));
    set_text(312, QString::fromLatin1(b));
    std::snprintf(b, sizeof b, "%02d", h_shown);
    set_text(309, b);
    std::snprintf(b, sizeof b, "%02d", mi_shown);
    set_text(310, b);
    std::snprintf(b, sizeof b, "%02d", int(s_shown));
    set_text(311, b);
    std::snprintf(b, sizeof b, "%4ld", y_shown);
    set_text(308, b);

    const QString weekdays = text_of(917);
    for (int w = 0; w < 7; ++w) set_text(300 + w, weekdays.mid(w * 3, 2));

    // The grid starts on the Sunday before the Monday on or before the month's day 0, so the
    // whole month always fits in the six weeks.
    const long n = long(std::floor(x + 0.5));
    const long before = n - d_shown;
    const long first = before - floor_div7_rem(before) - 1;
    for (int i = 0; i < 42; ++i) {
        int d = 0, m = 0;
        long y = 0;
        calendar_date_from_day(first + i, &d, &m, &y, calendar);
        if (first + i == n) {
            std::snprintf(b, sizeof b, "[%d]", d);
            today_cell = i;
        } else {
            std::snprintf(b, sizeof b, "%2d", d);
        }
        set_text(217 + i, b);
    }

    const std::string zone_text = zone_name.empty() ? trimmed_number(zone) : zone_name;
    QString zone_label = text_of(173);
    if (!zone_label.isEmpty() && !zone_label.endsWith(' ')) zone_label += ' ';
    set_text(279, zone_label + QString::fromLatin1(zone_text.c_str()));
    const QByteArray jd_format = text_of(174).toLatin1();
    if (one_double_format(jd_format.constData()))
        std::snprintf(b, sizeof b, jd_format.constData(), jd);
    else
        std::snprintf(b, sizeof b, "JD %.5lf", jd);
    set_text(280, QString::fromLatin1(b));
    set_text(281, text_of(1536));
    set_text(282, text_of(177));
    for (int m = 1; m <= 12; ++m) set_text(266 + m, QString::fromLatin1(month_name(m)));
}

void CTimeDlg::step(int k, int sign) {
    if (k == 2) {
        month += sign;
        if (month < 1) {
            month = 12;
            --year;
        } else if (month > 12) {
            month = 1;
            ++year;
        }
    } else if (kStepYears[k]) {
        year += sign * kStepYears[k];
    } else {
        seconds += sign * kStepSeconds[k];
    }
    ShowMonth(0);
}

void CTimeDlg::pick_zone() {
    const char* kept = current_help_key;
    current_help_key = "@TimeZoneDlg";
    char line[256] = {0};
    const int choice = pick_from_list(1403, "timezone.nam", line, 17, 80);
    current_help_key = kept;
    if (choice < 0) return;
    if (std::strlen(line) <= 6 || line[6] == ' ') {
        char answer[64] = {0};
        if (prompt_text(answer, sizeof answer, 166, 0) != 0) return;
        zone_name.clear();
        zone = std::atof(answer);
    } else {
        zone = std::atof(line);
        std::string name(line + 6, std::min<size_t>(std::strlen(line + 6), 10));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        zone_name = name;
    }
    ShowMonth(1);
}

void CTimeDlg::OnButton(int id) {
    if (id >= 187 && id <= 212) {
        step((id - 187) % 13, id < 200 ? 1 : -1);
        return;
    }
    if (id >= 217 && id <= 258) {
        jd += (id - 217) - today_cell;
        ShowMonth(1);
        return;
    }
    if (id >= 267 && id <= 278) {
        month = id - 266;
        ShowMonth(0);
        return;
    }
    char answer[128] = {0};
    switch (id) {
    case 279:
        pick_zone();
        break;
    case 280:
        if (prompt_text(answer, sizeof answer, 184, 0) == 0) {
            char* end = nullptr;
            const double v = std::strtod(answer, &end);
            if (end != answer && std::isfinite(v)) jd = v;
            ShowMonth(1);
        }
        break;
    case 281: {
        int word = format_word;
        if (time_format_dialog(this, &word) == 1) format_word = word;
        ShowMonth(1);
        break;
    }
    case 282:
        jd = api_clock_jd(slot);
        ShowMonth(1);
        break;
    case 308:
        if (prompt_text(answer, sizeof answer, 178, 0) == 0) {
            const long y = std::atol(answer);
            if (y != 0) {
                year = y;
                ShowMonth(0);
            }
        }
        break;
    case 309:
        if (prompt_text(answer, sizeof answer, 181, 0) == 0) {
            int h = 0, m = 0;
            double s = 0;
            const int n = std::sscanf(answer, "%d:%d:%lf", &h, &m, &s);
            if (n >= 1) {
                hour = h;
                if (n >= 2) minute = m;
                if (n >= 3) seconds = s;
                ShowMonth(0);
            }
        }
        break;
    case 310:
        if (prompt_text(answer, sizeof answer, 182, 0) == 0) {
            int m = 0;
            double s = 0;
            const int n = std::sscanf(answer, "%d:%lf", &m, &s);
            if (n >= 1) {
                minute = m;
                if (n >= 2) seconds = s;
                ShowMonth(0);
            }
        }
        break;
    case 311:
        if (prompt_text(answer, sizeof answer, 183, 0) == 0) {
            double s = 0;
            if (std::sscanf(answer, "%lf", &s) == 1 && std::isfinite(s)) {
                seconds = s;
                ShowMonth(0);
            }
        }
        break;
    default:
        break;
    }
}
