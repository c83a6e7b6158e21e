// The measurement overlays: the dialog of which are on, the grid dialog, and edit_measurement,
// which runs the settings of one overlay (a grid, the other grids and lines through the class
// display dialog, the field circles) and stores them.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "info/pick_texts.h"
#include "platform/ui.h"
#include "engine/chart/param_numbers.h"

namespace {


// Element i of the colour table (parameter 140 and the ten words that follow it).
int* colour_element(int slot, int i) {
    // The twenty elements lie in two arrays: 0 to 9 in the first, 10 to 19 in the second, so
    // element 17 is colour_words_more[7]. The pointer leads into the chart's own state, and
    // writing through it changes the chart. Null means no chart or an index out of range.
    ChartState* c = chart_at(slot);
    if (!c || i < 0 || i >= 20) return nullptr;
    return i < 10 ? &c->colour_words[i] : &c->colour_words_more[i - 10];
}

std::string local_text(int number) {
    char b[256] = {0};
    copy_text_string(number, b, sizeof b);
    return b;
}

QString kind_name(int kind) {
    char b[256] = {0};
    measurement_kind_name(b, sizeof b, kind);
    return shown_text(b);
}

// The step labels come from the step table's texts: the declination step in characters 0-5
// ('z' after the number marks degrees), the right-ascension step from character 6.
QString dec_step_label(int j) {
    // A text that starts "   10z" becomes "10" and then gets the degree sign. The z is turned into
    // a blank before the trimming, so that the trailing loop removes it with the other blanks.
    std::string s = local_text(46 + j).substr(0, 6);
    const bool degrees = s.size() > 5 && s[5] == 'z';
    if (degrees) s[5] = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    QString t = QString::fromLatin1(s.c_str());
    if (degrees) t += QChar(0xB0);
    return t;
}

QString ra_step_label(int j) {
    std::string s = local_text(46 + j);
    // The length is tested first because substr throws when its start lies beyond the end of the
    // string.
    s = s.size() > 6 ? s.substr(6) : std::string();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return QString::fromLatin1(s.c_str()).simplified();
}

// What a grid is: the name of the coordinate system its record follows (texts 3720-3724 for
// the equatorial, ecliptic, horizon, galactic and supergalactic systems).
QString grid_system_name(int slot, int kind) {
    // The engine returns the grid's epoch here, and a negative value counts as failure. The name
    // is then empty, as it is for a system number outside 0 to 4.
    ApiGridRecord record{};
    if (api_get_grid(slot, kind, &record) < 0) return {};
    const int system = record.settings[1];
    if (system < 0 || system > 4) return {};
    return program_text(dialog_text(3720 + system).c_str());
}

} // namespace

// ---- one grid ----

CSpacingDlg::CSpacingDlg(int slot_number, int grid_kind, QWidget* parent)
    : OptionDialog(parent, ""), slot(slot_number), kind(grid_kind) {
    // Each set of radios has consecutive ids: 158 to 168 for right ascension, 147 to 157 for
    // declination, 551 to 554 for the system. The other methods turn an id into an index by
    // subtracting the first, so the runs must stay unbroken.
    add_check(173, 0, 0, 4);
    add_check(146, 1, 0, 4);
    for (int j = 0; j < 11; ++j) {
        add_radio(158 + j, 2 + j, 0);
        add_radio(147 + j, 2 + j, 1);
        // The clicked signal comes from the user's click and not from setChecked, so code that
        // sets a radio does not come back through OnStep and switch automatic off.
        connect(control<QAbstractButton>(158 + j), &QAbstractButton::clicked, this,
                [this, j] { OnStep(158 + j); });
        connect(control<QAbstractButton>(147 + j), &QAbstractButton::clicked, this,
                [this, j] { OnStep(147 + j); });
    }
    group_radios(158, 11);
    group_radios(147, 11);
    for (int i = 0; i < 4; ++i) add_radio(551 + i, 2 + i, 2);
    group_radios(551, 4);
    add_label(170, 7, 2);
    add_edit(169, 8, 2)->setMaxLength(10);
    // The swatch is given the address of the colour field, and the colour chooser below writes to
    // the same field. That is why read_controls has no colour to fetch.
    add_swatch(3, &colour, false, 9, 2);
    add_ok_cancel(3);
    connect(control<QAbstractButton>(146), &QAbstractButton::clicked, this, [this](bool on) {
        if (on) OnAutomatic();
        else automatic = false;
    });
    connect(control<QPushButton>(3), &QPushButton::clicked, this, [this] {
        if (choose_color(this, &colour)) update();
    });
}

