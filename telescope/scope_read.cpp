// The chart's telescope read and the telescope marker.
#include "telescope/scope_read.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "telescope/alignment.h"
#include "telescope/encoder_box.h"
#include "telescope/nexstar_link.h"
#include "telescope/scope_location.h"
#include "telescope/scope_port.h"
#include "telescope/scope_types.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

int g_marker_x = -1000, g_marker_y = 0;
// The mount's position at the last read (J2000, minus the right ascension, radians): a redraw
// of the chart puts the marker back there without waiting for the next read.
double g_mount_position[2] = {0.0, 0.0};
bool g_mount_known = false;

const char* marker_symbol() {
    const char* symbol = get_config("SCOPE_SYM");
    return symbol[0] ? symbol : "c5;m-72,0;l72,0;m0,-72;l0,72;e0,0,48;";
}

// Draws the marker in XOR mode at (x, y) and again at the last pixel (which erases it there),
// then remembers (x, y).
void move_marker(ChartState* chart, int x, int y) {
    if (chart->surface) {
        const char* symbol = marker_symbol();
        set_xor_mode(chart->surface, 1);
        draw_symbol(chart, symbol, x, y, 0.0, 0.0, 0.0);
        if (g_marker_x != -1000) draw_symbol(chart, symbol, g_marker_x, g_marker_y, 0.0, 0.0, 0.0);
        set_xor_mode(chart->surface, 0);
    }
    g_marker_x = x;
    g_marker_y = y;
}

// Engine parameter 53 is cleared while the mount is read (no clock or display tick may start
// another read meanwhile) and restored whatever happens.
struct DisplayBitsHold {
    ChartState* chart;
    int saved;
    explicit DisplayBitsHold(ChartState* c) : chart(c), saved(get_param_int(c, kParamClockBits)) {
        set_param_int(c, kParamClockBits, 0);
    }
    ~DisplayBitsHold() { set_param_int(chart, kParamClockBits, saved); }
};

} // namespace

int read_telescope_position(ChartState* chart, double position[2], bool* has_position) {
    if (has_position) *has_position = false;
    if (!chart) return kScopeUnreadable;
    const ScopeSettings s = scope_settings(chart);
    DisplayBitsHold hold(chart);
    int status = kScopeUnreadable;
    switch (s.scope_type) {
    case kScopeLx200:
    case kScopeSkyComm:
    case kScopeProgram:
    case kScopeBridge:
    case kScopeLx200Readout:
        status = get_scope_loc(s.port, s.scope_type, position);
        break;
    case kScopeTypedEncoders:
    case kScopeEncoderBox: {
        int counts[2] = {0, 0};
        status = read_encoder_counts(chart, counts);
        // The encoders map to the sky through the alignment of chart 0.
        ChartState* first = chart_at(0);
        if (status == 0 && (!first || guarded_by_engine_policy([&] {
                                return encoders_to_sky(first, counts[0], counts[1], position);
                            }) != 0))
            status = kScopeUnmapped;
        break;
    }
    case kScopeNexStar: {
        uint16_t v[2] = {0, 0};
        if (get_nexstar_loc(s.port, v) != 0) return kScopeUnreadable;
        position[0] = -static_cast<double>(v[0]) * 2.0 * kPi / 65536.0;
        position[1] = static_cast<double>(static_cast<int16_t>(v[1])) * 2.0 * kPi / 65536.0;
        status = 0;
        break;
    }
    case kScopeDigitCoded:
        return 0; // a send-only controller has no position to give
    default:
        return kScopeUnreadable;
    }
    if (status == 0 && has_position) *has_position = true;
    return status;
}

int draw_scope_marker(ChartState* chart, int flag) {
    if (flag == 0) {
        g_marker_x = -1000;
        return 0;
    }
    int x = 0, y = 0;
    if (flag == 2) {
        // A fresh chart image: the marker again where the mount was last read.
        if (!g_mount_known || sky_to_pixel(chart, g_mount_position, &x, &y) != 0) return 0;
        if (x != g_marker_x || y != g_marker_y) move_marker(chart, x, y);
        return 0;
    }
    double p[2];
    bool has_position = false;
    ChartState* reader = chart_at(0) ? chart_at(0) : chart;
    if (read_telescope_position(reader, p, &has_position) != 0 || !has_position) return 0;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return 0;
    g_mount_position[0] = p[0];
    g_mount_position[1] = p[1];
    g_mount_known = true;
    auto recentre = [&] {
        chart->projection.centre_ra = p[0];
        chart->projection.centre_dec = p[1];
        return -1;
    };
    if (sky_to_pixel(chart, p, &x, &y) != 0) return recentre();
    move_marker(chart, x, y);

    const char* margin_text = get_config("SCOPE_MARGIN");
    const double m = margin_text[0] ? std::atof(margin_text) * 0.5 : 0.25;
    const double w = chart->width_px, h = chart->height_px;
    if (x >= m * w && x <= w - m * w && y >= m * h && y <= h - m * h) return 0;
    return recentre();
}
