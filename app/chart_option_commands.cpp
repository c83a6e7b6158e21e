// The handlers of the option dialogs and panels.
#include "app/chart_option_commands.h"
#include "platform/ascii_case.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/animation_commands.h"
#include "app/chart_option_dialogs.h"
#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "app/position_dialog.h"
#include "app/readout_dialogs.h"
#include "app/menu_bar.h"
#include "app/porla8_view.h"
#include "app/toolbar_dialog.h"
#include "app/window_state.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "catalogs/overlay_lists.h"
#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_layer.h"
#include "engine/core/config.h"
#include "engine/core/debug_log.h"
#include "engine/core/list_files.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/planet_maps.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr int kTextNoPlanet = 3202;

long rounded(double v) {
    return long(std::floor(v + 0.5));
}

void message(int text) {
    const char* t = api_text(text);
    show_message_box(t && *t ? t : "?", "PORLA", MB_OK_ONLY);
}

int get(int slot, int n) {
    return api_get_param_int(slot, n);
}

void set(int slot, int n, long v) {
    api_set_param_int(slot, n, int32_t(v));
}

// A bit of an integer parameter set or cleared.
void set_bit(int slot, int n, unsigned bit, bool on) {
    const unsigned w = unsigned(get(slot, n));
    set(slot, n, long(int32_t(on ? (w | bit) : (w & ~bit))));
}

bool bit_of(int slot, int n, unsigned bit) {
    return (unsigned(get(slot, n)) & bit) != 0;
}

// Element i of the colour table (parameter 140 and the ten words that follow it).
int* colour_element(int slot, int i) {
    ChartState* c = chart_at(slot);
    if (!c || i < 0 || i >= 20) return nullptr;
    return i < 10 ? &c->colour_words[i] : &c->colour_words_more[i - 10];
}

double* doubles(int slot, int n) {
    return static_cast<double*>(api_param_address(slot, n));
}

// ---- display options ----

int edit_star_display(QWidget* parent, int slot) {
    CStarDispDlg d(parent);
    d.mask_a = unsigned(get(slot, kParamFeatureBits));
    d.mask_b = unsigned(get(slot, kParamAutomarkBits));
    d.check_137 = get(slot, kParamColourScheme) != 0;
    d.check_138 = get(slot, kParamStarOutline) != 0;
    d.values[0] = get(slot, kParamStarSizeCount) * 0.1;
    d.values[1] = get(slot, kParamStarSizeA) * 0.01;
    d.values[2] = get(slot, kParamStarSizeB) * 0.01;
    d.values[3] = get(slot, kParamMagText) * 0.1;
    d.values[4] = get(slot, kParamFaintLimitX10) * 0.1;
    d.values[5] = get(slot, kParamProperMotionYears);
    d.saturation = unsigned(std::max(0, std::min(100, get(slot, kParamStarColourSaturation))));
    d.rings = unsigned(std::max(0, std::min(50, get(slot, kParamStarRings))));
    d.check_287 = bit_of(slot, kParamMiscBits, 1);
    for (int i = 0; i < 3; ++i)
        if (int* c = colour_element(slot, 8 + i)) d.colours[i] = *c;
    d.band = get(slot, kParamUserCatalogueBand);
    d.hide_287 = engine_state.data_edition > 8 && bit_of(slot, kParamCatalogueBits, 0x1000);
    const bool checks[3] = {d.check_137, d.check_138, d.check_287};
    const unsigned saturation = d.saturation, rings = d.rings;
    current_help_key = "@StarDispDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamFeatureBits, long(int32_t(d.mask_a)));
    set(slot, kParamAutomarkBits, long(int32_t(d.mask_b)));
    // The switches may hold other values than 0 and 1: an untouched one keeps its value.
    if (d.check_137 != checks[0]) set(slot, kParamColourScheme, d.check_137);
    if (d.check_138 != checks[1]) set(slot, kParamStarOutline, d.check_138);
    set(slot, kParamStarSizeCount, rounded(d.values[0] * 10));
    set(slot, kParamStarSizeA, rounded(d.values[1] * 100));
    set(slot, kParamStarSizeB, rounded(d.values[2] * 100));
    set(slot, kParamMagText, rounded(d.values[3] * 10));
    set(slot, kParamFaintLimitX10, rounded(d.values[4] * 10));
    set(slot, kParamProperMotionYears, long(d.values[5]));
    if (d.saturation != saturation) set(slot, kParamStarColourSaturation, d.saturation);
    if (d.check_287 != checks[2]) api_xor_param(slot, kParamMiscBits, 1);
    if (d.rings != rings) set(slot, kParamStarRings, d.rings);
    for (int i = 0; i < 3; ++i)
        if (int* c = colour_element(slot, 8 + i)) *c = d.colours[i];
    set(slot, kParamUserCatalogueBand, d.band);
    return 1;
}

int edit_legend(QWidget* parent, int slot) {
    CLegendDlg d(slot, parent);
    d.bits = unsigned(get(slot, kParamLegendBits));
    d.shown = bit_of(slot, kParamFeatureBits, 0x4000);
    const int layout = get(slot, kParamLegendLayout);
    d.layout_a = layout & 1;
    d.layout_c = (layout >> 1) & 3;
    d.layout_b = layout >> 3;
    auto** lines = static_cast<char**>(api_param_address(slot, kParamCaptionLines));
    const int count = param_info(kParamCaptionLines).count;
    for (int i = 0; lines && i < count; ++i)
        if (lines[i]) {
            if (!d.caption.isEmpty()) d.caption += "\r\r\n";
            d.caption += QString::fromLatin1(lines[i]);
        }
    const bool shown = d.shown;
    current_help_key = "@LegendDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamLegendBits, long(int32_t(d.bits)));
    set(slot, kParamLegendLayout, (d.layout_a & 1) | (d.layout_c & 3) << 1 | long(d.layout_b) << 3);
    if (d.shown != shown) api_xor_param(slot, kParamFeatureBits, 0x4000);
    api_add_caption(slot, nullptr);
    const QByteArray text = d.caption.toLatin1();
    debug_log("Caption out: '%s'\n", text.constData());
    const char* p = text.constData();
    while (*p) {
        const char* end = std::strchr(p, '\r');
        std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
        if (!line.empty()) api_add_caption(slot, line.c_str());
        if (!end) break;
        p = end;
        while (*p == '\r' || *p == '\n') ++p;
    }
    return 1;
}

