// The information-text dispatcher (see object_remarks.h).
#include "info/object_remarks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/data_files.h"
#include "engine/core/remarks_file.h"
#include "info/bright_star_remarks.h"
#include "info/hd_remarks.h"
#include "catalogs/tdf_layer.h"
#include "solar/comet_layer.h"
#include "solar/eclipses.h"
#include "engine/chart/frames.h"
#include "solar/satellite_passes.h"
#include "solar/orbit_elements.h"
#include "info/body_remarks.h"
#include "engine/core/canned_templates.h"
#include "info/hipparcos_remarks.h"
#include "info/dso_catalogue_remarks.h"
#include "info/galaxy_remarks.h"
#include "info/gsc_remarks.h"
#include "info/ppm_remarks.h"
#include "info/sao_remarks.h"
#include "info/ngcic_remarks.h"
#include "info/survey_star_remarks.h"
#include "info/variable_star_remarks.h"
#include "info/kind_remarks.h"
#include "engine/core/notes_files.h"
#include "info/moon_tables.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/small_body_remarks.h"
#include "info/tables.h"
#include "info/tycho_remarks.h"
#include "engine/core/kept_state.h"

namespace {

// What the remarks file holds: the object block, the chart's date and site it was written
// for, and the file's change count right after the write.
struct LastRemarks {
    bool valid = false;
    FoundObject found{};
    double jd = 0, longitude = 0, latitude = 0;
    unsigned change_count = 0;
};
LastRemarks last;
// A remark written before the restart is no repeat of one asked for after it.
const KeptState kept_state("last remarks", KeptState::Memory, [] { last = LastRemarks{}; });

bool same_as_last(const ChartState* chart) {
    return last.valid && std::memcmp(&last.found, &chart->found, sizeof(FoundObject)) == 0 &&
           last.jd == chart->chart_jd && last.longitude == chart->site_longitude &&
           last.latitude == chart->site_latitude && last.change_count == remarks_change_count();
}

// The object's name: the name area up to its terminator.
std::string object_name(const FoundObject& f) {
    return std::string(f.text, strnlen(f.text, sizeof f.text));
}

void tycho_star_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    // The catalogues printed here in their own turn are held back from the producers that
    // run before them (which name them as cross-identifications).
    struct Held {
        long number;
        unsigned bit;
        void (*print)(ChartState*, long);
    } held[] = {
        {f.ids[1], kDonePpm, print_ppm_remarks},
        {f.ids[0], kDoneSao, print_sao_remarks},
        {f.ids[2], kDoneHd, print_hd_remarks},
        {f.number, kDoneBrightStar, print_bsc_remarks},
    };
    for (const Held& h : held)
        if (h.number) chart->remarks_done ^= h.bit;
    if (f.ids[3]) print_hipparcos_remarks(chart, f.ids[3]);
    print_tycho_remarks(chart);
    print_gsc_remarks(chart, f.extra[0], f.extra[1]);
    for (const Held& h : held) {
        if (!h.number) continue;
        chart->remarks_done ^= h.bit;
        h.print(chart, h.number);
    }
    const int code = f.extra[2];
    if (code < 0) {
        long n = -static_cast<long>(code);
        if (engine_state.data_edition > 7 && n > 10360) --n;
        print_nsv_remarks(chart, n);
    } else if (code > 0) {
        print_gcvs_remarks(chart, code, f.extra[3]);
    }
}

void variable_star_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    if (f.number == 0) return;
    const signed char code = static_cast<signed char>(f.tag_bytes[0]);
    if (code == 'Z') {
        print_nsv_remarks(chart, f.number);
    } else {
        remarks_data_line(object_name(f).c_str());
        print_gcvs_remarks(chart, code, f.number);
    }
}

void small_body_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    const std::string name = object_name(f);
    const char* orbit_name = current_orbit_name();
    remarks_data(orbit_name ? orbit_name : name.c_str());
    remarks_printf("  mag %.1lf\n", current_orbit_magnitude());
    print_asteroid_remarks(chart);
    if (f.kind == kKindComet) {
        // The detail is the element line's object class: there are fifteen classes, and space
        // probes share class 14 with the artificial satellites.
        const char* notes = f.detail == kAsteroidClass ? "asteroid" : f.detail == kProbeClass ? "probes" : "comet";
        print_notes_section(notes, name.c_str());
    } else if (f.number >= 1 && f.number <= engine_state.asteroid_numbered) {
        print_notes_by_number("asteroid", f.number);
    } else {
        print_notes_section("asteroid", name.c_str());
    }
}

