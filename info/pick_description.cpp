// The pick description and the pick exchange file (see pick_description.h).
#include "info/pick_description.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "catalogs/deep_sky_records.h"
#include "catalogs/record_lookups.h"
#include "catalogs/star_records.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/text_put.h"
#include "engine/core/language_files.h"
#include "engine/core/constellations.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "catalogs/tdf_layer.h"
#include "info/remarks_texts.h"
#include "solar/body_table.h"
#include "solar/eclipses.h"
#include "solar/orbit_elements.h"
#include "solar/satellite_passes.h"
#include "solar/tle_cache.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "info/catalogue_fields.h"
#include "engine/chart/object_kind.h"
#include "info/name_matching.h"
#include "info/pick_texts.h"
#include "info/rise_transit_set.h"
#include "engine/core/text_lines.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr size_t kObjectNameMax = 96; // "OBJECT=" carries at most the name area

// The description under construction: every append stops at the block's size.
struct Description {
    std::string text;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char piece[kPickTextSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        add_text(piece);
    }
    void add_text(const std::string& s) {
        const size_t room = kPickTextSize - 1 > text.size() ? kPickTextSize - 1 - text.size() : 0;
        text.append(s, 0, s.size() < room ? s.size() : room);
    }
    void add_language(int number) {
        if (const char* t = get_text_string(number)) add_text(t);
    }
};

// A name text of the pick block: up to its terminator, control characters left out.
std::string name_text(const char* text, size_t size) {
    std::string s;
    for (size_t i = 0; i < size && text[i]; ++i)
        if (static_cast<unsigned char>(text[i]) >= 32) s += text[i];
    return s;
}

std::string object_name(const FoundObject& f) {
    return name_text(f.text, sizeof f.text);
}

// The name area with its line feeds kept (a boundary's two constellations).
std::string object_name_with_breaks(const FoundObject& f) {
    std::string s;
    for (size_t i = 0; i < sizeof f.text && f.text[i]; ++i)
        if (static_cast<unsigned char>(f.text[i]) >= 32 || f.text[i] == '\n') s += f.text[i];
    return s;
}

const char* text_or(int number, const char* fallback) {
    const char* t = get_text_string(number);
    return t ? t : fallback;
}

// Magnitude in tenths with one decimal, negative ones too (-0.5 stays -0.5).
void add_magnitude_tenths(Description& d, int tenths) {
    d.add("%s %.1f", text_or(1310, "Mag"), tenths / 10.0);
}

// The NGC 2000.0 key (NGC n, or 10000 + IC n) of a picked deep-sky object or galaxy; 0 for
// another object.
long ngc2000_key(const FoundObject& f) {
    if (f.kind == kKindDeepSky) return f.ids[1] > 0 ? f.ids[1] : f.ids[0] > 0 ? 10000L + f.ids[0] : 0;
    if (f.kind == kKindGalaxy) return f.number > 0 && f.number < 10000 ? f.number : f.number < 0 ? 10000L - f.number : 0;
    return 0;
}

// Whether the object's magnitude is a blue one: its NGC 2000.0 record marks it 'p' after the
// magnitude where no V magnitude is known.
bool blue_magnitude_only(const FoundObject& f) {
    const long key = ngc2000_key(f);
    char record[104] = {};
    return key > 0 && read_ngc2000_record(key, record, sizeof record) == 0 && std::strlen(record) > 44 &&
           record[44] == 'p';
}

bool has_magnitude_line(const FoundObject& f) {
    switch (f.kind) {
    case kKindNgcIc: case kKindGscStar: case kKindBody: case kKindGalaxy: case kKindComet:
    case kKindUserObject: case kKindSatellite:
        return true;
    case kKindDeepSky: return f.extra[1] != 245;
    case kKindUovItem: return f.sub_kind == 3;
    default: return false;
    }
}

