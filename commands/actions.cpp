// The action dispatcher: the fixed order in which an action number is tested against the
// ranges of like actions (macros, languages, time steps, catalogue and display bits,
// projections, three-state switches, panning, looking along the horizon, centring on bodies,
// zoom levels, the download list) and then the single actions; the view, orientation and
// display switches live here, the time, site, list and search families in actions_*.cpp.
//
// Conventions: positions are engine pairs (minus the right ascension, declination) in
// radians; texts hold degrees where a table says so and are converted here; site longitudes
// are stored west positive.
#include "commands/actions.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/action_numbers.h"
#include "commands/actions_internal.h"
#include "commands/drive_routines.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_state.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/format.h"
#include "engine/chart/frames.h"
#include "commands/outside_programs.h"
#include "solar/planet_maps.h"
#include "info/object_search.h"
#include "solar/satellite_lists.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "platform/ui.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"

namespace {

// Bytes of the text handed to each macro line (the line's text from column 10 fits easily,
// and actions that rewrite their text find room).
constexpr size_t kMacroArgumentSize = 400;

// Macro nesting: the depth of the macro now running and whether the depth limit stopped it
// (every enclosing macro then stops reading too).
int g_macro_depth = 0;
bool g_macro_stopped = false;
const KeptState kept_state("macro depth", KeptState::Memory, [] {
    g_macro_depth = 0;
    g_macro_stopped = false;
});

int text_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -2147483647L, 2147483647L));
}