// Shows the fields that edit_grid filled between constructing the dialog and running it.
void CSpacingDlg::OnInitDialog() {
    for (int j = 0; j < 11; ++j) {
        set_text(158 + j, ra_step_label(j));
        set_text(147 + j, dec_step_label(j));
    }
    static const DialogText texts[] = {{146, 44}, {170, 57}, {551, 1036}, {552, 1037},
                                       {553, 1038}, {554, 1039}, {0, 0}};
    set_dialog_texts(this, texts);
    // Kinds 0 to 4 use texts 692 to 696; above 4 the number is one lower, so kind 5 shares 696
    // with kind 4. The last four characters are then cut off, and a text of four or fewer becomes
    // empty.
    std::string t = local_text(692 + kind - (kind > 4 ? 1 : 0));
    t.resize(t.size() > 4 ? t.size() - 4 : 0);
    char b[256];
    std::snprintf(b, sizeof b, "%s", t.c_str());
    strip_dialog_markup(b);
    setWindowTitle(QString::fromLatin1(b) + ": " + grid_system_name(slot, kind));
    // "Grid 1" and the state word "on", apart.
    set_text(173, QString::fromLatin1(b) + ' ' + QString::fromLatin1(dialog_text(78).c_str()).trimmed());
    set_checked(173, shown);
    // There are four radios, for systems 0 to 3, though a grid record may also hold 4.
    set_radio_index(551, 4, system);
    set_text(169, epoch_text);
    show_steps();
    place_by_template(117);
}

void CSpacingDlg::show_steps() {
    set_radio_index(158, 11, ra_step);
    set_radio_index(147, 11, dec_step);
    set_checked(146, automatic);
}

// A negative index means that no radio of the set is down. The field then keeps its value, so a
// setting that no radio can show is not lost on OK.
void CSpacingDlg::read_controls() {
    if (radio_index(158, 11) >= 0) ra_step = radio_index(158, 11);
    if (radio_index(147, 11) >= 0) dec_step = radio_index(147, 11);
    if (radio_index(551, 4) >= 0) system = radio_index(551, 4);
    automatic = checked(146);
    shown = checked(173);
    epoch_text = text(169);
}

// The right-ascension ids lie above the declination ids, so one comparison tells them apart: 163
// gives ra_step 5 and 150 gives dec_step 3. Picking a step by hand ends automatic spacing.
void CSpacingDlg::OnStep(int id) {
    if (id >= 158) ra_step = id - 158;
    else dec_step = id - 147;
    automatic = false;
    set_checked(146, false);
}

// Hands the present steps to the engine, asks which spacing it settles on and shows that. The
// steps are set in the chart itself at once, before OK.
void CSpacingDlg::OnAutomatic() {
    read_controls();
    ApiGridRecord record{};
    api_get_grid(slot, kind, &record);
    const int steps[2] = {ra_step, dec_step};
    api_set_grid_step(slot, record.number, steps);
    api_grid_spacing_px(slot, record.number);
    // Starts from the present steps, and each answer is taken only if it is one of the eleven
    // table entries, 0 to 10; otherwise the old step stays.
    int resolved[2] = {ra_step, dec_step};
    api_grid_spacing(slot, record.number, resolved);
    if (resolved[0] >= 0 && resolved[0] < 11) ra_step = resolved[0];
    if (resolved[1] >= 0 && resolved[1] < 11) dec_step = resolved[1];
    automatic = true;
    show_steps();
}

void CSpacingDlg::accept() {
    read_controls();
    QDialog::accept();
}

// ---- which overlays are on ----

CMeasurementsDlg::CMeasurementsDlg(int slot_number, QWidget* parent)
    : OptionDialog(parent, "@MeasurementsDlg"), slot(slot_number) {
    // Box ids follow the overlay number: kind 0 is 173 and kind 10 is 183.
    for (int k = 0; k <= 10; ++k) {
        add_check(173 + k, k, 0);
        connect(control<QAbstractButton>(173 + k), &QAbstractButton::clicked, this,
                [this, k] { OnBox(k); });
    }
    add_ok_cancel(3);
}

// The box of overlay k: its name, for a grid with the system it follows.
void CMeasurementsDlg::ShowBox(int k) {
    QString label = kind_name(k);
    if (k <= 6) label += ": " + grid_system_name(slot, k);
    if (k == 8) label = shown_text(dialog_text(1501).c_str());
    set_text(173 + k, label);
    // The tick is taken from the engine and not from the click, so it shows what the chart really
    // has.
    set_checked(173 + k, api_feature_enabled(slot, k) > 0);
}

