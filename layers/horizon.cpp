// The horizon layer's entry, the ground fill below the visible horizon, the marks files of
// an observer body, the hidden-position test and the feature switches of the chart API.
#include "layers/horizon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "layers/daylight.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/frames.h"
#include "layers/grids.h"
#include "engine/core/heap.h"
#include "engine/core/kept_files.h"
#include "layers/marks.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// A whole file that loads (by the local-copy rule, as load_whole_file), or null: a tracked
// block the caller frees. The legend's position text and the ground ask for the horizon and
// object files at every redraw: they are read from the copy kept while the file is unchanged.
char* load_text(const char* path) {
    if (!path || !*path) return nullptr;
    FILE* f = open_kept_local_copy(path);
    if (!f) return nullptr;
    long length = 0;
    char* text = load_whole_stream(f, path, &length);
    if (text && length == 0) {
        TRACKED_FREE(text);
        return nullptr;
    }
    return text;
}

} // namespace

void horizon_file_names(int body, char** horizon_text, char** objects_text) {
    *horizon_text = *objects_text = nullptr;
    char key[32];
    // 1. The files the configuration names for this body.
    std::snprintf(key, sizeof key, "HORIZON_%d", body);
    if (char* h = load_text(get_config(key))) {
        *horizon_text = h;
        std::snprintf(key, sizeof key, "OBJECT_%d", body);
        char* o = load_text(get_config(key));
        *objects_text = o ? o : load_text("text\\objects.dat");
        return;
    }
    // 2. The numbered files of a body other than the Earth.
    if (body != 3) {
        char name[40];
        std::snprintf(name, sizeof name, "text\\horizo%02d.dat", body);
        if (char* h = load_text(name)) {
            *horizon_text = h;
            std::snprintf(name, sizeof name, "text\\object%02d.dat", body);
            *objects_text = load_text(name);
            return;
        }
    }
    // 3. The shared files.
    *horizon_text = load_text("text\\horizon.dat");
    *objects_text = load_text("text\\objects.dat");
}

void draw_ground_fill(ChartState* chart, int colour) {
    if (!drawing_pass(chart) || !chart->surface) return;
    const Projection& p = chart->projection;
    const double a = horizon_altitude(chart);
    // The sky box (horizon frame) widened by a tenth of its span on every side.
    const double lon_span = p.box_ra_max - p.box_ra_min, lat_span = p.box_dec_max - p.box_dec_min;
    const double left = p.box_ra_min - lon_span / 10, right = p.box_ra_max + lon_span / 10;
    double bottom = p.box_dec_min - lat_span / 10;
    double top = std::min(p.box_dec_max + lat_span / 10, a);
    if (bottom > a) return;
    double h = top - bottom;
    if (h > 0.5235987755982988) {
        top = a;
        bottom = -kPi / 2;
        h = a + kPi / 2;
    }
    const double width = right - left;
    double dl = width, dh = h;
    if (width > 0.3141592653589793) dl = width / std::ceil(width * 3.183098861837907);
    if (h > 0.3141592653589793) dh = h / std::ceil(h * 3.183098861837907);
    if (!(dl > 0) || !(dh > 0)) return;
    constexpr int kMaxTopPoints = 64;
    int pix[4 + kMaxTopPoints][2];
    for (double row = top; row - dh / 2 > bottom; row -= dh) {
        const double low = std::max(row - dh, -kPi / 2);
        for (double lon = left; lon + dl / 2 < right; lon += dl) {
            double pts[4 + kMaxTopPoints][2] = {
                {lon + dl, row}, {lon + dl, low}, {lon, low}, {lon, row}};
            int count = 4;
            if (row == a && dl > 0.10471975511965977) {
                const int k =
                    std::min(kMaxTopPoints, static_cast<int>(std::ceil(dl * 9.549296585513721)));
                for (int j = 1; j < k; ++j) {
                    pts[count][0] = lon + j * dl / k;
                    pts[count][1] = a;
                    ++count;
                }
            }
            bool all_far = true, wrapped = false;
            for (int i = 0; i < count; ++i) {
                const int status = sky_to_pixel(chart, pts[i], &pix[i][0], &pix[i][1]);
                if (chart->projection.wrapped) wrapped = true;
                if (i < 4 && status != -1) all_far = false;
            }
            if (!all_far && !wrapped) draw_polygon(chart->surface, colour, count, pix, 0);
        }
    }
}