// The common name of a star from "common2.nam": the file version at column 4 of the first
// line; a name line begins with the star's HIP number, and in version 2 may carry a PPM number
// at column 28 for a star without one. The name is the first of the line's names (they are
// separated by ';'), at most 24 characters from column 50 (version 2) or 22. The installed
// list is keyed by HIP alone, so the HIP number comes first and the PPM number serves the
// stars that lack it.
std::string common_name(long hip, long ppm) {
    if (hip <= 0 && ppm <= 0) return std::string();
    FILE* f = open_language_text("common2.nam");
    if (!f) return std::string();
    char line[200];
    std::string name;
    if (read_cut_line(line, sizeof line, f)) {
        const int version = std::strlen(line) > 4 ? std::atoi(line + 4) : 0;
        const size_t name_at = version == 2 ? 50 : 22;
        while (read_cut_line(line, sizeof line, f)) {
            const bool by_hip = hip > 0 && std::atol(line) == hip;
            const bool by_ppm = hip <= 0 && version == 2 && std::strlen(line) > 28 && std::atol(line + 28) == ppm;
            if (!by_hip && !by_ppm) continue;
            if (std::strlen(line) > name_at) {
                name.assign(line + name_at, strnlen(line + name_at, 24));
                name = name.substr(0, name.find(';'));
                while (!name.empty() && name.back() == ' ') name.pop_back();
            }
            break;
        }
    }
    std::fclose(f);
    return name;
}

// Trimmed columns from..to-1 of a line (to may pass its end).
std::string trimmed_columns(const char* line, size_t from, size_t to) {
    return from < std::strlen(line) ? trimmed_field(line + from, to - from) : std::string();
}

// A constellation overlay item: its kind (boundary or figure line; a label says nothing),
// then the constellation's name, abbreviation and further text from "constell.nam" (a
// heading line, the name at columns 22-41, the abbreviation at 43-45). The item's name is
// an abbreviation; a boundary carries the constellation on its other side as a second name
// after a line feed, and a label its own text, which is the constellation's name.
void describe_constellation_item(Description& d, const FoundObject& f) {
    if (f.sub_kind == 1) d.add_language(810);
    else if (f.sub_kind != 0) d.add_language(1367);
    if (f.sub_kind != 0) d.add("\n");
    const std::string item = object_name_with_breaks(f);
    const size_t cut = item.find('\n');
    const std::string first = item.substr(0, cut);
    const std::string second = f.sub_kind != 2 && cut != std::string::npos ? item.substr(cut + 1, item.find('\n', cut + 1) - cut - 1) : "";
    if (first.empty() && second.empty()) return;
    FILE* in = open_language_text("constell.nam", false);
    if (!in) return;
    char line[200];
    bool heading = true;
    while (read_cut_line(line, sizeof line, in)) {
        if (heading) {
            heading = false;
            continue;
        }
        const std::string name = trimmed_columns(line, 22, 42), abbreviation = trimmed_columns(line, 43, 46);
        if (abbreviation.empty()) continue;
        auto same = [](const std::string& a, const std::string& b) { return !a.empty() && ascii_strcasecmp(a.c_str(), b.c_str()) == 0; };
        if (same(abbreviation, first) || same(abbreviation, second) || (f.sub_kind == 0 && same(name, first))) {
            d.add("%s\n%s\n%s\n", name.c_str(), abbreviation.c_str(), trimmed_columns(line, 46, sizeof line).c_str());
            std::fclose(in);
            return;
        }
    }
    std::fclose(in);
    // A label that names no constellation (a star's name written on the figure) says itself.
    if (f.sub_kind == 0) d.add("%s\n", first.c_str());
}

