// The handlers of the time, site, zoom-width and date-format commands.
#include "app/option_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dialog_toolkit.h"
#include "app/location_dialog.h"
#include "app/navigation_dialogs.h"
#include "app/position_dialog.h"
#include "app/time_dialog.h"
#include "app/user_objects_dialog.h"
#include "app/time_format_dialog.h"
#include "app/zoom_widths_dialog.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "ephemkit/ephemkit.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "platform/ascii_case.h"

namespace {

// A missing or empty text shows as "?", so the box is never blank.
void message(int text) {
    const char* t = api_text(text);
    show_message_box(t && *t ? t : "?", "PORLA", MB_OK_ONLY);
}

// The name is read straight from the parameter's storage. The length is bounded by the parameter's
// size because a name that fills it may have no terminating zero.
std::string zone_name(int slot) {
    const char* p = static_cast<const char*>(api_param_address(slot, kParamZoneName));
    if (!p) return {};
    return std::string(p, strnlen(p, size_t(param_info(kParamZoneName).count)));
}

// Writes into the parameter's own storage; a name too long is cut to leave room for the
// terminating zero.
void set_zone_name(int slot, const std::string& name) {
    char* p = static_cast<char*>(api_param_address(slot, kParamZoneName));
    const int size = param_info(kParamZoneName).count;
    if (!p || size < 1) return;
    std::snprintf(p, size_t(size), "%s", name.c_str());
}

// The value of a weather menu label (humidity, temperature, pressure).
std::string weather_text(int slot, int item) {
    // Starting from zeros keeps the label a valid empty string if nothing is written to it.
    char label[512] = {0};
    api_menu_item_text(slot, label, item);
    return weather_value(label, api_text(item));
}

} // namespace

// The chart-time dialog on parameters 2 (Julian date), 58 (zone), 57 (format word) and 133
// (zone name); on OK all four are stored and a calendar warning may follow. 1 on OK.
static int edit_chart_time(QWidget* parent, int slot) {
    CTimeDlg dialog(parent);
    dialog.slot = slot;
    dialog.jd = api_get_param_double(slot, kParamChartJd);
    dialog.zone = api_get_param_double(slot, kParamZoneCode);
    dialog.format_word = api_get_param_int(slot, kParamTimeFormat);
    dialog.zone_name = zone_name(slot);
    // Kept apart because the dialog works on its own format word, and a cancelled dialog must
    // return to the month names of the old one.
    const int kept_format = dialog.format_word;
    current_help_key = "@TimeDlg";
    const bool ok = dialog.exec() == QDialog::Accepted;
    current_help_key = nullptr;
    if (!ok) {
        // The format dialog may have loaded another calendar's month names.
        load_month_names(kept_format & 15);
        return 0;
    }
    // Nothing reaches the chart before this point, so Cancel needs no undoing of the parameters.
    api_set_param_double(slot, kParamChartJd, dialog.jd);
    api_set_param_double(slot, kParamZoneCode, dialog.zone);
    api_set_param_int(slot, kParamTimeFormat, dialog.format_word);
    set_zone_name(slot, dialog.zone_name);
    // The low four bits of the format word select the calendar whose month names are loaded.
    load_month_names(dialog.format_word & 15);
    // The new time is already stored when the warning appears; the message informs and takes
    // nothing back.
    if (const int warning = calendar_warning(dialog.format_word, dialog.jd)) message(warning);
    return 1;
}

