// The Tycho star layer.
#include "catalogs/tycho_layer.h"

#include "catalogs/binary_orbits.h"
#include "catalogs/block_files.h"
#include "catalogs/variable_star_names.h"
#include "catalogs/tycho_photometry.h"
#include "catalogs/star_names.h"
#include "catalogs/star_codecs.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/star_dot_plan.h"
#include "engine/core/engine_state.h"
#include "engine/core/format.h"
#include "engine/core/heap.h"
#include "engine/chart/params.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "solar/body_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double UNIT7_TO_RAD = kDegToRad * 1e-7;   // 1e-7 degree
constexpr double UNIT5_TO_RAD = 1.7453292519943295e-7;   // 1e-5 degree
constexpr double ONE_ARCMINUTE = 0.0002908882086657216;
constexpr double MAS_PER_AU_SCALE = kArcsecToRad * 1e-3;  // mas -> rad per AU of offset
constexpr double EXTRA_MOTION_8_75_YEARS = 4.2421197097084396e-10;
constexpr int MAX_PENDING = 10;

// A companion waiting in the block for its own record, or to be drawn at the block's end.
struct PendingCompanion {
    int id;             // HIP number, or -1
    int magnitude;      // 0.01 mag
    int colour;         // star-dot colour index
    double position[2]; // (minus RA, dec), radians
};

// Layer state: the companions of the current block, the per-redraw parallax vector and the
// once-per-run label settings.
struct TychoLayerState {
    PendingCompanion pending[MAX_PENDING];
    int pending_count = 0;
    double parallax[3] = {};
    int upper_limit = 9999;  // 9999: not computed yet
    int magnitude_mode = 0;  // engine parameter 157, read once per block
    int motion_years = 0;    // engine parameter 121 (the motion line's years), read once per block
    int label_precision = 0; // 0: not read yet
};

TychoLayerState& layer() {
    static TychoLayerState state;
    return state;
}

// The label settings read once per run are read again after a restart.
const KeptState kept_layer("Tycho layer", KeptState::Memory, [] { layer() = TychoLayerState{}; });

// HIP pairs whose second star is the first one's companion in the orbit catalogue.
struct CompanionPair {
    int star;
    int companion;
};
constexpr CompanionPair COMPANIONS[] = {{71683, 71681}, {91768, 91772}, {55846, 55848},
                                        {73184, 73182}, {104214, 104217}, {120005, 45343},
                                        {65378, -1}};

int companion_of(int hip) {
    for (const auto& p : COMPANIONS)
        if (p.star == hip) return p.companion;
    return hip;
}

int label_precision() {
    TychoLayerState& s = layer();
    if (!s.label_precision) {
        int p = std::atoi(get_config("MAG_LABEL_PREC"));
        s.label_precision = p > 0 ? p : 10;
    }
    return s.label_precision;
}

// The Tycho colour conversion at every whole 0.001 mag of BT-VT from -0.250 to 2.000: the same
// values tycho_colour_values gives there, looked up instead of interpolated for each star.
struct TychoColourTable {
    double values[2251][2];
    TychoColourTable() {
        for (int i = 0; i < 2251; ++i) {
            double v[3];
            tycho_colour_values((i - 250) / 1000.0, v);
            values[i][0] = v[0];
            values[i][1] = v[1];
        }
    }
};

// values[0] = V - VT and values[1] = B - V for a BT-VT colour in 0.001 mag; false outside the
// table.
bool tycho_colour_lookup(int colour_mmag, double values[2]) {
    static const TychoColourTable table;
    const int i = colour_mmag + 250;
    if (i < 0 || i > 2250) return false;
    values[0] = table.values[i][0];
    values[1] = table.values[i][1];
    return true;
}

// The magnitude a star is drawn with (0.001 mag) by the magnitude mode (engine parameter
// 157); clears colour_known when the colour cannot be trusted.
int chosen_magnitude(const ChartState* chart, int mode, const TychoStar& s, bool* colour_known) {
    int v = s.magnitude;
    int chosen = 0;
    bool have = false;
    double values[2];
    if (!(chart->catalogue_bits & kCatalogueTychoFitColour) && s.bt && s.vt && tycho_colour_lookup(s.bt - s.vt, values)) {
        v = s.vt + static_cast<int>(1000.0 * values[0]);
        if (mode == 1) {
            chosen = s.vt + static_cast<int>(1000.0 * (values[0] + values[1]));
            have = true;
        }
    }
    if (mode != 2 && mode != 3 && (s.bt == 0 || s.vt == 0)) {
        chosen = v;
        have = true;
        *colour_known = false;
    }
    if (have) return chosen;
    const int c = s.bt - s.vt;
    switch (mode) {
    case 1: {
        double correction = colour_magnitude_correction(c / 1000.0);
        if (correction >= 98) {
            *colour_known = false;
            return v;
        }
        return v + static_cast<int>(1000.0 * correction);
    }
    case 2: return s.vt;
    case 3: return s.bt;
    case 4: return s.bt + (8034 * c) / 10000 - 325;
    case 5: return s.vt - (5405 * c) / 10000 - 14;
    case 6: return s.vt - (9376 * c) / 10000 - 39;
    default: return v;
    }
}

}  // namespace

void tycho_apply_motion(double pos[2], const double offset[2], int parallax,
                        const double parallax_vector[3], int* magnitude) {
    const bool near = parallax > 50;
    if (offset[0] == 0.0 && offset[1] == 0.0 && !near) return;
    if (std::fabs(offset[0]) >= ONE_ARCMINUTE || std::fabs(offset[1]) >= ONE_ARCMINUTE || near) {
        const double ca = std::cos(pos[0]), sa = std::sin(pos[0]);
        const double cd = std::cos(pos[1]), sd = std::sin(pos[1]);
        // Unit vector and the local directions of growing (minus) RA and dec.
        double v[3] = {cd * ca, cd * sa, sd};
        const double e_ra[3] = {-sa, ca, 0.0};
        const double e_dec[3] = {-sd * ca, -sd * sa, cd};
        for (int k = 0; k < 3; ++k) v[k] += offset[0] * e_ra[k] + offset[1] * e_dec[k];
        if (near)
            for (int k = 0; k < 3; ++k) v[k] -= parallax * parallax_vector[k];
        const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        pos[0] = std::atan2(v[1], v[0]);
        pos[1] = std::asin(std::clamp(v[2] / r, -1.0, 1.0));
        if (r > 1.01 || r < 0.99) *magnitude += static_cast<int>(1000.0 * 2.1714724972150865 * std::log(r));
    } else {
        pos[0] += offset[0] / std::cos(pos[1]);
        pos[1] += offset[1];
    }
}

