// The observer-site dialog. Angles are typed as the engine writes them (degrees, minutes and
// seconds with compass letters or signs as parameter 106 chooses) and come out in radians.
#include "app/location_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

// The constructor names each edit with its id in decimal, so 471 is looked up as "471". Callers
// use the result at once, so pass only ids that the constructor's row() has created.
QLineEdit* edit_named(const QWidget* w, int id) {
    return w->findChild<QLineEdit*>(QString::number(id));
}

// The casts matter: isspace is undefined for a negative char, which a Latin-1 letter can be. Text
// of blanks alone is emptied by the first loop and comes back empty.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

void message(int text) {
    const char* t = api_text(text);
    show_message_box(t && *t ? t : "?", "PORLA", MB_OK_ONLY);
}

} // namespace

// *metres is written only on success. "1.5 km" reads as 1.5 and "km", and the k gives 1500; "120
// m" or an unknown word falls to the default case and stays 120. The finite test is needed because
// %lf also accepts "inf" and "nan".
bool parse_site_height(const char* text, double* metres) {
    double value = 0;
    char unit[64] = {0};
    const int n = std::sscanf(text, "%lf %63s", &value, unit);
    if (n < 1 || !std::isfinite(value)) return false;
    if (n == 2) {
        switch (unit[0]) {
        case 'A':
        case 'a':
            value *= kAuMetres;
            break;
        case 'F':
        case 'f':
            value *= 0.3047348484848485;
            break;
        case 'K':
        case 'k':
            value *= 1000.0;
            break;
        default:
            break;
        }
    }
    *metres = value;
    return true;
}

// With a colon, "@Humidity: 60" gives "60". Without one, "&Pressure 1013" is matched against the
// label "Pressure", which leaves " 1013" and so "1013". If the label's words don't match to their
// end, the whole menu text comes back trimmed, with its leading marks.
std::string weather_value(const char* menu_label, const char* label) {
    const char* p = menu_label ? menu_label : "";
    while (*p == '@' || *p == '$') ++p;
    if (const char* colon = std::strchr(p, ':')) return trimmed(colon + 1);
    // The label's own words come first; '&' marks in either are not counted.
    const char* l = label ? label : "";
    while (*l) {
        if (*l == '&') {
            ++l;
            continue;
        }
        if (*p == '&') {
            ++p;
            continue;
        }
        // This test also stops the loop when the menu text ends first, since its terminating zero
        // differs from the label's next character.
        if (*p != *l) break;
        ++p;
        ++l;
    }
    return trimmed(*l ? std::string(menu_label ? menu_label : "") : std::string(p));
}

// Builds the controls under their numeric ids, by which the other methods find them again. The
// three site edits are filled here from the engine; the caller's own fields aren't set yet at this
// point, so showEvent loads those.
CLocationDlg::CLocationDlg(int slot_number, QWidget* parent) : QDialog(parent), slot(slot_number) {
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto row = [this, form](int label_id, int edit_id) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(label_id));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(edit_id));
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    row(351, 471);
    row(352, 472);
    row(353, 473);
    auto* body_label = new QLabel(tr("Home body"), this);
    auto* bodies = new QComboBox(this);
    bodies->setObjectName("313");
    form->addRow(body_label, bodies);
    row(354, 474);
    row(355, 475);
    row(356, 476);
    outer->addLayout(form);

    auto* geo = new QCheckBox(this);
    geo->setObjectName("501");
    outer->addWidget(geo);
    auto* refr = new QCheckBox(this);
    refr->setObjectName("357");
    outer->addWidget(refr);

    auto* buttons = new QHBoxLayout;
    auto* import = new QPushButton(this);
    import->setObjectName("327");
    import->setAutoDefault(false);
    connect(import, &QPushButton::clicked, this, &CLocationDlg::ImportSite);
    buttons->addWidget(import);
    buttons->addStretch();
    add_ok_cancel(this, buttons, 3, CancelTakesEnter::kWhenFocused);
    outer->addLayout(buttons);

    static const DialogText texts[] = {{-1, 1290}, {327, 1391}, {351, 1292}, {352, 1293},
                                       {353, 1294}, {354, 1296}, {355, 1297}, {356, 1298},
                                       {501, 1291}, {357, 1552}, {0, 0}};
    set_dialog_texts(this, texts);
    // Bodies are added in number order from 0, so the combo's index is the body number that
    // home_body and the observer-body parameter use. The first null or empty name ends the list.
    for (int b = 0;; ++b) {
        const char* name = body_name(b);
        if (!name || !*name) break;
        bodies->addItem(QString::fromLatin1(name));
    }
    fill_site_edits();
}