// The site dialog on the chart's site, home body, switches and weather. 1 on OK.
static int edit_chart_site(QWidget* parent, int slot) {
    CLocationDlg dialog(slot, parent);
    dialog.home_body = api_get_param_int(slot, kParamObserverBody);
    dialog.geocentric = api_get_param_int(slot, kParamGeocentric);
    dialog.refraction = api_get_param_int(slot, kParamRefraction);
    // Texts 1296, 1297 and 1298 are humidity, temperature and pressure, the same order as the
    // actions used on OK.
    for (int i = 0; i < 3; ++i) dialog.weather[i] = weather_text(slot, 1296 + i);
    const std::string shown_weather[3] = {dialog.weather[0], dialog.weather[1], dialog.weather[2]};
    current_help_key = "@Location";
    const bool ok = dialog.exec() == QDialog::Accepted;
    current_help_key = nullptr;
    if (!ok) return 0;
    api_set_param_int(slot, kParamGeocentric, dialog.geocentric);
    api_set_param_int(slot, kParamRefraction, dialog.refraction);
    // The body is changed through its own call, and only when it differs. It comes before the
    // coordinates so that edited coordinates are the last to be written.
    if (dialog.home_body != api_get_param_int(slot, kParamObserverBody))
        api_set_home_body(slot, dialog.home_body);
    // The chart keeps longitude with the opposite sign to the dialog: 0.2 entered is stored as
    // -0.2. Coordinates not marked as edited are left alone and keep their full precision.
    if (dialog.site_edited[0]) api_set_param_double(slot, kParamSiteLongitude, -dialog.longitude);
    if (dialog.site_edited[1]) api_set_param_double(slot, kParamSiteLatitude, dialog.latitude);
    if (dialog.site_edited[2]) api_set_param_double(slot, kParamSiteHeight, dialog.height);
    // The weather values go through the engine's readers, which know their units; an
    // untouched value is not read back from its rounded text.
    for (int i = 0; i < 3; ++i)
        if (dialog.weather[i] != shown_weather[i]) {
            char text[256];
            std::snprintf(text, sizeof text, "%s", dialog.weather[i].c_str());
            // Adding i works only while the three action numbers follow each other in this order.
            api_do_action(slot, kActionHumidity + i, text); // humidity, temperature, pressure
        }
    return 1;
}

// The position dialog on the chart centre, shown of the chart's epoch; 1 on OK.
static int edit_chart_position(QWidget* parent, int slot) {
    // The centre is kept of J2000; the dialog shows it of the chart's epoch, or apparent.
    double centre[2];
    api_get_centre(slot, centre, 1);
    const double epoch = api_get_epoch_year(slot);
    double shown[2];
    precess_position(shown, centre, 2000.0, epoch);
    // Only the low byte holds the letter, and its case does not matter.
    const bool apparent = ascii_toupper(api_get_param_int(slot, kParamEpochLetter) & 0xFF) == 'A';
    if (apparent) {
        double out[2];
        // The epoch year becomes a Julian date by years of 365.25 days, so 2010 lies 3652.5 days
        // after J2000.
        api_apparent_place(slot, out, shown, kJ2000 + (epoch - 2000.0) * 365.25);
        shown[0] = out[0];
        shown[1] = out[1];
    }
    const int flags = api_get_param_int(slot, kParamPositionFormat);
    const double scale = api_get_param_double(slot, kParamProjectionScale);
    // The scale is in pixels per radian, so its inverse is the angle of one pixel: a scale of 3438
    // gives about one arcminute. Without a usable scale the texts are rounded to an arcsecond.
    const double tolerance = scale > 0 ? 1.0 / scale : kArcsecToRad;
    char ra_text[kFormatTextSize], dec_text[kFormatTextSize];
    format_ra(ra_text, shown[0] * kRadToDeg, flags, tolerance);
    format_angle(dec_text, shown[1] * kRadToDeg, flags, tolerance);
    CRADecDlg dialog(parent);
    dialog.ra_text = QString::fromLatin1(ra_text).trimmed();
    dialog.dec_text = QString::fromLatin1(dec_text).trimmed();
    epoch_to_text(slot, &dialog.epoch_text, &dialog.epoch_choice);
    // These copies are taken after trimming, so they can be compared directly with what the dialog
    // returns.
    const QString kept_ra = dialog.ra_text, kept_dec = dialog.dec_text,
                  kept_epoch = dialog.epoch_text;
    const int kept_choice = dialog.epoch_choice;
    current_help_key = "@RADecDlg";
    const bool ok = dialog.exec() == QDialog::Accepted;
    current_help_key = nullptr;
    if (!ok) return 0;
    // The texts are rounded to the chart's scale: an untouched position keeps the centre.
    if (dialog.ra_text == kept_ra && dialog.dec_text == kept_dec &&
        dialog.epoch_text == kept_epoch && dialog.epoch_choice == kept_choice)
        return 1;
    // This must come before the epoch is read again: the typed coordinates belong to the epoch
    // chosen in the dialog, not to the one first shown. A changed epoch alone therefore moves the
    // centre, since the same numbers then name another J2000 position.
    const int letter = text_to_epoch(slot, dialog.epoch_text, dialog.epoch_choice);
    const double new_epoch = api_get_epoch_year(slot);
    double typed[2] = {dialog.ra, dialog.dec};
    // The way in is undone in reverse order: first from apparent to mean place, then by precession
    // to J2000.
    if (letter == 'A') {
        double mean[2];
        api_mean_from_apparent(slot, mean, typed, kJ2000 + (new_epoch - 2000.0) * 365.25);
        typed[0] = mean[0];
        typed[1] = mean[1];
    }
    double j2000[2];
    precess_position(j2000, typed, new_epoch, 2000.0);
    api_set_centre(slot, j2000, 1);
    return 1;
}