int edit_inversion(QWidget* parent, int slot) {
    CInvDlg d(parent);
    d.mirror = get(slot, kParamFlipBits);
    d.inversion = get(slot, kParamFrame);
    const double radians = api_get_param_double(slot, kParamUserRotation);
    d.rotation = radians * 180 / kPi;
    const double shown = d.rotation;
    current_help_key = "@InvDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamFlipBits, d.mirror);
    set(slot, kParamFrame, d.inversion);
    // Degrees and back do not give the same radians: an untouched rotation stays.
    if (d.rotation != shown) api_set_param_double(slot, kParamUserRotation, d.rotation * kPi / 180);
    return 1;
}

int edit_measurements(QWidget* parent, int slot) {
    CMeasurementsDlg d(slot, parent);
    current_help_key = "@MeasurementsDlg";
    d.exec();
    // Each box stored its settings when it was used.
    return 1;
}

int edit_margins(QWidget* parent, int slot) {
    CMarginsDlg d(parent);
    const double divisor = language_letter() == 'e' ? 100 : 40;
    auto* m = static_cast<int*>(api_param_address(slot, kParamMargins));
    if (!m) return 0;
    for (int i = 0; i < 4; ++i) d.margins[i] = m[i] / divisor;
    const int labels = get(slot, kParamEdgeLabelBits);
    for (int i = 0; i < 4; ++i) d.labels[i] = (labels >> i) & 1;
    if (d.exec() != QDialog::Accepted) return 0;
    for (int i = 0; i < 4; ++i) m[i] = int(rounded(d.margins[i] * divisor));
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= d.labels[i] << i;
    set(slot, kParamEdgeLabelBits, (labels & ~15) | bits);
    return bits != (labels & 15);
}

// The fingerprint of a map file: the exclusive-or of the 32-bit words of its first and last
// 8192 bytes and of its length, from all bits set; missing bytes of a short file count as 0.
unsigned map_fingerprint(FILE* f) {
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    unsigned x = 0xFFFFFFFFu;
    auto fold = [&](long from) {
        unsigned char b[8192] = {0};
        std::fseek(f, from < 0 ? 0 : from, SEEK_SET);
        const size_t got = std::fread(b, 1, sizeof b, f);
        (void)got;
        for (size_t i = 0; i < sizeof b; i += 4)
            x ^= unsigned(b[i]) | unsigned(b[i + 1]) << 8 | unsigned(b[i + 2]) << 16 |
                 unsigned(b[i + 3]) << 24;
    };
    fold(0);
    fold(length - 8192);
    return x ^ unsigned(length);
}

int planet_display_dialog(QWidget* parent, int slot) {
    const int body = api_body_at_cursor(slot);
    if (body < 0 || body >= 173) {
        const char* t = api_text(kTextNoPlanet);
        show_message_box(t && *t ? t : "Pick a planet first.", "PORLA", MB_OK_ONLY);
        return 0;
    }
    ChartState* chart = chart_at(slot);
    if (!chart) return 0;
    CPlanetDispDlg d(parent);
    d.body = body;
    const unsigned char byte = planet_map_choice[body];
    const int variants = body == 10 ? 4 : 5;
    int listed = 0;
    for (int v = 0; v < variants; ++v) {
        planet_map_choice[body] = static_cast<unsigned char>((byte & 0xF0) | v);
        if (FILE* f = open_planet_map(body)) {
            d.variant[listed] = v;
            d.fingerprint[listed] = map_fingerprint(f);
            std::fclose(f);
            if ((byte & 15) == v) d.chosen = listed + 1;
            ++listed;
        }
    }
    planet_map_choice[body] = byte;
    for (int i = 0; i < 3; ++i) d.flags[i] = (byte >> (4 + i)) & 1;
    d.angles[0] = chart->planet_meridian_spacing;
    d.angles[1] = chart->planet_parallel_spacing;
    const int p84 = get(slot, kParamPlanetBits);
    d.flags2[0] = p84 & 1;
    d.flags2[1] = (p84 >> 1) & 1;
    const int p150 = get(slot, kParamNightPlanetPercent);
    d.value_334 = p150;
    d.c1 = get(slot, kParamMapStretchLow);
    d.c2 = get(slot, kParamMapStretchHigh);
    if (d.c1 == 0 && d.c2 == 0) d.c2 = 256;
    const double contrast = double(rounded(api_get_param_double(slot, kParamPlanetContrast)));
    d.moon_value = contrast;
    auto* rgbs = static_cast<int*>(api_param_address(slot, kParamExtraRgbs));
    for (int i = 0; i < 3 && rgbs; ++i) d.colours[i] = rgbs[i];
    const int c1 = d.c1, c2 = d.c2;
    const int chosen_shown = d.chosen;
    const double angles[2] = {d.angles[0], d.angles[1]};
    const char* key = current_help_key;
    current_help_key = "planet display dialog";
    const int result = d.exec();
    current_help_key = key;
    if (result != QDialog::Accepted) return 0;
    int changed = 0;
    // A variant whose map is missing shows as no map: left so, the byte keeps it.
    const int chosen_variant = d.chosen == chosen_shown                  ? (byte & 15)
                               : d.chosen >= 1 && d.chosen <= listed ? d.variant[d.chosen - 1]
                                                                      : kNoMapKind;
    const unsigned char new_byte = static_cast<unsigned char>(
        (byte & 0x80) | chosen_variant | d.flags[0] << 4 | d.flags[1] << 5 | d.flags[2] << 6);
    if (new_byte != byte || d.angles[0] != angles[0] || d.angles[1] != angles[1] || d.c1 != c1 ||
        d.c2 != c2 || d.moon_value != contrast) {
        planet_map_choice[body] = new_byte;
        chart->planet_meridian_spacing = d.angles[0];
        chart->planet_parallel_spacing = d.angles[1];
        int low = d.c1, high = d.c2;
        if (low < 0) {
            high += low;
            low = 0;
        }
        set(slot, kParamMapStretchLow, low);
        set(slot, kParamMapStretchHigh, high);
        // The value is shown rounded: the stored one stays unless it was edited.
        if (d.moon_value != contrast) api_set_param_double(slot, kParamPlanetContrast, d.moon_value);
        changed = 1;
    }
    const long v150 = rounded(d.value_334);
    if (v150 >= 0 && v150 <= 100 && v150 != p150) {
        set(slot, kParamNightPlanetPercent, v150);
        changed = 1;
    }
    const int new84 = (p84 & ~3) | d.flags2[0] | d.flags2[1] << 1;
    if (new84 != p84) {
        set(slot, kParamPlanetBits, new84);
        changed = 1;
    }
    for (int i = 0; i < 3 && rgbs; ++i)
        if (rgbs[i] != d.colours[i]) {
            rgbs[i] = d.colours[i];
            changed = 1;
        }
    return changed;
}