// Keeps in shown_ the same trimmed Latin-1 text that goes into the edit, so that accept can tell
// an untouched edit by plain comparison. After an import this also resets the comparison to the
// new site.
void CLocationDlg::fill_site_edits() {
    const int items[3] = {-114, -115, -116};
    for (int i = 0; i < 3; ++i) {
        char text[512] = {0};
        api_menu_item_text(slot, text, items[i]);
        const QString shown = QString::fromLatin1(text).trimmed();
        shown_[i] = shown.toLatin1().toStdString();
        edit_named(this, 471 + i)->setText(shown);
    }
}

// A dialog can be shown more than once, so the flag confines loading to the first time; otherwise
// a later show would overwrite what the user has typed.
void CLocationDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        findChild<QCheckBox*>("501")->setChecked(geocentric != 0);
        findChild<QCheckBox*>("357")->setChecked(refraction != 0);
        auto* bodies = findChild<QComboBox*>("313");
        if (home_body >= 0 && home_body < bodies->count()) bodies->setCurrentIndex(home_body);
        for (int i = 0; i < 3; ++i)
            edit_named(this, 474 + i)->setText(QString::fromLatin1(weather[i].c_str()));
        // Static, so the position variables outlive this dialog and are shared with the next one
        // opened.
        static int x = -1, y = -1;
        place_dialog(this, &x, &y);
    }
    QDialog::showEvent(event);
}

// The angles are checked before any result field is written, so a refused OK leaves the fields as
// the caller set them.
void CLocationDlg::accept() {
    // Only the sign form of the geographic angle format matters for reading.
    const int f = api_get_param_int(slot, kParamPlaceFormat) & 3;
    int status_lon = 0, status_lat = 0;
    const QByteArray lon_text = edit_named(this, 471)->text().toLatin1();
    const QByteArray lat_text = edit_named(this, 472)->text().toLatin1();
    // The form passed on is even for longitude and odd for latitude: f = 1 gives 2 and 3.
    const double lon = parse_sexagesimal(lon_text.constData(), &status_lon, 2 * f);
    const double lat = parse_sexagesimal(lat_text.constData(), &status_lat, 2 * f + 1);
    // Tested first because the two tests below take any other non-zero status, and a missing sign
    // has its own message.
    if (status_lon == kSexaNoSign || status_lat == kSexaNoSign) {
        message(136);
        return;
    }
    if (status_lon != 0) {
        message(137);
        return;
    }
    if (status_lat != 0) {
        message(138);
        return;
    }
    // An unreadable height does not refuse OK; the height the chart already has is used instead.
    double metres = 0;
    if (!parse_site_height(edit_named(this, 473)->text().toLatin1().constData(), &metres))
        metres = api_get_param_double(slot, kParamSiteHeight);
    for (int i = 0; i < 3; ++i)
        site_edited[i] = edit_named(this, 471 + i)->text().toLatin1().toStdString() != shown_[i];
    longitude = lon * kDegToRad;
    latitude = lat * kDegToRad;
    height = metres;
    geocentric = findChild<QCheckBox*>("501")->isChecked() ? 1 : 0;
    refraction = findChild<QCheckBox*>("357")->isChecked() ? 1 : 0;
    home_body = findChild<QComboBox*>("313")->currentIndex();
    for (int i = 0; i < 3; ++i)
        weather[i] = edit_named(this, 474 + i)->text().toLatin1().toStdString();
    QDialog::accept();
}

// The action runs on the chart slot at once, before OK, and the controls are then read back from
// that slot. A cancelled prompt or a name that isn't found leaves them as they were.
void CLocationDlg::ImportSite() {
    char answer[256] = {0};
    if (prompt_text(answer, sizeof answer, 1391, 0) != 0) return;
    if (api_do_action(slot, kActionPlaceByName, answer) != 1) {
        message(1392);
        return;
    }
    auto* bodies = findChild<QComboBox*>("313");
    const int body = api_get_param_int(slot, kParamObserverBody);
    if (body >= 0 && body < bodies->count()) bodies->setCurrentIndex(body);
    fill_site_edits();
}