// A user overlay item: the overlay's title from "overlays.nam" (the line that begins with
// the overlay's file name and a blank: the title at columns 15-43), then by item type the
// item's own text (0), the time of the track point nearest the cursor in the chart's zone
// (1), or the star's position (3).
void describe_user_overlay_item(ChartState* chart, Description& d, const FoundObject& f) {
    const std::string file = object_name(f);
    if (FILE* in = open_data_file("overlays.nam", "rb")) {
        char line[200];
        const bool capped = file_over_limit(in, "overlays.nam", kListFileLimit);
        while (!file.empty() && (!capped || std::ftell(in) < static_cast<long>(kListFileLimit)) &&
               read_cut_line(line, sizeof line, in))
            if (ascii_strncasecmp(line, file.c_str(), file.size()) == 0 && line[file.size()] == ' ') {
                d.add("%s\n", trimmed_columns(line, 15, 44).c_str());
                break;
            }
        std::fclose(in);
    }
    if (f.sub_kind == 0) {
        const size_t n = strnlen(f.text, sizeof f.text);
        if (n + 1 < sizeof f.text) d.add("%s\n", name_text(f.text + n + 1, sizeof f.text - n - 1).c_str());
    } else if (f.sub_kind == 1) {
        double jd = 0;
        std::memcpy(&jd, &f.ids[2], sizeof jd);
        if (jd != 0) {
            char when[64];
            format_jd(when, time_to_zone(chart, jd), 0);
            d.add("%s %s\n", when, chart->zone_name);
        }
    } else if (f.sub_kind == 3) {
        double ra = std::fmod(-f.ra, 2 * kPi);
        if (ra < 0) ra += 2 * kPi;
        char ra_text[96], dec_text[96];
        format_ra(ra_text, -ra * 180.0 / kPi, chart->position_format, kDegToRad * 1e-5);
        format_angle(dec_text, f.dec * 180.0 / kPi, chart->position_format, kDegToRad * 1e-5);
        d.add("%s %s\n", ra_text, dec_text);
    }
}

void describe_tycho_star(Description& d, const FoundObject& f) {
    TychoStar s{};
    std::memcpy(&s, f.text, sizeof s);
    const std::string name = common_name(f.ids[3], f.ids[1]);
    if (!name.empty()) d.add("%s\n", name.c_str());
    d.add("%s %.3f", text_or(1310, "Mag"), f.magnitude / 1000.0);
    const std::string spectral = name_text(s.spectral, sizeof s.spectral);
    if (!spectral.empty()) d.add("   spec %s", spectral.c_str());
    d.add("\n");
    const std::string star_name = name_text(s.name, sizeof s.name);
    if (!star_name.empty()) d.add("%s\n", star_name.c_str());
    char designation[64];
    format_star_designation(f.tag_bytes, designation, sizeof designation);
    d.add_text(designation);
    // Stars of the Hipparcos-only data carry their region but no Tycho number: no designation.
    if (s.number) {
        d.add("TYC %d %d", s.region, s.number);
        if (static_cast<unsigned char>(s.component[0]) > ' ') d.add(" %c", s.component[0]);
        d.add("\n");
    }
    if (f.ids[0]) d.add("SAO %ld\n", static_cast<long>(f.ids[0]));
    if (f.ids[1]) d.add("PPM %ld\n", static_cast<long>(f.ids[1]));
    if (f.ids[3]) d.add("HIP %ld\n", static_cast<long>(f.ids[3]));
    if (f.ids[2]) d.add("HD %ld\n", static_cast<long>(f.ids[2]));
    if (f.number) d.add("Yale BSC %ld\n", static_cast<long>(f.number));
}

// The explanation of variability type number `type` from the type file of the chart's
// language: the type's key is the first eight characters of line `type` (from 0); every line
// that begins with the key, its mark-up removed, broken at blanks after 15 characters.
void describe_variable_type(Description& d, int type) {
    FILE* f = open_var_type_file(language_letter());
    if (!f) return;
    char line[256];
    bool have = true;
    for (int i = 0; i < type && have; ++i) have = read_cut_line(line, sizeof line, f);
    if (have && read_cut_line(line, sizeof line, f) && std::strlen(line) >= 8) {
        const std::string key(line, 8);
        std::rewind(f);
        while (read_cut_line(line, sizeof line, f)) {
            if (std::strncmp(line, key.c_str(), 8) != 0) continue;
            strip_markup(line, line);
            std::string rest = name_text(line, sizeof line);
            while (rest.size() > 15) {
                const size_t blank = rest.find(' ', 15);
                if (blank == std::string::npos) break;
                d.add("%s\n", rest.substr(0, blank).c_str());
                rest.erase(0, blank + 1);
            }
            d.add("%s\n", rest.c_str());
        }
    }
    std::fclose(f);
}