int edit_image_display(QWidget* parent, int slot) {
    CImageDlg d(parent);
    d.images_shown = bit_of(slot, kParamCatalogueBits, 0x10);
    d.flag_502 = get(slot, kParamImageNegative) != 0;
    double* windows = doubles(slot, kParamLayerWidthWindows);
    if (!windows) return 0;
    d.window[0] = windows[2];
    d.window[1] = windows[3];
    const bool shown = d.images_shown, flag = d.flag_502;
    if (d.exec() != QDialog::Accepted) return 0;
    if (d.images_shown != shown) api_xor_param(slot, kParamCatalogueBits, 0x10);
    windows[2] = d.window[0];
    windows[3] = d.window[1];
    if (d.flag_502 != flag) set(slot, kParamImageNegative, d.flag_502);
    return 1;
}

int edit_position_format(QWidget* parent, int slot) {
    CRADecFmtDlg d(slot, parent);
    const int word = get(slot, kParamPositionFormat);
    const int m = (word >> 6) & 0x13;
    d.mode = m == 0 ? 0 : (m & 0x10) ? 1 : m == 1 ? 2 : 3;
    d.precision = std::min(word & 3, 2);
    d.sign2 = (word >> 2) & 1;
    d.zero_fill = (word >> 3) & 1;
    const int p106 = get(slot, kParamPlaceFormat);
    d.latlon_style = std::min(p106 & 3, 2);
    d.angle_style = std::min((p106 >> 2) & 3, 2);
    d.units = (p106 >> 4) & 1;
    epoch_to_text(slot, &d.epoch_text, &d.epoch_choice);
    const QString epoch_shown = d.epoch_text;
    const int choice = d.epoch_choice;
    const int fields[3] = {d.latlon_style, d.angle_style, d.units};
    const int shown_word = d.format_word();
    current_help_key = "@RADecFmt";
    if (d.exec() != QDialog::Accepted) return 0;
    // The bits the dialog has no control for stay as they were.
    constexpr int owned = 0x400 | 0x80 | 0x40 | 0xF;
    if (d.format_word() != shown_word) set(slot, kParamPositionFormat, (word & ~owned) | d.format_word());
    if (d.latlon_style != fields[0] || d.angle_style != fields[1] || d.units != fields[2])
        set(slot, kParamPlaceFormat, (p106 & ~0x1F) | d.latlon_style | d.angle_style << 2 | d.units << 4);
    if (d.epoch_choice != choice || d.epoch_text != epoch_shown)
        text_to_epoch(slot, d.epoch_text, d.epoch_choice);
    return 1;
}

// Tracks are drawn through the overlay list: a "tracks.uov" made since the list was last
// built is listed now, and shown.
void show_tracks_overlay() {
    rebuild_file_list(1);
    char line[kOverlayListLine] = {0};
    for (int i = 0; edit_overlay_list(line, i, 0) == 0; ++i) {
        if (ascii_strncasecmp(line, "tracks.uov ", 11) != 0) continue;
        if (line[13] != '*') edit_overlay_list(line, i, 13);
        return;
    }
}

int edit_trails(QWidget* parent, int slot) {
    if (api_make_ephemeris(slot, 0, 0) == -2) {
        message(25);
        return 0;
    }
    CTrailDlg d(parent);
    char step[kFormatTextSize];
    format_time_span(step, api_get_param_double(slot, kParamAnimationStep) * 86400);
    d.step_text = QString::fromLatin1(step).trimmed();
    const int before = get(slot, kParamTrackTickRows), after = get(slot, kParamTrackLabelRows);
    d.counts[0] = unsigned(std::abs(before));
    d.check_501 = before >= 0;
    d.counts[2] = unsigned(std::abs(after));
    d.check_502 = after >= 0;
    d.counts[1] = unsigned(std::max(0, get(slot, kParamTrackPoints)));
    d.check_355 = get(slot, kParamEphemerisWholeStep) != 0;
    if (int* c = colour_element(slot, 13)) d.colour = *c;
    const QString step_shown = d.step_text;
    const int p142 = get(slot, kParamTrackPoints), p166 = get(slot, kParamEphemerisWholeStep);
    const unsigned count_shown = d.counts[1];
    const bool flag_shown = d.check_355;
    current_help_key = "@TrailDlg";
    const int result = d.exec();
    if (result == 325) {
        remove_path("tracks.uov");
        return 1;
    }
    if (result != 1 && result != 324) return 0;
    set(slot, kParamTrackTickRows, d.check_501 ? long(d.counts[0]) : -long(d.counts[0]));
    set(slot, kParamTrackLabelRows, d.check_502 ? long(d.counts[2]) : -long(d.counts[2]));
    if (d.counts[1] != count_shown) set(slot, kParamTrackPoints, d.counts[1]);
    else set(slot, kParamTrackPoints, p142);
    if (d.check_355 != flag_shown) set(slot, kParamEphemerisWholeStep, d.check_355);
    else set(slot, kParamEphemerisWholeStep, p166);
    if (int* c = colour_element(slot, 13)) *c = d.colour;
    // The step text is rounded: it is read back only when the user changed it.
    if (d.step_text != step_shown) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", d.step_text.toLatin1().constData());
        api_do_action(slot, kActionAnimationStep, text);
    }
    if (result == 324) {
        if (api_make_ephemeris(slot, 0, get(slot, kParamTrackPoints)) != 0) message(216);
        else show_tracks_overlay();
    }
    return 1;
}

// ---- chart options ----