void CMeasurementsDlg::OnInitDialog() {
    for (int k = 0; k <= 10; ++k) ShowBox(k);
    static const DialogText texts[] = {{-1, 11}, {0, 0}};
    set_dialog_texts(this, texts);
    place_by_template(118);
}

// A click has already flipped the box on the screen. ShowBox sets it again from the chart after
// the settings dialog, so a cancelled dialog also undoes the flip.
void CMeasurementsDlg::OnBox(int kind) {
    const char* kept = current_help_key;
    // A new field circle goes after the existing ones.
    if (kind == 8) api_set_param_int(slot, kParamFoundExtra, api_get_param_int(slot, kParamFieldCircleCount));
    edit_measurement(this, slot, kind);
    // A grid may now follow another system.
    ShowBox(kind);
    current_help_key = kept;
}

// ---- the settings of one overlay ----

namespace {

// Copies the grid's record into the dialog's fields, runs it and writes the record back only if
// something differs. Returns 1 for OK, even with nothing changed, and 0 for Cancel.
int edit_grid(QWidget* parent, int slot, int kind) {
    ApiGridRecord record{};
    const double epoch = api_get_grid(slot, kind, &record);
    CSpacingDlg d(slot, kind, parent);
    char epoch_text[32];
    // The epoch is shown as a letter and a number, for example J2000.0; a record without a letter
    // gets J. The text is kept to see later whether the user altered it.
    std::snprintf(epoch_text, sizeof epoch_text, "%c%.1lf", char(record.settings[0] ? record.settings[0] : 'J'), epoch);
    d.epoch_text = QString::fromLatin1(epoch_text);
    d.shown = record.settings[2] != 0;
    d.ra_step = record.steps[0];
    d.dec_step = record.steps[1];
    d.automatic = record.settings[3] != 0;
    d.system = record.settings[1];
    d.colour = record.settings[4];
    const char* kept = current_help_key;
    current_help_key = "@SpacingDlg";
    const int result = d.exec();
    current_help_key = kept;
    if (result != QDialog::Accepted) return 0;
    // Starting from a copy carries through unchanged whatever the dialog does not set.
    ApiGridRecord out = record;
    out.settings[1] = d.system;
    // A shown grid is marked with its kind plus one, so that grid 0 is stored as 1 and zero can
    // mean hidden.
    out.settings[2] = d.shown ? kind + 1 : 0;
    out.settings[3] = d.automatic ? 1 : 0;
    out.settings[4] = d.colour;
    out.steps[0] = d.ra_step;
    out.steps[1] = d.dec_step;
    double new_epoch = epoch;
    // The epoch text is rounded to a tenth: left as shown, the epoch stays.
    if (d.epoch_text != QString::fromLatin1(epoch_text)) {
        // "B1950.0" gives the letter B and the epoch 1950. If no number follows, the letter is
        // still taken but the old epoch stays; an empty text changes neither.
        const QByteArray t = d.epoch_text.trimmed().toLatin1();
        if (!t.isEmpty()) {
            out.settings[0] = static_cast<unsigned char>(t[0]);
            char* end = nullptr;
            const double e = std::strtod(t.constData() + 1, &end);
            if (end != t.constData() + 1 && std::isfinite(e)) new_epoch = e;
        }
    }
    // The steps are kept as the nearest table entries: an unchanged grid is not rewritten.
    const bool same = std::memcmp(out.settings, record.settings, sizeof out.settings) == 0 &&
                      out.steps[0] == record.steps[0] && out.steps[1] == record.steps[1] &&
                      new_epoch == epoch;
    if (!same) api_set_grid(slot, &out, new_epoch);
    return 1;
}

} // namespace

