// The chart's field as a cap: see field_cap.h.
#include "engine/chart/field_cap.h"

#include <algorithm>
#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"

bool chart_field_cap(const ChartState* chart, double margin_px, double centre[3], double* radius) {
    const Projection& p = chart->projection;
    if (!is_azimuthal_type(p.type) || p.linear_scale != 0.0)
        return false;
    auto unit_vector_at = [&p](double x, double y, double out[3]) {
        const double in[2] = {x, y};
        double pos[2];
        if (unproject_point(&p, pos, in) != 0 || !std::isfinite(pos[0]) || !std::isfinite(pos[1]))
            return false;
        out[0] = std::cos(pos[1]) * std::cos(pos[0]);
        out[1] = std::cos(pos[1]) * std::sin(pos[0]);
        out[2] = std::sin(pos[1]);
        return true;
    };
    // The pole of the projection: the point that projects to the plane's origin, before the
    // shift that puts the chart's centre on its pixel.
    if (!unit_vector_at(p.offset_x, p.offset_y, centre)) return false;
    const double m = margin_px, w = chart->width_px, h = chart->height_px;
    const double corners[8][2] = {{-m, -m},         {w + m, -m},    {-m, h + m},    {w + m, h + m},
                                  {p.view_x0, p.view_y0}, {p.view_x1, p.view_y0},
                                  {p.view_x0, p.view_y1}, {p.view_x1, p.view_y1}};
    double widest = 0.0;
    for (const auto& corner : corners) {
        double v[3];
        if (!unit_vector_at(corner[0], corner[1], v)) return false;
        const double c = centre[0] * v[0] + centre[1] * v[1] + centre[2] * v[2];
        widest = std::max(widest, std::acos(std::clamp(c, -1.0, 1.0)));
    }
    *radius = widest;
    return true;
}
