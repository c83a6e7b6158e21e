// The chart's field as a cap: every direction that the azimuthal types put inside the chart
// widened by the margin lies within the cap, whatever the field's width, mirroring, turn,
// chart frame or the centre's place on the chart, and the cap is no wider than the farthest
// such direction needs; the other types get no cap.
#include "engine/chart/field_cap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Rotation about the axis (1, 1, 1)/sqrt(3) by 0.5 radian: a chart frame unlike the input's.
void turned_frame(double m[3][3]) {
    const double a = 0.5, c = std::cos(a), s = std::sin(a), t = 1 - c, k = 1 / std::sqrt(3.0);
    const double r[3][3] = {{t * k * k + c, t * k * k - s * k, t * k * k + s * k},
                            {t * k * k + s * k, t * k * k + c, t * k * k - s * k},
                            {t * k * k - s * k, t * k * k + s * k, t * k * k + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

std::unique_ptr<ChartState> chart_of(int type, double field_deg, int mirrored, double rotation, bool framed,
                                     double centre_x = kWidth / 2.0) {
    auto chart = std::make_unique<ChartState>();
    chart->width_px = kWidth;
    chart->height_px = kHeight;
    Projection& p = chart->projection;
    p.type = type;
    p.centre_ra = -83.8 * kDegToRad;
    p.centre_dec = 5 * kDegToRad;
    p.view_x1 = kWidth;
    p.view_y1 = kHeight;
    p.centre_x = centre_x;
    p.centre_y = kHeight / 2.0;
    p.scale = kWidth / (field_deg * kDegToRad);
    p.mirrored = mirrored;
    p.rotation = rotation;
    if (framed) {
        double m[3][3];
        turned_frame(m);
        set_second_rotation(&p, m);
    }
    prepare_projection(&p);
    return chart;
}

TEST(FieldCap, HoldsEveryDirectionTheWidenedChartShows) {
    struct Case {
        int type;
        double field_deg;
        int mirrored;
        double rotation;
        bool framed;
        double centre_x = kWidth / 2.0; // the centre's pixel column
    };
    const Case cases[] = {
        {kProjStereographic, 1, 0, 0, false},          {kProjStereographic, 5, 1, 0.3, false},
        {kProjStereographic, 30, 0, 0, true},          {kProjAzimuthalEquidistant, 1, 1, -1.1, false},
        {kProjAzimuthalEquidistant, 20, 0, 0, true},   {kProjOrthographic, 2, 0, 0.7, false},
        {kProjOrthographic, 40, 1, 0, true},           {kProjGnomonic, 3, 0, 0, false},
        {kProjGnomonic, 25, 1, 2.0, true},              {kProjStereographic, 2, 0, 0, false, 150},
        {kProjAzimuthalEquidistant, 10, 1, 0.4, true, 620},
    };
    const double margin = 9.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.field_deg << " degrees, mirrored "
                                        << c.mirrored << ", turned " << c.rotation << ", framed " << c.framed);
        auto chart = chart_of(c.type, c.field_deg, c.mirrored, c.rotation, c.framed, c.centre_x);
        double centre[3], radius = 0;
        ASSERT_TRUE(chart_field_cap(chart.get(), margin, centre, &radius));
        ASSERT_GT(radius, 0.0);
        // Directions on rings about the cap's centre, out to twice its radius and in steps
        // fine enough for the margin band (a few pixels) to hold some.
        double u[3] = {-centre[1], centre[0], 0.0};
        double n = std::sqrt(u[0] * u[0] + u[1] * u[1]);
        if (n < 1e-9) u[0] = 1, u[1] = 0, n = 1;
        u[0] /= n, u[1] /= n;
        const double w[3] = {centre[1] * u[2] - centre[2] * u[1], centre[2] * u[0] - centre[0] * u[2],
                             centre[0] * u[1] - centre[1] * u[0]};
        double farthest_shown = 0.0;
        int shown = 0;
        for (int i = 1; i <= 400; ++i) {
            const double angle = 2.0 * radius * i / 400.0;
            for (int j = 0; j < 360; ++j) {
                const double az = j * kDegToRad;
                double v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = std::cos(angle) * centre[k] + std::sin(angle) * (std::cos(az) * u[k] + std::sin(az) * w[k]);
                const double pos[2] = {std::atan2(v[1], v[0]), std::asin(std::clamp(v[2], -1.0, 1.0))};
                double xy[2];
                if (project_point(&chart->projection, xy, pos) != 0) continue;
                if (xy[0] < -margin || xy[0] > kWidth + margin || xy[1] < -margin || xy[1] > kHeight + margin) continue;
                ++shown;
                farthest_shown = std::max(farthest_shown, angle);
                ASSERT_LE(angle, radius + 1e-9) << "at azimuth " << j << ": " << xy[0] << ", " << xy[1];
            }
        }
        EXPECT_GT(shown, 1000);
        // The cap is as wide as the widened chart's farthest corner, which the rings (steps of
        // 1/200 of the radius and a degree of azimuth) come close to.
        EXPECT_GT(farthest_shown, radius * 0.98);
    }
}

TEST(FieldCap, NoCapForTheOtherTypes) {
    for (int type : {kProjEquirectangular, kProjSinusoidal, kProjMercator, kProjMollweide, kProjLambertConformalConic}) {
        auto chart = chart_of(type, 5, 0, 0, false);
        double centre[3], radius = 0;
        EXPECT_FALSE(chart_field_cap(chart.get(), 0.0, centre, &radius)) << "type " << type;
    }
    auto linear = chart_of(kProjStereographic, 5, 0, 0, false);
    linear->projection.linear_scale = 1.0;
    double centre[3], radius = 0;
    EXPECT_FALSE(chart_field_cap(linear.get(), 0.0, centre, &radius));
}

} // namespace