double text_number(const char* text) {
    const double v = std::strtod(text, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

void rebuild_palette(ChartState* chart) {
    if (chart->surface) load_palette(chart);
}

void set_centre(ChartState* chart, const double position[2]) {
    chart->projection.centre_ra = position[0];
    chart->projection.centre_dec = position[1];
}

// Macros: every line of "text\actions.txt" whose leading number is the macro runs the
// action at column 5 with the text from column 10, in file order.
int run_macro(ChartState* chart, int macro, char* text) {
    if (g_macro_depth >= kMacroDepthLimit) {
        if (!g_macro_stopped) {
            g_macro_stopped = true;
            char message[200];
            const char* format = get_text_string(kTextMacroTooDeep);
            std::snprintf(message, sizeof message, "%s (%d)",
                          format ? format : "A macro calls itself too often; it was stopped.",
                          macro);
            show_message_box(message, "Porla", MB_ICON_WARNING);
        }
        return 0;
    }
    FILE* f = open_local_copy("text\\actions.txt", "rb");
    if (!f) return 0;
    ++g_macro_depth;
    char line[kActionTextSize];
    int any = 0;
    while (!g_macro_stopped && read_action_line(line, sizeof line, f)) {
        if (!std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        if (std::strtol(line, nullptr, 10) != macro) continue;
        const size_t length = std::strlen(line);
        copy_bounded(text, kActionTextSize, line); // the caller's buffer holds the current line
        const int action = length > 5 ? text_int(line + 5) : 0;
        char argument[kMacroArgumentSize];
        copy_bounded(argument, sizeof argument, length > 10 ? line + 10 : "");
        if (do_action(chart, action, argument) != 0) any = 1;
    }
    std::fclose(f);
    if (--g_macro_depth == 0) g_macro_stopped = false;
    return any;
}

// The three-state switches: (feature_bits, automark_bits) runs
// (0,0) -> (1,1) -> (1,0) -> (0,1) -> (1,1).
void three_state_switch(ChartState* chart, int bit) {
    const unsigned b = 1u << bit;
    if (!(chart->feature_bits & b)) {
        chart->feature_bits |= b;
        chart->automark_bits |= b;
        return;
    }
    chart->automark_bits ^= b;
    if (chart->automark_bits & b) chart->feature_bits ^= b;
}

// One number of the PAN setting with its optional unit character; degrees out.
bool read_pan_number(const char*& p, double ccd_size, double* degrees) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return false;
    p = end;
    if (*p == '"') {
        v /= 3600;
        ++p;
    } else if (*p == '\'') {
        v /= 60;
        ++p;
    } else if (*p == '%') {
        v *= ccd_size * 0.01;
        ++p;
    } else if (*p && *p != ',') {
        ++p; // any other unit character: degrees
    }
    *degrees = v;
    return true;
}

// Panning: one ninth of a 3 x 3 grid; the PAN setting gives the steps in the chart frame,
// otherwise the centre moves to a point pan_fraction of the chart away.
int pan_chart(ChartState* chart, int action) {
    const int k = action - kActionPanFirst;
    const int dx = k % 3 - 1, dy = k / 3 - 1;
    const char* pan = get_config("PAN");
    double a = 0, b = 0;
    const char* p = pan ? pan : "";
    bool have = *p && read_pan_number(p, chart->ccd_field_size[0], &a);
    if (have) {
        while (*p == ' ')
            ++p;
        have = *p == ',' && (++p, read_pan_number(p, chart->ccd_field_size[1], &b));
    }
    const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    if (have && chart->frame >= 0 && chart->frame <= 4) {
        double f[2];
        if (convert_frame(chart, f, centre, chart->frame + 1) == 0) {
            const double c = std::cos(f[1]);
            if (std::fabs(c) > 1e-9) f[0] += a * dx * kDegToRad / c;
            f[1] += b * dy * kDegToRad;
            double out[2];
            if (convert_frame(chart, out, f, -1 - chart->frame) == 0) set_centre(chart, out);
            return 1;
        }
    }
    // Chart-plane point (y counted upwards) of the grid cell's centre.
    const double point[2] = {(chart->width_px - 1) * (dx * chart->pan_fraction + 0.5),
                             (chart->height_px - 1) * (dy * chart->pan_fraction + 0.5)};
    prepare_projection(&chart->projection);
    double out[2];
    unproject_point(&chart->projection, out, point);
    if (std::isfinite(out[0]) && std::isfinite(out[1])) set_centre(chart, out);
    return 1;
}

// Look along the horizon (azimuth steps of 45 degrees), or up and down.
int look_along_horizon(ChartState* chart, int action) {
    const double azimuth = (action - kActionLookFirst) * kPi / 4;
    double altitude;
    if (action == kActionLookUp)
        altitude = kPi / 2;
    else if (action == kActionLookDown)
        altitude = -kPi / 2;
    else {
        const double scale = std::fabs(chart->projection.scale);
        altitude = scale > 0 ? chart->height_px * 0.4 / scale : 1.53588974175501;
        altitude = std::min(altitude, 1.53588974175501); // 88 degrees
    }
    const double horizon[2] = {azimuth, altitude};
    double out[2];
    if (convert_frame(chart, out, horizon, -2) == 0) set_centre(chart, out);
    return 1;
}

// The view offset, velocity or acceleration along the centre's direction.
int view_offset_action(ChartState* chart, int action, const char* text) {
    double* target = chart->view_offset;
    bool add = false;
    double x;
    if (action == kActionViewOffsetToCentre) {
        const double* v = chart->view_offset;
        x = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    } else {
        const char* p = text;
        if (!*p) {
            for (int i = 0; i < 3; ++i)
                chart->view_offset[i] = chart->view_velocity[i] = chart->view_acceleration[i] = 0;
            return 1;
        }
        if (*p == 'v') {
            target = chart->view_velocity;
            ++p;
        }
        if (*p == 'a') {
            target = chart->view_acceleration;
            ++p;
        }
        if (*p == 'p') {
            chart->view_acceleration_extra = text_number(p + 1);
            return 1;
        }
        if (*p == '+') {
            add = true;
            ++p;
        }
        x = text_number(p);
    }
    // Row 0 of frame_axes is the unit vector of the centre; the second component is negated.
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = -x * chart->frame_axes[0][i];
    v[1] = -v[1];
    for (int i = 0; i < 3; ++i)
        target[i] = add ? target[i] + v[i] : v[i];
    return 1;
}

int language_action(int letter, ChartState* chart) {
    const char wanted = static_cast<char>(letter);
    set_language_letter(language_letter() == wanted ? 'e' : wanted);
    switch_language();
    load_month_names(chart->time_format & 15);
    return 1;
}

int apply_zoom_again(ChartState* chart) {
    set_zoom_level(chart, 0, 1);
    return 1;
}

// The map-choice byte of the found or only visible body.
int planet_map_action(ChartState* chart, int action) {
    const int body = body_in_view(chart);
    if (body < 0 || body >= kBodyCount) return 0;
    unsigned char& choice = planet_map_choice[body];
    if (action == kActionPlanetMapSwitch) {
        choice ^= 0x10;
        return 1;
    }
    choice = static_cast<unsigned char>(choice + 1);
    if (FILE* f = open_planet_map(body))
        std::fclose(f);
    else
        choice &= static_cast<unsigned char>(~0x0F);
    return 1;
}

int find_code_action(ChartState* chart, int action, const char* text) {
    const int code = action == kActionFindVariable   ? kSearchGcvs
                     : action == kActionFindMinorBody ? kSearchMinorBody
                                                      : kSearchBody;
    const int r = find_object_by_code(chart, code, text, nullptr);
    if (action == kActionFindBody) return 1;
    if (r == 0) return 1;
    if (action == kActionFindMinorBody) return 107;
    if (r == -3) return 837;
    if (r == -4) return 838;
    return 836;
}

int outside_program(ChartState* chart, int action, int called, char* text) {
    return run_outside_program_action(chart, action, called, text);
}

int history_action(ChartState* chart, int action) {
    const int r = action == kActionHistoryBack ? drive_routines().history_back(chart)
                                               : drive_routines().history_reload(chart);
    return r == 0 ? 1 : 0;
}

// The view, orientation and chart files. Sets *handled to 0 for any other action.
int view_action(ChartState* chart, int n, char* text, int* handled) {
    *handled = 1;
    switch (n) {
    case kActionZoomWidth: {
        if (text[0] == 'm') return append_error_report(chart, text);
        const double arc = parse_arc(text); // arc seconds
        if (!(arc > 0.0005) || !std::isfinite(arc)) return 0;
        const int level = std::clamp(static_cast<int>(std::floor(chart->zoom_level + 0.5)), 0,
                                     kZoomLevelCount - 1);
        chart->zoom_widths[level] =
            static_cast<int>(std::min(std::floor(1000 * arc + 0.5), 2147483647.0));
        return apply_zoom_again(chart);
    }
    case kActionCentreAntiSun: {
        double sun[2] = {0, 0};
        apparent_body_position(chart, 0, chart->chart_jd, sun);
        sun[0] += kPi;
        sun[1] = -sun[1];
        set_centre(chart, sun);
        return 1;
    }
    case kActionSwapHorizonFrame:
        chart->frame ^= 1;
        return 1;
    case kActionCentreOnName: {
        double out[2];
        if (find_object_by_name(chart, text, out) != 0) return 0;
        set_centre(chart, out);
        return 1;
    }
    case kActionLevelUp:
    case kActionLevelDown:
        return set_zoom_level(chart, n == kActionLevelUp ? 1 : -1, 1) == 0 ? 1 : 0;
    case kActionSetRotation:
        chart->user_rotation = text_number(text) * kDegToRad;
        return 1;
    case kActionFindVariable:
    case kActionFindMinorBody:
    case kActionFindBody:
        return find_code_action(chart, n, text);
    case kActionZenith: {
        set_zoom_level(chart, 1, 0);
        const double zenith[2] = {0, kPi / 2};
        double out[2];
        if (convert_frame(chart, out, zenith, -2) == 0) set_centre(chart, out);
        return 1;
    }
    case kActionFlipsFirst:
    case kActionFlipsFirst + 1:
    case kActionFlipsFirst + 2:
    case kActionFlipsLast:
        if (chart->flip_bits == unsigned(n - kActionFlipsFirst)) return 0;
        chart->flip_bits = unsigned(n - kActionFlipsFirst);
        return apply_zoom_again(chart);
    case kActionFrameEquatorial:
    case kActionFrameHorizon:
    case kActionFrameEcliptic:
    case kActionFrameGalactic:
        chart->frame = n - kActionFrameEquatorial;
        return 1;
    case kActionSiteFromMapCentre:
        if (!chart->earth_map) return 0;
        // The map centre holds the east longitude; the site keeps it west positive.
        chart->site_longitude = wrap_angle(-chart->projection.centre_ra);
        chart->site_latitude = chart->projection.centre_dec;
        return 1287;
    case kActionSpinForward:
    case kActionSpinBack: {
        double step = text_number(get_config("SPIN_STEP"));
        if (step == 0) step = 5;
        if (n == kActionSpinBack) step = -step;
        double r = wrap_angle(chart->user_rotation + step * kDegToRad);
        if (std::fabs(r) < 0.0001) r = 0;
        chart->user_rotation = r;
        return 1;
    }
    case kActionHistoryBack:
    case kActionHistoryReload:
        return history_action(chart, n);
    case kActionFlipToggleFirst:
    case kActionFlipToggleFirst + 1:
    case kActionFlipToggleLast:
        chart->flip_bits ^= unsigned(n - kActionFlipToggleFirst + 1);
        return apply_zoom_again(chart);
    case kActionLoadSettings:
        return drive_routines().read_chart_settings(chart, text) == 0 ? 1 : 0;
    case kActionCcdTurnForward:
        chart->ccd_rotation += 0.08726646259971647;
        return 1;
    case kActionCcdTurnBack:
        chart->ccd_rotation -= 0.08726646259971647;
        return 1;
    case kActionCentreOnSatellite: {
        double out[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
        const int r = select_satellite_by_name(chart, chart->tle_file_name, text, out);
        if (r == 0) set_centre(chart, out);
        return r;
    }
    default:
        *handled = 0;
        return 0;
    }
}

// The chart time, its steps and the eclipse-map time marks. Sets *handled to 0 for any
// other action.
int time_action(ChartState* chart, int n, char* text, int* handled) {
    *handled = 1;
    switch (n) {
    case kActionAnimationStep:
    case kActionReverseStep:
    case kActionFasterStep:
    case kActionSlowerStep:
        return animation_step_action(chart, n, text);
    case kActionNow:
        chart->chart_jd = clock_jd();
        return 1;
    case kActionStartOfDay: {
        const double t = time_to_zone(chart, chart->chart_jd);
        chart->chart_jd = time_from_zone(chart, std::floor(t) + 0.5);
        return 1;
    }
    case kActionSetDateTime:
    case kActionSetSecondZoneTime:
        return set_time_from_text(chart, n, text);
    case kActionEclipseMarks: {
        if (text[0] == 'i') {
            chart->eclipse_marks_per_label = text_int(text + 1);
            return 1;
        }
        double value = 0;
        char unit = 'm';
        if (std::sscanf(text, "%lf %c", &value, &unit) < 1 || !std::isfinite(value)) return 0;
        const int u = ascii_tolower(static_cast<unsigned char>(unit));
        if (u == 'h')
            value *= 60;
        else if (u == 's')
            value /= 60;
        if (chart->eclipse_mark_minutes == value) return 0;
        chart->eclipse_mark_minutes = value;
        return 1;
    }
    default:
        *handled = 0;
        return 0;
    }
}

// The display switches and values. Sets *handled to 0 for any other action.
int display_action(ChartState* chart, int n, char* text, int* handled) {
    const int v = text_int(text);
    *handled = 1;
    switch (n) {
    case kActionFainter:
    case kActionBrighter:
        if (chart->earth_map) {
            const int detail = std::clamp(chart->map_detail + (n == kActionFainter ? -1 : 1), 0, 9);
            if (detail == chart->map_detail) return 0;
            chart->map_detail = detail;
            return 1;
        }
        shift_magnitude_limits(chart, n == kActionFainter ? -5 : 5);
        return 1;
    case kActionNightTint:
        if (chart->surface) chart->surface->display_mode ^= 2;
        rebuild_palette(chart);
        return 1;
    case kActionWholeZoomLevels:
        chart->whole_zoom_levels ^= 1;
        return 1;
    case kActionInverse:
        if (chart->surface) chart->surface->display_mode ^= 1;
        rebuild_palette(chart);
        std::swap_ranges(chart->class_colours, chart->class_colours + kClassCount,
                         chart->class_colours_alternate);
        return 1;
    case kActionSetReplyWait:
        chart->reply_wait_s = v;
        return 0;
    case kActionCursorReadout:
        chart->cursor_readout ^= 1;
        return 0;
    case kActionBorder:
        chart->feature_bits ^= kFeatureBorder;
        return 1;
    case kActionCometLineDays:
        chart->motion_line_days = text_number(text);
        return 1;
    case kActionHideFlaggedDeepSky:
        chart->deep_sky_bits ^= kDeepSkyShading;
        return 1;
    case kActionPaletteFile:
        if (chart->surface) chart->surface->display_mode ^= 8;
        rebuild_palette(chart);
        return 1;
    case kActionNonStellarGsc:
        chart->misc_bits ^= kMiscNonStellarGsc;
        return 1;
    case kActionCrossHair:
        chart->feature_bits ^= kFeatureCrossHair;
        return 0;
    case kActionViewOffset:
    case kActionViewOffsetToCentre:
        return view_offset_action(chart, n, text);
    case kActionFixedGridFirst:
    case kActionFixedGridFirst + 1:
    case kActionFixedGridLast: {
        GridSpec& g = chart->grids[5 + (n - kActionFixedGridFirst)];
        g.kind = 5 - g.kind;
        g.auto_step = 1;
        g.system = n - kActionFixedGridFirst + 1;
        return 1;
    }
    case kActionMagnitudeText: {
        if (!text[0]) return 0;
        const double m = text_number(text);
        chart->mag_text = static_cast<int>(std::clamp(m, -2147483647.0, 2147483647.0));
        return 1;
    }
    case kActionDaylightAlone:
        if (chart->surface)
            chart->surface->display_mode = (chart->surface->display_mode & 4) ? 0 : 4;
        rebuild_palette(chart);
        return 1;
    case kActionEclipsesSeenAtCentre:
        chart->eclipse_options ^= 1;
        return 0;
    case kActionUmbralCone:
        chart->eclipse_options ^= 2;
        return 0;
    case kActionFixedMagnitudes:
        chart->zoom_keeps_limits ^= 1;
        return 0;
    case kActionNextPlanetMap:
    case kActionPlanetMapSwitch:
        return planet_map_action(chart, n);
    case kActionSetScopeType:
        chart->scope_type = v;
        return 0;
    case kActionZoomFreeze:
        chart->zoom_freeze ^= 1;
        return 0;
    case kActionSecondLanguage:
        engine_state.language_number ^= 1;
        return 0;
    case kActionMoreContrast:
        chart->planet_contrast *= 1.5;
        return 1;
    case kActionLessContrast:
        chart->planet_contrast *= 0.6666666666666666;
        return 1;
    case kActionRefraction:
        chart->refraction_on ^= 1;
        return 0;
    case kActionChipAnnulus:
        chart->misc_bits ^= kMiscChipAnnulus;
        return 1;
    case kActionLegendKeptSwitch:
        chart->legend_unread_bits ^= 1;
        return 0;
    case kActionSatelliteNames:
    case kActionSatelliteNumbers:
    case kActionSatelliteDesignators:
        if (chart->asteroid_label_form == n - kActionSatelliteNames) return 0;
        chart->asteroid_label_form = n - kActionSatelliteNames;
        return 1;
    default:
        *handled = 0;
        return 0;
    }
}

// The languages of their own action (the run from kActionLanguageRunFirst is taken
// before the single actions). Sets *handled to 0 for any other action.
int language_choice_action(ChartState* chart, int n, char*, int* handled) {
    *handled = 1;
    switch (n) {
    case kActionLanguageD:
        return language_action('d', chart);
    case kActionLanguageF:
        return language_action('f', chart);
    case kActionLanguageI:
        return language_action('i', chart);
    case kActionLanguageS:
        return language_action('s', chart);
    case kActionLanguageE:
        return language_action('e', chart);
    case kActionLanguageA:
        return language_action('a', chart);
    case kActionLanguageB:
        return language_action('b', chart);
    case kActionLanguageC:
        return language_action('c', chart);
    default:
        *handled = 0;
        return 0;
    }
}

// Searches, events and picked ranges. Sets *handled to 0 for any other action.
int search_action(ChartState* chart, int n, char*, int* handled) {
    *handled = 1;
    switch (n) {
    case kActionClosestApproach:
    case kActionApproachForward:
    case kActionApproachBack:
        return approach_action(chart, n);
    case kActionEarthMap:
    case kActionSkyChart:
    case kActionPreviousEclipse:
    case kActionNextEclipse:
    case kActionNextSolarEclipseMap:
        return earth_map_action(chart, n);
    case kActionPickedImage:
    case kActionRangeDown:
    case kActionRangeUp:
    case kActionRangeNarrower:
    case kActionRangeWider:
    case kActionDeletePickedImage:
        return picked_range_action(chart, n);
    default:
        *handled = 0;
        return 0;
    }
}

// The single actions of the view, orientation, time and display tables, then those of the
// site, list and file families.
int single_action(ChartState* chart, int n, int called, char* text) {
    // The download list arrives here as kActionDownloadFirst.
    if (is_outside_program_action(n)) return outside_program(chart, n, called, text);
    using Family = int (*)(ChartState*, int, char*, int*);
    static constexpr Family kFamilies[] = {
        view_action,   time_action, display_action,      language_choice_action,
        search_action, site_action, list_and_file_action};
    for (Family family : kFamilies) {
        int handled = 0;
        const int r = family(chart, n, text, &handled);
        if (handled) return r;
    }
    return 0;
}

} // namespace

// ---- helpers shared by the dispatcher's files ----

char* read_action_line(char* line, size_t size, FILE* f) {
    if (!line || size == 0) return nullptr;
    line[0] = 0;
    if (!f) return nullptr;
    size_t n = 0;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n + 1 < size) line[n++] = static_cast<char>(c);
    }
    if (!any) return nullptr;
    line[n] = 0;
    trim_right(line);
    return line;
}

