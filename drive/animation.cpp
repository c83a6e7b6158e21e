// Motion of the view offset, the animation step and the chart caption. The animation step
// leans on exclusive-or drawing: each moving layer draws its old picture again (which erases
// it) and then the new one, so the fixed sky is never redrawn.
#include "drive/animation.h"
#include "drive/layer_order.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "layers/legend.h"
#include "layers/site_texts.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "platform/gdi.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double SECOND_IN_DAYS = 1.1574074074074073e-05;

// Appends text to out (size bytes), cutting what does not fit.
void append(char* out, size_t size, const char* text) {
    const size_t used = std::strlen(out);
    if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text ? text : "");
}

constexpr size_t CAPTION_SIZE = 160;

} // namespace

int advance_motion_state(ChartState* chart, double jd) {
    if (jd == chart->motion_jd) return 0;
    // Uniform acceleration over dt days: x += v dt + a dt^2 / 2, v += a dt.
    const double dt = jd - chart->motion_jd;
    for (int k = 0; k < 3; ++k) {
        chart->view_offset[k] +=
            dt * chart->view_velocity[k] + dt * dt / 2 * chart->view_acceleration[k];
        chart->view_velocity[k] += dt * chart->view_acceleration[k];
    }
    chart->motion_jd = jd;
    return 0;
}

int animate_step(ChartState* chart) {
    if (!(chart->clock_bits & kClockMode)) return 0;
    DrawSurface* surface = chart->surface;
    const double t_old = chart->chart_jd;
    const bool clock = (chart->clock_bits & kClockHoldNow) != 0;
    const double t = clock ? clock_jd() : chart->chart_jd + chart->animation_step;
    // Holding near the clock: a step below the tolerance changes nothing, not even the time.
    if (clock && std::fabs(t - chart->chart_jd) < chart->clock_tolerance * SECOND_IN_DAYS) return 0;

    chart->chart_jd = t;
    if (surface && surface->dc && !surface->ps_file)
        surface->dc->set_background_colour(surface->background);
    const bool screen = surface && surface->output_kind == 0 && !surface->ps_file;
    if (screen && chart->followed_object == 0) surface->pass_bits = 3;

    LayerRun run;
    run.chart = chart;
    run.step_from_jd = t_old;
    run.step_to_jd = t;
    for (const LayerRow& row : layer_order())
        if (row_steps(row, run)) row.step(run);
    if (surface) {
        place_label(surface, nullptr, 0, 0, -1, 0, 0);
        surface->pass_bits = 0;
        set_xor_mode(surface, 0);
        set_text_background(surface, 0);
    }
    if ((chart->feature_bits & kFeatureLegend) && (chart->legend_bits & kLegendDateTime))
        draw_legend(chart, nullptr, -1.0);
    return 0;
}

int chart_caption(ChartState* chart, char* out) {
    out[0] = 0;
    // The place.
    if (chart->earth_map) {
        // no place on the Earth map
    } else if (chart->site_text[0]) {
        append(out, CAPTION_SIZE, chart->site_text + 1);
    } else if (chart->geocentric && chart->observer_body == 3) {
        append(out, CAPTION_SIZE, text_string(1124));
    } else if (const std::string name = site_place_name(chart); !name.empty()) {
        append(out, CAPTION_SIZE, name.c_str());
    } else if (chart->observer_body == 3) {
        // The site longitude is stored west positive; the formatter takes east-positive
        // degrees (as the legend gives it), reduced to -180..180.
        char longitude[128] = "", latitude[128] = "";
        const double tolerance = 0.00034906585039886593;
        format_angle_flags(longitude, wrap_angle(-chart->site_longitude) * 180.0 / kPi,
                           chart->place_format, tolerance, 0);
        format_angle_flags(latitude, chart->site_latitude * 180.0 / kPi, chart->place_format, tolerance,
                           1);
        append(out, CAPTION_SIZE, longitude);
        append(out, CAPTION_SIZE, " ");
        append(out, CAPTION_SIZE, latitude);
    } else {
        append(out, CAPTION_SIZE, body_name(chart->observer_body));
    }
    if (out[0]) append(out, CAPTION_SIZE, "     ");

    // The time in the chart's zone (0.1 is the code of a scale shown as a time of day).
    int flags = chart->time_format;
    if (chart->zone_code > 0.0999 && chart->zone_code < 0.1011) flags += 0x4000;
    char when[kFormatJdSize];
    format_jd(when, time_to_zone(chart, chart->chart_jd), flags);
    append(out, CAPTION_SIZE, when);
    append(out, CAPTION_SIZE, " ");
    char zone[sizeof chart->zone_name + 1];
    std::snprintf(zone, sizeof zone, "%.*s", static_cast<int>(sizeof chart->zone_name),
                  chart->zone_name);
    append(out, CAPTION_SIZE, zone);
    return 0;
}