namespace {

// The palette entry of a star's dot on a surface that draws star colours.
int own_colour_index(const TychoStar& s) {
    static const char CLASSES[] = "OBAFGKMRS";
    const char* letter = s.spectral[0] ? std::strchr(CLASSES, s.spectral[0]) : nullptr;
    if (letter) {
        int index = static_cast<int>(letter - CLASSES) * 10;
        if (s.spectral[1] >= '1' && s.spectral[1] <= '9') index += s.spectral[1] - '0';
        return std::min(index, 59) + 16;
    }
    if (s.bt && s.vt) return colour_bin(s.bt - s.vt) + 16;
    return 15;
}

// The palette entry of a star's dot: white on a two-colour surface or with star colours off.
int colour_index(const DrawSurface* surface, const TychoStar& s) {
    if (surface->colour_count <= 2 || !surface->star_colour) return 15;
    return own_colour_index(s);
}

// The star's label by the chart's per-zoom label flags; empty when none applies.
void star_label(const ChartState* chart, const TychoStar& s, int magnitude, bool colour_known,
                char* text, size_t size, int* kind, bool* bayer) {
    const unsigned flags = static_cast<unsigned>(chart->zoom_layer_flags);
    text[0] = 0;
    *bayer = false;
    *kind = 10;
    auto number = [&](long value) { std::snprintf(text, size, "%ld", value); };
    if ((flags & 0x10) && s.bayer) {
        size_t n = 0;
        text[n++] = static_cast<char>(s.bayer + 223);
        if (s.bayer_superscript) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(s.bayer_superscript));
            for (const char* d = digits; *d && n + 1 < size; ++d)
                text[n++] = static_cast<char>(*d + 166);
        }
        text[n] = 0;
        *kind = 8;
        *bayer = true;
    } else if ((flags & 0x20) && s.flamsteed) {
        number(s.flamsteed);
        *kind = 9;
    } else if ((flags & 0x100) && s.hr) {
        number(s.hr);
    } else if ((flags & 0x80) && s.hip) {
        number(s.hip);
    } else if ((flags & 0x08) && s.sao) {
        number(s.sao);
    } else if ((flags & 0x40) && s.hd) {
        number(s.hd);
    } else if ((flags & 0x800) && s.ppm) {
        number(s.ppm);
    } else if ((flags & 0x1000) && s.number) {
        number(s.number);
    } else if (chart->mag_text != 0 && colour_known) {
        const int upper = upper_mag_text_limit(const_cast<ChartState*>(chart));
        const double tenths = magnitude / 100.0;
        if (upper < tenths && tenths < chart->mag_text) {
            const int prec = label_precision();
            number((magnitude + prec / 2) / prec);
        }
    }
}

// The common name of a PPM star from the chart's "comm_lab.nam" text (sorted by number).
bool common_name(const char* names, long ppm, char* out, size_t size) {
    for (const char* line = names; line && *line;) {
        const char* end = std::strchr(line, '\n');
        long number = std::atol(line);
        if (number > ppm) return false;
        size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        if (number == ppm && length > 8) {
            size_t n = std::min(length - 8, size - 1);
            std::memcpy(out, line + 8, n);
            while (n && (out[n - 1] == '\r' || out[n - 1] == ' ')) --n;
            out[n] = 0;
            return true;
        }
        line = end ? end + 1 : line + length;
    }
    return false;
}

int label_colour(const ChartState* chart, int kind) {
    return kind < 10 ? chart->colour_words[kind] : chart->colour_words_more[kind - 10];
}

void write_list_line(ChartState* chart, const TychoStar& s, const double pos[2], int magnitude) {
    FILE* out = chart->list_file;
    if (chart->list_counter == 0) {
        for (int text : {1135, 1524})
            if (const char* header = get_text_string(text)) std::fprintf(out, "%s\n", header);
        ++chart->list_counter;
    }
    char ra_text[64], dec_text[64];
    format_ra(ra_text, pos[0] * 180.0 / kPi, chart->position_format, kArcsecToRad);
    format_angle(dec_text, pos[1] * 180.0 / kPi, chart->position_format, kArcsecToRad);
    // 0.01 mag, rounded half away from zero so that bright stars round like faint ones.
    const int tenths = magnitude >= 0 ? (magnitude + 5) / 10 : (magnitude - 5) / 10;
    char spectral[3] = {s.spectral[0] ? s.spectral[0] : ' ', s.spectral[1] ? s.spectral[1] : ' ', 0};
    std::fprintf(out, "^%4d %5d//ggTYC %4d %5d^ ", s.region, s.number, s.region, s.number);
    // The sign goes with the whole magnitude, so that -0.50 keeps it.
    char magnitude_text[16];
    if (tenths < 0)
        std::snprintf(magnitude_text, sizeof magnitude_text, "-%d.%02d", -tenths / 100, -tenths % 100);
    else
        std::snprintf(magnitude_text, sizeof magnitude_text, "%2d.%02d", tenths / 100, tenths % 100);
    std::fprintf(out, "%-14s %-14s %s %2s", ra_text, dec_text, magnitude_text, spectral);
    for (long id : {static_cast<long>(s.ppm), static_cast<long>(s.hip), static_cast<long>(s.hd),
                    static_cast<long>(s.sao)}) {
        if (id)
            std::fprintf(out, " %6ld", id);
        else
            std::fputs("       ", out);
    }
    std::fputc('\n', out);
    ++chart->list_counter;
}

void fill_found_object(ChartState* chart, const TychoStar& s, const double pos[2], int magnitude) {
    FoundObject& f = chart->found;
    f.magnitude = magnitude;
    f.ra = pos[0];
    f.dec = pos[1];
    f.kind = kKindTycho;
    f.ids[0] = s.sao;
    f.ids[1] = s.ppm;
    f.ids[2] = s.hd;
    f.ids[3] = s.hip;
    f.number = s.hr;
    f.extra[0] = s.region;
    f.extra[1] = s.number;
    f.extra[2] = 0;
    static_assert(sizeof(TychoStar) <= sizeof f.text, "the pick text holds the whole star");
    std::memset(f.text, 0, sizeof f.text);
    std::memcpy(f.text, &s, sizeof s);
    std::memset(f.tag_bytes, 0, sizeof f.tag_bytes);
    if (const char* abbreviation = s.constellation ? constellation_abbreviation(s.constellation - 1) : nullptr)
        std::memcpy(f.tag_bytes, abbreviation, 3);
    f.tag_bytes[4] = s.flamsteed;
    f.tag_bytes[5] = s.bayer;
    f.tag_bytes[6] = s.bayer_superscript;
    if (s.name[0]) {
        if (std::strncmp(s.name, "NSV", 3) == 0) {
            int n = std::atoi(s.name + 3);
            f.extra[2] = -n < -10360 ? -n - 1 : -n;
        } else {
            int constellation = 0, number = 0;
            if (parse_variable_star_name(s.name, &constellation, &number) == 0) {
                f.extra[2] = constellation;
                f.extra[3] = number;
            }
        }
    }
}