int strncasecmp_latin(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = ascii_tolower(static_cast<unsigned char>(a[i]));
        const int y = ascii_tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
        if (!x) return 0;
    }
    return 0;
}

void copy_bounded(char* destination, size_t size, const char* source) {
    if (!destination || size == 0) return;
    const size_t n = source ? strnlen(source, size - 1) : 0;
    if (n) std::memmove(destination, source, n);
    destination[n] = 0;
}

bool action_leaves_chart(int action) {
    if (is_outside_program_action(action)) return true;
    switch (action) {
    case kActionNewOverlay: // creates an overlay file named by the text
    case kActionEraseTrails: // deletes the track overlay
    case kActionWritePostScript: // writes PostScript at the path of the text
    case kActionDeleteSurveyImages: // deletes the survey images
    case kActionWriteCatalogueList: // writes the catalogue list at the path of the text
    case kActionMergeComets: // merges a file into the comet elements and stores its path
    case kActionSaveMark: // writes a mark file and lists it
    case kActionAddImage: // adds an image and stores its path
    case kActionElementSource: // switches the element source and deletes the minor-body cache
    case kActionDeleteAsteroidFiles: // deletes the asteroid files
    case kActionDeletePickedImage: // deletes the picked image file
        return true;
    default:
        return false;
    }
}

