// The pixel side of the image layer: the display stretches, the delta-coded rows, and the strip
// renderer that walks every chart row across a strip of converted pixels and sends the covered
// span out as one colour row.
#include "catalogs/image_lists.h"

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "platform/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void interpolate_corner(double out[2], const double from[2], const double to[2], long a, long b) {
    const double f = b ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
    out[0] = from[0] + (to[0] - from[0]) * f;
    out[1] = from[1] + (to[1] - from[1]) * f;
}

unsigned char stretch_16(unsigned value, int lo, int hi) {
    if (static_cast<int>(value) <= lo) return 0;
    if (static_cast<int>(value) >= hi) return 255;
    // value lies strictly between lo and hi here, so the quotient stays below 256.
    return static_cast<unsigned char>((static_cast<long>(value) - lo) * 256 / (hi - lo));
}

unsigned char stretch_float(float value, double low, double high) {
    return stretch_double(static_cast<double>(value), low, high);
}

unsigned char stretch_double(double value, double low, double high) {
    const double v = value - low;
    if (!(v >= 0)) return 0; // below the low level, or NaN
    const double range = high - low;
    if (v >= range) return 255;
    return static_cast<unsigned char>(static_cast<int>(v * 255.0 / range));
}

unsigned char stretch_int32(int32_t value, double low, double high) {
    const long long v = static_cast<long long>(value) - static_cast<long long>(std::trunc(low));
    const long long range = static_cast<long long>(std::trunc(high - low));
    if (v < 0) return 0;
    if (v >= range) return 255;
    return static_cast<unsigned char>(v * 255 / range);
}

size_t delta_row_work_size(int width) {
    // The longest coding: the first value plain, then every pixel as 0x80 and a plain value.
    return static_cast<size_t>(width) * 3 + 2;
}

int read_delta_row(uint16_t* values, unsigned char* work, int width, FILE* file) {
    unsigned char count_bytes[2];
    if (width <= 0 || std::fread(count_bytes, 1, 2, file) != 2) return -1;
    const size_t n = count_bytes[0] | (count_bytes[1] << 8);
    if (n > delta_row_work_size(width) || n < 2) return -1;
    if (std::fread(work, 1, n, file) != n) return -1;
    if (n == static_cast<size_t>(width) * 2) {
        for (int i = 0; i < width; ++i) values[i] = static_cast<uint16_t>(work[2 * i] | (work[2 * i + 1] << 8));
        return 0;
    }
    size_t at = 2;
    int value = work[0] | (work[1] << 8);
    values[0] = static_cast<uint16_t>(value);
    for (int i = 1; i < width; ++i) {
        if (at >= n) return -1;
        const unsigned char b = work[at++];
        if (b == 0x80) {
            if (at + 2 > n) return -1;
            value = work[at] | (work[at + 1] << 8);
            at += 2;
        } else {
            value += static_cast<signed char>(b);
        }
        values[i] = static_cast<uint16_t>(value);
    }
    return 0;
}

namespace {

struct Crossing {
    double x, u, v;
};

} // namespace

// The span of chart row y covered by the strip: 0 when none, else 1 with the first pixel, the
// end (exclusive) and the source position and step in 16.16 fixed point.
static int scan_image_row(const ChartState* chart, const double corners[4][2], int width, int rows, int y,
                   int* first, int* end, int64_t uv[2], int64_t step[2]) {
    // The outline in source coordinates: row-0 line, right side, last line, left side.
    const int edge_from[4] = {0, 1, 3, 2}, edge_to[4] = {1, 3, 2, 0};
    const double su[4] = {0, static_cast<double>(width), 0, static_cast<double>(width)};
    const double sv[4] = {0, 0, static_cast<double>(rows), static_cast<double>(rows)};
    Crossing hit[2];
    int hits = 0;
    for (int e = 0; e < 4; ++e) {
        const double* a = corners[edge_from[e]];
        const double* b = corners[edge_to[e]];
        const bool crosses = (y >= a[1] && y < b[1]) || (y >= b[1] && y < a[1]);
        if (!crosses) continue;
        if (hits == 2) return 0;
        const double t = (y - a[1]) / (b[1] - a[1]);
        const int i = edge_from[e], j = edge_to[e];
        hit[hits++] = {a[0] + (b[0] - a[0]) * t, su[i] + (su[j] - su[i]) * t, sv[i] + (sv[j] - sv[i]) * t};
    }
    if (hits != 2) return 0;
    if (hit[1].x < hit[0].x) std::swap(hit[0], hit[1]);
    const Crossing& l = hit[0];
    const Crossing& r = hit[1];
    if (l.x >= chart->width_px || r.x <= 0) return 0;
    const double span = r.x - l.x;
    const double du = span > 0 ? (r.u - l.u) / span : 0.0, dv = span > 0 ? (r.v - l.v) / span : 0.0;
    const int x0 = l.x < 0 ? 0 : static_cast<int>(std::ceil(l.x));
    const int x1 = std::min(static_cast<int>(r.x) + 1, chart->width_px);
    if (x1 <= x0) return 0;
    *first = x0;
    *end = x1;
    uv[0] = std::llround((l.u + (x0 - l.x) * du) * 65536.0);
    uv[1] = std::llround((l.v + (x0 - l.x) * dv) * 65536.0);
    step[0] = std::llround(du * 65536.0);
    step[1] = std::llround(dv * 65536.0);
    return 1;
}

void draw_image_rows(ChartState* chart, const double corners[4][2], const unsigned char* pixels,
                     int width, int rows, unsigned char* row, int channel) {
    DrawSurface* surface = chart->surface;
    if (!surface || width <= 0 || rows <= 0) return;
    const int bytes = channel == 1 ? 3 : 1;
    const DeviceContext* dc = surface->ps_file ? nullptr : surface->dc;
    for (int y = 0; y < chart->height_px; ++y) {
        int x0 = 0, x1 = 0;
        int64_t uv[2], step[2];
        if (!scan_image_row(chart, corners, width, rows, y, &x0, &x1, uv, step)) continue;
        unsigned char* out = row;
        for (int x = x0; x < x1; ++x, uv[0] += step[0], uv[1] += step[1], out += 3) {
            // The source pixel nearest to the position, kept inside the image at its edges.
            const long long u = std::clamp<long long>(uv[0] >> 16, 0, width - 1);
            const long long v = std::clamp<long long>(uv[1] >> 16, 0, rows - 1);
            const unsigned char* p = pixels + (v * width + u) * bytes;
            if (channel == 1) {
                std::memcpy(out, p, 3);
                continue;
            }
            const int plate = p[0];
            if (channel == 0) {
                out[0] = out[1] = out[2] = static_cast<unsigned char>(plate);
                continue;
            }
            const int screen = dc ? dc->get_pixel(x, y) : 0;
            const int sr = screen < 0 ? 0 : colour_red(screen), sb = screen < 0 ? 0 : colour_blue(screen);
            if (channel == 2) {
                out[0] = static_cast<unsigned char>(sr);
                out[1] = static_cast<unsigned char>((plate + sr) / 2);
                out[2] = static_cast<unsigned char>(plate);
            } else if (channel == 4) {
                out[0] = static_cast<unsigned char>(sr);
                out[1] = static_cast<unsigned char>(plate);
                out[2] = static_cast<unsigned char>(sb);
            } else {
                out[0] = static_cast<unsigned char>(plate);
                out[1] = static_cast<unsigned char>((plate + sb) / 2);
                out[2] = static_cast<unsigned char>(sb);
            }
        }
        draw_rgb_row(surface, x0, y, x1 - x0, row);
    }
}