void describe_variable_star(Description& d, const FoundObject& f) {
    const int code = f.tag_bytes[0];
    if (code == 'Z') {
        long n = f.number;
        // The NSV numbers of the older editions skip one after 10360 (as the remarks read them).
        if (n >= 10361 && n <= 14999 && engine_state.data_edition < 8) --n;
        d.add("NSV %ld\n", n);
        d.add_language(779);
        d.add("\n");
    } else {
        describe_variable_type(d, f.extra[1]);
        char designation[32] = {};
        variable_star_designation(designation, f.number);
        const char* abbreviation = code >= 1 && code <= 88 ? constellation_abbreviation(code - 1) : nullptr;
        d.add("%s %s\n", designation, abbreviation ? abbreviation : "");
        d.add_language(778);
        d.add("\n");
    }
    if (f.magnitude) d.add("max. mag %d.%1d\n", std::abs(f.magnitude) / 10, std::abs(f.magnitude) % 10);
    if (code != 'Z' && f.extra[0]) {
        // Texts 988 and 989 are the program's formats for two integers.
        if (const char* t = get_text_string(f.extra[0] < f.extra[1] ? 989 : 988)) {
            char line[96];
            std::snprintf(line, sizeof line, t, std::abs(f.extra[0]) / 10, std::abs(f.extra[0]) % 10);
            d.add("%s\n", line);
        }
    }
}

const int kSubtypeTexts[][2] = {{-1, 776}, {-2, 777}, {-76, 191}, {-74, 192}, {-72, 193},
                                {-70, 194}, {-68, 195}, {-66, 196}, {-3, 1164}};

// The line that says a comet's or asteroid's place is approximate when the elements of the
// current small body (the picked one) are more than a year from the chart's date.
void add_elements_age(ChartState* chart, Description& d) {
    const OrbitElements& e = current_orbit_elements();
    if (const double years = elements_age_years(e, chart->chart_jd)) {
        char when[kFormatJdSize];
        format_jd(when, e.epoch, 0);
        char text[160];
        std::snprintf(text, sizeof text, format_text(3559, "%s%lf"), when, std::fabs(years));
        d.add("%s\n", text);
    }
}

// The common name of a picked deep-sky object, by one of its designations or by its place
// (within 0.1 degree: the name lists and the catalogues place an object a little apart).
std::string common_name_at_pick(const FoundObject& f, const std::vector<std::string>& designations) {
    const double place[2] = {f.ra, f.dec};
    return common_name_of_object(designations, place, 0.1 * kDegToRad);
}