// Displaces a binary star by its orbit, or takes the position its primary left for it.
// Returns the index of the companion entry this star made, or -1.
int apply_binary_orbit(ChartState* chart, const TychoStar& s, double pos[2]) {
    TychoLayerState& st = layer();
    for (int i = 0; i < st.pending_count; ++i) {
        if (st.pending[i].id != s.hip) continue;
        pos[0] = st.pending[i].position[0];
        pos[1] = st.pending[i].position[1];
        st.pending[i] = st.pending[--st.pending_count];
        return -1;
    }
    const char* line = find_binary_orbit(s.hip);
    if (!line) return -1;
    const double year = 2000.0 + (chart->chart_jd - kJ2000) / 365.25;
    double angle = 0, separation = 0;
    if (binary_orbit_position(line, year, &angle, &separation) != 0) return -1;
    const double sep = separation * kArcsecToRad;
    const double d_ra = -std::sin(angle) * sep / std::cos(pos[1]);
    const double d_dec = std::cos(angle) * sep;
    const char* orbit = line + 1;  // after the edition digit
    const size_t length = std::strlen(orbit);
    const double m1 = length > 65 ? std::atof(orbit + 65) : 0.0;
    const double m2 = (length > 74 && orbit[67] == '.' && orbit[74] == '.') ? std::atof(orbit + 72) : m1;
    const double f = std::exp(0.26315257142857146 * (m2 - m1));
    pos[0] -= d_ra / (f + 1.0);
    pos[1] -= d_dec / (f + 1.0);
    const int slot = std::min(st.pending_count, MAX_PENDING - 1);
    st.pending[slot] = {companion_of(s.hip), static_cast<int>(100.0 * m2), 15,
                        {pos[0] + d_ra, pos[1] + d_dec}};
    if (st.pending_count < MAX_PENDING) ++st.pending_count;
    return slot;
}

void draw_star_in_pass(ChartState* chart, const TychoStar& s, const double pos[2], int x, int y,
                       int magnitude, bool colour_known, int companion_slot) {
    DrawSurface* surface = chart->surface;
    const int colour = colour_index(surface, s);
    if (companion_slot >= 0) layer().pending[companion_slot].colour = colour;
    int radius = 0;
    const int size = chart->faint_limit_x10 - (magnitude + 50) / 100;
    if (size > 0) radius = draw_star_dot(surface, x, y, size, colour);

    char text[32];
    int kind = 10;
    bool bayer = false;
    star_label(chart, s, magnitude, colour_known, text, sizeof text, &kind, &bayer);
    if ((chart->zoom_layer_flags & 0x2000) && s.ppm && s.component[0] < '2' && chart->tycho_cache &&
        common_name(static_cast<const char*>(chart->tycho_cache), s.ppm, text, sizeof text)) {
        kind = 8;
        bayer = false; // a name's letters are letters, never Greek
    }
    if (text[0]) {
        if (bayer) surface->text_mode = 0;
        const int preferred = surface->preferred_label_slot;
        surface->preferred_label_slot = 32;
        place_label(surface, text, x, y, label_colour(chart, kind), radius, radius);
        surface->preferred_label_slot = preferred;
    }
    const int years = layer().motion_years;
    if (years != 0) {
        double offset[2];
        tycho_proper_motion(kArcsecToRad / 1e5 * years, s, offset);
        double moved[2] = {pos[0] + offset[0] / std::cos(pos[1]), pos[1] + offset[1]};
        double a[2], b[2];
        project_point(&chart->projection, a, pos);
        if (project_point(&chart->projection, b, moved) == 0) {
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double length = std::hypot(dx, dy);
            if (length > 1.0) {
                const double t = (radius + 2) / length;
                draw_line_palette(surface, 15, clamp_coord(a[0] + t * dx),
                                  clamp_coord(chart->height_px - (a[1] + t * dy)), clamp_coord(b[0]),
                                  clamp_coord(chart->height_px - b[1]));
            }
        }
    }
    surface->text_mode = 1;
}

}  // namespace

int tycho_data_edition() {
    // The files' own word first: a damaged "asteroid\astnum" must not change how they read.
    if (const int own = tycho_files_edition()) return own;
    return engine_state.data_edition_known ? engine_state.data_edition : 0;
}

namespace {

// Once per run: the records cannot be read without their edition.
void report_unknown_edition() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    debug_log("The data edition of the Tycho files is not known: neither the index nor "
              "asteroid\\astnum gives it; the Tycho stars are not drawn\n");
    report_missing_file("asteroid\\astnum");
}

}  // namespace

double tycho_time_factor(const ChartState* chart) {
    if (!(chart->catalogue_bits & kCatalogueProperMotion)) return 0.0;
    const double epoch = tycho_data_edition() < 8 ? 2448349.0625 : kJ2000;
    return (chart->chart_jd - epoch) * 1.3273475184381547e-13;
}

void tycho_proper_motion(double factor, const TychoStar& s, double out[2]) {
    out[0] = -s.pm_ra * factor;
    out[1] = s.pm_dec * factor;
    // The two epochs are tested apart: read as one word straight after the decoder's two
    // narrow stores, the load waited for both at every star.
    if (s.hip == 32349 || (s.epoch_ra == 0 && tycho_data_edition() > 7 && s.epoch_dec == 0)) {
        out[0] -= s.pm_ra * EXTRA_MOTION_8_75_YEARS;
        out[1] += s.pm_dec * EXTRA_MOTION_8_75_YEARS;
    }
}

void prepare_parallax_vector(ChartState* chart) {
    double* v = layer().parallax;
    double observer[3];
    if (!observer_heliocentric_position(chart, observer)) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double k = get_param_double(chart, kParamViewAccelerationExtra);
    if (k > 1.0)
        for (int i = 0; i < 3; ++i) observer[i] += (k - 1.0) * (observer[i] - chart->view_offset[i]);
    for (int i = 0; i < 3; ++i) v[i] = observer[i] * MAS_PER_AU_SCALE;
    // The star vectors of tycho_apply_motion are formed from engine pairs (minus RA), whose
    // y axis is the J2000 y axis reversed.
    v[1] = -v[1];
}

int upper_mag_text_limit(ChartState* chart) {
    TychoLayerState& s = layer();
    if (s.upper_limit == 9999) {
        const char* value = get_config("UPPER_MAG_TEXT");
        if (value[0] == '-')
            s.upper_limit = chart->mag_text + std::atoi(value);
        else if (value[0])
            s.upper_limit = std::atoi(value);
        else
            s.upper_limit = -500;
    }
    return s.upper_limit;
}

int first_tycho_level(int faint) { return faint > 85 ? 0 : std::min((85 - faint) / 15 + 2, 4); }

int next_tycho_level(int level) {
    switch (level) {
    case 0: return 2;
    case 1:
    case 2: return 3;
    case 3: return 4;
    default: return -1;
    }
}