// Runs a level or body button grid with its help key; the chosen index or -1.
static int choose_by_buttons(QWidget* parent, int mode, int preselected, const char* help_key) {
    // The result of exec() is ignored because the grid's buttons end it with 0 whatever was
    // pressed.
    CSelLevelDlg dialog(mode, preselected, parent);
    current_help_key = help_key;
    dialog.exec();
    current_help_key = nullptr;
    return dialog.choice;
}

// Returns 0 when the dialog was cancelled or nothing could be done, and otherwise a nonzero value
// for a confirmed or changed setting. A 0 alone does not tell an unknown command from a cancelled
// one; `handled` does.
int run_dialog_command(QWidget* parent, int slot, int command, bool* handled) {
    *handled = true;
    switch (command) {
    case 31: {
        CHorizDlg dialog(parent);
        current_help_key = "@HorizDlg";
        dialog.exec();
        current_help_key = nullptr;
        if (dialog.choice < 0) return 0;
        // The compass points look up by 0.4 of the chart's height.
        const double scale = api_get_param_double(slot, kParamProjectionScale);
        // Pixels divided by pixels per radian give radians: a chart 1000 pixels high at scale 800
        // looks up by 0.5, about 29 degrees, which puts the horizon near the bottom edge.
        // view_direction limits the value on wide fields.
        const double altitude =
            scale > 0 ? 0.4 * api_get_param_int(slot, kParamHeightPx) / scale : 0.0;
        double centre[2];
        view_direction(dialog.choice, altitude, centre);
        // Frame 2 takes azimuth and altitude, unlike the J2000 positions set with frame 1
        // elsewhere in this file.
        api_set_centre(slot, centre, 2);
        return 1;
    }
    case 19: {
        // The level may be fractional and is rounded to the nearest button: 7.6 becomes level 8,
        // which is index 7.
        const int level = int(api_get_param_double(slot, kParamZoomLevel) + 0.5);
        const int index = choose_by_buttons(parent, 0, level - 1, "@SelLevelDlg");
        if (index < 0) return 0;
        api_set_zoom_level(slot, index + 1, 0);
        return 1;
    }
    case 2418: {
        const int body = choose_by_buttons(parent, 1, -1, "@FindPlDlg");
        if (body < 0) return 0;
        char number[16];
        std::snprintf(number, sizeof number, "%d", body);
        double position[2] = {0, 0};
        // The search takes the body number as text. On failure the centre stays where it was and
        // the command reports 0.
        if (api_find_object(slot, 4142, number, position) != 0) return 0;
        api_set_centre(slot, position, 1);
        return 1;
    }
    case 2419: {
        const int body =
            choose_by_buttons(parent, 2, api_get_param_int(slot, kParamObserverBody), "@HomeDlg");
        if (body < 0) return 0;
        api_set_home_body(slot, body);
        return 1;
    }
    case 105:
        return edit_chart_time(parent, slot);
    case 21:
        return edit_chart_position(parent, slot);
    case 11: {
        CUserObjDlg dialog(slot, parent);
        // The earlier help key is put back afterwards, where the other dialogs here clear it to
        // null.
        const char* kept = current_help_key;
        current_help_key = "@UserObjDlg";
        const int answer = dialog.exec();
        current_help_key = kept;
        if (answer != 1) return 0;
        api_set_centre(slot, dialog.position, 1);
        return 1;
    }
    case 2156:
        return edit_chart_site(parent, slot);
    case 2701: {
        CTimeStepDlg dialog(slot, parent);
        dialog.exec();
        // The answer comes from the dialog's own flag, not from the way it was closed.
        return dialog.changed;
    }
    case 2423:
    case 2424: {
        // Both commands share this code and differ only in the format word they edit.
        const int param = command == 2423 ? kParamTimeFormat : kParamSecondTimeFormat;
        int word = api_get_param_int(slot, param);
        const int ok = time_format_dialog(parent, &word);
        if (ok) api_set_param_int(slot, param, word);
        // Runs after Cancel too, and reads the main format even when the second one was edited, so
        // the loaded month names agree with the chart's main time format.
        load_month_names(api_get_param_int(slot, kParamTimeFormat) & 15);
        return ok;
    }
    default:
        *handled = false;
        return 0;
    }
}
