// The date and time format dialog.
#include "app/time_format_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "drive/chart_api.h"
#include "engine/core/engine_tables.h"
#include "ephemkit/ephemkit.h"
#include "info/pick_texts.h"

namespace {

// The sample instant: 2001 April 3 (March 21 of the Julian calendar), 5:02:53.8 UT.
constexpr double kSampleJd = 2452002.710345;

QString text_of(int n) {
    const char* t = api_text(n);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", t ? t : "");
    strip_dialog_markup(buffer);
    return QString::fromLatin1(buffer).trimmed();
}

// Calendar names where the calendar list gives none: the calendars the date routines know.
const char* const kCalendarNames[7] = {"Gregorian", "Julian", "Calendar 2", "Calendar 3",
                                       "Calendar 4", "Calendar 5", "Julian/Gregorian"};

QRadioButton* radio_named(const QWidget* w, int id) {
    return w->findChild<QRadioButton*>(QString::number(id));
}
QCheckBox* check_named(const QWidget* w, int id) {
    return w->findChild<QCheckBox*>(QString::number(id));
}

} // namespace

CTimeFormDlg::CTimeFormDlg(int word, QWidget* parent) : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    kept_bits_ = word & ~(0xF | 0xF0 | 0x700 | 0x1800 | 0x2000 | 0x8000 | 0x10000);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto group = [this](int first, int count, const QStringList& labels, int selected,
                        QLabel* heading) {
        auto* box = new QGroupBox(this);
        auto* v = new QVBoxLayout(box);
        if (heading) v->addWidget(heading);
        auto* buttons = new QButtonGroup(box);
        for (int i = 0; i < count; ++i) {
            auto* r = new QRadioButton(labels.value(i), box);
            r->setObjectName(QString::number(first + i));
            buttons->addButton(r, i);
            v->addWidget(r);
            r->setChecked(i == selected);
            // A calendar brings its month names before the sample shows them.
            connect(r, &QRadioButton::toggled, this, [this, first, i](bool on) {
                if (on && first == 562) load_month_names(i);
                ShowSample();
            });
        }
        return box;
    };

    // The order of day, month and year from the three words of text 1535.
    char w1[64] = "Day", w2[64] = "Month", w3[64] = "Year";
    if (const char* t = api_text(1535)) std::sscanf(t, "%63s %63s %63s", w1, w2, w3);
    const QString a = w1, b = w2, c = w3;
    const QStringList orders = {a + " " + b + " " + c, c + " " + a + " " + b,
                                b + " " + a + " " + c, c + " " + b + " " + a};
    top->addWidget(group(551, 4, orders, (word >> 11) & 3, nullptr));

    const QStringList forms = {dialog_text(0x8000 | 172).c_str(), dialog_text(0x8000 | 171).c_str(),
                               dialog_text(0x8000 | 170).c_str(), dialog_text(0x8000 | 169).c_str(),
                               dialog_text(0x8000 | 167).c_str()};
    auto* decimals_row = new QWidget(this);
    auto* dh = new QHBoxLayout(decimals_row);
    dh->setContentsMargins(0, 0, 0, 0);
    auto* decimals_label = new QLabel(text_of(1539), decimals_row);
    decimals_label->setObjectName("352");
    auto* decimals = new QLineEdit(QString::number((word >> 4) & 15), decimals_row);
    decimals->setObjectName("471");
    decimals->setMaximumWidth(40);
    connect(decimals, &QLineEdit::textChanged, this, [this] { ShowSample(); });
    dh->addWidget(decimals_label);
    dh->addWidget(decimals);
    QGroupBox* form_box = group(555, 5, forms, (word >> 8) & 7, nullptr);
    form_box->layout()->addWidget(decimals_row);
    top->addWidget(form_box);

    QStringList calendars;
    for (const char* n : kCalendarNames) calendars << n;
    auto* calendar_label = new QLabel("Calendar", this);
    calendar_label->setObjectName("281");
    top->addWidget(group(562, 7, calendars, word & 15, calendar_label));
    outer->addLayout(top);

    // Check 503 is the ISO form: text 1178 from its sixth character up to its first '^'.
    QString iso = QString::fromLatin1(api_text(1178) ? api_text(1178) : "");
    iso = iso.mid(5);
    if (const int caret = iso.indexOf('^'); caret >= 0) iso.truncate(caret);
    const struct {
        int id, bit;
        QString label;
    } checks[] = {{501, 0x2000, text_of(1538)}, {502, 0x10000, text_of(1537)}, {503, 0x8000, iso}};
    for (const auto& ch : checks) {
        auto* box = new QCheckBox(ch.label.trimmed(), this);
        box->setObjectName(QString::number(ch.id));
        box->setChecked((word & ch.bit) != 0);
        connect(box, &QCheckBox::toggled, this, [this] { ShowSample(); });
        outer->addWidget(box);
    }
    auto* sample = new QLabel(this);
    sample->setObjectName("351");
    outer->addWidget(sample);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    add_ok_cancel(this, buttons, 3, CancelTakesEnter::kWhenFocused);
    outer->addLayout(buttons);

    setWindowTitle(text_of(1536));
    ShowSample();
}

int CTimeFormDlg::word() const {
    int w = kept_bits_;
    for (int c = 0; c < 7; ++c)
        if (radio_named(this, 562 + c)->isChecked()) w |= c;
    const int decimals = std::atoi(findChild<QLineEdit*>("471")->text().toLatin1().constData());
    w |= (decimals < 0 ? 0 : decimals > 9 ? 9 : decimals) << 4;
    for (int f = 0; f < 5; ++f)
        if (radio_named(this, 555 + f)->isChecked()) w |= f << 8;
    for (int o = 0; o < 4; ++o)
        if (radio_named(this, 551 + o)->isChecked()) w |= o << 11;
    if (check_named(this, 501)->isChecked()) w |= 0x2000;
    if (check_named(this, 503)->isChecked()) w |= 0x8000;
    if (check_named(this, 502)->isChecked()) w |= 0x10000;
    return w;
}

void CTimeFormDlg::ShowSample() {
    auto* label = findChild<QLabel*>("351");
    if (!label || !findChild<QCheckBox*>("502")) return;
    char out[kFormatJdSize];
    format_jd(out, kSampleJd, word());
    label->setText(text_of(1179) + " " + QString::fromLatin1(out));
}

int time_format_dialog(QWidget* parent, int* word) {
    CTimeFormDlg dialog(*word, parent);
    const char* kept = current_help_key;
    current_help_key = "@TimeForm";
    const bool ok = dialog.exec() == QDialog::Accepted;
    current_help_key = kept;
    if (ok) *word = dialog.word();
    load_month_names(*word & 15);
    return ok ? 1 : 0;
}