namespace {

// Outline point i (0..15) of a tile: four along each side, (minus RA, dec) in radians.
void tile_sample(const SkyTile& tile, int i, double in[2]) {
    const double d_ra = (tile.ra_high - tile.ra_low) / 4.0;
    const double d_dec = (tile.dec_high - tile.dec_low) / 4.0;
    const int side = i % 4, c = i / 4;
    double ra = 0, dec = 0;
    switch (side) {
    case 0: ra = tile.ra_low + c * d_ra; dec = tile.dec_low; break;
    case 1: ra = tile.ra_high - c * d_ra; dec = tile.dec_high; break;
    case 2: ra = tile.ra_low; dec = tile.dec_high - c * d_dec; break;
    default: ra = tile.ra_high; dec = tile.dec_low + c * d_dec; break;
    }
    in[0] = -ra * UNIT5_TO_RAD;
    in[1] = dec * UNIT5_TO_RAD;
}

} // namespace

bool tile_on_screen(const SkyTile& tile, Projection* p) {
    auto project_sample = [&](int i, double xy[2]) {
        double in[2];
        tile_sample(tile, i, in);
        project_point(p, xy, in);
    };
    // The types whose projection carries nothing from one point to the next.
    const bool stateless = p->linear_scale != 0.0 || is_azimuthal_type(p->type);
    bool right_of_x0 = false, above_y0 = false, left_of_x1 = false, below_y1 = false;
    for (int i = 0; i < 16; ++i) {
        double xy[2];
        project_sample(i, xy);
        right_of_x0 |= xy[0] > p->view_x0;
        above_y0 |= xy[1] > p->view_y0;
        left_of_x1 |= xy[0] < p->view_x1;
        below_y1 |= xy[1] < p->view_y1;
        if (right_of_x0 && above_y0 && left_of_x1 && below_y1 && i < 14) {
            // Settled (the tests only accumulate); the last two samples still go through
            // a projection that keeps a seam state, so that it is what the full walk leaves.
            if (!stateless)
                for (int last = 14; last < 16; ++last) project_sample(last, xy);
            return true;
        }
    }
    return right_of_x0 && above_y0 && left_of_x1 && below_y1;
}

