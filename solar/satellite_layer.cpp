// Drawing and picking the satellites of the element cache. Positions are J2000 engine pairs
// (minus the right ascension, the declination) projected by the chart; pixel rows count
// downwards. A set is used only inside its epoch window (ten years either way unless the
// cache says otherwise).
#include "solar/satellite_layer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "solar/planet_discs.h"
#include "solar/satellite_state.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kFarthestSquared = 220900.0;              // (470 Earth radii)^2
constexpr double kSlowestSquared = 2.4582778622933707e-14; // a set that has stopped moving
constexpr const char* kDefaultSymbol = "f3;-15,-7;15,-7;0,15;";

void trim(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
    size_t start = 0;
    while (text[start] == ' ')
        ++start;
    if (start) std::memmove(text, text + start, n - start + 1);
}

// The label by engine parameter 171: 0 the name, 1 the catalogue number, 2 the international
// designator with a four-digit launch year; other values none.
void satellite_label(const ChartState* chart, const TleRecord& record, char* out, size_t size) {
    out[0] = 0;
    switch (chart->asteroid_label_form) {
    case 0:
        std::snprintf(out, size, "%s", record.name);
        break;
    case 1:
        std::snprintf(out, size, "%.5s", record.line1 + 2);
        break;
    case 2: {
        char digits[3] = {record.line1[9], record.line1[10], 0};
        const char* century = std::atoi(digits) < 57 ? "20" : "19";
        std::snprintf(out, size, "%s%s-%.6s", century, digits, record.line1 + 11);
        break;
    }
    default:
        break;
    }
    trim(out);
}

// The own model's initialised records of the kept element sets, each made when its set is
// first drawn and kept with the parse it was made from (a new parse starts afresh). Only
// near-earth sets are kept: which model takes a deep-space set depends on whether the
// deep-space library is bound, and that can change from one redraw to the next.
// With each kept model its last propagation, which a redraw at the same chart time (a pan, a
// zoom, a pick) takes as it stands.
struct KeptModels {
    std::shared_ptr<const TleSets> sets;
    std::vector<TleSet> parsed;    // every set read whole, once, for the redraws
    std::vector<signed char> readable;
    std::vector<SatelliteModelState> models;
    std::vector<signed char> made; // 0 not yet, 1 made, -1 deep space (initialised per draw)
    std::vector<SatellitePropagation> propagated;
};

KeptModels& kept_models() {
    static KeptModels kept;
    return kept;
}

const KeptState kept_state("satellite models", KeptState::Memory, [] { kept_models() = KeptModels{}; });

// The kept parses and models of these sets (made afresh when the sets are others).
KeptModels& kept_models_of(const std::shared_ptr<const TleSets>& sets) {
    KeptModels& kept = kept_models();
    if (kept.sets != sets) {
        kept.sets = sets;
        const size_t n = sets->size();
        kept.parsed.assign(n, TleSet{});
        kept.readable.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            kept.readable[i] = sets->read(i, &kept.parsed[i].record, &kept.parsed[i].elements) ? 1 : 0;
        kept.models.assign(n, SatelliteModelState{});
        kept.made.assign(n, 0);
        kept.propagated.assign(n, SatellitePropagation{});
    }
    return kept;
}

const SatelliteModelState* kept_model(size_t index) {
    KeptModels& kept = kept_models();
    if (kept.made[index] == 0) {
        const TleElements& elements = kept.parsed[index].elements;
        if (is_deep_space(elements) == 1) {
            kept.made[index] = -1;
        } else {
            sgp4_init(&kept.models[index], elements);
            kept.models[index].model_marker = 0.0;
            kept.made[index] = 1;
        }
    }
    return kept.made[index] > 0 ? &kept.models[index] : nullptr;
}

} // namespace

void draw_satellite_symbol(ChartState* chart, const TleRecord* record, int x, int y, int in_shadow,
                           double magnitude) {
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    int offset = 6;
    if (chart->planet_bits & 8) {
        const int step = chart->faint_limit_x10 - static_cast<int>(std::lround(10.0 * magnitude));
        offset = draw_star_dot(surface, x, y, step, kSatelliteClass);
    } else {
        char symbol[96];
        const char* configured = get_config(in_shadow ? "SHADOWED_SATELLITE" : "SATELLITE_SYM");
        if (configured && *configured) {
            std::snprintf(symbol, sizeof symbol, "%s", configured);
        } else {
            std::snprintf(symbol, sizeof symbol, "%s", kDefaultSymbol);
            symbol[0] = in_shadow ? 'k' : 'f';
        }
        draw_symbol(chart, symbol, x, y, 0, 0, 0);
        chart->key_bits |= kKeySatellite;
    }
    if (record && (chart->class_bits[kSatelliteClass] & 4)) {
        char text[80];
        satellite_label(chart, *record, text, sizeof text);
        if (text[0]) place_label(surface, text, x, y, chart->class_colours[kSatelliteClass], offset, offset);
    }
}

