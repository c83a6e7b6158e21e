// Menu item labels: the rule of each item number that grays, checks or relabels it from the
// chart's present state, the three-state marks, and the final clean-up of the label (one text
// alternative, the language's high characters). Relies on the language text table, the
// formatting helpers and the layers whose state some items show.
#include "commands/menu_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/format.h"
#include "layers/horizon.h"
#include "layers/legend.h"
#include "layers/site_texts.h"
#include "catalogs/overlay_lists.h"
#include "solar/asteroid_files.h"
#include "solar/closest_approach.h"
#include "info/ephemeris_generator.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

int shell_draws_to_screen = 1;
int shell_records_movie = 0;

// What the rule of an item made of it.
struct ItemMarks {
    bool grayed = false;
    bool checked = false;
    int state = -1; // three-state mark 0..3, -1 none
    bool has_label = false;
    std::string label;

    void set_label(std::string text) {
        label = std::move(text);
        has_label = true;
    }
};

std::string text_of(int n) {
    const char* t = get_text_string(n);
    return t ? t : "";
}

// A language text used as a printf format; the table keeps the English directives.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
    char buffer[kMenuItemTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

bool file_exists(const char* name) {
    FILE* f = open_path(name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Display modes 0, 1, 2, 3 of an object class show as states 0, 2, 3, 1.
int class_state(const ChartState* chart, int object_class) {
    static const int state_of_mode[4] = {0, 2, 3, 1};
    return state_of_mode[chart->class_bits[object_class] & 3];
}

// State 0 when the switch is clear in feature_bits, 1 when set in both words, 2 when set in
// feature_bits only.
int feature_state(const ChartState* chart, unsigned bit) {
    if (!(chart->feature_bits & bit)) return 0;
    return (chart->automark_bits & bit) ? 1 : 2;
}

bool either_selection_is_satellite(const ChartState* chart) {
    return chart->selection_kind[0] == kKindSatellite || chart->selection_kind[1] == kKindSatellite;
}

std::string time_span_text(double seconds) {
    char out[kFormatTextSize];
    format_time_span(out, seconds);
    return out;
}

bool mpcorb_source_opens() {
    FILE* f = open_mpcorb_file(get_config("MPCORB_PATH"));
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The rules of the number ranges; true when the item belongs to one.
bool apply_range_rule(ChartState* chart, int item, ItemMarks& m) {
    const int type = chart->projection.type;
    if (item >= 390 && item <= 400) {
        m.state = class_state(chart, item - 390);
    } else if (item >= 740 && item <= 755) {
        m.checked = !(chart->catalogue_bits & (1u << (item - 740)));
    } else if (item >= 1091 && item <= 1094) {
        m.checked = type == item - 1090;
    } else if (item >= 1218 && item <= 1234) {
        m.checked = (chart->ephemeris_bits & (1 << (item - 1218))) != 0;
    } else if (item >= 1495 && item <= 1499) {
        m.checked = type == item - 1487;
    } else if (item >= 1503 && item <= 1506) {
        m.checked = type == item - 1490;
    } else {
        return false;
    }
    return true;
}

// The three-state items: the feature switch (a bit of feature_bits and automark_bits) or the
// object class that each shows.
struct StateItem {
    int item;
    unsigned feature_bit; // 0 for an object class
    int object_class;
};
constexpr StateItem kStateItems[] = {
    {60, 16, 0},   {61, 32, 0},   {62, 8, 0},     {69, 2048, 0},  {70, 4096, 0},
    {1168, 64, 0}, {1169, 128, 0}, {1170, 256, 0}, {1172, 8192, 0}, {1007, 0, 11},
    {1162, 0, 12}, {1163, 0, 13}, {1187, 0, 14},
};

// The items checked while the chart shows one projection type.
struct ProjectionItem {
    int item;
    int type;
};
constexpr ProjectionItem kProjectionItems[] = {{1246, 5}, {1492, 1}, {1493, 6}, {1494, 7}, {1559, 17}};

bool apply_table_rule(const ChartState* chart, int item, ItemMarks& m) {
    for (const StateItem& s : kStateItems) {
        if (s.item != item) continue;
        m.state = s.feature_bit ? feature_state(chart, s.feature_bit) : class_state(chart, s.object_class);
        return true;
    }
    for (const ProjectionItem& p : kProjectionItems) {
        if (p.item != item) continue;
        m.checked = chart->projection.type == p.type;
        return true;
    }
    return false;
}

// The items checked while a switch of the chart, its surface or the shell is on.
bool apply_switch_rule(ChartState* chart, int item, ItemMarks& m) {
    DrawSurface* surface = chart->surface;
    switch (item) {
    case 66:
        m.checked = (chart->feature_bits & kFeatureBorder) != 0;
        break; // border
    case 67:
        m.checked = (chart->feature_bits & kFeatureLegend) != 0;
        break; // legend
    case 68:
        m.checked = (chart->misc_bits & kMiscCcdFrames) != 0;
        break; // CCD frames
    case 134:
        m.checked = surface && surface->star_outline != 0;
        break;
    case 135:
        m.checked = chart->colour_scheme != 0;
        break;
    case 700:
        m.checked = (chart->misc_bits & kMiscNonStellarGsc) != 0;
        break;
    case 1062:
        m.checked = surface && (surface->display_mode & 1) != 0;
        break;
    case 1064:
        m.checked = shell_draws_to_screen != 0;
        break;
    case 1066:
        m.checked = chart->whole_zoom_levels != 0;
        break;
    case 1124:
        m.checked = (chart->geocentric & 1) != 0;
        break;
    case 1150:
        m.checked = (chart->deep_sky_bits & kDeepSkyShading) != 0;
        break;
    case 1195:
        m.checked = !(chart->planet_bits & 4);
        break;
    case 3021:
        m.checked = (chart->clock_bits & kClockMode) != 0;
        break; // the chart time runs with the clock
    case 3022:
        m.checked = (chart->clock_bits & kClockHoldNow) != 0;
        break; // ... held near the present
    case 1266:
        m.checked = chart->earth_map != 0;
        break;
    case 1288:
        m.checked = (chart->planet_bits & 8) != 0;
        break;
    case 1467:
        m.checked = shell_records_movie != 0;
        break;
    default:
        return false;
    }
    return true;
}

// The items whose label shows a value of the chart.
bool apply_label_rule(ChartState* chart, int item, ItemMarks& m) {
    DrawSurface* surface = chart->surface;
    switch (item) {
    case 91:
        m.set_label(format_text(text_of(91).c_str(), chart->user_rotation * kRadToDeg));
        break;
    case 94:
    case 212:
        m.grayed = !file_exists("tracks.uov");
        m.set_label(chart->track_tick_rows > 0 ? format_text(text_of(94).c_str(), chart->track_tick_rows)
                                       : text_of(212));
        break;
    case 221:
        if (chart->clock_bits & kClockHoldNow)
            m.set_label(text_of(222));
        else
            m.set_label(text_of(221) + time_span_text(chart->animation_step * 86400.0));
        break;
    case 803: {
        char out[kMenuItemTextSize] = "";
        scale_text(chart, out, -1);
        std::string label = out;
        if (label.find('&') == std::string::npos) label = "&" + label;
        m.set_label(label);
        break;
    }
    case 809: {
        char entry[kMenuItemTextSize] = "";
        if (chart->current_overlay > 3 &&
            edit_overlay_list(entry, chart->current_overlay, 0) == 0) {
            std::string line = entry;
            std::string file = line.substr(0, std::min<size_t>(12, line.size()));
            while (!file.empty() && file.back() == ' ')
                file.pop_back();
            std::snprintf(chart->current_overlay_file, sizeof chart->current_overlay_file, "%s",
                          file.c_str());
            m.set_label(line.size() > 15 ? line.substr(15, 30) : "");
        } else {
            m.set_label(text_of(1386));
        }
        break;
    }
    case 856:
        if (surface)
            m.set_label(format_text(text_of(856).c_str(), surface->star_size_count / 10,
                                    surface->star_size_count % 10));
        break;
    case 857:
    case 858:
        if (surface) {
            const int size = item == 857 ? surface->star_size_a : surface->star_size_b;
            m.set_label(format_text(text_of(item).c_str(), size / 100, size % 100));
        }
        break;
    case 964: {
        // Tenths of a magnitude; the sign is written once so that -0.5 reads "-0.5".
        const int v = chart->mag_text;
        const int a = v < 0 ? -v : v;
        m.set_label(
            format_text(v < 0 ? "%s -%d.%d" : "%s %d.%d", text_of(964).c_str(), a / 10, a % 10));
        break;
    }
    case 1189: {
        const char* name = chart->tle_file_name ? chart->tle_file_name : "";
        const char* last = std::strrchr(name, '\\');
        m.set_label(text_of(1189) + (last ? last : name));
        break;
    }
    case 1406:
        m.set_label(text_of(1406) + time_span_text(chart->eclipse_mark_minutes * 60.0));
        break;
    default:
        return false;
    }
    return true;
}

// The items whose label shows the site or its weather (the site's own items grayed for a
// geocentric chart).
bool apply_site_label_rule(ChartState* chart, int item, ItemMarks& m) {
    const bool imperial = (chart->place_format & kStrfmtImperial) != 0;
    switch (item) {
    case 114:
    case 115:
        m.set_label(
            format_text(text_of(item).c_str(), site_angle_text(chart, item == 115).c_str()));
        m.grayed = chart->geocentric != 0;
        break;
    case -114:
    case -115:
        m.set_label(site_angle_text(chart, item == -115));
        break;
    case 116:
        m.set_label(site_height_text(chart, text_of(116)));
        m.grayed = chart->geocentric != 0;
        break;
    case -116:
        m.set_label(site_height_text(chart, "%.0lf"));
        break;
    case 122:
        m.set_label(site_place_label(chart));
        break;
    case 1296:
        m.set_label(format_text("%s %.1lf", text_of(1296).c_str(), chart->humidity));
        break;
    case 1297:
        // Stored in degrees Celsius.
        m.set_label(imperial ? format_text("%s %.1lfF", text_of(1297).c_str(),
                                           chart->temperature * 1.8 + 32)
                             : format_text("%s %.1lfC", text_of(1297).c_str(), chart->temperature));
        break;
    case 1298:
        // Stored in bars.
        m.set_label(
            imperial
                ? format_text("%s %.2lf\" Hg", text_of(1298).c_str(), chart->pressure * 29.52998)
                : format_text("%s %.2lfmm Hg", text_of(1298).c_str(), chart->pressure * 750.06));
        break;
    default:
        return false;
    }
    return true;
}

// The items grayed while what they act on is missing (some also checked).
bool apply_availability_rule(ChartState* chart, int item, ItemMarks& m) {
    switch (item) {
    case 209:
        m.grayed = !file_exists("tracks.uov");
        break;
    case 210:
    case 211:
        m.grayed = generate_ephemeris(chart, 0, 0) == -2;
        break;
    case 744:
    case 1063:
        m.grayed = !file_exists("realsky.dat");
        break;
    case 819:
    case 820:
    case 821:
        m.grayed = chart->current_overlay <= 2;
        m.checked = chart->drawing_tool == item - 812;
        break;
    case 1264:
        m.grayed = !(pair_is_searchable(chart) > 0);
        break;
    case 1269:
    case 1270:
        m.grayed = !(pair_is_searchable(chart) > 0) || synodic_search_period(chart) == 0 ||
                   either_selection_is_satellite(chart);
        break;
    case 1265:
        m.checked = chart->besselian != nullptr;
        m.grayed = either_selection_is_satellite(chart);
        break;
    case 1278:
    case 1279:
        m.checked = item == 1278 ? !(chart->eclipse_options & 2) : (chart->eclipse_options & 1) != 0;
        m.grayed = chart->besselian == nullptr || synodic_search_period(chart) == 0;
        break;
    case 1286:
    case 1339:
    case 1340:
    case 1342:
        m.grayed = chart->zoom_level < 1.999;
        break;
    case 1325:
        m.grayed = !(chart->com_port != 0 && chart->found.kind == kKindTycho);
        break;
    case 1327:
    case 1338:
        m.grayed = !mpcorb_source_opens();
        m.checked = chart->mpcorb_epoch != 0;
        break;
    case 1400:
        m.grayed = chart->geocentric != 0 || chart->observer_body != 3;
        break;
    case 1461:
        m.grayed = !file_exists("a10.dat") && !file_exists("eso_a2.dat");
        break;
    default:
        return false;
    }
    return true;
}

void apply_single_rule(ChartState* chart, int item, ItemMarks& m) {
    if (apply_table_rule(chart, item, m) || apply_switch_rule(chart, item, m) ||
        apply_label_rule(chart, item, m) || apply_site_label_rule(chart, item, m))
        return;
    apply_availability_rule(chart, item, m);
}

// The state text in place of "zzzz", or of the label's last four characters.
void apply_three_state(std::string& label, int state) {
    static const int state_texts[4] = {76, 77, 78, 1351};
    const std::string mark = text_of(state_texts[state & 3]);
    size_t at = label.find("zzzz");
    if (at != std::string::npos) {
        label.replace(at, 4, mark);
    } else {
        const size_t cut = label.size() < 4 ? label.size() : 4;
        label.replace(label.size() - cut, cut, mark);
    }
}

} // namespace

void set_menu_shell_state(int draws_to_screen, int records_movie) {
    shell_draws_to_screen = draws_to_screen;
    shell_records_movie = records_movie;
}

int menu_item_text(ChartState* chart, char* out, int item) {
    if (!out) return 0;
    out[0] = 0;
    if (!chart) return 0;
    ItemMarks m;
    if (!apply_range_rule(chart, item, m) || item == 744) apply_single_rule(chart, item, m);
    std::string label = m.has_label ? m.label : text_of(item);
    if (m.state >= 0) apply_three_state(label, m.state);
    finish_menu_label(out, kMenuItemTextSize,
                      std::string(m.grayed ? "@" : "") + (m.checked ? "$" : "") + label);
    return 0;
}
