// Registering FITS images: the DSS sample that Debian ships with astropy's tests (its plate
// polynomials worked out here as a check of the library, and the sample drawn from the
// compressed file itself) and CDELT/CROTA headers written by
// astropy.io.fits (plain, 64-bit, gzip, tile-compressed, FK4 of B1950), all placed where
// astropy.wcs puts their corners; the list line they add and the chart drawn from it;
// refused files; the deletion of extracted images; image names and the plate sets.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogs/image_lists.h"
#include "catalogs/plate_registration.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/qt/gdi_qt.h"

#include <QImage>
#include "ephemkit/constants.h"

namespace {

// The published DSS plate model, worked here from the header's cards as an independent check
// of the library's placement: the plate centre, the plate scale offsets and pixel sizes, and
// the polynomials in millimetres on the plate giving the standard coordinates in arcseconds.
struct DssPlate {
    double ra0 = 0, dec0 = 0, dec_sign = 1, ppo3 = 0, ppo6 = 0, x_size = 25.28445, y_size = 25.28445;
    double amdx[14] = {}, amdy[14] = {};
    int cnpix1 = 0, cnpix2 = 0, naxis1 = 0, naxis2 = 0;
};

bool read_dss_plate(const std::filesystem::path& path, DssPlate* p) {
    std::ifstream f(path, std::ios::binary);
    double ra[3] = {}, dec[3] = {};
    for (char card[81] = {}; f.read(card, 80);) {
        const std::string key(card, 8);
        const double v = std::atof(card + 10);
        if (key.rfind("END ", 0) == 0) break;
        if (key == "PLTRAH  ") ra[0] = v;
        if (key == "PLTRAM  ") ra[1] = v;
        if (key == "PLTRAS  ") ra[2] = v;
        if (key == "PLTDECD ") dec[0] = v;
        if (key == "PLTDECM ") dec[1] = v;
        if (key == "PLTDECS ") dec[2] = v;
        if (key == "PLTDECSN") p->dec_sign = std::strchr(card + 10, '-') ? -1 : 1;
        if (key == "PPO3    ") p->ppo3 = v;
        if (key == "PPO6    ") p->ppo6 = v;
        if (key == "XPIXELSZ") p->x_size = v;
        if (key == "YPIXELSZ") p->y_size = v;
        if (key == "CNPIX1  ") p->cnpix1 = static_cast<int>(v);
        if (key == "CNPIX2  ") p->cnpix2 = static_cast<int>(v);
        if (key == "NAXIS1  ") p->naxis1 = static_cast<int>(v);
        if (key == "NAXIS2  ") p->naxis2 = static_cast<int>(v);
        const int n = std::atoi(card + 4);
        if (key.rfind("AMDX", 0) == 0 && n >= 1 && n <= 13) p->amdx[n] = v;
        if (key.rfind("AMDY", 0) == 0 && n >= 1 && n <= 13) p->amdy[n] = v;
    }
    p->ra0 = (ra[0] + ra[1] / 60 + ra[2] / 3600) * 15 * kDegToRad;
    p->dec0 = p->dec_sign * (dec[0] + dec[1] / 60 + dec[2] / 3600) * kDegToRad;
    return p->naxis1 > 0 && p->amdx[1] != 0 && p->amdy[1] != 0;
}

double plate_polynomial(double x, double y, const double c[14]) {
    const double r2 = x * x + y * y;
    return c[1] * x + c[2] * y + c[3] + c[4] * x * x + c[5] * x * y + c[6] * y * y + c[7] * r2 + c[8] * x * x * x +
           c[9] * x * x * y + c[10] * x * y * y + c[11] * y * y * y + c[12] * x * r2 + c[13] * x * r2 * r2;
}

// True right ascension and declination (radians) of a plate pixel position.
void plate_to_sky(const DssPlate& p, double px, double py, double out[2]) {
    const double x = (p.ppo3 - p.x_size * px) / 1000, y = (p.y_size * py - p.ppo6) / 1000;
    const double xi = plate_polynomial(x, y, p.amdx) * kArcsecToRad;
    const double eta = plate_polynomial(y, x, p.amdy) * kArcsecToRad;
    const double f = 1 - eta * std::tan(p.dec0);
    double ra = p.ra0 + std::atan2(xi / std::cos(p.dec0), f);
    if (ra < 0) ra += 2 * kPi;
    out[0] = ra;
    out[1] = std::atan(std::cos(ra - p.ra0) * (eta + std::tan(p.dec0)) / f);
}

class Registration : public WorkFolderTest {
  protected:
    bool python(const std::string& script, const std::string& args, std::string* out = nullptr) {
        const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/" + script + "' " + args +
                                " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return false;
        std::string text;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        const int rc = pclose(p);
        if (out) *out = text;
        return rc == 0;
    }
    // Writes a fixture; false (the test skips) when astropy or the sample is missing.
    bool make(const std::string& name, const std::string& kind) {
        return python("write_wcs_fits.py", "'" + (folder / name).string() + "' " + kind);
    }
    std::vector<double> astropy_corners(const std::string& name) {
        std::string text;
        EXPECT_TRUE(python("fits_corners.py", "'" + (folder / name).string() + "'", &text));
        std::istringstream in(text);
        std::vector<double> v;
        for (double d; in >> d;) v.push_back(d);
        return v;
    }
    std::string read(const std::string& name) {
        std::ifstream f(folder / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void expect_corners_match(const PlateRegistration& r, const std::vector<double>& ref, double arcsec = 0.1) {
        ASSERT_EQ(ref.size(), 10u);
        for (int i = 0; i < 5; ++i) {
            const double* p = i < 4 ? r.corners[i] : r.centre;
            const double dra = std::remainder(p[0] / kDegToRad - ref[2 * i], 360.0) * std::cos(p[1]) * 3600;
            const double ddec = (p[1] / kDegToRad - ref[2 * i + 1]) * 3600;
            EXPECT_LT(std::hypot(dra, ddec), arcsec) << "corner " << i;
        }
    }
};

TEST_F(Registration, DssPlateSolutionMatchesAstropyAndDraws) {
    if (!make("dss.fits", "dss")) ORACLE_MISSING() << "python3-astropy or its DSS sample is not installed";
    PlateRegistration r;
    ASSERT_EQ(register_fits_image((folder / "dss.fits").c_str(), &r), 0);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.pixel_type, IMAGE_U16_BE);
    EXPECT_EQ(r.data_offset % 2880, 0);
    expect_corners_match(r, astropy_corners("dss.fits"));
    // 14h 29m 56s, -62 41' 05" within the few arcseconds of the sample's own name.
    EXPECT_NEAR(r.centre[0] / kDegToRad, (14 + 29 / 60.0 + 56 / 3600.0) * 15, 3 / 3600.0 * 15);
    EXPECT_NEAR(r.centre[1] / kDegToRad, -(62 + 41 / 60.0 + 5 / 3600.0), 3 / 3600.0);
    EXPECT_LT(r.low, r.high);

    double centre[2] = {0, 0};
    ASSERT_EQ(append_dss("dss.fits", 1, centre, 0, 0), 0);
    EXPECT_DOUBLE_EQ(centre[0], r.centre[0]);
    const std::string line = read("realsky.dat");
    ASSERT_GT(line.size(), 100u);
    EXPECT_EQ(line[75], 'd');

    // The line drawn on a chart centred on the image: the middle of the chart is covered.
    gdi_ensure_gui_application();
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 400, 300);
    QtDeviceContext dc(400, 300);
    chart->surface->dc = &dc;
    chart->surface->display_mode = 0;
    chart->image_negative = 0;
    chart->pass_mode = Pass::kDraw;
    chart->projection.centre_ra = -centre[0];
    chart->projection.centre_dec = centre[1];
    set_zoom_level(chart, 12, 0);
    prepare_projection(&chart->projection);
    ImageLine image;
    ASSERT_EQ(parse_image_line(chart, &image, line.c_str()), 0);
    ASSERT_GT(std::hypot(image.corners[1][0] - image.corners[0][0], image.corners[1][1] - image.corners[0][1]), 60);
    ASSERT_EQ(draw_image_list(chart, "realsky.dat", 0), 0);
    const auto out = std::filesystem::path(PORLA_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    dc.image().save(QString::fromStdString((out / "image_dss_sample.png").string()), "PNG");
    int lit = 0;
    for (int y = 140; y < 160; ++y)
        for (int x = 190; x < 210; ++x) lit += (dc.get_pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 300);

    // The compressed sample itself, read through the FITS library, draws the same picture
    // (its stretch of physical values differs from the 16-bit one by a grey level at most).
    const std::string sample = "/usr/lib/python3/dist-packages/astropy/wcs/tests/data/dss.14.29.56-62.41.05.fits.gz";
    if (std::filesystem::exists(sample)) {
        const QImage plain = dc.image().copy();
        std::filesystem::copy_file(sample, folder / "dss.fits.gz");
        std::filesystem::remove(folder / "realsky.dat");
        ASSERT_EQ(append_dss("dss.fits.gz", 0, nullptr, 0, 0), 0);
        dc.image().fill(Qt::black);
        ASSERT_EQ(draw_image_list(chart, "realsky.dat", 0), 0);
        int differ = 0, drawn = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb a = plain.pixel(x, y), b = dc.image().pixel(x, y);
                drawn += (b & 0xFFFFFF) != 0;
                differ += std::abs(qGreen(a) - qGreen(b)) > 1;
            }
        EXPECT_GT(drawn, 5000);
        EXPECT_EQ(differ, 0);
    }
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

TEST_F(Registration, DssPlatePolynomialsAgreeWithTheLibrary) {
    if (!make("dss.fits", "dss")) ORACLE_MISSING() << "python3-astropy or its DSS sample is not installed";
    DssPlate plate;
    ASSERT_TRUE(read_dss_plate(folder / "dss.fits", &plate));
    PlateRegistration r;
    ASSERT_EQ(register_fits_image((folder / "dss.fits").c_str(), &r), 0);
    // Corners 0 and 1 at the plate row after the last image row, 2 and 3 at the first; the
    // centre at half the size: the outer pixel edges on the plate.
    const int x0 = plate.cnpix1, y0 = plate.cnpix2, w = plate.naxis1, h = plate.naxis2;
    const double at[5][2] = {{double(x0), double(y0 + h)}, {double(x0 + w), double(y0 + h)}, {double(x0), double(y0)},
                             {double(x0 + w), double(y0)}, {x0 + w / 2.0, y0 + h / 2.0}};
    for (int i = 0; i < 5; ++i) {
        double p[2];
        plate_to_sky(plate, at[i][0], at[i][1], p);
        const double* q = i < 4 ? r.corners[i] : r.centre;
        const double dra = std::remainder(p[0] - q[0], 2 * kPi) * std::cos(p[1]) / kDegToRad * 3600;
        const double ddec = (p[1] - q[1]) / kDegToRad * 3600;
        EXPECT_LT(std::hypot(dra, ddec), 0.05) << "corner " << i;
    }
}

TEST_F(Registration, LinearHeadersCompressedFilesAndAnFk4Header) {
    // Each placed where astropy.wcs puts it (the FK4 header's places turned into FK5 J2000 by
    // astropy's frames); those whose bytes cannot be read by offset name their unit for the
    // FITS library.
    const struct {
        const char* kind;
        int type;
        long long offset; // -1: a byte offset of whole header blocks
    } cases[] = {
        {"crota", IMAGE_U16_BE, -1},   {"fk4", IMAGE_U16_BE, -1},          {"float64", IMAGE_FITS_LIBRARY, 1},
        {"crota-gz", IMAGE_FITS_LIBRARY, 1}, {"crota-fz", IMAGE_FITS_LIBRARY, 2},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.kind) + ".fits";
        if (!make(name, c.kind)) ORACLE_MISSING() << "python3-astropy is not installed";
        PlateRegistration r;
        ASSERT_EQ(register_fits_image((folder / name).c_str(), &r), 0) << c.kind;
        SCOPED_TRACE(c.kind);
        // The equinox change is a precession: the E-terms of aberration that astropy's FK4
        // frame removes (up to 0.34") stay in.
        expect_corners_match(r, astropy_corners(name), c.kind == std::string("fk4") ? 0.4 : 0.1);
        EXPECT_EQ(r.width, 64);
        EXPECT_EQ(r.height, 48);
        EXPECT_EQ(r.pixel_type, c.type);
        if (c.offset < 0)
            EXPECT_EQ(r.data_offset % 2880, 0);
        else
            EXPECT_EQ(r.data_offset, c.offset);
        // Physical values 0 .. 3071 in every form: the same sampled levels.
        EXPECT_NEAR(r.low, 306, 2);
        EXPECT_NEAR(r.high, 3037, 2);
        ASSERT_EQ(append_dss(name.c_str(), 0, nullptr, 0, 0), 0);
    }
}

TEST_F(Registration, RefusedFiles) {
    EXPECT_EQ(append_dss("gone.fits", 0, nullptr, 0, 0), -1);
    std::ofstream(folder / "plain.txt") << "not a FITS file";
    EXPECT_EQ(append_dss("plain.txt", 0, nullptr, 0, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "realsky.dat"));
}

TEST_F(Registration, DeleteRemovesOnlyExtractedImages) {
    const std::string corners(75, ' ');
    const std::string extracted = " 1 2 3 3 0 1 0a1z.fit", own = " 1 2 3 3 0 1 m31.fit",
                      kept = "d 1 2 3 3 0 1 0a20.fit", sub = " 1 2 3 3 0 1 sub/0a21.fit";
    for (const char* name : {"0a1z.fit", "m31.fit", "0a20.fit"}) std::ofstream(folder / name) << "x";
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "0a21.fit") << "x";
    std::ofstream(folder / "realsky.dat") << corners + extracted << "\n" << corners + own << "\n"
                                          << corners + kept << "\n" << corners + sub << "\n";
    EXPECT_EQ(delete_dss_images(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "0a1z.fit"));
    EXPECT_TRUE(std::filesystem::exists(folder / "m31.fit"));
    EXPECT_TRUE(std::filesystem::exists(folder / "0a20.fit"));
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "0a21.fit"));
    EXPECT_EQ(read("realsky.dat"), corners + own + "\n" + corners + kept + "\n" + corners + sub + "\n");
    std::filesystem::remove(folder / "realsky.dat");
    EXPECT_EQ(delete_dss_images(), -1);
}

TEST(ImageNames, IncrementAndPlateSets) {
    const char* cases[][2] = {{"00z9", "00za"}, {"0azz", "0b00"}, {"ab-c", "ab0d"}, {"zzzz", "0000"}};
    for (auto& c : cases) {
        char name[5];
        std::memcpy(name, c[0], 5);
        next_image_name(name);
        EXPECT_STREQ(name, c[1]) << c[0];
    }
    const double south[][3] = {{0, -13.8, 1}, {0, -13.6, 0}, {180, -15.2, 0}, {180, -15.4, 1}};
    for (auto& s : south) {
        const double p[2] = {-s[0] * kDegToRad, s[1] * kDegToRad};
        EXPECT_EQ(dss_plate_south(p), s[2]) << s[0] << " " << s[1];
    }
}

} // namespace