namespace {

// Whether the star is drawn at this chart's size of field in its orbit about its primary
// (or at the place its primary left for it): such a star is never drawn from kept pixels.
bool in_binary_orbit(const ChartState* chart, const TychoStar& s) {
    return chart->field_width < 1.01 && !list_pass(chart) && s.hip && !(s.region == 3778 && s.number == 1983);
}

// Lists, picks or draws a star at its moved position pos and pixel (x, y), row counted
// downwards.
void finish_tycho_star(ChartState* chart, const TychoStar& s, const double pos[2], int x, int y,
                       int magnitude, bool colour_known, int companion_slot) {
    if (x < 0 || x > chart->width_px || y < 0 || y > chart->height_px) return;
    if (list_pass(chart)) {
        if (chart->list_kind > 0) write_list_line(chart, s, pos, magnitude);
    } else if (pick_pass(chart)) {
        if (pick_star_point(chart, x, y, magnitude / 1000.0)) fill_found_object(chart, s, pos, magnitude);
    } else {
        draw_star_in_pass(chart, s, pos, x, y, magnitude, colour_known, companion_slot);
    }
}

// True when a star of the chosen magnitude (0.001 mag; 0 is never drawn) passes the pass's
// faint and bright limits.
bool within_limits(const ChartState* chart, int magnitude) {
    if (magnitude == 0) return false;
    const int limit = list_pass(chart) ? chart->list_kind : chart->faint_limit_x10;
    return magnitude <= 100LL * limit && magnitude >= 100LL * chart->bright_limit;
}

// Draws, picks or lists one decoded star (the body of draw_tycho_star).
void draw_decoded_tycho_star(ChartState* chart, const TychoStar& s) {
    bool colour_known = true;
    int magnitude = chosen_magnitude(chart, layer().magnitude_mode, s, &colour_known);
    if (!within_limits(chart, magnitude)) return;

    double pos[2] = {-static_cast<double>(s.ra) * UNIT7_TO_RAD,
                     static_cast<double>(s.dec) * UNIT7_TO_RAD - kPi / 2};
    double offset[2];
    tycho_proper_motion(chart->proper_motion_factor, s, offset);
    tycho_apply_motion(pos, offset, s.parallax, layer().parallax, &magnitude);

    int companion_slot = -1;
    if (in_binary_orbit(chart, s)) companion_slot = apply_binary_orbit(chart, s, pos);

    int x = 0, y = 0;
    if (sky_to_pixel(chart, pos, &x, &y) != 0) return;
    finish_tycho_star(chart, s, pos, x, y, magnitude, colour_known, companion_slot);
}

// The bits of DecodedTychoDot::full_path beside the label flags of the chart's zoom
// (ChartState::zoom_layer_flags, 0x08..0x2000, set for the labels the star has): a star whose
// bits meet the chart's (full_path_mask) is drawn from its record.
constexpr uint16_t FULL_PATH_ORBIT = 0x01;    // may be drawn in a binary orbit
constexpr uint16_t FULL_PATH_MAG_TEXT = 0x02; // colour known: may get a magnitude label
constexpr uint16_t FULL_PATH_ALWAYS = 0x04;   // the size step does not fit the dot
constexpr uint16_t LABEL_FLAGS = 0x39F8;      // the zoom flags of star_label and the common name

// The zoom's label flags a star has something for (what star_label and the common name look at).
uint16_t label_flags_of(const TychoStar& s) {
    uint16_t bits = 0;
    if (s.bayer) bits |= 0x10;
    if (s.flamsteed) bits |= 0x20;
    if (s.hr) bits |= 0x100;
    if (s.hip) bits |= 0x80;
    if (s.sao) bits |= 0x08;
    if (s.hd) bits |= 0x40;
    if (s.ppm) bits |= 0x800;
    if (s.number) bits |= 0x1000;
    if (s.ppm && s.component[0] < '2') bits |= 0x2000;
    return bits;
}

// The kept values of a decoded record that depend on the date and the observer, from its
// kept chosen magnitude: the moved position and its magnitude, and the dot's size step.
void move_tycho_record(ChartState* chart, DecodedTychoRecord& r, DecodedTychoDot& d, DecodedTychoPlace& place) {
    const TychoStar& s = r.star;
    int magnitude = d.chosen_magnitude;
    r.moved[0] = -static_cast<double>(s.ra) * UNIT7_TO_RAD;
    r.moved[1] = static_cast<double>(s.dec) * UNIT7_TO_RAD - kPi / 2;
    double offset[2];
    tycho_proper_motion(chart->proper_motion_factor, s, offset);
    tycho_apply_motion(r.moved, offset, s.parallax, layer().parallax, &magnitude);
    r.moved_magnitude = magnitude;
    keep_point(r.moved, &place);
    const int step = (magnitude + 50) / 100; // as draw_star_in_pass sizes the dot
    d.size_step = static_cast<int16_t>(step);
    d.full_path = static_cast<uint16_t>(d.full_path & ~FULL_PATH_ALWAYS);
    if (step != d.size_step) d.full_path |= FULL_PATH_ALWAYS;
}

// The kept values of a decoded record that depend on the magnitude mode only (the chosen
// magnitude, the dot's colour and its other full-path bits), then move_tycho_record's.
void place_tycho_record(ChartState* chart, DecodedTychoRecord& r, DecodedTychoDot& d, DecodedTychoPlace& place) {
    const TychoStar& s = r.star;
    bool colour_known = true;
    d.chosen_magnitude = chosen_magnitude(chart, layer().magnitude_mode, s, &colour_known);
    r.colour_known = colour_known;
    d.full_path = label_flags_of(s);
    if (colour_known) d.full_path |= FULL_PATH_MAG_TEXT;
    if (s.hip && !(s.region == 3778 && s.number == 1983)) d.full_path |= FULL_PATH_ORBIT;
    d.colour = static_cast<uint8_t>(own_colour_index(s));
    move_tycho_record(chart, r, d, place);
}

// The full-path bits of the chart's draw pass: a star whose DecodedTychoDot::full_path meets
// them is drawn from its record.
uint16_t full_path_mask(const ChartState* chart) {
    uint16_t mask = FULL_PATH_ALWAYS | static_cast<uint16_t>(chart->zoom_layer_flags & LABEL_FLAGS);
    if (chart->field_width < 1.01) mask |= FULL_PATH_ORBIT;
    if (chart->mag_text != 0) mask |= FULL_PATH_MAG_TEXT;
    return mask;
}

constexpr int8_t PIXEL_NOT_KEPT = 2; // pixel_status of a record whose pixel is not kept
constexpr int PREFETCH_AHEAD = 12;   // records between a kept pixel's fetch and its dot

// The pixel of a record's moved position in pixel slot `slot` (0 or 1): the one kept there, or
// projected and kept. Returns the projection's status.
inline int slot_pixel(ChartState* chart, const DecodedTychoPlace& place, DecodedTychoDot& d, int slot, int* x, int* y) {
    if (d.pixel_status[slot] != PIXEL_NOT_KEPT) {
        // What the projection would leave: these types keep no seam between points.
        chart->projection.wrapped = 0;
        *x = d.pixel_x[slot];
        *y = d.pixel_y[slot];
        return d.pixel_status[slot];
    }
    const int status = sky_to_pixel_trig(chart, place.pos, place.trig, x, y);
    d.pixel_x[slot] = static_cast<int16_t>(*x);
    d.pixel_y[slot] = static_cast<int16_t>(*y);
    d.pixel_status[slot] = static_cast<int8_t>(status);
    return status;
}

// draw_decoded_tycho_star from the record's kept values; with a pixel slot (0 or 1) its
// pixel is taken from the dot, or projected from the kept place and kept there.
void draw_placed_tycho_star(ChartState* chart, DecodedTychoRecord& r, DecodedTychoDot& d,
                            const DecodedTychoPlace& place, int pixel_slot) {
    const TychoStar& s = r.star;
    if (!within_limits(chart, d.chosen_magnitude)) return;
    double pos[2] = {r.moved[0], r.moved[1]};
    int companion_slot = -1;
    int x = 0, y = 0, status = 0;
    if (in_binary_orbit(chart, s)) {
        companion_slot = apply_binary_orbit(chart, s, pos);
        status = sky_to_pixel(chart, pos, &x, &y);
    } else if (pixel_slot >= 0) {
        status = slot_pixel(chart, place, d, pixel_slot, &x, &y);
    } else {
        status = sky_to_pixel(chart, pos, &x, &y);
    }
    if (status != 0) return;
    finish_tycho_star(chart, s, pos, x, y, r.moved_magnitude, r.colour_known != 0, companion_slot);
}

// What the chosen magnitudes of the records depend on.
struct MagnitudeKey {
    int magnitude_mode;
    int colour_off;
    int edition;
};

// What the moved positions of the records depend on beside their chosen magnitudes.
struct MotionKey {
    double factor;
    double parallax[3];
};

// What a pixel depends on beside the position: the projection but its per-point state, the
// matrices it points at, and the chart height.
struct PixelKey {
    Projection projection;
    double frame[3][3];
    double matrix[3][3];
    int have_frame, have_matrix;
    int height;
};

// The stamps of the values kept for the current motion and projection: a stamp is new
// whenever what the values depend on differs from what the last block was drawn with (of
// the projections, from the last two).
struct KeptStamps {
    MagnitudeKey magnitudes{};
    uint64_t magnitude_stamp = 0;
    MotionKey motion{};
    uint64_t motion_stamp = 0;
    PixelKey pixels[2]{};
    uint64_t pixel_stamps[2] = {};
    uint64_t last_pixel_stamp = 0;
};

KeptStamps& kept_stamps() {
    static KeptStamps stamps;
    return stamps;
}

// The stamps stay as they are across a restart: they only ever grow, so that no value kept
// under an old stamp can pass for one of the next run.

// The stamp of the chart's magnitude mode, colour setting and edition.
uint64_t current_magnitude_stamp(const ChartState* chart, int edition) {
    MagnitudeKey key;
    std::memset(&key, 0, sizeof key);
    key.magnitude_mode = layer().magnitude_mode;
    key.colour_off = (chart->catalogue_bits & kCatalogueTychoFitColour) != 0;
    key.edition = edition;
    KeptStamps& st = kept_stamps();
    if (st.magnitude_stamp == 0 || std::memcmp(&key, &st.magnitudes, sizeof key) != 0) {
        st.magnitudes = key;
        ++st.magnitude_stamp;
    }
    return st.magnitude_stamp;
}

// The stamp of the chart's time factor and parallax vector.
uint64_t current_motion_stamp(const ChartState* chart) {
    MotionKey key;
    std::memset(&key, 0, sizeof key);
    key.factor = chart->proper_motion_factor;
    for (int k = 0; k < 3; ++k) key.parallax[k] = layer().parallax[k];
    KeptStamps& st = kept_stamps();
    if (st.motion_stamp == 0 || std::memcmp(&key, &st.motion, sizeof key) != 0) {
        st.motion = key;
        ++st.motion_stamp;
    }
    return st.motion_stamp;
}

// The stamp of the chart's projection; 0 when pixels are not kept: the types that carry a
// seam state from one point to the next must see every point.
uint64_t current_pixel_stamp(const ChartState* chart, bool* made = nullptr) {
    if (made) *made = false;
    const Projection& p = chart->projection;
    if (p.linear_scale == 0.0 && !is_azimuthal_type(p.type)) return 0;
    PixelKey key;
    std::memset(&key, 0, sizeof key);
    std::memcpy(&key.projection, &p, sizeof p);
    key.projection.wrapped = 0;
    key.projection.last_longitude = 0.0;
    key.projection.frame_matrix = nullptr;
    key.projection.chart_matrix = nullptr;
    key.have_frame = p.frame_matrix != nullptr;
    key.have_matrix = p.chart_matrix != nullptr;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (p.frame_matrix) key.frame[i][j] = p.frame_matrix[i][j];
            if (p.chart_matrix) key.matrix[i][j] = p.chart_matrix[i][j];
        }
    key.height = chart->height_px;
    KeptStamps& st = kept_stamps();
    for (int k = 0; k < 2; ++k)
        if (st.pixel_stamps[k] && std::memcmp(&key, &st.pixels[k], sizeof key) == 0) return st.pixel_stamps[k];
    const int older = st.pixel_stamps[0] <= st.pixel_stamps[1] ? 0 : 1;
    st.pixels[older] = key;
    st.pixel_stamps[older] = ++st.last_pixel_stamp;
    if (made) *made = true;
    return st.pixel_stamps[older];
}