// "%d.%d" of tenths, the sign kept between -1 and 0.
QString tenths(int limit) {
    char b[32];
    const int a = std::abs(limit);
    std::snprintf(b, sizeof b, "%s%d.%d", limit < 0 ? "-" : "", a / 10, a % 10);
    return QString::fromLatin1(b);
}

int tenths_from_text(const QString& text, int old, const QString& shown) {
    if (text == shown) return old;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? int(rounded(v * 10)) : old;
}

int* ints(int slot, int n) {
    return static_cast<int*>(api_param_address(slot, n));
}

int run_more_options(QWidget* parent, int slot, int kind) {
    switch (kind) {
    case 1:
        return asteroid_display_dialog(parent, slot);
    case 2:
        return planet_display_dialog(parent, slot);
    case 3: {
        int* words = ints(slot, kParamClassBits);
        if (!words) return 0;
        CClassModeDlg d(parent);
        d.choice = ((words[9] >> 3) & 3) - 1;
        const int shown = d.choice;
        if (d.exec() != QDialog::Accepted) return 0;
        if (d.choice != shown) words[9] = (words[9] & ~0x18) | (d.choice + 1) << 3;
        return 1;
    }
    case 4: {
        CCometDispDlg d(parent);
        const double v = api_get_param_double(slot, kParamMotionLineDays);
        d.on = v != 0;
        d.value = v;
        if (d.exec() != QDialog::Accepted) return 0;
        api_set_param_double(slot, kParamMotionLineDays, d.on ? d.value : 0.0);
        return 1;
    }
    case 5: {
        CReadoutDlg d(slot, parent);
        d.choice = get(slot, kParamAsteroidLabelForm);
        if (d.exec() != QDialog::Accepted) return 0;
        set(slot, kParamAsteroidLabelForm, d.choice);
        return 1;
    }
    default:
        return 0;
    }
}