// ---- the dispatcher ----

int do_action(ChartState* chart, int action, char* text) {
    if (!chart) return 0;
    char empty[kActionTextSize] = "";
    if (!text) text = empty;
    const int called = action;
    int n = action;

    // 1. macros
    if (n >= kActionMacroFirst && n <= kActionMacroLast) return run_macro(chart, n, text);
    // 2. languages 'j'..'z'
    if (n >= kActionLanguageRunFirst && n <= kActionLanguageRunLast)
        return language_action('j' + (n - kActionLanguageRunFirst), chart);
    // 3. date and time steps
    if (n >= kActionDateStepFirst && n <= kActionDateStepLast) {
        step_date_time(chart, n);
        return 1;
    }
    // 4. catalogue switches
    if (n >= kActionCatalogueBitFirst && n <= kActionCatalogueBitLast) {
        chart->catalogue_bits ^= 1u << (n - kActionCatalogueBitFirst);
        return 1;
    }
    // 5. projection types 1..7
    if (n >= kActionProjectionFirst && n <= kActionProjectionLast) {
        chart->projection.type = kProjEquirectangular + (n - kActionProjectionFirst);
        return 1;
    }
    // 6. three-state switches
    if (n >= kActionThreeStateFirst && n <= kActionThreeStateLast) {
        three_state_switch(chart, n - kActionThreeStateFirst);
        return 1;
    }
    // 7. misc bits
    if (n >= kActionMiscBitFirst && n <= kActionMiscBitLast) {
        chart->misc_bits ^= 1u << (n - kActionMiscBitFirst);
        return 1;
    }
    // 8. field circles
    if (n == kActionFieldCircles) {
        chart->field_circle_count ^= 1;
        return 1;
    }
    // 9. legend bits
    if (n >= kActionLegendBitFirst && n <= kActionLegendBitLast) {
        chart->legend_bits ^= 1u << (n - kActionLegendBitFirst);
        return 1;
    }
    // 10. panning
    if (n >= kActionPanFirst && n <= kActionPanLast) return pan_chart(chart, n);
    // 11. projection types 8..17
    if (n >= kActionMoreProjectionsFirst && n <= kActionMoreProjectionsLast) {
        chart->projection.type = kProjMollweide + (n - kActionMoreProjectionsFirst);
        return 1;
    }
    // 12. looking along the horizon
    if (n >= kActionLookFirst && n <= kActionLookDown) return look_along_horizon(chart, n);
    // 13. centring on a body
    if ((n >= kActionCentreOnBodyFirst && n <= kActionCentreOnBodyLast) ||
        (n >= kActionCentreOnMoreBodiesFirst && n <= kActionCentreOnMoreBodiesLast)) {
        char number[16];
        std::snprintf(number, sizeof number, "%d",
                      n <= kActionCentreOnBodyLast ? n - kActionCentreOnBodyFirst
                                                   : n - kActionCentreOnMoreBodiesFirst + 50);
        find_object_by_code(chart, kSearchBody, number, nullptr);
        return 1;
    }
    // 14. zoom levels
    if (n >= kActionZoomStepFirst && n <= kActionZoomStepLast)
        return set_zoom_level(chart, n - (kActionZoomStepFirst + 25), 1) == 0 ? 1 : 0;
    if (n >= kActionZoomLevelFirst && n <= kActionZoomLevelLast)
        return set_zoom_level(chart, n - kActionZoomLevelFirst + 1, 0) == 0 ? 1 : 0;
    // 15. the download list
    if (n >= kActionDownloadFirst && n <= kActionDownloadLast) n = kActionDownloadFirst;
    // 16. single actions
    return single_action(chart, n, called, text);
}