// Kinds 0 to 3 go to the grid dialog and 4 to 10 to the class display dialog. The first switch
// loads that dialog from the place where the kind keeps its state, and the second stores the
// answer there. A negative slot means slot 0. Returns 0 for an unknown kind or Cancel, otherwise
// 1.
int edit_measurement(QWidget* parent, int slot, int kind) {
    if (slot < 0) slot = 0;
    if (kind < 0 || kind > 10) return 0;
    if (kind <= 3) return edit_grid(parent, slot, kind);
    CClassDispDlg d(parent);
    d.slot = slot;
    d.title = kind_name(kind);
    d.kind_flags = 0x10;
    ApiGridRecord record{};
    double epoch = 0;
    int* colour_home = nullptr;
    unsigned bit = 0;
    int bit_param = 0;
    // i is the circle to edit and n the number in use. When i equals n a new circle is meant,
    // which is how CMeasurementsDlg::OnBox asks for one.
    const int i = api_get_param_int(slot, kParamFoundExtra);
    const int n = api_get_param_int(slot, kParamFieldCircleCount);
    // These point to the chart's own arrays, so the assignments after OK change the chart
    // directly.
    auto* diameters = static_cast<double*>(api_param_address(slot, kParamFieldCircleDiameters));
    auto* circle_colours = static_cast<int*>(api_param_address(slot, kParamFieldCircleColours));
    const int circle_slots = param_info(kParamFieldCircleDiameters).count;
    switch (kind) {
    case 4:
    case 5:
    case 6:
        d.kind_flags = 0x90;
        epoch = api_get_grid(slot, kind, &record);
        d.mode = record.settings[2] != 0 ? 1 : 0;
        d.colour = record.settings[4];
        break;
    case 7:
        // Kinds 7, 9 and 10 are each one bit in a parameter word plus one colour element. The case
        // only notes where they are; the code after the switch reads them and the default case
        // below writes them.
        bit = 1u << 5, bit_param = kParamMiscBits, colour_home = colour_element(slot, 17);
        break;
    case 8: {
        d.kind_flags = 0x10 | 0x20;
        const bool existing = diameters && i >= 0 && i < circle_slots && i < n;
        char arc[kFormatTextSize] = {0};
        if (existing) format_arc(arc, diameters[i]);
        d.magnitude = QString::fromLatin1(arc).trimmed();
        d.mode = existing && diameters[i] > 0 ? 1 : 0;
        if (existing && circle_colours) d.colour = circle_colours[i];
        else if (int* c = colour_element(slot, 12)) d.colour = *c;
        break;
    }
    case 9:
        bit = 1u << 0, bit_param = kParamFeatureBits, colour_home = colour_element(slot, 16);
        break;
    case 10:
        bit = 1u << 2, bit_param = kParamFeatureBits, colour_home = colour_element(slot, 11);
        break;
    }
    if (bit_param) {
        d.mode = (unsigned(api_get_param_int(slot, bit_param)) & bit) ? 1 : 0;
        if (colour_home) d.colour = *colour_home;
    }
    // Taken before the dialog runs, because the dialog changes d.mode.
    const int shown_mode = d.mode;
    if (d.exec() != QDialog::Accepted) return 0;
    const bool shown = d.mode != 0;
    switch (kind) {
    case 4:
    case 5:
    case 6: {
        ApiGridRecord out = record;
        // These kinds store 5 for shown, unlike the grids in edit_grid, which store their kind
        // plus one.
        out.settings[2] = shown ? 5 : 0;
        out.settings[4] = d.colour;
        if (std::memcmp(out.settings, record.settings, sizeof out.settings) != 0 ||
            (shown_mode != 0) != shown)
            api_set_grid(slot, &out, epoch);
        break;
    }
    case 8:
        if (!diameters || !circle_colours || i < 0) break;
        if (shown) {
            const double arcsec = parse_arc(d.magnitude.toLatin1().constData());
            // Written this way round so that a NaN is refused as well as zero and negative values.
            // The circle then stays as it was.
            if (!(arcsec > 0)) break;
            // The table holds ten circles: an eleventh is refused, not written past it.
            if (i >= circle_slots || i > n) {
                const char* t = api_text(1501);
                show_message_box(t && *t ? t : "No room for another field circle.", "PORLA",
                                 MB_OK_ONLY);
                break;
            }
            // The table holds degrees and the parsed value is in seconds of arc: 1800 is stored as
            // 0.5.
            diameters[i] = arcsec / 3600;
            circle_colours[i] = d.colour;
            // The count grows only when a circle is added at the end; editing an existing one
            // leaves it alone.
            if (i == n) api_set_param_int(slot, kParamFieldCircleCount, n + 1);
        } else if (i < n && n <= circle_slots) {
            // Hiding a circle deletes it: the last one moves into its place and the count drops.
            // With n = 4 and i = 1, entry 3 is copied to entry 1 and three remain, so the order is
            // not kept. The test on n keeps the read of entry n - 1 inside the table.
            diameters[i] = diameters[n - 1];
            circle_colours[i] = circle_colours[n - 1];
            api_set_param_int(slot, kParamFieldCircleCount, n - 1);
        }
        break;
    default: {
        // The word is read again after the dialog and only this overlay's bit is changed. With bit
        // 4, a word of 3 becomes 7 when shown, and 7 goes back to 3 when hidden.
        const unsigned word = unsigned(api_get_param_int(slot, bit_param));
        api_set_param_int(slot, bit_param, int(shown ? (word | bit) : (word & ~bit)));
        if (colour_home) *colour_home = d.colour;
    }
    }
    return 1;
}