void describe_kind(ChartState* chart, Description& d) {
    FoundObject& f = chart->found;
    const std::string name = object_name(f);
    if (has_magnitude_line(f)) {
        // 990 is the catalogues' "unknown"; the satellites keep 999 mag in tenths.
        if (f.magnitude == 990 || f.magnitude >= 9990)
            d.add_language(198);
        else if (f.magnitude != 0 || f.kind == kKindBody) {
            add_magnitude_tenths(d, f.magnitude);
            if (blue_magnitude_only(f)) d.add(" %s", text_or(3619, "B (no V magnitude known)"));
        }
        d.add("\n");
    }
    switch (f.kind) {
    case kKindTycho: describe_tycho_star(d, f); break;
    case kKindGscStar: {
        const unsigned c = static_cast<unsigned>(f.extra[1]) & 0xFF;
        if ((c & 0xF0) == 0xF0) {
            if (c == 0xF1) d.add_language(186);
            else if (c == 0xF2) d.add_language(187);
            else if (c == 0xF5) d.add_language(188);
            else d.add("Oddball: type %u", c & 15);
        } else if (const char* t = get_text_string(185)) {
            char line[128];
            std::snprintf(line, sizeof line, t, c >> 4, c & 15);
            d.add_text(line);
        }
        d.add("\nGSC %d %ld\n", f.extra[0], static_cast<long>(f.number));
        break;
    }
    case kKindNgcIc: {
        // NGC n is n, IC n is 10000 + n; IC 4725 is the one Messier object of the IC.
        const long n = f.number;
        const bool ic = n > 10000;
        const int messier = ic ? (n == 10000 + 4725 ? 25 : 0) : messier_number_of_ngc(static_cast<int>(n));
        if (messier)
            d.add("M-%d (%s %ld)\n", messier, ic ? "IC" : "NGC", ic ? n - 10000 : n);
        else
            d.add("%s %ld\n", ic ? "IC" : "NGC", ic ? n - 10000 : n);
        if (!name.empty()) d.add("%s\n", name.c_str());
        std::vector<std::string> designations = {std::string(ic ? "IC " : "NGC ") + std::to_string(ic ? n - 10000 : n)};
        if (messier) designations.push_back("M " + std::to_string(messier));
        const std::string common = common_name_at_pick(f, designations);
        if (!common.empty() && common != name) d.add("%s\n", common.c_str());
        break;
    }
    case kKindBody:
        d.add("%s\n", name.c_str());
        if (f.number == kMoonBody && chart->observer_body == 3) d.add_text(moon_shadow_line());
        break;
    case kKindFeature:
        d.add("%s\n", name.c_str());
        d.add("%s %.4f\n", text_or(1292, "Longitude"), f.ids[0] / 10000.0);
        d.add("%s %.4f\n", text_or(1293, "Latitude"), f.ids[2] / 10000.0);
        if (f.ids[1]) d.add("%s %.2f\n", text_or(1353, "Diameter"), f.ids[1] / 100.0);
        if (f.extra[0] > 0) d.add("%s %d\n", text_or(1354, "Second diameter"), f.extra[0]);
        break;
    case kKindVariable: describe_variable_star(d, f); break;
    case kKindGalaxy: {
        d.add("%s\n%s\n", text_or(195, "Galaxy"), name.c_str());
        // The name a user knows it by (the LMC is PGC 17223 in the galaxy blocks).
        std::vector<std::string> designations = {name, "PGC " + std::to_string(f.ids[0])};
        if (f.number > 0 && f.number < 10000) designations.push_back("NGC " + std::to_string(f.number));
        if (f.number < 0) designations.push_back("IC " + std::to_string(-f.number));
        const std::string common = common_name_at_pick(f, designations);
        if (!common.empty()) d.add("%s\n", common.c_str());
        break;
    }
    case kKindAsteroid: {
        char line[128] = {}, asteroid[128] = {};
        const long n = f.number >= 1 && f.number <= engine_state.asteroid_numbered ? f.number : 0;
        asteroid_list_entry(chart, f.number, line, sizeof line, asteroid, sizeof asteroid);
        if (asteroid[0]) d.add("%s\n", asteroid);
        else if (!name.empty()) d.add("%s\n", name.c_str());
        if (n) d.add("%ld   ", n);
        const double m = current_orbit_magnitude();
        d.add("%s %.1lf\n", text_or(1310, "Mag"), m);
        f.magnitude = static_cast<int>(std::lround(m * 10));
        add_elements_age(chart, d);
        break;
    }
    case kKindDeepSky: {
        d.add("%s\n", name.c_str());
        for (const auto& s : kSubtypeTexts)
            if (s[0] == f.extra[3]) {
                d.add_language(s[1]);
                d.add("\n");
            }
        // A Messier object is listed under its NGC number too.
        std::vector<std::string> designations = {name};
        int messier = 0;
        if (std::sscanf(name.c_str(), "M %d", &messier) == 1)
            if (const int ngc = messier_ngc_number(messier)) designations.push_back("NGC " + std::to_string(ngc));
        const std::string common = common_name_at_pick(f, designations);
        if (!common.empty() && common != name) d.add("%s\n", common.c_str());
        break;
    }
    case kKindComet: {
        d.add("%s\n", name.c_str());
        // Elements far from the chart's date: the nearest set the comet has.
        add_elements_age(chart, d);
        break;
    }
    case kKindSatellite: {
        // The satellite layer keeps the catalogue number and the international designator
        // after the name, at bytes 70 and 77 of the name area.
        d.add("%s\n", name_text(f.text, 70).c_str());
        if (const char* t = get_text_string(1336)) {
            char line[160];
            // Text 1336 is the program's format for two texts.
            std::snprintf(line, sizeof line, t, name_text(f.text + 70, 7).c_str(),
                          name_text(f.text + 77, sizeof f.text - 77).c_str());
            d.add("%s\n", line);
        }
        // The age of the picked set's elements (the current set is the one picked).
        if (current_satellite_elements().norad_number == std::atoi(name_text(f.text + 70, 7).c_str()))
            d.add_text(stale_elements_line(current_satellite_elements(), chart->chart_jd));
        break;
    }
    case kKindUserObject: {
        char info[kPickTextSize] = {};
        write_tdf_object_info(chart, info);
        d.add_text(name_text(info, sizeof info));
        break;
    }
    case kKindUcac3:
        d.add("%s %.2f\n%s\nJ-K=%.2lf\n", text_or(1310, "Mag"), f.magnitude / 100.0, name.c_str(), f.extra[1] * 0.02);
        break;
    case kKindUsnoA:
        d.add("%s\nR %s %d.%d\nB %s %d.%d\nV %s %d.%d\nField %d\n", name.c_str(), text_or(1310, "Mag"),
              f.magnitude / 10, std::abs(f.magnitude % 10), text_or(1310, "Mag"), f.extra[0] / 10,
              std::abs(f.extra[0] % 10), text_or(1310, "Mag"), f.extra[1] / 10, std::abs(f.extra[1] % 10),
              f.extra[2]);
        break;
    case kKindOutline: d.add_language(f.extra[0] == 0 ? 1462 : 1463); d.add("\n"); break;
    case kKindOveItem: describe_constellation_item(d, f); break;
    case kKindUovItem: describe_user_overlay_item(chart, d, f); break;
    default: break;
    }
}