// The block's pixel slot for the projection of stamp `stamp` (0: none), filled with the
// pixels of every record's kept place when the slot is taken over from another projection
// (in one pass: the projections of neighbouring stars overlap); -1 without one.
int pixel_slot_of(ChartState* chart, DecodedTychoDot* dots, const DecodedTychoPlace* places, int count,
                  DecodedTychoStamps* stamps, uint64_t stamp) {
    if (!stamp) return -1;
    for (int k = 0; k < 2; ++k)
        if (stamps->pixels[k] == stamp) return k;
    const int k = stamps->next_pixels;
    stamps->next_pixels = 1 - k;
    stamps->pixels[k] = stamp;
    static thread_local std::vector<int> pixels;
    if (pixels.size() < 3 * static_cast<size_t>(count)) pixels.resize(3 * static_cast<size_t>(count));
    int* px = pixels.data();
    int* py = px + count;
    int* status = py + count;
    sky_to_pixels_kept(chart, count, places, px, py, status);
    for (int i = 0; i < count; ++i) {
        DecodedTychoDot& d = dots[i];
        d.pixel_x[k] = static_cast<int16_t>(px[i]);
        d.pixel_y[k] = static_cast<int16_t>(py[i]);
        d.pixel_status[k] = static_cast<int8_t>(status[i]);
    }
    return k;
}

} // namespace

size_t draw_tycho_star(ChartState* chart, const uint8_t* record, size_t available) {
    layer().motion_years = get_param_int(chart, kParamProperMotionYears);
    TychoStar s;
    const size_t length = decode_tycho_record(record, available, &s, tycho_data_edition());
    if (length == 0) return 0;
    draw_decoded_tycho_star(chart, s);
    return length;
}

namespace {

// draw_tycho_block with the stamp of the chart's projection (current_pixel_stamp), whether
// the configuration's SKIP_TYCHO is set (read once for all the cells of a level) and the plan
// of the surface's star dots (null: none made).
int draw_block(ChartState* chart, int level, int cell, uint8_t* bitmap, uint64_t pixel_stamp, bool skip,
               const StarDotPlan* dot_plan) {
    if (skip) return 0;
    if (tycho_data_edition() == 0) {
        report_unknown_edition();
        return -1;  // nothing rather than records read in the wrong form
    }
    if ((chart->zoom_layer_flags & 0x2000) && !chart->tycho_cache) chart->tycho_cache = load_common_name_text();
    long length = 0;
    const uint8_t* block = get_tycho_block(level, cell, &length);
    if (!block || length <= 0) return -1;
    chart->proper_motion_factor = tycho_time_factor(chart);
    TychoLayerState& st = layer();
    st.pending_count = 0;
    st.magnitude_mode = get_param_int(chart, kParamUserCatalogueBand);
    st.motion_years = get_param_int(chart, kParamProperMotionYears);
    // The records decoded once and kept while the block is; straight from the bytes when
    // memory is short.
    int count = 0;
    long end = 0;
    const int edition = tycho_data_edition();
    DecodedTychoStamps* stamps = nullptr;
    DecodedTychoDot* dots = nullptr;
    DecodedTychoPlace* places = nullptr;
    DecodedTychoRecord* decoded =
        get_decoded_tycho_block(level, cell, edition, block, length, &count, &end, &stamps, &dots, &places);
    // The moved positions are kept with the records until the date, the observer or the
    // magnitude mode change, and their pixels until the projection does.
    // A new date or observer alone moves the records from their kept chosen magnitudes.
    if (decoded) {
        const uint64_t magnitudes = current_magnitude_stamp(chart, edition);
        const uint64_t motion = current_motion_stamp(chart);
        if (stamps->magnitudes != magnitudes) {
            for (int i = 0; i < count; ++i) place_tycho_record(chart, decoded[i], dots[i], places[i]);
            stamps->magnitudes = magnitudes;
            stamps->motion = motion;
            stamps->pixels[0] = stamps->pixels[1] = 0;
        } else if (stamps->motion != motion) {
            for (int i = 0; i < count; ++i) move_tycho_record(chart, decoded[i], dots[i], places[i]);
            stamps->motion = motion;
            stamps->pixels[0] = stamps->pixels[1] = 0;
        }
    }
    const int pixel_slot = decoded ? pixel_slot_of(chart, dots, places, count, stamps, pixel_stamp) : -1;
    // The pixels of the stars a few records ahead are fetched while this one is drawn: on an
    // all-sky chart nearly every dot lands in an image row that is not in the cache.
    const bool hint = pixel_slot >= 0 && chart->surface && drawing_pass(chart);
    auto prefetch = [&](int i) {
        const DecodedTychoDot& d = dots[i];
        if (d.pixel_status[pixel_slot] == 0 && within_limits(chart, d.chosen_magnitude))
            prefetch_star_dot(chart->surface, d.pixel_x[pixel_slot], d.pixel_y[pixel_slot]);
    };
    if (hint)
        for (int i = 0; i < std::min(count, PREFETCH_AHEAD); ++i) prefetch(i);
    // A plain draw pass draws the dots of the stars that need nothing of their records but a
    // position not yet projected: what draw_placed_tycho_star and draw_star_in_pass do for a
    // star without a label, an orbit or a motion line.
    const bool plain = decoded && pixel_slot >= 0 && !bitmap && drawing_pass(chart) && st.motion_years == 0;
    if (plain) {
        DrawSurface* surface = chart->surface;
        const uint16_t mask = full_path_mask(chart);
        const bool own_colours = surface->colour_count > 2 && surface->star_colour;
        const long long faint = 100LL * chart->faint_limit_x10, bright = 100LL * chart->bright_limit;
        for (int i = 0; i < count; ++i) {
            if (hint && i + PREFETCH_AHEAD < count) prefetch(i + PREFETCH_AHEAD);
            DecodedTychoDot& d = dots[i];
            if (d.chosen_magnitude == 0 || d.chosen_magnitude > faint || d.chosen_magnitude < bright) continue;
            if (d.full_path & mask) {
                draw_placed_tycho_star(chart, decoded[i], d, places[i], pixel_slot);
                continue;
            }
            int x = 0, y = 0;
            const int status = slot_pixel(chart, places[i], d, pixel_slot, &x, &y);
            if (status != 0 || x < 0 || x > chart->width_px || y < 0 || y > chart->height_px) continue;
            const int size = chart->faint_limit_x10 - d.size_step;
            if (size > 0) {
                const int code = own_colours ? d.colour : 15;
                if (dot_plan)
                    draw_planned_star_dot(surface, *dot_plan, x, y, size, code);
                else
                    draw_star_dot(surface, x, y, size, code);
            }
            surface->text_mode = 1;
        }
    }
    for (int i = 0; decoded && !plain && i < count; ++i) {
        if (hint && i + PREFETCH_AHEAD < count) prefetch(i + PREFETCH_AHEAD);
        const long pos = decoded[i].offset;
        if (bitmap && length - pos >= 4) {
            const uint16_t number = static_cast<uint16_t>(block[pos + 2] | (block[pos + 3] << 8));
            bitmap[number >> 3] |= static_cast<uint8_t>(1u << (number & 7));
        }
        draw_placed_tycho_star(chart, decoded[i], dots[i], places[i], pixel_slot);
    }
    // A damaged record ends the block; its number is still marked.
    if (decoded && bitmap && end < length && length - end >= 4) {
        const uint16_t number = static_cast<uint16_t>(block[end + 2] | (block[end + 3] << 8));
        bitmap[number >> 3] |= static_cast<uint8_t>(1u << (number & 7));
    }
    for (long pos = 0; !decoded && pos < length;) {
        if (bitmap && length - pos >= 4) {
            const uint16_t number = static_cast<uint16_t>(block[pos + 2] | (block[pos + 3] << 8));
            bitmap[number >> 3] |= static_cast<uint8_t>(1u << (number & 7));
        }
        const size_t n = draw_tycho_star(chart, block + pos, static_cast<size_t>(length - pos));
        if (n == 0) break;  // a damaged record ends the block
        pos += static_cast<long>(n);
    }
    if (!pick_pass(chart)) {
        for (int i = st.pending_count - 1; i >= 0; --i) {
            const PendingCompanion& c = st.pending[i];
            int x = 0, y = 0;
            if (sky_to_pixel(chart, c.position, &x, &y) != 0) continue;
            const int m = (c.magnitude + 5) / 10;
            if (chart->bright_limit < m && m < chart->faint_limit_x10 && !list_pass(chart))
                draw_star_dot(chart->surface, x, y, chart->faint_limit_x10 - m, c.colour);
        }
    }
    st.pending_count = 0;
    return 0;
}

} // namespace

