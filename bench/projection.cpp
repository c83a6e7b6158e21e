// Speed of the projection hot paths: project_point per type, the tile interpolation and the
// apparent place of one star with the date's models prepared.
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <cmath>
#include <vector>

#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/chart/tile_projection.h"

namespace {

std::vector<double> sky_points(double ra0, double dec0, int n) {
    std::vector<double> v(2 * n);
    unsigned s = 12345;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        const double a = (s >> 8) / 16777216.0 - 0.5;
        s = s * 1103515245u + 12345u;
        const double b = (s >> 8) / 16777216.0 - 0.5;
        v[2 * i] = ra0 + a;
        v[2 * i + 1] = dec0 + b;
    }
    return v;
}

Projection chart(int type) {
    Projection p{};
    p.type = type;
    p.centre_ra = -1.0;
    p.centre_dec = 0.5;
    p.view_x1 = 1600;
    p.view_y1 = 1000;
    p.centre_x = 800;
    p.centre_y = 500;
    p.scale = 1200;
    p.rotation = 0.1;
    prepare_projection(&p);
    return p;
}

void BM_ProjectPoint(benchmark::State& state) {
    Projection p = chart(static_cast<int>(state.range(0)));
    const int n = 4096;
    const std::vector<double> pts = sky_points(-1.0, 0.5, n);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double xy[2];
            project_point(&p, xy, &pts[2 * i]);
            sum += xy[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(is_azimuthal_type(p.type) ? "azimuthal" : "other");
}
BENCHMARK(BM_ProjectPoint)->DenseRange(1, 17);

// The same points of the azimuthal types kept with their sines and cosines, projected in one
// pass as the star layer projects a block after a pan.
void BM_ProjectKeptPoints(benchmark::State& state) {
    Projection p = chart(static_cast<int>(state.range(0)));
    const int n = 4096;
    const std::vector<double> pts = sky_points(-1.0, 0.5, n);
    std::vector<KeptPoint> kept(n);
    for (int i = 0; i < n; ++i) keep_point(&pts[2 * i], &kept[i]);
    std::vector<double> xy(2 * n);
    std::vector<int> status(n);
    for (auto _ : state) {
        project_kept_points(&p, n, kept.data(), xy.data(), status.data());
        benchmark::DoNotOptimize(xy.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProjectKeptPoints)->DenseRange(2, 5);

// A chart drawn in another epoch or frame: every point also goes through the chart matrix.
void BM_ProjectPointWithChartMatrix(benchmark::State& state) {
    Projection p = chart(static_cast<int>(state.range(0)));
    const double c = std::cos(0.01), s = std::sin(0.01);
    const double m[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    set_second_rotation(&p, m);
    prepare_projection(&p);
    const int n = 4096;
    const std::vector<double> pts = sky_points(-1.0, 0.5, n);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double xy[2];
            project_point(&p, xy, &pts[2 * i]);
            sum += xy[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProjectPointWithChartMatrix)->DenseRange(1, 17);

void BM_InterpolateTilePoint(benchmark::State& state) {
    Projection p = chart(4);
    const double lo[2] = {-1.01, 0.49}, hi[2] = {-0.99, 0.51};
    build_tile_grid(lo, hi, &p);
    const int n = 4096;
    std::vector<unsigned> fr(2 * n);
    unsigned s = 99;
    for (auto& f : fr) {
        s = s * 1103515245u + 12345u;
        f = (s >> 8) & 0xFFFF;
    }
    long sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            int out[2];
            interpolate_tile_point(out, fr[2 * i], fr[2 * i + 1]);
            sum += out[0] + out[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
    build_tile_grid(nullptr, nullptr, &p);
}
BENCHMARK(BM_InterpolateTilePoint);

void BM_ApparentPlace(benchmark::State& state) {
    const int n = 1024;
    const std::vector<double> pts = sky_points(-2.0, 0.2, n);
    const double jd = 2461000.5;
    double mean[2], app[2];
    apparent_place(nullptr, app, mean, &pts[0], jd); // prepares the date's models
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            apparent_place(nullptr, app, mean, &pts[2 * i], jd);
            sum += app[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ApparentPlace);

// The reference for the apparent place: ERFA's eraAtciqz, which takes an ICRS place to CIRS
// with light deflection by the Sun, aberration and the bias-precession-nutation matrix, its
// date-dependent parameters (eraApci13) prepared once as the chart prepares its date's.
void BM_ErfaAtciqz(benchmark::State& state) {
    const int n = 1024;
    const std::vector<double> pts = sky_points(-2.0, 0.2, n);
    eraASTROM astrom;
    double eo;
    eraApci13(2461000.5, 0.0008, &astrom, &eo);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double ri, di;
            eraAtciqz(-pts[2 * i], pts[2 * i + 1], &astrom, &ri, &di);
            sum += ri;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ErfaAtciqz);

} // namespace