// Altitude, azimuth and the times of rise, transit and set in the chart's zone.
void describe_rise_and_set(ChartState* chart, Description& d) {
    last_rise_set_times() = RiseSetTimes{};
    const FoundObject& f = chart->found;
    if (chart->observer_body != 3 || is_overlay_kind(f.kind) || f.kind == kKindOutline || chart->geocentric ||
        chart->earth_map)
        return;
    RiseSetTimes times;
    const int status = compute_rise_transit_set(chart, &times, nullptr, nullptr);
    if (status == kRiseSetNotComputed) return;
    // Altitude and azimuth as the chart's horizon frame and azimuth convention count them.
    const double j2000[2] = {f.ra, f.dec};
    double h[2];
    convert_frame(chart, h, j2000, 2);
    // The frame's longitude counts like the engine's right ascension, negated: the azimuth
    // from the north through the east is its negative.
    double azimuth = -h[0], altitude = h[1];
    if (chart->azimuth_convention & kAzimuthTurned) azimuth += kPi;
    azimuth = (chart->azimuth_convention & kAzimuthSigned) ? std::remainder(azimuth, 2 * kPi) : std::fmod(std::fmod(azimuth, 2 * kPi) + 2 * kPi, 2 * kPi);
    if (chart->refraction_on && altitude > horizon_altitude(chart))
        altitude += refraction_correction(chart->site_longitude, chart->site_latitude, altitude, 0.574,
                                          chart->site_height, chart->humidity, chart->temperature + 273.0,
                                          chart->pressure * 1000.0);
    if (const char* t = get_text_string(199)) {
        char line[128];
        // Text 199 is the program's format for two doubles (checked against the English text).
        std::snprintf(line, sizeof line, t, altitude * 180.0 / kPi, azimuth * 180.0 / kPi);
        d.add("%s\n", line);
    }
    const char* format_key = get_config("RISE_SET_FORMAT");
    int flags = format_key && *format_key ? std::atoi(format_key) : 0;
    // Without a format of its own a time shows hours and minutes, rounded to the minute.
    if (flags == 0) flags = 0x100;
    auto time_line = [&](int label, double jd) {
        char when[64];
        format_jd(when, time_to_zone(chart, jd), flags);
        d.add("%s %s %s\n", text_or(label, ""), when, chart->zone_name);
    };
    if (f.kind == kKindSatellite) {
        // The next pass within a day of the chart time, the first of the pass list and of the
        // information page (one under way included): rise, highest point and set (the set in
        // the Earth's shadow has a text of its own).
        double pass[10] = {};
        int state = -1;
        walk_satellite_passes(chart, chart->chart_jd, chart->chart_jd + 1.0, current_satellite_elements(),
                              satellite_standard_magnitude(chart, current_satellite_record()), -10.0,
                              [&](const double found[10], int status) {
                                  std::copy(found, found + 10, pass);
                                  state = status;
                                  return false;
                              });
        if (state >= 0) {
            time_line(865, pass[PASS_RISE]);
            time_line(866, pass[PASS_HIGHEST]);
            time_line(state == 1 || state == 2 ? 1399 : 1398, pass[PASS_SET]);
        }
        return;
    }
    if (status == kAlwaysUp) {
        d.add_language(200);
        d.add("\n");
        time_line(866, times.transit);
    } else if (status == kNeverRises) {
        d.add_language(201);
        d.add("\n");
    } else {
        // The first and last days of the midnight sun have one rise or set (the other 0).
        if (times.rise != 0.0) time_line(865, times.rise);
        time_line(866, times.transit);
        if (times.set != 0.0) time_line(867, times.set);
    }
}

