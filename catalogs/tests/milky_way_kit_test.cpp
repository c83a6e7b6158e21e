// The installed Milky Way outlines as a chart draws them: every polygon, projected and filled
// by chords between its points with the even-odd rule, covers what its points enclose in
// right ascension and declination, and nothing besides. A polygon whose parts cancel along a
// parallel through different points fills the lens between chord and parallel: a grey
// sliver across a sky with no Milky Way in it.
#include "catalogs/star_codecs.h"
#include "engine/chart/projection.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y;
};

struct KitPolygon {
    int level;
    std::vector<Point> sky; // true RA (continuous along the polygon) and dec, degrees
};

std::vector<KitPolygon> read_polygons(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<KitPolygon> out;
    for (size_t at = 0; at + 20 <= b.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
        const int n = static_cast<int16_t>(p[0] | (p[1] << 8));
        if (n < 0 || at + 20 + 6 * static_cast<size_t>(n) > b.size()) break;
        KitPolygon polygon{static_cast<int16_t>(p[2] | (p[3] << 8)), {}};
        for (int i = 0; i < n; ++i) {
            const uint8_t* q = p + 20 + 6 * i;
            double ra = -decode_angle24(q) / kDegToRad;
            if (!polygon.sky.empty()) ra += 360.0 * std::round((polygon.sky.back().x - ra) / 360.0);
            polygon.sky.push_back({ra, decode_angle24(q + 3) / kDegToRad});
        }
        out.push_back(std::move(polygon));
        at += 20 + 6 * static_cast<size_t>(n);
    }
    return out;
}

bool inside(const Point& s, const std::vector<Point>& ring) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point &a = ring[j], &b = ring[i];
        if ((a.y > s.y) != (b.y > s.y) && s.x < a.x + (s.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// Distance on the sky (degrees, flat near the point) from s to the polygon's nearest edge.
double edge_distance(const Point& s, const std::vector<Point>& ring) {
    const double c = std::cos(s.y * kDegToRad);
    double best = 1e9;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double ax = (ring[j].x - s.x) * c, ay = ring[j].y - s.y;
        const double bx = (ring[i].x - s.x) * c, by = ring[i].y - s.y;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        double t = len > 0 ? -(ax * dx + ay * dy) / len : 0.0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

class MilkyWayKit : public InstalledChartTest {
  protected:
    MilkyWayKit() : InstalledChartTest("nebulae/MilkyWay.neb") {}
};

TEST_F(MilkyWayKit, EveryPolygonFillsOnlyWhatItsPointsEnclose) {
    const std::vector<KitPolygon> polygons = read_polygons(installed("nebulae/MilkyWay.neb"));
    ASSERT_GT(polygons.size(), 50u);
    // Farther than this from every edge, the chords' fill and the enclosed sky must agree: a
    // chord strays from its edge by far less where the edges are as short as the kit's.
    constexpr double kMargin = 0.15;
    int sliver_polygons = 0;
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<Point>& sky = polygons[k].sky;
        double lo_x = 1e9, hi_x = -1e9, lo_y = 90, hi_y = -90;
        for (const Point& s : sky) {
            lo_x = std::min(lo_x, s.x), hi_x = std::max(hi_x, s.x);
            lo_y = std::min(lo_y, s.y), hi_y = std::max(hi_y, s.y);
        }
        // A gnomonic chart centred on the polygon, as a chart of its part of the sky draws it.
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjGnomonic;
        p.centre_ra = -0.5 * (lo_x + hi_x) * kDegToRad;
        p.centre_dec = std::clamp(0.5 * (lo_y + hi_y), -80.0, 80.0) * kDegToRad;
        p.scale = 1000.0;
        prepare_projection(&p);
        std::vector<Point> drawn;
        bool projected = true;
        for (const Point& s : sky) {
            const double in[2] = {-s.x * kDegToRad, s.y * kDegToRad};
            double out[2];
            projected = projected && project_point(&p, out, in) == 0;
            drawn.push_back({out[0], out[1]});
        }
        ASSERT_TRUE(projected) << "polygon " << k << " does not fit one hemisphere";
        int strays = 0;
        Point first_stray{};
        // The lens of a chord lies poleward of its parallel, beyond the polygon's own box.
        for (double y = std::max(lo_y - 2.0, -89.9) + 0.2345; y < std::min(hi_y + 2.0, 89.9); y += 0.5)
            for (double x = lo_x - 2.0 + 0.2345; x < hi_x + 2.0; x += 0.5) {
                const Point s{x, y};
                const double in[2] = {-x * kDegToRad, y * kDegToRad};
                double out[2];
                if (project_point(&p, out, in) != 0) continue;
                if (inside(s, sky) == inside({out[0], out[1]}, drawn)) continue;
                if (edge_distance(s, sky) <= kMargin) continue;
                if (strays++ == 0) first_stray = s;
            }
        if (strays) ++sliver_polygons;
        EXPECT_EQ(strays, 0) << "polygon " << k << " (level " << polygons[k].level << ", " << sky.size()
                             << " points) fills otherwise than it encloses, first at RA " << first_stray.x
                             << " dec " << first_stray.y;
    }
    EXPECT_EQ(sliver_polygons, 0);
}

} // namespace
