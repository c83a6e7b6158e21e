// The grid records as a whole: the frame of each grid's coordinate system, the automatic
// step table, and the loop over the eight records that the redraw driver calls, with the
// display switches, the horizon-lifted zero circle and the pick result.
#include "layers/grids.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

GridPickState grid_pick = {-1, 0, 0, {0, 0, 0, 0}};
double grid_dec_offset = 0.0;
int grid_side_mode = 0;
int grid_aborted = 0;
const KeptState kept_state("grid pick", KeptState::Memory, [] {
    grid_pick = {-1, 0, 0, {0, 0, 0, 0}};
    grid_dec_offset = 0.0;
    grid_side_mode = 0;
    grid_aborted = 0;
});

namespace {

constexpr double kUnitsPerArcminute = 1666.6666666666667;
constexpr double kUnitsPerTimeSecond = 416.6666666666667;
constexpr double kUnitsPerRadian = 5729577.951308233;
constexpr double kWidestStep = kMostGridStep; // cap of an automatic step, units

// A record drawn in the chart's own input frame (J2000 equatorial), without a frame matrix.
bool is_standard(const GridSpec& g) {
    return g.epoch == 2000.0 && g.epoch_code == 'J' && g.system == 0;
}

bool is_screen(const DrawSurface* s) {
    return s && s->output_kind == 0 && !s->ps_file;
}

// Adds one to the pick tie accumulator of the label module and offers the nearest grid
// segment as a candidate: pick_segment measures the cursor against the same segment the grid
// lines found nearest, so h = sqrt(1 + 1.1 d) + tie as for every line pick. Without a
// measured segment a point far beyond any accepted distance is offered, which only advances
// the accumulator. Returns true when the grid became the best candidate.
bool offer_grid_pick(ChartState* chart) {
    const int extra0 = chart->found.extra[0], extra1 = chart->found.extra[1];
    bool taken;
    if (grid_pick.distance >= 0) {
        taken = pick_segment(chart, grid_pick.seg[0], grid_pick.seg[1], grid_pick.seg[2],
                             grid_pick.seg[3]) != 0;
    } else {
        const int far_x = chart->found.cursor_x + 32000, far_y = -32000;
        taken = pick_segment(chart, far_x, far_y, far_x, far_y) != 0;
    }
    chart->found.extra[0] = extra0;
    chart->found.extra[1] = extra1;
    return taken && grid_pick.distance >= 0;
}

// The zero-latitude circle of a record with its ticks spaced by the record's dec_step (the
// steps are exchanged so that the single parallel takes the tick spacing along it). Record
// 6 is lifted to the visible horizon.
void draw_zero_circle(ChartState* chart, int index, GridSpec* g, const int box[4]) {
    if (!(box[1] <= 0 && 0 <= box[3])) return;
    std::swap(g->ra_step, g->dec_step);
    const int lo[2] = {box[0], 0}, hi[2] = {box[2], 1};
    if (chart->surface) set_pen_colour(chart->surface, g->colour);
    if (index == 6) grid_dec_offset = horizon_altitude(chart);
    draw_grid_lines(chart, lo, hi, g);
    draw_grid_ticks(chart, lo, hi, g);
    std::swap(g->ra_step, g->dec_step);
    grid_dec_offset = 0.0;
}

// Reads the integer at the start of text (after blanks), as atoi does, 0 for none.
int leading_int(const char* text) {
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

} // namespace

bool grid_poll_abort(ChartState* chart, int* counter) {
    const int n = (*counter)++;
    if (n % 10 != 0 || !chart->abort_callback) return false;
    if (chart->abort_callback(chart) == 0) return false;
    grid_aborted = 1;
    return true;
}

int grid_loop_step(double step) {
    if (!(step >= 1.0)) return 0;
    if (step > 2147483647.0) return 2147483647;
    return static_cast<int>(step);
}

int set_grid_frame(ChartState* chart, int index, int box[4]) {
    Projection& p = chart->projection;
    const GridSpec& g = chart->grids[index];
    // Epoch year of the grid: Besselian, of the chart date, or Julian.
    double year = g.epoch;
    if (g.epoch_code == 'B')
        year = besselian_to_julian_year(g.epoch);
    else if (g.epoch_code == 'D')
        year = 2000.0 + (chart->chart_jd - kJ2000) * 0.0027378507871321013;
    // The matrix takes grid-system positions to the chart's input frame (equatorial J2000).
    // The projection only reads it; the caller's matrix behind the pointer is writable.
    auto* m = const_cast<double(*)[3]>(p.frame_matrix);
    int result = 0;
    if (m) {
        switch (g.system) {
        case 0:
            precession_matrix(m, year, 2000.0);
            break;
        case 1:
            ecliptic_matrix(m, kJ2000 + (year - 2000.0) * 365.25);
            invert_rotation_matrix(m);
            break;
        case 2:
            horizon_matrix(chart, chart->chart_jd, m);
            if (chart->site_text[0] != '\0' && chart->site_text[0] != 'f') result = -1;
            break;
        case 3:
        case 4: {
            const double* f = g.system == 3 ? grid_frame3_matrix() : grid_frame4_matrix();
            std::memcpy(m, f, 9 * sizeof(double));
            invert_rotation_matrix(m);
            break;
        }
        default:
            break;
        }
    }
    prepare_projection(&p);
    // The box corners in the grid system; the RA unit value falls as the engine RA rises.
    const double lo[2] = {p.box_ra_min, p.box_dec_min};
    const double hi[2] = {p.box_ra_max, p.box_dec_max};
    radec_to_units(box, lo);
    radec_to_units(box + 2, hi);
    std::swap(box[0], box[2]);
    return result;
}

void parse_grid_step(int ra_values[kGridStepCount], int dec_values[kGridStepCount]) {
    for (int i = 0; i < kGridStepCount; ++i) {
        const char* text = get_text_string(kGridStepFirstText + i);
        ra_values[i] = dec_values[i] = 0;
        if (!text) continue;
        const size_t len = std::strlen(text);
        // Latitude: arcminutes at the start, degrees when character 5 is 'z'.
        dec_values[i] = leading_int(text);
        if (len > 5 && text[5] == 'z') dec_values[i] *= 60;
        // Longitude: seconds of time from character 6, minutes ('m') or hours ('h') by
        // character 15.
        if (len > 6) ra_values[i] = leading_int(text + 6);
        if (len > 15 && text[15] == 'm') ra_values[i] *= 60;
        if (len > 15 && text[15] == 'h') ra_values[i] *= 3600;
    }
}

void time_step_value(GridSpec* spec, int /*system*/, int ra_number, int dec_number) {
    int ra_values[kGridStepCount], dec_values[kGridStepCount];
    parse_grid_step(ra_values, dec_values);
    if (ra_number >= 0 && ra_number < kGridStepCount)
        spec->ra_step = ra_values[ra_number] * kUnitsPerTimeSecond;
    if (dec_number >= 0 && dec_number < kGridStepCount)
        spec->dec_step = dec_values[dec_number] * kUnitsPerArcminute;
}

void nearest_grid_step(const double steps[2], int /*system*/, int* ra_number, int* dec_number) {
    // Units to seconds of time (RA) and arcminutes (dec), rounded; kept finite and in range.
    auto rounded = [](double v) {
        v = 0.5 + v;
        if (!(v > -1e9)) return -1000000000L;
        if (v > 1e9) return 1000000000L;
        return static_cast<long>(std::trunc(v));
    };
    const long a = rounded(0.0024 * steps[0]);
    const long b = rounded(0.0006 * steps[1]);
    int ra_values[kGridStepCount], dec_values[kGridStepCount];
    parse_grid_step(ra_values, dec_values);
    int best_ra = 0, best_dec = 0;
    for (int i = 1; i < kGridStepCount; ++i) {
        if (std::labs(ra_values[i] - a) < std::labs(ra_values[best_ra] - a)) best_ra = i;
        if (std::labs(dec_values[i] - b) < std::labs(dec_values[best_dec] - b)) best_dec = i;
    }
    if (ra_number) *ra_number = best_ra;
    if (dec_number) *dec_number = best_dec;
}

int prepare_grid_spacing(ChartState* chart, int index, int* ra_number, int* dec_number) {
    const GridSpec& g = chart->grids[index];
    const Projection& p = chart->projection;
    if (ra_number && dec_number) {
        // The chart centre in the grid's system (frame types by system).
        static const int kFrameType[5] = {1, 3, 2, 4, 5};
        const int type = g.system >= 0 && g.system < 5 ? kFrameType[g.system] : 1;
        const double centre[2] = {p.centre_ra, p.centre_dec};
        double converted[2] = {centre[0], centre[1]};
        convert_frame(chart, converted, centre, type);
        // Wanted steps in units: the wanted pixel spacing over the scale (pixels per radian);
        // meridians widen by 1 / cos(latitude) so that they stay as far apart on the sky.
        double dec_wanted = std::fabs(g.pixel_spacing / p.scale) * kUnitsPerRadian;
        if (!(dec_wanted <= kWidestStep)) dec_wanted = kWidestStep;
        double ra_wanted = dec_wanted / (std::cos(converted[1]) + 0.00001);
        if (!(ra_wanted <= kWidestStep)) ra_wanted = kWidestStep;
        const double steps[2] = {ra_wanted, dec_wanted};
        nearest_grid_step(steps, g.system, ra_number, dec_number);
    }
    if (drawing_pass(chart) && chart->surface) {
        // Tick arm: 1.5 character heights in units at the current scale.
        const double t = std::fabs(chart->surface->char_height * 8594366.92696235 / p.scale);
        chart->grid_label_spacing = t < 2147483647.0 ? static_cast<int>(t) : 2147483647;
    }
    return 0;
}

double grid_spacing_px(ChartState* chart, int index) {
    GridSpec& g = chart->grids[index];
    g.pixel_spacing = std::fabs(g.dec_step * chart->projection.scale * 1.7453292519943294e-7);
    return g.pixel_spacing;
}

int draw_grids(ChartState* chart, const int box_lo[2], const int box_hi[2]) {
    const int count = chart->earth_map ? 4 : kGridCount;
    DrawSurface* surface = chart->surface;
    Projection& p = chart->projection;
    grid_aborted = 0;
    for (int index = 0; index < count; ++index) {
        if (chart->abort_callback && chart->abort_callback(chart)) break;
        GridSpec* g = &chart->grids[index];
        if (g->kind == 0) continue;

        double matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        int box[4] = {box_lo[0], box_lo[1], box_hi[0], box_hi[1]};
        const bool standard = is_standard(*g);
        bool drawn = true;
        if (!standard) {
            p.frame_matrix = matrix;
            if (set_grid_frame(chart, index, box) != 0) drawn = false;
        }

        // Only a drawing pass on the screen sets the automatic steps: a pick or list pass
        // measures the chart as the screen last drew it and must leave the steps that the
        // next page (of its own scale) draws with.
        if (g->auto_step && chart->zoom_freeze == 0 && is_screen(surface) &&
            drawing_pass(chart)) {
            int ra_number = 0, dec_number = 0;
            prepare_grid_spacing(chart, index, &ra_number, &dec_number);
            time_step_value(g, g->system, ra_number, dec_number);
        } else {
            prepare_grid_spacing(chart, index, nullptr, nullptr);
        }

        if (!drawing_pass(chart))
            grid_pick.distance = -1;
        else if (surface)
            set_pen_colour(surface, g->colour);

        if (chart->earth_map && g->system != 0) drawn = false;
        if (chart->geocentric && g->system == 2) drawn = false;
        if (index == 6 && (chart->horizon_bits & 1)) drawn = false;

        if (drawn) {
            const int lo[2] = {box[0], box[1]}, hi[2] = {box[2], box[3]};
            switch (g->kind) {
            case 1:
                draw_grid_ticks(chart, lo, hi, g);
                break;
            case 2:
                draw_grid_lines(chart, lo, hi, g);
                break;
            case 3:
                // Ticks on all four edges first, then the labels on the chosen edges.
                g->kind = 4;
                draw_grid_edge_labels(chart, g);
                g->kind = 3;
                if (!grid_aborted) draw_grid_edge_labels(chart, g);
                break;
            case 4:
                draw_grid_edge_labels(chart, g);
                break;
            case 5:
                draw_zero_circle(chart, index, g, box);
                break;
            default:
                break;
            }
        }

        p.frame_matrix = nullptr;
        if (!standard) prepare_projection(&p);

        if (!drawing_pass(chart) && offer_grid_pick(chart)) {
            chart->found.found_x = static_cast<int16_t>(grid_pick.x);
            chart->found.found_y = static_cast<int16_t>(chart->height_px - grid_pick.y);
            chart->found.kind = kKindMarking;
            chart->found.detail = -1;
            chart->found.number = index > 4 ? index - 1 : index;
        }
        if (grid_aborted) break;
    }
    return 0;
}