// Sky position of a chart-plane point (x, y counted upwards), right ascension in 0..2 pi.
void sky_of_point(ChartState* chart, int x, int y, double out[2]) {
    const double plane[2] = {static_cast<double>(x), static_cast<double>(y)};
    unproject_point(&chart->projection, out, plane);
}

void write_position_lines(FILE* f, const ChartState* chart, const double position[2]) {
    double ra = std::fmod(-position[0], 2 * kPi);
    ra = ra < 0 ? ra + 2 * kPi : ra + 0.0; // and no "-0.000000"
    char ra_text[96], dec_text[96];
    format_ra(ra_text, -ra * 180.0 / kPi, chart->position_format, kDegToRad * 1e-5);
    format_angle(dec_text, position[1] * 180.0 / kPi, chart->position_format, kDegToRad * 1e-5);
    std::fprintf(f, "%s = %.6lf\n", ra_text, ra * 180.0 / kPi);
    std::fprintf(f, "%s = %.6lf\n", dec_text, position[1] * 180.0 / kPi);
}

void write_showpick(ChartState* chart, const std::string& text) {
    // Made in memory: a pick of the same place and object leaves the file as it is.
    TextPut out;
    if (!begin_text_put(out, "showpick.txt", true)) return;
    const FoundObject& f = chart->found;
    double cursor[2];
    sky_of_point(chart, f.cursor_x, f.cursor_y, cursor);
    write_position_lines(out.stream, chart, cursor);
    double object[2] = {f.ra, f.dec};
    if (is_overlay_kind(f.kind) || f.kind == kKindOutline || f.kind == kKindEarthPoint || f.kind == kKindGeoFeature)
        sky_of_point(chart, f.found_x, f.found_y, object);
    write_position_lines(out.stream, chart, object);
    std::string name;
    if (f.kind == kKindTycho) {
        TychoStar s{};
        std::memcpy(&s, f.text, sizeof s);
        if (s.number)
            name = "TYC " + std::to_string(s.region) + " " + std::to_string(s.number);
        else if (f.ids[3])
            name = "HIP " + std::to_string(f.ids[3]);
    } else {
        name = object_name(f);
    }
    if (name.size() > kObjectNameMax) name.resize(kObjectNameMax);
    std::fprintf(out.stream, "OBJECT=%s\n", name.c_str());
    std::fputs(text.c_str(), out.stream);
    std::fputc('\n', out.stream);
    finish_text_put(out);
}