int ground_colour(const ChartState* chart) {
    const DrawSurface* s = chart->surface;
    if (!s) return chart->horizon_colour;
    const int bg = s->background;
    if (colour_red(bg) + colour_green(bg) + colour_blue(bg) <= 384) return chart->horizon_colour;
    // A light ground under a light sky (black on white, a printed page): the horizon colour
    // as a pale tint, so that the dark labels and stars over it stay readable.
    constexpr int kPaleTint = 216; // of 256 toward white
    return blend_colour(chart->horizon_colour & 0xFFFFFF, 0xFFFFFF, kPaleTint);
}

int draw_horizon(ChartState* chart, int pass) {
    if (chart->earth_map || chart->geocentric || !drawing_pass(chart)) return 0;
    Projection& p = chart->projection;
    double frame[3][3];
    p.frame_matrix = frame;
    int box[4];
    if (set_grid_frame(chart, 6, box) != 0) {
        p.frame_matrix = nullptr;
        prepare_projection(&p);
        return 0;
    }
    if (pass == 1) {
        if (chart->horizon_bits & 1) draw_ground_fill(chart, ground_colour(chart));
        if (chart->horizon_bits & 2) {
            char *horizon = nullptr, *objects = nullptr;
            horizon_file_names(chart->observer_body, &horizon, &objects);
            if (horizon) run_marks_text(chart, horizon, objects, 0, horizon_altitude(chart), 1);
            if (horizon) TRACKED_FREE(horizon);
            if (objects) TRACKED_FREE(objects);
        }
    } else if (pass == 0 && chart->surface && chart->surface->display_mode == 4 &&
               chart->observer_body == 3) {
        draw_daylight_sky(chart);
    }
    p.frame_matrix = nullptr;
    prepare_projection(&p);
    return 0;
}

int horizon_hit_test(ChartState* chart, const double position[2]) {
    // The files first: without a horizon nothing hides the position, and the chart's frame
    // is not turned to the horizon for nothing (the legend asks at every redraw).
    char *horizon = nullptr, *objects = nullptr;
    horizon_file_names(chart->observer_body, &horizon, &objects);
    if (!horizon) {
        if (objects) TRACKED_FREE(objects);
        return 0;
    }
    Projection saved = chart->projection;
    Projection& p = chart->projection;
    double m[3][3];
    p.centre_ra = position[0];
    p.centre_dec = position[1];
    horizon_matrix(chart, chart->chart_jd, m);
    p.frame_matrix = m;
    prepare_projection(&p);
    p.box_ra_min = p.box_ra_max = position[0];
    p.box_dec_min = p.box_dec_max = position[1];
    const Pass pass = chart->pass_mode;
    chart->pass_mode = Pass::kPick;
    const int result = run_marks_text(chart, horizon, objects, 0, horizon_altitude(chart), 1);
    chart->pass_mode = pass;
    TRACKED_FREE(horizon);
    if (objects) TRACKED_FREE(objects);
    chart->projection = saved;
    if (chart->projection.chart_matrix)
        chart->projection.chart_matrix = chart->projection.chart_matrix_copy;
    return result;
}

int marks_feature_enabled(ChartState* chart, int feature) {
    static constexpr int kGridRecords[7] = {0, 1, 2, 3, 5, 6, 7};
    if (feature < 0 || feature > 11) return -1;
    if (feature <= 6) return chart->grids[kGridRecords[feature]].kind != 0 ? 1 : 0;
    switch (feature) {
    case 7:
        return (chart->misc_bits & kMiscCentreMark) ? 1 : 0;
    case 8:
        return chart->field_circle_diameters[0] > 0 ? 1 : 0;
    case 9:
        return (chart->feature_bits & kFeatureCrossHair) ? 1 : 0;
    case 10:
        return (chart->feature_bits & kFeatureBorder) ? 1 : 0;
    default:
        return (chart->misc_bits & kMiscCcdFrames) ? 1 : 0;
    }
}