namespace {

// Whether a cell of a level was on the screen, for the last two projections that met it,
// and the sixteen outline points tile_on_screen projects, kept with their sines and cosines
// once the cell is tested for a projection that keeps pixels (a pan tests every cell anew).
struct TileSeen {
    uint64_t stamps[2];
    bool on[2];
    int next;
    bool sampled; // its outline points are kept
};
struct LevelTiles {
    std::vector<TileSeen> seen;
    std::vector<KeptPoint> samples; // sixteen a cell, by the cell's place in `seen`
};

// tile_on_screen for a projection without a seam state, from the cell's kept outline points.
template <typename MakeTile>
bool kept_samples_on_screen(TileSeen& t, KeptPoint* samples, const MakeTile& make_tile, Projection* p) {
    if (!t.sampled) {
        const SkyTile& tile = make_tile();
        for (int i = 0; i < 16; ++i) {
            double in[2];
            tile_sample(tile, i, in);
            keep_point(in, &samples[i]);
        }
        t.sampled = true;
    }
    bool right_of_x0 = false, above_y0 = false, left_of_x1 = false, below_y1 = false;
    // The first point alone (one inside the view settles a cell on the screen), then the
    // rest in one run.
    for (int first = 0; first < 16; first = first ? 16 : 1) {
        const int n = first ? 16 - first : 1;
        double xy[32];
        int status[16];
        project_kept_points(p, n, samples + first, xy, status);
        for (int k = 0; k < n; ++k) {
            right_of_x0 |= xy[2 * k] > p->view_x0;
            above_y0 |= xy[2 * k + 1] > p->view_y0;
            left_of_x1 |= xy[2 * k] < p->view_x1;
            below_y1 |= xy[2 * k + 1] < p->view_y1;
        }
        if (right_of_x0 && above_y0 && left_of_x1 && below_y1) return true;
    }
    return false;
}

// The cells of each level by their number (the GSC cells signed: large regions are
// negative), made as the cells are met.
LevelTiles& tiles_seen(int level) {
    static LevelTiles seen[5];
    return seen[std::clamp(level, 0, 4)];
}

// Asks the processor for the kept outline points of a cell ahead of kept_tile_on_screen.
void prefetch_kept_samples(int level, int number) {
    const long index = level <= 2 ? number + static_cast<long>(GSC_LARGE_REGIONS) : number;
    const LevelTiles& level_tiles = tiles_seen(level);
    if (index < 0 || static_cast<size_t>(index) >= level_tiles.seen.size() || !level_tiles.seen[static_cast<size_t>(index)].sampled)
        return;
    const char* p = reinterpret_cast<const char*>(&level_tiles.samples[16 * static_cast<size_t>(index)]);
    for (size_t at = 0; at < 16 * sizeof(KeptPoint); at += 64) __builtin_prefetch(p + at);
}

// tile_on_screen of the cell that make_tile() gives, answered from what the cell kept for the
// projection of `stamp` when it has one (0: none kept; the types that carry a seam state see
// every sample).
template <typename MakeTile>
bool kept_tile_on_screen(ChartState* chart, int level, int number, const MakeTile& make_tile, uint64_t stamp) {
    const long index = level <= 2 ? number + static_cast<long>(GSC_LARGE_REGIONS) : number;
    if (!stamp || index < 0 || index > 1000000) return tile_on_screen(make_tile(), &chart->projection);
    LevelTiles& level_tiles = tiles_seen(level);
    std::vector<TileSeen>& seen = level_tiles.seen;
    if (static_cast<size_t>(index) >= seen.size()) {
        seen.resize(static_cast<size_t>(index) + 1, TileSeen{});
        level_tiles.samples.resize(16 * seen.size());
    }
    TileSeen& t = seen[static_cast<size_t>(index)];
    for (int k = 0; k < 2; ++k)
        if (t.stamps[k] == stamp) {
            chart->projection.wrapped = 0; // what the samples would leave
            return t.on[k];
        }
    const bool on =
        kept_samples_on_screen(t, &level_tiles.samples[16 * static_cast<size_t>(index)], make_tile, &chart->projection);
    chart->projection.wrapped = 0; // what the samples leave
    t.stamps[t.next] = stamp;
    t.on[t.next] = on;
    t.next = 1 - t.next;
    return on;
}

} // namespace