// The first common name of the Hipparcos star hip in "common2.nam" (the number at the line's
// start, the names from column 50 in version 2, else 22, up to the first ';'); empty when the
// file or the star is missing.
std::string common_name_of_hip(long hip) {
    if (hip <= 0) return std::string();
    FILE* f = open_language_text("common2.nam");
    if (!f) return std::string();
    char line[200];
    std::string name;
    if (read_cut_line(line, sizeof line, f)) {
        const int version = std::strlen(line) > 4 ? std::atoi(line + 4) : 0;
        const size_t name_at = version == 2 ? 50 : 22;
        while (read_cut_line(line, sizeof line, f)) {
            if (std::atol(line) != hip) continue;
            if (std::strlen(line) > name_at) {
                name.assign(line + name_at, std::strcspn(line + name_at, ";"));
                while (!name.empty() && name.back() == ' ') name.pop_back();
            }
            break;
        }
    }
    std::fclose(f);
    return name;
}

} // namespace

int describe_picked_object(ChartState* chart, char* out) {
    Description d;
    FoundObject& f = chart->found;
    const std::string name = object_name(f);
    switch (f.kind) {
    case kKindEarthPoint: {
        std::string circumstances;
        eclipse_text_at_point(chart, circumstances);
        d.add_text(circumstances.c_str());
        break;
    }
    case kKindGeoFeature:
        d.add("Geographic feature\nTile %ld, loc %ld\nType %d\n", static_cast<long>(f.extra[0]),
              static_cast<long>(f.ids[0]), f.sub_kind);
        break;
    case kKindPlace:
        d.add("%s\n", name.c_str());
        break;
    case kKindMarking: {
        char marking[96];
        measurement_kind_name(marking, sizeof marking, f.number);
        d.add_text(marking);
        if (f.number == 8 && f.extra[0] >= 0 && f.extra[0] < kFieldCircleCount) {
            char arc[64];
            format_arc(arc, chart->field_circle_diameters[f.extra[0]]);
            d.add("\n%s", arc);
        }
        break;
    }
    case kKindImage: {
        d.add("%s\n%d x %d\n", name.c_str(), f.extra[0], f.extra[1]);
        const size_t n = strnlen(f.text, sizeof f.text);
        const std::string second = n + 1 < sizeof f.text ? name_text(f.text + n + 1, sizeof f.text - n - 1) : "";
        d.add("%s\nLine %d\n", second.c_str(), f.extra[2]);
        d.add("Contrast %u to %u\n", static_cast<unsigned>(f.extra[3]), static_cast<unsigned>(f.number));
        if (f.detail == 'b') d.add("Blue overlay\n");
        else if (f.detail == 'g') d.add("Green overlay\n");
        else if (f.detail == 'r') d.add("Red overlay\n");
        break;
    }
    default:
        describe_kind(chart, d);
        describe_rise_and_set(chart, d);
        break;
    }
    // Trailing blanks and line feeds go, and anything below '!' at the start.
    std::string& t = d.text;
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.pop_back();
    size_t lead = 0;
    while (lead < t.size() && static_cast<unsigned char>(t[lead]) < 33) ++lead;
    t.erase(0, lead);
    if (out) std::snprintf(out, kPickTextSize, "%s", t.c_str());
    write_showpick(chart, t);
    return 0;
}

std::string picked_object_title(const FoundObject& f) {
    if (f.kind != kKindTycho) return object_name(f);
    // A star's text area holds its binary record, never a name.
    if (std::string name = common_name_of_hip(f.ids[3]); !name.empty()) return name;
    char designation[64];
    if (format_star_designation(f.tag_bytes, designation, sizeof designation) > 0) {
        std::string s = name_text(designation, sizeof designation);
        if (!s.empty()) return s;
    }
    if (f.ids[3]) return "HIP " + std::to_string(f.ids[3]);
    TychoStar s{};
    std::memcpy(&s, f.text, sizeof s);
    if (s.number) return "TYC " + std::to_string(s.region) + " " + std::to_string(s.number);
    return std::string();
}