// The satellite-pass search of the selected satellite, or of a typed name pattern.
int satellite_passes(CPorla8View* view, int slot) {
    CSatPassDlg d(view);
    int flag = 1;
    double v[4] = {0, 6, 5, -6}; // least altitude, days, magnitude, Sun altitude
    std::sscanf(get_config("SATELL_PASS"), "%d,%lf,%lf,%lf,%lf", &flag, &v[0], &v[1], &v[2], &v[3]);
    d.sunlit = flag != 0;
    d.least_altitude = v[0];
    d.days = v[1];
    d.magnitude = v[2];
    d.sun_altitude = v[3];
    if (get(slot, kParamFoundKind) == kKindSatellite)
        if (const char* name = static_cast<const char*>(api_param_address(slot, kParamFoundText)))
            d.names = QString::fromLatin1(name, int(strnlen(name, size_t(param_info(kParamFoundText).count))));
    if (d.exec() != QDialog::Accepted) return 0;
    char value[160];
    std::snprintf(value, sizeof value, "%d,%g,%g,%g,%g", d.sunlit ? 1 : 0, d.least_altitude, d.days,
                  d.magnitude, d.sun_altitude);
    set_config("SATELL_PASS", value);
    // A search over a large element file takes a while: its progress shows in a window whose
    // Cancel stops it (what was found is listed, marked as not complete).
    QProgressDialog progress(view);
    progress.setObjectName("SatellitePassProgress");
    progress.setWindowTitle(QString::fromLatin1(api_text(1400)));
    progress.setCancelButtonText(QString::fromLatin1(api_text(801)));
    progress.setRange(0, 0);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    const ProgressHandler outer = set_progress_handler([&progress](const std::string& text) {
        progress.setLabelText(QString::fromLatin1(text.c_str()));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int result = api_satellite_pass_list(slot, d.names.toLatin1().constData(), d.days,
                                               d.least_altitude, d.sun_altitude, d.magnitude,
                                               d.sunlit ? 1 : 0);
    QApplication::restoreOverrideCursor();
    set_progress_handler(outer);
    progress.close();
    if (result == 0) return view->ShowInfoPage();
    message(1402);
    return 0;
}

int class_table_dialog(QWidget* parent, int slot, int cls) {
    if (cls < 0) return -2;
    if (cls >= 15) return -1;
    int* words = ints(slot, kParamClassBits);
    int* limits = ints(slot, kParamClassFaintLimits);
    int* colours = ints(slot, kParamClassColours);
    if (!words || !limits || !colours) return -1;
    CClassDispDlg d(parent);
    d.slot = slot;
    d.run_more = run_more_options;
    std::string title;
    class_name(cls, &title);
    d.title = QString::fromLatin1(title.c_str());
    d.mode = words[cls] & 3;
    d.labels = (words[cls] >> 2) & 1;
    d.magnitude = tenths(limits[cls]);
    d.colour = colours[cls];
    d.widths[0] = 0;
    d.widths[1] = 180.0;
    d.more_kind = cls == 8 ? 1 : cls == 4 ? 2 : cls == 9 ? 3 : cls == 10 ? 4 : cls == 14 ? 5 : 0;
    d.kind_flags = d.more_kind ? 13 : 5;
    if (cls != 0 && cls != 1 && cls != 5 && cls != 6) d.kind_flags |= 0x10;
    const QString shown = d.magnitude;
    if (d.exec() != QDialog::Accepted) return -1;
    words[cls] = (words[cls] & ~7) | (d.mode & 3) | (d.labels ? 4 : 0);
    limits[cls] = tenths_from_text(d.magnitude, limits[cls], shown);
    colours[cls] = d.colour;
    return 0;
}

// The deep-sky class settings: argument 1 the first window, 0 the second.
int class_dialog(QWidget* parent, int slot, int which) {
    double* windows = doubles(slot, kParamLayerWidthWindows);
    if (!windows) return -1;
    const int w = which ? 0 : 6;
    CClassDispDlg d(parent);
    d.slot = slot;
    d.title = QString::fromLatin1(dialog_text(unsigned(1462 + which)).c_str());
    d.kind_flags = 66;
    const int mode = get(slot, kParamDeepSkyBits);
    d.mode = mode == 3 ? 2 : mode;
    d.widths[0] = windows[w];
    d.widths[1] = windows[w + 1];
    const int shown = d.mode;
    if (d.exec() != QDialog::Accepted) return -1;
    if (d.mode != shown) set(slot, kParamDeepSkyBits, d.mode == 2 ? 3 : d.mode);
    windows[w] = d.widths[0];
    windows[w + 1] = d.widths[1];
    return 0;
}

// A field width as the overlay list writes it in three characters.
std::string overlay_width_text(double w) {
    // Three characters hold 0 to 999 degrees.
    const long b = long(std::min(std::max(w, 0.0), 999.0) * 100);
    char t[32];
    if (b >= 1000) std::snprintf(t, sizeof t, "%3ld", b / 100);
    else if (b < 100) std::snprintf(t, sizeof t, ".%02ld", b);
    else std::snprintf(t, sizeof t, "%ld.%ld", b / 100, (b / 10) % 10);
    return std::string(t).substr(0, 3);
}

bool same_overlay_name(const char* record, const char* name) {
    for (int i = 0; i < 12; ++i) {
        const unsigned char a = static_cast<unsigned char>(record[i]);
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (a <= ' ' && b <= ' ') return true;
        if (a != b) return false;
        if (!a) return true;
    }
    return true;
}

int edit_overlay_record(QWidget* parent, int slot, const char* name) {
    FILE* f = open_path("overlays.nam", "r+b");
    if (!f) return -1;
    char header[96] = {0};
    if (!std::fgets(header, 81, f)) {
        std::fclose(f);
        return -1;
    }
    const long stride = long(std::strlen(header));
    char record[96];
    long at = -1;
    int n = 0;
    for (long pos = stride;; pos += stride) {
        std::fseek(f, pos, SEEK_SET);
        std::memset(record, 0, sizeof record);
        if (std::fread(record, 1, 52, f) < 52) break;
        ++n;
        if (same_overlay_name(record, name)) {
            at = pos;
            break;
        }
    }
    if (at < 0) {
        std::fclose(f);
        return -1;
    }
    int* colour = n <= 3 ? colour_element(slot, n + 3) : n == 4 ? colour_element(slot, 13) : nullptr;
    CClassDispDlg d(parent);
    d.slot = slot;
    d.kind_flags = colour ? 146 : 2;
    d.mode = record[13] == '*' ? 1 : 0;
    std::string title(record + 15, 30);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    d.title = QString::fromLatin1(title.c_str());
    d.widths[0] = std::atof(std::string(record + 49, 3).c_str());
    d.widths[1] = std::atof(std::string(record + 45, 3).c_str());
    const double shown[2] = {d.widths[0], d.widths[1]};
    if (colour) d.colour = *colour;
    if (d.exec() != QDialog::Accepted) {
        std::fclose(f);
        return -1;
    }
    record[13] = d.mode ? '*' : ' ';
    // An untouched width keeps its characters: they need not be in the form written here.
    if (d.widths[0] != shown[0]) std::memcpy(record + 49, overlay_width_text(d.widths[0]).c_str(), 3);
    if (d.widths[1] != shown[1]) std::memcpy(record + 45, overlay_width_text(d.widths[1]).c_str(), 3);
    std::fseek(f, at, SEEK_SET);
    std::fwrite(record, 1, 52, f);
    const bool ok = std::fflush(f) == 0;
    std::fclose(f);
    if (colour) *colour = d.colour;
    return ok ? 0 : -1;
}

// The settings of one user catalogue (a line of the catalogue list); 1 on OK.
int edit_catalogue(QWidget* parent, int slot, char* line) {
    TdfSettings s{};
    if (get_tdf_settings(line, &s) != 0) return 0;
    CClassDispDlg d(parent);
    d.slot = slot;
    d.kind_flags = 2 | (s.has_names ? 1 : 0) | (s.has_magnitudes ? 4 : 0) | (s.colour ? 0x10 : 0);
    d.mode = s.shown_mode;
    d.labels = s.labels_on != 0;
    const int faint = get(slot, kParamFaintLimitX10);
    d.magnitude = tenths(s.mag_limit + (s.shown_mode == 3 ? faint : 0));
    d.widths[0] = s.min_field * 0.001;
    d.widths[1] = s.max_field * 0.001;
    d.colour = s.colour;
    std::string title(line, strnlen(line, 40));
    while (!title.empty() && title.back() == ' ') title.pop_back();
    d.title = QString::fromLatin1(title.c_str());
    const QString shown = d.magnitude;
    const double widths[2] = {d.widths[0], d.widths[1]};
    if (d.exec() != QDialog::Accepted) return 0;
    const int limit = tenths_from_text(d.magnitude, s.mag_limit + (s.shown_mode == 3 ? faint : 0), shown);
    s.shown_mode = d.mode;
    s.labels_on = d.labels ? 1 : 0;
    s.mag_limit = limit - (d.mode == 3 ? faint : 0);
    if (d.widths[0] != widths[0]) s.min_field = int(rounded(d.widths[0] * 1000));
    if (d.widths[1] != widths[1]) s.max_field = int(rounded(d.widths[1] * 1000));
    if (s.colour) s.colour = d.colour;
    set_tdf_settings(line, &s);
    return 1;
}

int edit_catalogues(QWidget* parent, int slot) {
    int redraw = 0;
    for (;;) {
        char list[] = "z.nam";
        api_do_action(slot, kActionWriteCatalogueList, list);
        char line[512] = {0};
        if (pick_from_list(1031, "z.nam", line, 90, 40) < 0) break;
        redraw |= edit_catalogue(parent, slot, line);
    }
    return redraw;
}

int edit_selected_catalogue(QWidget* parent, int slot) {
    char line[512];
    std::memset(line, ' ', 92);
    line[92] = 0;
    const char* text = static_cast<const char*>(api_param_address(slot, kParamFoundText));
    std::string definition;
    if (text) {
        // The catalogue's definition name follows the object's name.
        std::string t(text, strnlen(text, size_t(param_info(kParamFoundText).count)));
        const size_t blank = t.find(' ');
        if (blank != std::string::npos) definition = t.substr(blank + 1);
        while (!definition.empty() && definition.front() == ' ') definition.erase(0, 1);
        definition = definition.substr(0, 24);
    }
    std::memcpy(line + 56, definition.data(), definition.size());
    char number[16];
    std::snprintf(number, sizeof number, "%8ld", long(get(slot, kParamFoundId1)));
    std::memcpy(line + 81, number, std::strlen(number) > 11 ? 11 : std::strlen(number));
    return edit_catalogue(parent, slot, line);
}

int find_in_catalogue(QWidget* parent, int slot) {
    (void)parent;
    char list[] = "z.nam";
    api_do_action(slot, kActionWriteCatalogueList, list);
    char line[512] = {0};
    int redraw = 0;
    if (pick_from_list(1120, "z.nam", line, 90, 40) >= 0) {
        char name[128] = {0};
        if (prompt_text(name, sizeof name, 1121, 1121) == 0) {
            double position[2];
            if (find_tdf_object(line, name, position) == 0) {
                api_set_centre(slot, position, 1);
                redraw = 1;
            } else {
                message(1249);
            }
        }
    }
    remove_path("z.nam");
    return redraw;
}

int edit_background(CPorla8View* view, int slot) {
    CBgndDlg d(view);
    const int mode = get(slot, kParamDisplayMode);
    d.mode = mode;
    const int p96 = get(slot, kParamHorizonBits);
    d.flags[0] = p96 & 1;
    d.flags[1] = (p96 >> 1) & 1;
    static const int sources[4] = {kParamBackgroundColour, kParamInverseBackground,
                                  kParamHorizonColour, kParamNightTint};
    for (int i = 0; i < 4; ++i) d.colours[i] = get(slot, sources[i]);
    current_help_key = "@BgndDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamNightTint, d.colours[3]);
    // Night mode is the engine's tint over the palette: it is taken off and put on again so
    // that the new colours are tinted.
    if (d.mode != mode || (mode & 2)) {
        set(slot, kParamDisplayMode, d.mode);
        toolbar_bitmap(nullptr);
        view->RebuildMenu();
    }
    set(slot, kParamHorizonBits, (p96 & ~3) | (d.flags[0] ? 1 : 0) | (d.flags[1] ? 2 : 0));
    set(slot, kParamBackgroundColour, d.colours[0]);
    set(slot, kParamInverseBackground, d.colours[1]);
    set(slot, kParamHorizonColour, d.colours[2]);
    api_xor_param(slot, kParamDisplayMode, 2);
    char empty[4] = {0};
    api_do_action(slot, kActionNightTint, empty);
    return 1;
}

int edit_class_table(QWidget* parent, int slot) {
    int* words = ints(slot, kParamClassBits);
    int* limits = ints(slot, kParamClassFaintLimits);
    int* colours = ints(slot, kParamClassColours);
    if (!words || !limits || !colours) return 0;
    CFullDataDlg d(parent);
    for (int c = 0; c < 15; ++c) {
        d.words[c] = words[c];
        d.limits[c] = limits[c];
        d.colours[c] = colours[c];
    }
    d.asteroid_mode = get(slot, kParamAsteroidLabelMode);
    const int p84 = get(slot, kParamPlanetBits);
    d.check_306 = p84 & 1;
    d.check_307 = (p84 >> 1) & 1;
    current_help_key = "@FullData";
    if (d.exec() != QDialog::Accepted) return 0;
    for (int c = 0; c < 15; ++c) {
        words[c] = d.words[c];
        limits[c] = d.limits[c];
        colours[c] = d.colours[c];
    }
    set(slot, kParamAsteroidLabelMode, d.asteroid_mode);
    // The planet display dialog keeps more switches in the same word.
    set(slot, kParamPlanetBits, (p84 & ~3) | (d.check_306 ? 1 : 0) | (d.check_307 ? 2 : 0));
    return 1;
}

int edit_ephemeris_items(QWidget* parent, int slot) {
    CEphemItemsDlg d(parent);
    d.items = unsigned(get(slot, kParamEphemerisBits));
    const int p94 = get(slot, kParamEphemerisSunLimit);
    d.number = p94 * 0.01;
    const double shown = d.number;
    current_help_key = "@EphemItemsDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamEphemerisBits, long(int32_t(d.items)));
    if (d.number != shown) set(slot, kParamEphemerisSunLimit, long(std::floor(d.number * 100 + 0.5)));
    return 0;
}

int make_ephemeris(CPorla8View* view, int slot) {
    if (api_make_ephemeris(slot, 0, 0) == -2) {
        message(25);
        return 0;
    }
    CEphemDlg d(slot, view);
    char step[kFormatTextSize];
    format_time_span(step, api_get_param_double(slot, kParamAnimationStep) * 86400);
    d.step_text = QString::fromLatin1(step).trimmed();
    d.count = unsigned(std::max(0, get(slot, kParamEphemerisRows)));
    d.flag = get(slot, kParamEphemerisWholeStep) != 0;
    const QString step_shown = d.step_text;
    const bool flag_shown = d.flag;
    current_help_key = "@EphemDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, kParamEphemerisRows, d.count);
    if (d.flag != flag_shown) set(slot, kParamEphemerisWholeStep, d.flag);
    if (d.step_text != step_shown) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", d.step_text.toLatin1().constData());
        api_do_action(slot, kActionAnimationStep, text);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int result = api_make_ephemeris(slot, 1, get(slot, kParamEphemerisRows));
    QApplication::restoreOverrideCursor();
    if (result == 0) return view->ShowInfoPage();
    message(216);
    return 0;
}

// ---- overlays ----

QPointer<COverlayEditDlg> overlay_window;

void close_overlay_window(int slot) {
    if (overlay_window) {
        overlay_window->hide();
        overlay_window->deleteLater();
    }
    overlay_window = nullptr;
    set(slot, kParamCurrentOverlay, 0);
    set(slot, kParamDrawingTool, 0);
}

int overlay_colour(QWidget* parent, int slot) {
    const int overlay = get(slot, kParamCurrentOverlay);
    int* word = overlay >= 0 && overlay <= 3 ? colour_element(slot, overlay == 3 ? 13 : 4 + overlay)
                                             : ints(slot, kParamOverlayColour);
    if (!word) return 0;
    const char* key = current_help_key;
    current_help_key = "@SelectOvlColorDlg";
    const int chosen = choose_color(parent, word);
    current_help_key = key;
    return chosen;
}

int overlay_window_command(CPorla8View* view, int slot) {
    if (!overlay_window) return 0;
    switch (command_parameter) {
    case 0:
        close_overlay_window(slot);
        return 1;
    case 1:
        set(slot, kParamDrawingTool, overlay_window->mode >= 0 ? overlay_window->mode + 6 : 0);
        set(slot, kParamOverlayColour, overlay_window->colour);
        return 0;
    case 2: {
        char name[256] = {0};
        api_menu_item_text(slot, name, 809);
        const std::string question = dialog_text(763 | 0x4000);
        char text[400];
        std::snprintf(text, sizeof text, "%s %s", question.c_str(), name);
        if (show_message_box(text, "PORLA", MB_YES_NO) != ANSWER_YES) return 0;
        char* file = static_cast<char*>(api_param_address(slot, kParamCurrentOverlayFile));
        const int size = param_info(kParamCurrentOverlayFile).count;
        if (file && size > 0) {
            std::snprintf(file, size_t(size), "%s", name);
            debug_log("Deleting '%s'\n", file);
            // Only a plain file name of the working folder is deleted.
            if (!std::strpbrk(file, "\\/:") && file[0]) remove_path(file);
        }
        rebuild_file_list(1);
        close_overlay_window(slot);
        (void)view;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- animation and CCD frames ----

QPointer<CAnimDlg> animation_panel;
QPointer<CCCDFrameDlg> ccd_panel;

void refresh_panel(int slot) {
    if (!animation_panel) return;
    animation_panel->slot = slot;
    animation_panel->Refresh();
}

int animation_panel_command(CPorla8View* view, int slot, int command, const char* text, bool* handled) {
    const int code = command == 2504 ? command_parameter : command;
    if (code == 65535) {
        if (animation_panel) {
            animation_panel->hide();
            animation_panel->deleteLater();
        }
        animation_panel = nullptr;
        return 0;
    }
    const double step = api_get_param_double(slot, kParamAnimationStep);
    const int redraw = run_animation_command(view, slot, code, text, handled);
    *handled = true;
    if (code == 181 || api_get_param_double(slot, kParamAnimationStep) != step) refresh_panel(slot);
    return redraw;
}

void open_ccd_panel(CPorla8View* view, int slot) {
    auto* d = new CCCDFrameDlg(view);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->slot = slot;
    const unsigned misc = unsigned(get(slot, kParamMiscBits));
    d->shown = misc & 0x10;
    d->check_308 = misc & 0x40;
    d->check_238 = misc & 0x80;
    d->secondary = get(slot, kParamCcdFrameFlags) & 1;
    d->angle = int(rounded(api_get_param_double(slot, kParamCcdRotation) * 180 / kPi));
    d->camera = get(slot, kParamCcdCamera);
    d->binning[0] = unsigned(std::max(1, std::min(100, get(slot, kParamCcdGridColumns))));
    d->binning[1] = unsigned(std::max(1, std::min(100, get(slot, kParamCcdGridRows))));
    d->focal_length = api_get_param_double(slot, kParamFocalLength);
    d->metric = !(get(slot, kParamPlaceFormat) & 0x10);
    if (int* c = colour_element(slot, 14)) d->colour = *c;
    d->init_once();
    d->show();
    ccd_panel = d;
}

// Copies the panel's values into the chart.
void apply_ccd_panel(int slot) {
    if (!ccd_panel) return;
    CCCDFrameDlg& d = *ccd_panel;
    d.ReadControls();
    set(slot, kParamCcdColumns, d.pixels[0]);
    set(slot, kParamCcdRows, d.pixels[1]);
    set(slot, kParamCcdGridColumns, d.binning[0]);
    set(slot, kParamCcdGridRows, d.binning[1]);
    set(slot, kParamCcdCamera, d.camera);
    api_set_param_double(slot, kParamFocalLength, d.focal_length);
    api_set_param_double(slot, kParamCcdRotation, d.angle * kPi / 180);
    set_config("GUIDER_CHIP", d.secondary_text.toLatin1().constData());
    if (double* field = doubles(slot, kParamCcdFieldSize)) {
        field[0] = d.field[0];
        field[1] = d.field[1];
    }
    set_bit(slot, kParamMiscBits, 0x10, d.shown);
    set_bit(slot, kParamMiscBits, 0x40, d.check_308);
    set_bit(slot, kParamMiscBits, 0x80, d.check_238);
    set_bit(slot, kParamCcdFrameFlags, 1, d.secondary);
    if (int* c = colour_element(slot, 14)) *c = d.colour;
}

int place_ccd_frames(CPorla8View* view, int slot, int command) {
    apply_ccd_panel(slot);
    set_bit(slot, kParamMiscBits, 0x10, true);
    if (command != 2897) set_bit(slot, kParamCcdFrameFlags, 1, false);
    if (ccd_panel) {
        ccd_panel->set_checked(233, true);
        ccd_panel->shown = true;
        ccd_panel->set_checked(239, get(slot, kParamCcdFrameFlags) & 1);
    }
    const double pixel[2] = {double(view->last_mouse[0]), double(view->last_mouse[1])};
    double point[2];
    if (api_screen_to_sky(slot, point, pixel) != 0) return 1;
    double* anchor = doubles(slot, kParamCcdFramePosition);
    if (!anchor) return 1;
    if (command == 2040) {
        anchor[0] = point[0];
        anchor[1] = point[1];
        return 1;
    }
    double anchor_pixel[2];
    api_sky_to_screen(slot, anchor_pixel, anchor);
    const double dx = anchor_pixel[0] - pixel[0], dy = anchor_pixel[1] - pixel[1];
    if (dx == 0 && dy == 0) return 1;
    const double angle = std::atan2(dx, dy) + api_get_param_double(slot, kParamUserRotation);
    api_set_param_double(slot, kParamCcdRotation, angle);
    if (ccd_panel) {
        ccd_panel->angle = int(rounded(angle * 180 / kPi));
        ccd_panel->set_text(230, QString::number(ccd_panel->angle));
    }
    if (command == 2898) {
        double pa = 0;
        angular_separation(anchor, point, &pa);
        const double* field = doubles(slot, kParamCcdFieldSize);
        const double half = field ? field[1] * (-kPi / 360) : 0;
        offset_position(anchor, point, half, pa);
    }
    return 1;
}

// The settings of the picked object's class, by its kind (parameter 64) and class (126).
int open_class_options(CPorla8View* view, int slot) {
    const int kind = get(slot, kParamFoundKind);
    switch (kind) {
    case kKindOveItem: {
        static const char* const names[3] = {"constlab", "constbnd", "constlin"};
        const int which = get(slot, kParamFoundSubKind);
        if (which < 0 || which > 2) return 0;
        return edit_overlay_record(view, slot, names[which]) == 0;
    }
    case kKindImage:
        return edit_image_display(view, slot);
    case kKindOutline: {
        const int* extra = ints(slot, kParamFoundExtra);
        return class_dialog(view, slot, extra ? extra[0] : 0) == 0;
    }
    case kKindMarking:
        return edit_measurement(view, slot, get(slot, kParamFoundNumber));
    default: {
        const int cls = get(slot, kParamFoundDetail);
        if (cls < 0) return 0;
        return class_table_dialog(view, slot, cls) == 0;
    }
    }
}

int edit_toolbar(CPorla8View* view) {
    CToolbarDlg dialog(view);
    const int mode = window_state.toolbar_mode;
    dialog.show_toolbar = mode != 0;
    dialog.large_buttons = mode == 2;
    dialog.hover_tips = window_state.hover_text_mode != 0;
    dialog.title_length = window_state.menu_title_length;
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (dialog.large_buttons != (mode == 2)) toolbar_bitmap(nullptr);
    window_state.toolbar_mode = uint8_t(!dialog.show_toolbar ? 0 : dialog.large_buttons ? 2 : 1);
    // The title length shows 0 (titles not cut) as 99; left so, it stays 0.
    if (!(window_state.menu_title_length == 0 && dialog.title_length == 99))
        window_state.menu_title_length = uint8_t(dialog.title_length);
    // The mode is a switch: a set value other than 1 stays as it was.
    if (dialog.hover_tips != (window_state.hover_text_mode != 0))
        window_state.hover_text_mode = dialog.hover_tips ? 1 : 0;
    view->RebuildMenu();
    return 1;
}

} // namespace

std::string overlay_width(double degrees) {
    return overlay_width_text(degrees);
}

int overlay_class_dialog(QWidget* parent, int slot, const char* name) {
    return edit_overlay_record(parent, slot, name);
}

void open_overlay_window(CPorla8View* view, int slot) {
    if (!overlay_window) {
        auto* d = new COverlayEditDlg(view);
        d->setAttribute(Qt::WA_DeleteOnClose);
        overlay_window = d;
    }
    const int tool = get(slot, kParamDrawingTool);
    overlay_window->mode = tool >= 6 && tool <= 9 ? tool - 6 : -1;
    overlay_window->colour = get(slot, kParamOverlayColour);
    overlay_window->init_once();
    overlay_window->set_radio_index(551, 4, overlay_window->mode);
    overlay_window->show();
}

void refresh_animation_panel(int slot) {
    refresh_panel(slot);
}

int run_option_command(CPorla8View* view, int slot, int command, const char* text,
                       bool* handled) {
    (void)text;
    *handled = true;
    switch (command) {
    case 2308:
        return edit_toolbar(view);
    case 140:
        return edit_star_display(view, slot);
    case 144:
        return edit_legend(view, slot);
    case 146:
        return edit_inversion(view, slot);
    case 148:
        return edit_measurements(view, slot);
    case 2022:
        return edit_margins(view, slot);
    case 2318:
        return planet_display_dialog(view, slot);
    case 2379:
        return edit_image_display(view, slot);
    case 2509:
        return edit_position_format(view, slot);
    case 189:
        return edit_trails(view, slot);
    case 2009:
        return select_or_add_comet(view);
    case 2359:
        return satellite_passes(view, slot);
    case 2020:
        return edit_class_table(view, slot);
    case 2135:
        return edit_ephemeris_items(view, slot);
    case 190:
        return make_ephemeris(view, slot);
    case 2137:
        return edit_background(view, slot);
    case 2598:
    case 2599:
        return class_dialog(view, slot, command == 2598 ? 1 : 0) == 0;
    case 2896:
        return asteroid_display_dialog(view, slot);
    case 2899:
        return open_class_options(view, slot);
    case 12:
        return overlay_colour(view, slot);
    case 4: {
        int redraw = 0;
        for (;;) {
            char line[512] = {0};
            if (pick_from_list(903, "overlays.nam", line, 13, 30) < 0) break;
            char name[13] = {0};
            std::memcpy(name, line, 12);
            if (edit_overlay_record(view, slot, name) == 0) redraw = 1;
        }
        return redraw;
    }
    case 2:
    case 3: {
        if (!*text) return 0;
        char copy[256];
        std::snprintf(copy, sizeof copy, "%s", text);
        edit_overlay_list(copy, get(slot, kParamCurrentOverlay), command == 2 ? 49 : 45);
        return 1;
    }
    case 2356:
        return overlay_window_command(view, slot);
    case 2502:
        return edit_catalogues(view, slot);
    case 2405:
        edit_selected_catalogue(view, slot);
        return 1;
    case 2508:
        return find_in_catalogue(view, slot);
    case 2503:
        if (!animation_panel) {
            auto* d = new CAnimDlg(view);
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->slot = slot;
            d->init_once();
            d->show();
            animation_panel = d;
        }
        refresh_panel(slot);
        return 0;
    case 2504:
    case 181:
    case 187:
    case 294:
    case 295:
    case 296:
    case 297:
    case 298:
    case 299:
    case 300:
    case 2452:
    case 2453:
    case 2454:
    case 2455:
    case 2456:
    case 65535:
        return animation_panel_command(view, slot, command, text, handled);
    case 145:
        if (ccd_panel) {
            ccd_panel->hide();
            ccd_panel->deleteLater();
            ccd_panel = nullptr;
        } else {
            open_ccd_panel(view, slot);
        }
        return 0;
    case 2013:
        apply_ccd_panel(slot);
        return 1;
    case 2040:
    case 2897:
    case 2898:
        return place_ccd_frames(view, slot, command);
    case 2704:
    case 2705: {
        char copy[256];
        std::snprintf(copy, sizeof copy, "%s", text);
        const int redraw = api_do_action(slot, command, copy) == 1;
        if (ccd_panel) {
            ccd_panel->angle = int(rounded(api_get_param_double(slot, kParamCcdRotation) * 180 / kPi));
            ccd_panel->set_text(230, QString::number(ccd_panel->angle));
        }
        return redraw;
    }

    default:
        *handled = false;
        return 0;
    }
}