int draw_tycho_block(ChartState* chart, int level, int cell, uint8_t* bitmap) {
    return draw_block(chart, level, cell, bitmap, current_pixel_stamp(chart), get_config("SKIP_TYCHO")[0] != 0, nullptr);
}

void draw_tile_outline(ChartState* chart, const SkyTile& tile, const char* colour_text) {
    if (!chart->surface) return;
    set_pen_colour(chart->surface, static_cast<int>(std::strtoul(colour_text, nullptr, 16)));
    const double corners[3][2] = {{-tile.ra_low * UNIT5_TO_RAD, tile.dec_high * UNIT5_TO_RAD},
                                  {-tile.ra_high * UNIT5_TO_RAD, tile.dec_high * UNIT5_TO_RAD},
                                  {-tile.ra_high * UNIT5_TO_RAD, tile.dec_low * UNIT5_TO_RAD}};
    for (int k = 0; k < 3; ++k) {
        int x = 0, y = 0;
        sky_to_pixel(chart, corners[k], &x, &y);
        if (k == 0)
            surface_moveto(chart->surface, x, y);
        else
            surface_lineto(chart->surface, x, y);
    }
}

namespace {

// The GSC cells of a sky box as gsc_regions_in_box lists them with `flags`, kept for the last
// two boxes asked for (a chart that wraps asks for two at every redraw; the tiling is fixed).
const std::vector<int16_t>& gsc_cells_in_box(SkyCorner lo, SkyCorner hi, int flags) {
    struct Kept {
        bool made = false;
        SkyCorner lo{}, hi{};
        int flags = 0;
        std::vector<int16_t> cells;
    };
    static Kept kept[2];
    static int next = 0;
    for (Kept& k : kept)
        if (k.made && k.flags == flags && k.lo.ra == lo.ra && k.lo.dec == lo.dec && k.hi.ra == hi.ra &&
            k.hi.dec == hi.dec)
            return k.cells;
    Kept& k = kept[next];
    next = 1 - next;
    const int count = gsc_regions_in_box(lo, hi, nullptr, 32500, flags);
    k.cells.assign(static_cast<size_t>(count), 0);
    k.cells.resize(static_cast<size_t>(gsc_regions_in_box(lo, hi, k.cells.data(), count, flags)));
    k.lo = lo;
    k.hi = hi;
    k.flags = flags;
    k.made = true;
    return k.cells;
}

} // namespace

constexpr int CELLS_AHEAD = 3; // cells between a kept block's fetch and its drawing

int draw_tycho_stars(ChartState* chart, SkyCorner lo, SkyCorner hi, int level) {
    const bool gsc_cells = level <= 2;
    int count = 0;
    const int16_t* regions = nullptr;
    int32_t* tile_numbers = nullptr;
    SkyTile* tiles = nullptr;
    if (gsc_cells) {
        const std::vector<int16_t>& cells = gsc_cells_in_box(lo, hi, level == 0 ? 1 : 2);
        regions = cells.data();
        count = static_cast<int>(cells.size());
    } else {
        const int bands = level == 3 ? 6 : 4;
        const int total = equal_area_tile_total(bands);
        tile_numbers = static_cast<int32_t*>(TRACKED_ALLOC(sizeof(int32_t) * total));
        tiles = static_cast<SkyTile*>(TRACKED_ALLOC(sizeof(SkyTile) * total));
        if (!tile_numbers || !tiles) {
            TRACKED_FREE(tile_numbers);
            TRACKED_FREE(tiles);
            return -1;
        }
        count = equal_area_tiles(lo, hi, bands, tile_numbers, tiles);
    }
    const char* debug_tiles = get_config("GSC_TILES");
    const bool skip = get_config("SKIP_TYCHO")[0] != 0;
    bool new_projection = false;
    const uint64_t stamp = current_pixel_stamp(chart, &new_projection);
    // The plain dots of the level through one plan: nothing the walk draws changes the
    // surface's sizes, palette or drawing mode.
    StarDotPlan plan;
    const StarDotPlan* dot_plan = nullptr;
    if (chart->surface && drawing_pass(chart)) {
        plan_star_dots(chart->surface, &plan);
        dot_plan = &plan;
    }
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        if (chart->abort_callback && chart->abort_callback(chart)) break;
        const int number = gsc_cells ? regions[i] : tiles[i].number;
        const int cell = gsc_cells && number < 0 ? -number : number;  // large region index + 1
        // The cell's bounds, made only when they are looked at.
        SkyTile tile{};
        bool have_tile = false;
        auto make_tile = [&]() -> const SkyTile& {
            if (have_tile) return tile;
            have_tile = true;
            if (gsc_cells) {
                SkyCorner corners[2];
                gsc_region_bounds(corners, number);
                tile.ra_low = corners[0].ra;
                tile.dec_low = corners[0].dec;
                tile.ra_high = corners[1].ra;
                tile.dec_high = corners[1].dec;
                tile.number = number;
            } else {
                tile = tiles[i];
            }
            return tile;
        };
        // Most cells of an all-sky chart hold a few stars: the kept block of a cell a few
        // ahead is asked for while this one is drawn, or meeting it would wait on memory.
        if (i + CELLS_AHEAD < count) {
            const int next = gsc_cells ? regions[i + CELLS_AHEAD] : tiles[i + CELLS_AHEAD].number;
            prefetch_decoded_tycho_block(level, gsc_cells && next < 0 ? -next : next);
            if (new_projection && stamp) prefetch_kept_samples(level, next);
        }
        // A projection new to the blocks projects every star from its place: those of the
        // next cell, whose block header was asked for before.
        if (new_projection && stamp && i + 1 < count) {
            const int next = gsc_cells ? regions[i + 1] : tiles[i + 1].number;
            prefetch_decoded_tycho_places(level, gsc_cells && next < 0 ? -next : next);
        }
        if (!kept_tile_on_screen(chart, level, number, make_tile, stamp)) continue;
        if (debug_tiles[0]) draw_tile_outline(chart, make_tile(), debug_tiles);
        result = draw_block(chart, level, cell, nullptr, stamp, skip, dot_plan);
    }
    TRACKED_FREE(tile_numbers);
    TRACKED_FREE(tiles);
    return result;
}

int find_tycho_star(int region, int number, int component, TychoStar* out) {
    long length = 0;
    const uint8_t* block = get_tycho_region_block(region, &length);
    if (!block || tycho_data_edition() == 0) return -2;
    const char wanted = component > 0 && component < 10 ? static_cast<char>('0' + component)
                                                        : static_cast<char>(component);
    for (long pos = 0; pos < length;) {
        TychoStar s;
        const size_t n = decode_tycho_record(block + pos, static_cast<size_t>(length - pos), &s,
                                             tycho_data_edition());
        if (n == 0) break;
        pos += static_cast<long>(n);
        if (s.number == number && (component == 0 || s.component[2] == wanted)) {
            *out = s;
            return 0;
        }
    }
    return -1;
}