// One satellite at the times of `times` (ending with 0), whose observer vectors (Earth
// radii, J2000) are `observers`, propagated from a copy of `model` (the set's initialised
// model) or, when null, from a model initialised here; `kept`, given only with a model whose
// propagation depends on the time alone, holds the set's last propagation (see
// satellite_state). Returns 1 when a pick pass chose it.
static int draw_one_satellite(ChartState* chart, const TleRecord& record, const TleElements& elements,
                       const double* times, const double (*observers)[3], const SatelliteModelState* model,
                       SatellitePropagation* kept) {
    const bool picking = pick_pass(chart);
    const bool magnitude_limited = (chart->class_bits[kSatelliteClass] & 2) != 0;
    unsigned flags = SAT_SUN | SAT_SHADOW;
    double standard = 999.0;
    if (magnitude_limited || picking || (chart->planet_bits & 8)) {
        flags |= SAT_LIT | SAT_MAGNITUDE;
        if (picking) flags |= SAT_SUBPOINT;
        standard = satellite_standard_magnitude(chart, record);
        if (magnitude_limited && standard > 990.0) return 0;
    }
    // The working copy of the model is made when a propagation may need it: a redraw at the
    // chart time of the set's kept propagation (a pan) takes that propagation and copies none
    // for the sets off the chart.
    SatelliteModelState work;
    bool have_work = false;
    auto working_model = [&]() {
        if (!have_work) {
            if (model)
                work = *model;
            else
                init_satellite_model(&work, elements);
            have_work = true;
        }
        return &work;
    };
    int chosen = 0;
    for (int k = 0; times[k] != 0.0; ++k) {
        SatelliteState s;
        std::memcpy(s.v, observers[k], sizeof observers[k]);
        const bool propagated = kept && propagation_needs_no_model(times[k], elements, *kept);
        const int status = satellite_state(chart, times[k], &elements, SAT_PROPAGATE | SAT_TOPOCENTRIC | SAT_SKY,
                                           propagated ? &work : working_model(), &s, kept);
        if (status < 0 && status != -4) continue;
        const double r2 = s.v[3] * s.v[3] + s.v[4] * s.v[4] + s.v[5] * s.v[5];
        const double v2 = s.v[6] * s.v[6] + s.v[7] * s.v[7] + s.v[8] * s.v[8];
        if (r2 > kFarthestSquared || v2 < kSlowestSquared) continue;
        const double position[2] = {s.v[13], s.v[14]};
        int x = 0, row = 0;
        if (sky_to_pixel(chart, position, &x, &row) != 0) continue;
        const int y = chart->height_px - row;
        if (!(x > 0 && x < chart->width_px && y > 0 && y < chart->height_px)) continue;
        // The rest of the state needs the propagated vectors of this call: recompute in one go.
        satellite_state(chart, times[k], &elements, SAT_PROPAGATE | SAT_TOPOCENTRIC | flags, working_model(), &s, kept);
        double magnitude = 999.0;
        if (standard < 990.0) magnitude = standard + s.v[20];
        if (magnitude_limited && magnitude * 10.0 > chart->class_faint_limits[kSatelliteClass]) continue;
        if (body_disc_in_front(chart, position, s.v[12] * kEarthRadiusInAu)) continue;
        if (picking) {
            if (pick_point(chart, x, row)) {
                record_satellite_pick(chart, record);
                FoundObject& f = chart->found;
                f.ra = position[0];
                f.dec = position[1];
                f.magnitude = static_cast<int>(std::lround(magnitude * 10.0));
                f.ids[0] = static_cast<int>(s.v[12] * 63781.35);
                f.ids[1] = static_cast<int>(s.v[21] * 63781.35);
                chosen = 1;
            }
        } else {
            draw_satellite_symbol(chart, &record, x, row, s.v[18] > 0.5, magnitude);
        }
    }
    return chosen;
}

int draw_satellites(ChartState* chart, const char* tle_file, double jd, double previous_jd) {
    if (list_pass(chart)) return 0;
    FILE* cache = open_tle_cache(tle_file);
    if (!cache) return -1;
    // The sets as parsed when the cache file last changed.
    const std::shared_ptr<const TleSets> kept = kept_tle_sets(cache);
    std::fclose(cache);

    const double times[3] = {jd, previous_jd, 0.0};
    double observers[2][3];
    observer_vector(chart, jd, observers[0]);
    observer_vector(chart, previous_jd, observers[1]);
    if (chart->surface) set_pen_colour(chart->surface, chart->class_colours[kSatelliteClass]);

    KeptModels& held = kept_models_of(kept);
    int count = 0;
    for (size_t i = 0; i < held.parsed.size(); ++i) {
        if (++count % 50 == 0 && chart->abort_callback && chart->abort_callback(chart)) break;
        if (!held.readable[i]) continue;
        const TleSet& set = held.parsed[i];
        const double age = jd - set.elements.epoch;
        if (age < kept->days_before || age > kept->days_after) continue;
        const SatelliteModelState* model = kept_model(i);
        SatellitePropagation* propagated = model ? &held.propagated[i] : nullptr;
        if (draw_one_satellite(chart, set.record, set.elements, times, observers, model, propagated)) {
            current_satellite_elements() = set.elements;
            current_satellite_record() = set.record;
        }
    }
    return 0;
}
