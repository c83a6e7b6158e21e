// The data sources of the body table: the JPL file tiers, each with its own open file so
// that a date outside every file costs one range check per tier and never a reopening, and
// the series block of the truncated theories.
#include "solar/body_sources.h"

#include <cstdio>
#include <string>

#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/heap.h"
#include "ephemkit/ephemkit.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kTiers = 3;

struct Tier {
    JplEphemeris* file = nullptr;
    std::string name; // the program path the file was opened for
    bool failed = false;
};
Tier tiers[kTiers];

// A theory file loaded whole on first use.
struct LoadedFile {
    const char* path;
    char* data = nullptr;
    long size = 0;
    bool tried = false;
};
LoadedFile full_moon{"vsop\\elp82.dat"};
// The full planetary series, prepared from its file on first use (the file's bytes are freed
// once copied); tried once until the tiers are reset.
VsopFullSeries* full_planets = nullptr;
bool full_planets_tried = false;
// The satellite orbit list: tried once, kept in the library once parsed.
bool satellite_orbits_tried = false, satellite_orbits_loaded = false;

const void* loaded(LoadedFile& f, size_t* size) {
    if (!f.tried) {
        f.tried = true;
        f.data = load_whole_file(f.path, &f.size);
    }
    *size = f.data ? static_cast<size_t>(f.size) : 0;
    return f.data;
}

void unload(LoadedFile& f) {
    if (f.data) TRACKED_FREE(f.data);
    f.data = nullptr;
    f.size = 0;
    f.tried = false;
}

// Opens name as given, then (when search_roots) under each data root.
JplEphemeris* open_on_roots(const std::string& name, bool search_roots) {
    if (JplEphemeris* h = jpl_open(name.c_str())) return h;
    if (!search_roots) return nullptr;
    std::string root;
    for (int i = 0; data_root(root, i) == 0; ++i) {
        if (root.empty()) continue; // "@" is the working folder, already tried
        if (JplEphemeris* h = jpl_open((root + name).c_str())) return h;
    }
    return nullptr;
}

// The file name of a tier for the year, "" when the tier has none for it; *roots whether
// it is searched on the data roots.
std::string tier_name(int tier, long year, bool* roots, bool* off) {
    *roots = true;
    *off = false;
    if (tier == 0) {
        const char* v = get_config("JPL_EPH");
        if (v && (v[0] == 'n' || v[0] == 'N') && v[1] == 0) {
            *off = true;
            return "";
        }
        if (!v || !v[0]) return "jpl_eph\\jpl_eph.422";
        *roots = false;
        return v;
    }
    if (tier == 1) return year >= 1799 && year <= 2201 ? "jpl_eph\\sub_de.406" : "";
    if (year < 1960 || year > 2020) return "";
    char buf[40];
    std::snprintf(buf, sizeof buf, "jpl_eph\\y%ld.406", year);
    return buf;
}

} // namespace

bool jpl_body_position(int body, double td, double observer_td, double out[3], int* source) {
    const long year = static_cast<long>(2000.0 + (td - kJ2000) / 365.25);
    for (int i = 0; i < kTiers; ++i) {
        Tier& t = tiers[i];
        bool roots, off;
        const std::string name = tier_name(i, year, &roots, &off);
        if (off) return false; // "n" switches every JPL file off
        if (name.empty()) continue;
        if (t.file && t.name != name) { // the yearly tier moves on to another file
            jpl_close(t.file);
            t.file = nullptr;
        }
        if (!t.file) {
            if (t.failed) continue;
            t.file = open_on_roots(name, roots);
            t.name = name;
            if (!t.file) {
                t.failed = true;
                // A file the user named that cannot serve is said once (until the tiers are
                // reset); the positions then come from the series.
                if (!roots)
                    show_message_box("The JPL ephemeris file " + name +
                                         " (JPL_EPH) cannot be used: it is missing, damaged or no JPL "
                                         "ephemeris. Positions come from the series instead.",
                                     "Porla", MB_OK_ONLY | MB_ICON_WARNING);
                continue;
            }
        }
        double pv[6], sun[6];
        if (jpl_pleph(t.file, td, body, kJplBarycentre, pv, 0) == 0 &&
            jpl_pleph(t.file, observer_td, kJplSun, kJplBarycentre, sun, 0) == 0) {
            for (int k = 0; k < 3; ++k) out[k] = pv[k] - sun[k];
            *source = jpl_de_number(t.file);
            return true;
        }
    }
    return false;
}

void reset_jpl_tiers() {
    for (Tier& t : tiers) {
        jpl_close(t.file);
        t = Tier{};
    }
    vsop_full_release(full_planets);
    full_planets = nullptr;
    full_planets_tried = false;
    unload(full_moon);
    satellite_orbits_tried = satellite_orbits_loaded = false;
}

const VsopFullSeries* full_series() {
    if (!full_planets_tried) {
        full_planets_tried = true;
        long size = 0;
        if (char* data = load_whole_file("vsop\\big_vsop.bin", &size)) {
            full_planets = vsop_full_prepare(data, static_cast<size_t>(size));
            TRACKED_FREE(data);
        }
    }
    return full_planets;
}

const void* full_moon_block(size_t* size) {
    return loaded(full_moon, size);
}

const void* series_block() {
    if (!vsop_table()) load_vsop_table(1);
    return vsop_table();
}

bool natural_satellite_orbits_ready() {
    if (!satellite_orbits_tried) {
        satellite_orbits_tried = true;
        long size = 0;
        char* text = load_whole_file("vsop\\nat_sats.dat", &size);
        satellite_orbits_loaded =
            text && load_natural_satellite_orbits(text, static_cast<size_t>(size)) > 0;
        if (text) TRACKED_FREE(text);
    }
    return satellite_orbits_loaded;
}
