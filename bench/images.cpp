// The image layer on the Qt device context at 1280 x 1024: a 2000 x 2000 16-bit image (big
// endian, as FITS stores it) covering the chart, drawn from its list line; and registering
// the header of a 14000 x 14000 plate by its world coordinates.
#include "catalogs/image_lists.h"
#include "catalogs/plate_registration.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"

namespace {

constexpr int W = 1280, H = 1024, N = 2000;

std::filesystem::path home() {
    static std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("porla_bench_images_" + std::to_string(getpid()));
    return p;
}

void write_card(std::string& header, const std::string& card) {
    std::string c = card;
    c.resize(80, ' ');
    header += c;
}

void BM_DrawImage2000(benchmark::State& state) {
    set_working_folder(home());
    gdi_ensure_gui_application();
    {
        std::vector<unsigned char> data(static_cast<size_t>(N) * N * 2);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const unsigned v = static_cast<unsigned>((x * 7 + y * 13) & 0xFFFF);
                data[(static_cast<size_t>(y) * N + x) * 2] = static_cast<unsigned char>(v >> 8);
                data[(static_cast<size_t>(y) * N + x) * 2 + 1] = static_cast<unsigned char>(v);
            }
        FILE* f = std::fopen((home() / "big.raw").c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        // Corners a little outside a 4-degree chart at (150, 20).
        FILE* list = std::fopen((home() / "images.dat").c_str(), "wb");
        std::fprintf(list, " %8.4f %8.4f  %8.4f %8.4f  %8.4f %8.4f  %8.4f %8.4f   0 65535 %d %d 0 1 big.raw\n",
                     153.0, 17.5, 147.0, 17.5, 153.0, 22.5, 147.0, 22.5, N, N);
        std::fclose(list);
    }
    const int slot = api_create_chart();
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, W, H);
    QtDeviceContext dc(W, H);
    chart->surface->dc = &dc;
    chart->surface->display_mode = 0;
    chart->pass_mode = Pass::kDraw;
    chart->image_negative = 0;
    chart->projection.centre_ra = (360.0 - 150.0) * kDegToRad;
    chart->projection.centre_dec = 20 * kDegToRad;
    set_zoom_level(chart, 1.0 + std::log2(360.0 / 4.0), 0);
    prepare_projection(&chart->projection);
    for (auto _ : state) benchmark::DoNotOptimize(draw_image_list(chart, "images.dat", 0));
    chart->surface->dc = nullptr;
    api_free_chart(slot);
}
BENCHMARK(BM_DrawImage2000)->Unit(benchmark::kMillisecond);

void BM_RegisterPlateHeader(benchmark::State& state) {
    set_working_folder(home());
    std::string header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                14000",
                             "NAXIS2  =                14000", "CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'",
                             "CRVAL1  =                 83.6", "CRVAL2  =                 22.0",
                             "CRPIX1  =               7000.5", "CRPIX2  =               7000.5",
                             "CD1_1   =         -0.000281", "CD1_2   =          0.000001",
                             "CD2_1   =          0.000001", "CD2_2   =          0.000281", "END"})
        write_card(header, card);
    header.resize(2880, ' ');
    const std::string path = (home() / "plate.fits").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    // A sparse file of the plate's full size: the level samples read real (zero) pixels.
    std::fseek(f, 14000L * 14000L * 2 - 1, SEEK_CUR);
    std::fputc(0, f);
    std::fclose(f);
    PlateRegistration r;
    for (auto _ : state) benchmark::DoNotOptimize(register_fits_image(path.c_str(), &r));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RegisterPlateHeader)->Unit(benchmark::kMillisecond);

} // namespace
