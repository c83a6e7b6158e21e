// List, file, search and event actions of the dispatcher: user overlays and marks, object
// lists, data files (orbital elements, TLE sets, survey images, the MPCORB source), the
// closest approach of the selected pair, the switch to and from the Earth map of an eclipse,
// the adjustment of a picked display range and the catalogue error report.
//
// Conventions: positions are engine pairs (minus the right ascension, declination) in
// radians; format_ra and format_angle get degrees (minus RA for format_ra).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/actions.h"
#include "engine/chart/object_kind.h"
#include "commands/action_numbers.h"
#include "commands/actions_internal.h"
#include "commands/drive_routines.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/format.h"
#include "layers/geography.h"
#include "layers/legend.h"
#include "engine/chart/chart_time.h"
#include "info/pick_texts.h"
#include "engine/core/list_files.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "catalogs/overlay_lists.h"
#include "catalogs/tdf_layer.h"
#include "catalogs/image_lists.h"
#include "catalogs/plate_registration.h"
#include "solar/eclipses.h"
#include "solar/asteroid_files.h"
#include "solar/closest_approach.h"
#include "solar/orbit_elements.h"
#include "solar/tle_cache.h"
#include "solar/element_merge.h"
#include "solar/satellite_lists.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"

namespace {

// Tries a real open for reading and closes at once, so a path that exists but cannot be read
// counts as absent. Null and empty names answer false without touching the disk. The comet merge
// and the TLE action use it to refuse a bad path before they change anything.
bool file_opens(const char* name) {
    if (!name || !name[0]) return false;
    FILE* f = open_path(name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// 5: a new user overlay named by the text, made the current one.
int new_user_overlay(ChartState* chart, const char* text) {
    // Without a name nothing is created. Otherwise the steps depend on their order: the file must
    // exist before the overlay list is rebuilt, and the rebuilt list is then searched for the new
    // name to learn its position.
    if (!text[0]) return 0;
    char file_name[32] = ".uov";
    unique_short_name(text, file_name, sizeof file_name);
    if (FILE* f = open_for_write(file_name)) {
        std::fprintf(f, "n %s\n", text);
        std::fclose(f);
    }
    // If the file could not be written, the rebuild simply finds no such overlay, the search below
    // matches nothing and current_overlay keeps its value.
    rebuild_file_list(1);
    FILE* list = open_path("overlays.nam", "rb");
    if (!list) return 0;
    const size_t length = std::strlen(file_name);
    char line[kActionTextSize];
    bool hidden = false;
    for (int index = 0; read_action_line(line, sizeof line, list); ++index) {
        if (std::strlen(line) < length || strncasecmp_latin(line, file_name, length) != 0) continue;
        // The name fills the first 12 columns, padded with blanks.
        bool rest_blank = true;
        // A prefix match is not enough: after the name, columns up to 12 must be blank, or a
        // longer name that starts the same way would be taken. A line that ends early also passes,
        // because read_action_line cuts trailing blanks.
        for (size_t i = length; i < 12 && line[i]; ++i)
            if (line[i] != ' ') rest_blank = false;
        if (!rest_blank) continue;
        // Overlay numbers run one behind the line index: a match on the third line (index 2) makes
        // overlay 1 current. The drawing tools in list_and_file_action test this same number.
        chart->current_overlay = index - 1;
        // Column 13 holds the mark that shows an overlay, and a blank there means hidden. The edit
        // waits until the list has been closed, since it works on the same overlay list.
        hidden = std::strlen(line) > 13 && line[13] == ' ';
        break;
    }
    std::fclose(list);
    // The list builds a new entry unmarked; the overlay that is made to be drawn in is shown,
    // or nothing drawn into it would appear.
    if (hidden) {
        char entry[kActionTextSize];
        edit_overlay_list(entry, chart->current_overlay, 13);
    }
    return 0;
}

// 2008, 2311, 2312, 2316, 2317: object lists into the list file.
int object_list(ChartState* chart, int action, const char* text) {
    const int count_flag = action == kActionListMapObjectsCounted || action == kActionListSurfaceFeaturesCounted;
    const int map_flag = action == kActionListMapObjectsCounted || action == kActionListMapObjects;
    // The two map lists need the Earth map and the other three need the sky chart. A mismatch
    // answers -1, the code for an action that cannot run in the chart's present state.
    if ((chart->earth_map != 0) != (map_flag != 0)) return -1;
    int kind;
    if (action == kActionListSurfaceFeatures)
        kind = -1;
    else if (action == kActionListSurfaceFeaturesCounted)
        kind = -2;
    else if (!chart->earth_map) {
        // The text is a number turned into tenths, with a half added before the cut to an integer:
        // "6.5" gives 65.5 and so 65. Text that is no number reads as 0 and gives 0. The finite
        // test and the clamp keep the conversion to int defined for input such as "inf" or
        // "1e300".
        const double m = 10 * std::strtod(text, nullptr) + 0.5;
        kind = std::isfinite(m) ? static_cast<int>(std::clamp(m, -1e9, 1e9)) : 0;
    } else
        kind = action == kActionListMapObjectsCounted ? 1 : 0;
    if (drive_routines().list_objects_run(chart, kind, count_flag) != 0) return 31;
    // An empty list is not a success: surface features have their own message, while the other
    // lists answer -1. The test must follow the run, which reports its own failure as 31.
    if (chart->list_counter == 0) return (action == kActionListSurfaceFeatures || action == kActionListSurfaceFeaturesCounted) ? 1347 : -1;
    // Map lists and surface features (negative kinds) are sorted afterwards. A sky list made with
    // a numeric limit stays in the order in which it was written.
    if (chart->earth_map || kind < 0) sort_list_file(kind);
    return 0;
}

// 2119: a survey image into the image list.
int add_survey_image(ChartState* chart, const char* text) {
    int a = 1000, b = 10000; // the values the setting does not give keep these
    // The setting may be partial: "500" replaces the first value and leaves the second at 10000,
    // and text without a leading number changes neither.
    if (const char* contrast = get_config("DSS_CONTRAST")) std::sscanf(contrast, "%d,%d", &a, &b);
    double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    const int r = append_dss(text, 0, centre, a, b);
    // Leaving here on failure keeps both the stored DSS_PATH and the chart centre as they were,
    // because centre is a local copy.
    if (r != 0) return 1197;
    set_config("DSS_PATH", text);
    // The image routine leaves the plain right ascension in the centre.
    chart->projection.centre_ra = -centre[0];
    chart->projection.centre_dec = centre[1];
    return 1;
}

// 2182: the MPCORB element source on or off.
int switch_mpcorb(ChartState* chart) {
    // mpcorb_epoch doubles as the switch: 0 is off, anything else is on. Turning it on first
    // proves that the file opens, so a missing source leaves the chart unchanged and asks for no
    // redraw.
    if (chart->mpcorb_epoch == 0) {
        FILE* f = open_mpcorb_file(get_config("MPCORB_PATH"));
        if (!f) return 0;
        std::fclose(f);
        // The switch is set before the count because count_asteroids works from the chart. If the
        // count fails, the switch goes back to 0 so that the chart does not stay on a source that
        // could not be counted.
        chart->mpcorb_epoch = 1;
        if (drive_routines().count_asteroids(chart) != 0) {
            chart->mpcorb_epoch = 0;
            return 0;
        }
    } else {
        chart->mpcorb_epoch = 0;
        drive_routines().count_asteroids(chart);
    }
    // Reached after a completed switch in either direction; both failure exits above leave this
    // file alone.
    remove_path("ast_com.dat");
    return 1;
}

// Two numbers of an image-list line at column 77 moved like adjust_interval moves its pair.
bool move_image_levels(std::string& line, int action) {
    // A line that ends at or before column 77 has no levels, and fewer than two readable numbers
    // there also refuse the change. In both cases the caller writes the line back as it was.
    if (line.size() <= 77) return false;
    double first = 0, second = 0;
    int used = 0;
    // %n records how many characters the two numbers and the blanks before them took, so that
    // whatever follows them can be put back unchanged behind the new values.
    if (std::sscanf(line.c_str() + 77, "%lf %lf%n", &first, &second, &used) < 2) return false;
    // All steps are fractions of the present width. With 1000 and 10000 the width is 9000, so
    // moving down subtracts 2250 from both and gives -1250 and 7750, while narrowing by a seventh
    // at each end gives about 2285.7 and 8714.3.
    const double d = second - first;
    switch (action) {
    case kActionRangeDown:
        first -= d / 4;
        second -= d / 4;
        break;
    case kActionRangeUp:
        first += d / 4;
        second += d / 4;
        break;
    case kActionRangeNarrower:
        first += d / 7;
        second -= d / 7;
        break;
    case kActionRangeWider:
        first -= d / 5;
        second += d / 5;
        break;
    default:
        return false;
    }
    char format[16], a[64], b[64];
    std::snprintf(format, sizeof format, "%%%dlf", 10);
    std::snprintf(a, sizeof a, format, first);
    std::snprintf(b, sizeof b, format, second);
    // The format pads to at least 10 characters and this cuts to exactly 10, so index 10 lies
    // within the text or on its end. For example, -1250 prints as "-1250.000000" and is kept as
    // "-1250.0000".
    a[10] = b[10] = 0;
    line = line.substr(0, 77) + a + " " + b + line.substr(77 + used);
    return true;
}

// 2053, 2401..2404, 2900 on a picked image of an image list.
int adjust_picked_image(ChartState* chart, int action) {
    // For a picked image, found.text holds two strings one behind the other: the image path, a
    // zero byte, then the name of the list that contains it. Both are copied out with a terminator
    // of their own, as the field may be filled to its last byte.
    FoundObject& f = chart->found;
    char path[sizeof f.text + 1], list[sizeof f.text + 1];
    std::memcpy(path, f.text, sizeof f.text);
    path[sizeof f.text] = 0;
    const size_t path_length = std::strlen(path);
    list[0] = 0;
    // With no room behind the path there is no second string, so list stays empty and the action
    // ends without a change.
    if (path_length + 1 < sizeof f.text) copy_bounded(list, sizeof list, f.text + path_length + 1);
    // Images from an index file have no levels of their own in a list line. They share one pair in
    // the chart, and adjust_interval answers 0 for 2053 and 2900, so those do nothing here.
    if (std::strstr(list, ".idx"))
        return adjust_interval(&chart->image_index_low, &chart->image_index_high, action);
    if (!list[0]) return 0;
    FILE* in = open_path(list, "rb");
    if (!in) return 0;
    FILE* out = open_path("z.nam", "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    int changed = 0;
    char buffer[261];
    for (int index = 0; read_action_line(buffer, sizeof buffer, in); ++index) {
        std::string line = buffer;
        // extra[2] is the zero-based line of the picked image in its list. Skipping the write
        // drops that line for 2900; the other lines are copied through to the temporary list.
        if (index == f.extra[2]) {
            if (action == 2900) {
                changed = 1;
                continue;
            }
            if (move_image_levels(line, action)) changed = 1;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fclose(in);
    // Buffered output may fail as late as the flush or the close, for instance on a full disk, so
    // both are checked before the temporary file may replace the list. The close comes first in
    // the condition, so it happens even when the write has already failed.
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        remove_path("z.nam");
        return 0;
    }
    // The new list replaces the old one in one step, so a failure leaves the old list.
    if (rename_path("z.nam", list) != 0) {
        remove_path("z.nam");
        return 0;
    }
    // The image file is deleted last, when the list no longer names it. Clearing the kind drops
    // the selection, whose stored line number would now point at the entry that moved up into the
    // gap.
    if (action == 2900 && changed) {
        f.kind = 0;
        remove_path(path);
    }
    return changed;
}

} // namespace

// Steps come from integer division of the width: 100..200 moved down becomes 75..175, narrowed
// 114..186 and widened 80..220. Out-of-range actions and null pointers are turned away first, so
// the last switch case can only be widening.
int adjust_interval(int* low, int* high, int action) {
    if (action < kActionRangeDown || action > kActionRangeWider || !low || !high) return 0;
    long lo = *low, hi = *high;
    const long d = hi - lo;
    switch (action) {
    case kActionRangeDown:
        lo -= d / 4;
        hi -= d / 4;
        break;
    case kActionRangeUp:
        lo += d / 4;
        hi += d / 4;
        break;
    case kActionRangeNarrower:
        lo += d / 7;
        hi -= d / 7;
        break;
    default:
        lo -= d / 5;
        hi += d / 5;
        break;
    }
    // Each end is limited separately, so a range pushed against a border loses width: 0..100 moved
    // down gives -25..75 and then 0..75.
    lo = std::clamp(lo, 0L, 65535L);
    hi = std::clamp(hi, 0L, 65535L);
    // Equal ends would leave a width of zero, from which no later step could grow, so they are
    // parted by one: 10..10 becomes 9..10, and 0..0 becomes 0..1 because there is no room below.
    if (lo == hi) {
        if (lo - 1 < 0) {
            hi += 1;
            lo = 0;
        } else
            lo -= 1;
    }
    *low = static_cast<int>(lo);
    *high = static_cast<int>(hi);
    return 1;
}

int picked_range_action(ChartState* chart, int action) {
    const int kind = chart->found.kind;
    // Outline shades have rules of their own: fixed steps of 10, with 2401 raising both values and
    // 2402 lowering them, the reverse of adjust_interval. Actions 2053 and 2900 change no step
    // here but still pass through the limits and ask for a redraw.
    if (kind == kKindOutline) {
        int& high = chart->outline_shade_high;
        int& low = chart->outline_shade_low;
        const int d = high - low;
        switch (action) {
        case kActionRangeDown:
            high += 10;
            low += 10;
            break;
        case kActionRangeUp:
            high -= 10;
            low -= 10;
            break;
        case kActionRangeNarrower:
            // The added 1 keeps narrow pairs moving when the division gives 0. For 100..200 the
            // step is 11, giving 111..189; widening the same pair uses 100 / 8 + 1 = 13 and gives
            // 87..213.
            high -= d / 10 + 1;
            low += d / 10 + 1;
            break;
        case kActionRangeWider: {
            const int q = d / 8;
            high += q + 1;
            low -= q + 1;
            break;
        }
        default:
            break;
        }
        high = std::min(high, 255);
        low = std::max(low, 1);
        // Limiting one end can make the pair meet or cross, and low then gives way. From 250..255,
        // raising by 10 gives 260..265; high is cut to 255 and low becomes 254.
        if (high <= low) low = high - 1;
        return 1;
    }
    if (kind == kKindImage) return adjust_picked_image(chart, action);
    // Any other selection, or none, adjusts the map stretch, where 2053 and 2900 answer 0.
    return adjust_interval(&chart->map_stretch_low, &chart->map_stretch_high, action);
}

int append_error_report(ChartState* chart, const char* text) {
    // The kind is settled before the file is opened, so an object that cannot be reported does not
    // create an empty file. Star catalogues differ in where the second number lies: the object
    // number for a GSC star, extra[1] for a Tycho star.
    const FoundObject& f = chart->found;
    char head[64];
    switch (f.kind) {
    case kKindGscStar:
        std::snprintf(head, sizeof head, "GSC %4d%5d ", f.extra[0], f.number);
        break;
    case kKindTycho:
        std::snprintf(head, sizeof head, "GSC %4d%5d ", f.extra[0], f.extra[1]);
        break;
    case kKindNgcIc:
        std::snprintf(head, sizeof head, "NGC %4ld%c    ", static_cast<long>(f.number),
                      f.tag_bytes[6] ? static_cast<char>(f.tag_bytes[6]) : ' ');
        break;
    default:
        return 0;
    }
    // Append mode keeps earlier reports and starts the file when it does not exist yet.
    FILE* out = open_path("errata.dat", "ab");
    if (!out) return 0;
    char ra[kFormatTextSize], dec[kFormatTextSize];
    format_ra(ra, f.ra * kRadToDeg, 142, kDegToRad * 1e-5);
    format_angle(dec, f.dec * kRadToDeg, 142, kDegToRad * 1e-5);
    std::fprintf(out, "%s  %s %s %s\n", head, ra, dec, text ? text : "");
    std::fclose(out);
    return 1;
}

namespace {

// A name for selection i (0 previous, 1 current) of the pair: a body's name, the current
// small body's or artificial satellite's (which the search has just computed), else its
// stored place as right ascension and declination.
void selection_name(ChartState* chart, int i, char* out, size_t size) {
    const int kind = chart->selection_kind[i];
    const char* name = nullptr;
    if (kind == kKindBody) name = body_name(chart->selection_number[i]);
    else if (kind == kKindAsteroid || kind == kKindComet) name = current_orbit_name_buffer();
    else if (kind == kKindSatellite) name = current_satellite_record().name;
    while (name && *name == ' ') ++name;
    // A name that is missing or consists of blanks falls through to the coordinates, so the
    // message still identifies the object.
    if (name && *name) {
        std::snprintf(out, size, "%s", name);
        return;
    }
    // The stored pair holds minus the right ascension.
    char ra[kFormatTextSize], dec[kFormatTextSize];
    format_ra(ra, -chart->selection_position[i][0] * kRadToDeg, chart->position_format, kArcsecToRad);
    format_angle(dec, chart->selection_position[i][1] * kRadToDeg, chart->position_format, kArcsecToRad);
    const std::string place = std::string(ra) + " " + dec;  // cut at the caller's room
    std::snprintf(out, size, "%s", place.c_str());
}

// Says what the search found: the two objects, the time (in the chart's zone, as the legend
// writes it) and how far apart they are then.
void report_approach(ChartState* chart, const ClosestApproach& event) {
    char names[2][80];
    for (int i = 0; i < 2; ++i) selection_name(chart, i, names[i], sizeof names[i]);
    int format = chart->time_format;
    if (chart->zone_code > 0.0999 && chart->zone_code < 0.1011) format |= 0x4000;
    char when[kFormatJdSize];
    format_jd(when, time_to_zone(chart, event.jd), format);
    char zone[40];
    std::snprintf(zone, sizeof zone, "%.9s", chart->zone_name);
    // Rounding could leave the squared separation slightly below zero, and the square root would
    // then be no number.
    const double separation = std::sqrt(std::max(0.0, event.separation_squared));
    char apart[160];
    format_angle_text(apart, sizeof apart, separation, separation);
    const char* pattern = get_text_string(1262);
    std::string said = pattern && *pattern ? pattern : "%1 and %2 come closest on %3 %4: %5 apart.";
    const char* values[5] = {names[0], names[1], when, zone, apart};
    // The text is data: its places are filled by number, never by a printf format.
    for (int k = 0; k < 5; ++k) {
        const std::string mark = "%" + std::to_string(k + 1);
        // A translated text may put the marks in another order or leave some out; a missing mark
        // just drops its value. One occurrence of each mark is replaced.
        const size_t at = said.find(mark);
        if (at != std::string::npos) said.replace(at, mark.size(), values[k]);
    }
    show_message_box(said, "Porla", MB_OK_ONLY | MB_ICON_INFO);
}

} // namespace

int approach_action(ChartState* chart, int action) {
    // A pair that cannot be searched ends quietly. Otherwise the search fills a local event, and
    // the chart takes over its time and place after success, so a failed search leaves those
    // fields as they were.
    if (!pair_is_searchable(chart)) return 0;
    ClosestApproach event{};
    int r;
    if (action == 2139) {
        double start = chart->bodies_jd;
        const double period = synodic_search_period(chart);
        // Repeating 2139 has to reach the next approach instead of finding the same one again.
        // When the remembered event lies within half a period of the bodies' date, the search
        // starts one period after it: event 1000, period 30, date 1005 gives a start at 1030. A
        // remembered time of 0 means there is no event yet.
        if (chart->pair_event_jd != 0 &&
            std::fabs(chart->bodies_jd - chart->pair_event_jd) < period / 2)
            start = chart->pair_event_jd + period;
        r = refine_closest_approach(chart, start, &event);
    } else {
        r = find_closest_approach(chart, chart->bodies_jd, &event, action == 2441);
    }
    if (r != 0) return 1263;
    chart->pair_event_jd = chart->chart_jd = event.jd;
    chart->projection.centre_ra = event.ra;
    chart->projection.centre_dec = event.dec;
    report_approach(chart, event);
    return 1;
}

int earth_map_action(ChartState* chart, int action) {
    // The display mode is noted now because both switches below may change it, and the palette is
    // reloaded at the end only if it did. In between, w holds the wanted state (1 Earth map, 0
    // sky), and the chart is switched only where that differs from the present state.
    const int old_mode = chart->surface ? chart->surface->display_mode : 0;
    int n = action;
    if (n == 2400) {
        // 2400 is 2140 with the pair preset to Sun and Moon. On the map the selection is left
        // alone, since 2140 then leads back to the sky.
        if (!chart->earth_map) {
            chart->selection_kind[0] = chart->selection_kind[1] = kKindBody;
            chart->selection_number[0] = 0;  // the Sun
            chart->selection_number[1] = 10; // the Moon
        }
        n = 2140;
    }
    int w = chart->earth_map ? 1 : 0;
    if (n == 2141) w = !w;
    if (n == 2140) {
        if (!chart->earth_map) {
            chart->eclipse_options = 0;
            const int found = find_next_eclipse(chart, 0);
            if (found == 0) {
                w = 1;
            } else {
                // When no eclipse is found for the pair, elements are tried for the chart's own
                // date. Only if that fails too does the action stop with a message, before any
                // switch of view.
                const int built = compute_eclipse_elements(chart, chart->chart_jd, 0);
                if (built == 0)
                    w = 1;
                else
                    return 1267;
            }
        } else {
            w = 0;
        }
    } else if (n == 2142 || n == 2143) {
        const int r = find_next_eclipse(chart, n == 2142 ? -1 : 1);
        if (r != 0) return 1267;
        w = 1;
    }
    if (w == 0 && chart->earth_map) {
        // Reading the saved sky settings overwrites the whole state they cover, so site, time and
        // map detail are set aside first and put back afterwards. What the user changed on the map
        // therefore carries over to the sky chart.
        const double longitude = chart->site_longitude, latitude = chart->site_latitude;
        const double jd = chart->chart_jd;
        const int detail = chart->map_detail;
        drive_routines().read_chart_settings(chart, "geoback.tmk");
        chart->site_longitude = longitude;
        chart->site_latitude = latitude;
        chart->chart_jd = jd;
        chart->map_detail = detail;
    } else if (w == 1 && !chart->earth_map) {
        // The sky settings are saved before earth_map is set, as they are what the way back
        // restores. Stepping between eclipses while already on the map skips this branch, so the
        // saved sky chart is not overwritten by a map.
        drive_routines().write_chart_settings(chart, "geoback.tmk", "unused");
        chart->earth_map = 1;
        chart->flip_bits = 0;
        set_zoom_level(chart, 1, 0);
        if (chart->surface) chart->surface->display_mode = 0;
    }
    if (chart->surface && chart->surface->display_mode != old_mode) load_palette(chart);
    return 1;
}

int list_and_file_action(ChartState* chart, int action, char* text, int* handled) {
    *handled = 1;
    // The text must not be null here, as several cases read its first byte directly. A result of 0
    // is ambiguous on its own; handled tells the caller whether the action belonged to this
    // family.
    switch (action) {
    case kActionOverlaySmallestWidth:
    case kActionOverlayLargestWidth: {
        if (!text[0]) return 0;
        edit_overlay_list(text, chart->current_overlay, action == kActionOverlaySmallestWidth ? 49 : 45);
        return 1;
    }
    case kActionNewOverlay:
        return new_user_overlay(chart, text);
    case kActionDrawingToolFirst:
    case kActionDrawingToolFirst + 1:
    case kActionDrawingToolLast:
        // Drawing needs a current overlay numbered 2 or higher, otherwise a message is shown.
        // Choosing the active tool again switches it off, so each of these actions is a toggle.
        if (chart->current_overlay < 2) return 825;
        chart->drawing_tool = chart->drawing_tool == action - 1 ? 0 : action - 1;
        return 0;
    case kActionEraseTrails:
        remove_path("tracks.uov");
        return 1;
    case kActionListObjects:
    case kActionListMapObjectsCounted:
    case kActionListMapObjects:
    case kActionListSurfaceFeatures:
    case kActionListSurfaceFeaturesCounted:
        return object_list(chart, action, text);
    case kActionWritePostScript:
        // The cast matters: where char is signed, a file name starting with a non-ASCII letter
        // would compare as negative and be refused.
        if (static_cast<unsigned char>(text[0]) > ' ')
            drive_routines().write_postscript(chart, text);
        return 0;
    case kActionDeleteSurveyImages:
        delete_dss_images();
        return 1;
    case kActionWriteCatalogueList:
        build_tdf_list(text, "*.tdf", 1, chart->earth_map);
        // What the list offers now, the chart draws from its next drawing on.
        mark_tdf_list_stale();
        return 0;
    case kActionMergeComets: {
        if (!file_opens(text)) return 1040;
        std::string said;
        // The merge reports through said, and an empty string means there is nothing to show. The
        // path is remembered as MPC_PATH in either case.
        merge_element_file("comets.dat", text, &said);
        if (!said.empty()) show_message_box(said, "Porla", MB_OK_ONLY | MB_ICON_WARNING);
        set_config("MPC_PATH", text);
        return 1;
    }
    case kActionSaveMark: {
        char name[32] = "mark0000.mar";
        // A list that cannot take the entry (full disk, no list) fails the save as well.
        const int r = add_overlay_entry(name, "marks.nam", text);
        // The list entry comes first because add_overlay_entry receives the name as a writable
        // buffer, and the settings are then written under the name it holds afterwards.
        if (r != 0 || drive_routines().write_chart_settings(chart, name, text) != 0) return 34;
        return 0;
    }
    case kActionTleFile:
        if (!file_opens(text)) return 1040;
        drive_routines().set_tle_file(chart, text);
        return 1;
    case kActionAddImage:
        return add_survey_image(chart, text);
    case kActionFindSatellites: {
        double out[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
        const int r = list_matching_satellites(chart, chart->tle_file_name, text, out);
        // The centre is handed over as a copy and taken back only on success, so a failed search
        // does not move the chart. Other results go to the shell unchanged.
        if (r == 0) {
            chart->projection.centre_ra = out[0];
            chart->projection.centre_dec = out[1];
        }
        return r;
    }
    case kActionElementSource:
        return switch_mpcorb(chart);
    case kActionCycleStackedImages: {
        // A result above 1 means that list had images to cycle; only otherwise is the second list
        // tried, so one call does not cycle both.
        const int first = cycle_stacked_images(chart, "images.dat");
        if (first > 1) return 1;
        return cycle_stacked_images(chart, "realsky.dat") > 1 ? 1 : 0;
    }
    case kActionDeleteAsteroidFiles:
        reset_asteroid_files(std::strtol(text, nullptr, 10));
        return 1;
    default:
        *handled = 0;
        return 0;
    }
}