void deep_sky_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    const int c = f.extra[1];
    // Only the records of the suffixed NGC/IC objects (types 31..118 with a letter) stand
    // for a part of an NGC/IC object, whose own remarks they must not print; the other types
    // carry the object's NGC/IC numbers for their remarks.
    const int i = (c - 31) / 11;
    if (c >= 31 && c <= 118 && i != 0) chart->remarks_done |= kDoneNgcIcCross;
    if (c >= 31 && c <= 118) {
        char record[400] = {};
        if (find_ngcic_revision(f.extra[0], " ABCDEFS"[i], record, sizeof record) == 0) {
            print_canned_text("ngc_ic", record);
            if (std::strlen(record) > 76 && record[76] != ' ') print_galaxy_remarks(chart, std::atol(record + 72));
        }
    }
    if (c == 244)
        print_pn_remarks(chart, object_name(f).c_str());
    else if (c == 245)
        print_nebula_remarks(chart, f.extra[0]);
    else
        print_dso_catalogue_remarks(chart, c, f.number);
    if (remarks_claim(&chart->remarks_done, kDoneNgcIcCross)) {
        if (f.ids[0]) print_ngcic_remarks(chart, 10000L + f.ids[0]);
        if (f.ids[1]) print_ngcic_remarks(chart, f.ids[1]);
    }
    print_notes_section("dso", object_name(f).c_str());
}

// A point of the Earth map: what its pick shows, the place and the eclipse seen from there.
void earth_point_remarks(ChartState* chart) {
    std::string text;
    eclipse_text_at_point(chart, text);
    remarks_data(text.c_str());
}

// A place of the Earth map: its name as the gazetteer gives it and its longitude and
// latitude (the found object's RA and dec slots hold them on the Earth map, radians).
void place_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    remarks_data_line(object_name(f).c_str());
    const double position[2] = {f.ra, f.dec};
    char text[256];
    format_coord_pair(text, position, chart->place_format, 5.817764173314432e-05);
    remarks_data_line(text);
}

// The producer of the found object's kind.
void write_kind(ChartState* chart) {
    FoundObject& f = chart->found;
    if (f.kind < 0) {
        int32_t sao = 0;
        std::memcpy(&sao, f.tag_bytes, sizeof sao); // the code word
        print_sao_remarks(chart, sao);
        return;
    }
    switch (f.kind) {
    case kKindTycho: tycho_star_remarks(chart); break;
    case kKindBody:
        print_planet_remarks(chart);
        print_notes_by_number("planets", f.number);
        break;
    case kKindVariable: variable_star_remarks(chart); break;
    case kKindGalaxy:
        print_galaxy_remarks(chart, f.ids[0]);
        print_notes_section("dso", object_name(f).c_str());
        break;
    case kKindAsteroid:
    case kKindComet: small_body_remarks(chart); break;
    case kKindDeepSky: deep_sky_remarks(chart); break;
    case kKindUserObject: write_tdf_object_info(chart, nullptr); break;
    case kKindImage: print_fits_header(chart); break;
    case kKindUsnoA: print_usno_a_remarks(chart); break;
    case kKindTable: generate_table(chart); break;
    case kKindSatellite: write_satellite_info(chart); break;
    case kKindFeature: print_planet_feature_remarks(f); break;
    case kKindMarking: print_marking_remarks(chart); break;
    case kKindUcac3: print_ucac3_remarks(chart); break;
    case kKindSkySummary: print_sky_summary(chart); break;
    case kKindNgcIc:
        if (remarks_claim(&chart->remarks_done, kDoneNgcIcCross))
            print_ngcic_remarks(chart, f.number);
        break;
    case kKindBrightStar: print_bsc_remarks(chart, f.number); break;
    case kKindGscStar: print_gsc_remarks(chart, f.extra[0], f.number); break;
    case kKindEarthPoint: earth_point_remarks(chart); break;
    case kKindPlace: place_remarks(chart); break;
    default: break; // overlay items, coastlines and borders, outlines: an empty text
    }
}

} // namespace

void forget_last_remarks() {
    last.valid = false;
}

int write_object_remarks(ChartState* chart) {
    const int kind = chart->found.kind;
    // A table request is written every time: its arguments are not in the object block.
    if (kind != kKindTable && same_as_last(chart)) return 1;
    // The text is made in memory: a file that holds it already is not replaced.
    RemarksPut out;
    if (!begin_remarks_put(out)) return -1;
    set_remarks_stream(out.stream);
    chart->remarks_done = 0;
    write_kind(chart);
    set_remarks_stream(nullptr);
    if (finish_remarks_put(out) != 0) return -1;
    // The sky summary changes with the clock: it is never taken as already written.
    last.valid = kind != kKindSkySummary;
    last.found = chart->found;
    last.jd = chart->chart_jd;
    last.longitude = chart->site_longitude;
    last.latitude = chart->site_latitude;
    last.change_count = remarks_change_count();
    return 1;
}
