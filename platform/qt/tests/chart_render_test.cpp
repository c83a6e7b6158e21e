// Whole charts rendered headless: every projection family and chart frame drawn on the Qt
// device context and saved as PNG, and the same chart written as a PostScript page that
// Ghostscript must render. The decorations give pixels whose places are known.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "platform/qt/gdi_qt.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int W = 320, H = 240;

// Gives each test one configured chart whose surface draws on a Qt device context of the same
// size, so surface coordinates and pixel coordinates agree. SetUp writes the data files before it
// creates the chart, and the tests then vary only the projection and frame.
class ChartRender : public WorkFolderTest {
  protected:
    // Borrowed from the chart slot, which TearDown frees. It stays null when SetUp stops before a
    // slot is obtained.
    ChartState* chart = nullptr;
    std::unique_ptr<QtDeviceContext> dc;
    std::filesystem::path out_dir = std::filesystem::path(PORLA_BINARY_DIR) / "test-output";

    void SetUp() override {
        WorkFolderTest::SetUp();
        gdi_ensure_gui_application();
        set_data_roots("");
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("installed/readme", "");
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        // The shipped page prologue.
        write_file("text/header.ps",
                   read_file(std::string(PORLA_SOURCE_DIR) + "/data/text/header.ps"));
        // A negative slot is a failure. The assertion then leaves SetUp, the test body is skipped,
        // and TearDown still runs with a null chart.
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, W, H);
        dc = std::make_unique<QtDeviceContext>(W, H);
        // The surface only borrows this pointer; the fixture keeps ownership, so the context must
        // outlive every redraw.
        chart->surface->dc = dc.get();
        chart->pass_mode = Pass::kDraw;
        chart->catalogue_bits = kCatalogueLayersAfterShading;
        chart->faint_limit_x10 = 60;
        chart->feature_bits = kFeatureBorder | kFeatureCrossHair; // border and cross-hair
        chart->misc_bits = kMiscCcdFrames;     // CCD frame
        chart->ccd_frame_flags = 1;
        chart->ccd_field_size[0] = 2.0;
        chart->ccd_field_size[1] = 1.5;
        // This is the green that the PNG test expects on the edge pixels.
        chart->colour_words_more[1] = 0x00FF00;
        chart->colour_words_more[4] = 0xFFFFFF;
        chart->colour_words_more[6] = 0xFFFF00; // cross-hair, drawn in exclusive-or
        chart->symbol_size = 64;        // cross-hair arms 8 to 32 pixels out
        chart->field_circle_count = 1;
        chart->field_circle_diameters[0] = 5.0;
        // Colour words keep red in the low byte, so this circle is red.
        chart->field_circle_colours[0] = 0x0000FF;
        chart->projection.centre_ra = -120 * kDegToRad;
        chart->projection.centre_dec = 35 * kDegToRad;
        chart->site_latitude = 50 * kDegToRad;
        chart->site_longitude = -10 * kDegToRad;
        set_zoom_level(chart, 4, 0);
        std::filesystem::create_directories(out_dir);
    }
    void TearDown() override {
        // The context is destroyed with the fixture, after TearDown, so the borrowed pointer is
        // cleared before the chart is freed.
        if (chart) chart->surface->dc = nullptr;
        // Goes over all the slots, not just the one from SetUp, and does so before the shutdown
        // call.
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    // Returns a colour word with red in the low byte, unlike QImage::pixel, which has blue there.
    // Only colours with equal red and blue, such as the border's green, compare alike in both.
    int px(int x, int y) const { return dc->get_pixel(x, y); }
};

} // namespace

// Draws 12 projections with 5 frames each, 60 charts in turn on one context. The checks look at
// decorations placed by the chart's size and scale, so the same pixel positions serve every
// projection.
TEST_F(ChartRender, EveryProjectionAndFrameToPng) {
    const int types[] = {kProjEquirectangular,
                         kProjOrthographic,
                         kProjGnomonic,
                         kProjStereographic,
                         kProjAzimuthalEquidistant,
                         kProjSinusoidal,
                         kProjMercator,
                         kProjMollweide,
                         kProjHammer,
                         kProjLambertConformalConic,
                         kProjBonne,
                         kProjWinkelTripel};
    for (int type : types) {
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE("type " + std::to_string(type) + " frame " + std::to_string(frame));
            chart->projection.type = type;
            chart->frame = frame;
            // A failed redraw ends the test, since the context could still hold the previous
            // chart's pixels.
            ASSERT_EQ(redraw_chart(chart), 0);
            dc->flush();
            // The mask leaves the three colour bytes, the part that can be compared with px.
            const int background = chart->surface->background & 0xFFFFFF;
            // The border on the edge pixels, in its colour.
            EXPECT_EQ(px(0, H / 2), 0x00FF00);
            EXPECT_EQ(px(W - 1, H / 3), 0x00FF00);
            EXPECT_EQ(px(W / 2, H - 1), 0x00FF00);
            // The cross-hair's arms from 8 to 32 pixels out, drawn in exclusive-or.
            EXPECT_NE(px(W / 2 + 20, H / 2), background);
            // With W = 320 and H = 240 the two arm points are (180, 120) and (160, 100). The next
            // check, at (164, 120), falls in the gap around the centre, where the background must
            // show.
            EXPECT_NE(px(W / 2, H / 2 - 20), background);
            EXPECT_EQ(px(W / 2 + 4, H / 2), background);
            // The field circle of 5 degrees crosses the row of the centre.
            const double a = 2.5 * kDegToRad;
            // This is the stereographic radius, scale * 2 * tan(a / 2), used for every projection
            // because they nearly agree so close to the centre. For a = 2.5 degrees the factor is
            // about 0.04364, so a scale of 1000 gives r = 43.
            const int r = static_cast<int>(std::fabs(chart->projection.scale) * 2 * std::sin(a) /
                                           (std::cos(a) + 1));
            // Keeps the search clear of the cross-hair, which ends 32 pixels out, and of the
            // border. The largest r is 157, whose leftmost probe is x = 160 - 157 - 1 = 2. Outside
            // this range the circle is not checked.
            if (r > 34 && r < W / 2 - 2) {
                bool found = false;
                // One pixel of slack on either side covers rounding and the small differences
                // between projections.
                for (int dx = -1; dx <= 1; ++dx)
                    found |= px(W / 2 - r + dx, H / 2) == 0x0000FF;
                EXPECT_TRUE(found) << "radius " << r;
            }
            const std::string name =
                "chart_p" + std::to_string(type) + "_f" + std::to_string(frame) + ".png";
            ASSERT_TRUE(dc->image().save(QString::fromStdString((out_dir / name).string()), "PNG"));
            QImage back;
            ASSERT_TRUE(back.load(QString::fromStdString((out_dir / name).string())));
            EXPECT_EQ(back.width(), W);
            // The mask drops the alpha byte that QImage::pixel returns.
            EXPECT_EQ(back.pixel(0, H / 2) & 0xFFFFFF, 0x00FF00u);
        }
    }
}

TEST_F(ChartRender, PostScriptPageRendersInGhostscript) {
    // Only the exit status matters here; the shell also returns non-zero when it cannot find the
    // command.
    if (std::system("gs --version > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    for (int frame : {0, 1, 2, 3}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        chart->projection.type = frame == 2 ? kProjMollweide : kProjStereographic;
        chart->frame = frame;
        const std::string page = "page" + std::to_string(frame) + ".ps";
        // The name is relative but the page is read back from the work folder, so the test relies
        // on such names resolving there.
        ASSERT_EQ(write_postscript(chart, page.c_str()), 0);
        EXPECT_EQ(chart->width_px, W); // the chart size is put back
        // The chart is used again for the next frame, so the surface must be back on screen output
        // with no page file attached.
        EXPECT_EQ(chart->surface->output_kind, 0);
        EXPECT_EQ(chart->surface->ps_file, nullptr);
        const std::filesystem::path ps = folder / page;
        const std::string text = read_file(ps.string());
        ASSERT_NE(text.find("showpage"), std::string::npos);
        EXPECT_NE(text.find("/xclip"), std::string::npos);
        const std::filesystem::path png = out_dir / ("chart_page" + std::to_string(frame) + ".png");
        const std::filesystem::path log = out_dir / ("chart_page" + std::to_string(frame) + ".log");
        // Removes the image of an earlier run, which would otherwise load below even if
        // Ghostscript wrote nothing. A file that does not exist is no error.
        std::filesystem::remove(png);
        // Without -dBATCH and -dNOPAUSE Ghostscript would wait for input and the test would hang.
        // The single quotes keep paths with spaces whole, and -r30 keeps the image small: 8 inches
        // become 240 pixels.
        const std::string cmd =
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r30 -sOutputFile='" + png.string() +
            "' '" + ps.string() + "' > '" + log.string() + "' 2>&1";
        const int rc = std::system(cmd.c_str());
        const std::string said = read_file(log.string());
        // The log holds both output streams and is shown with a failure.
        EXPECT_EQ(rc, 0) << said;
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(png.string()))) << said;
        // The page carries something besides white: the border and the decorations.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
        // A low floor that only proves the page is not blank; where the ink lies is not checked.
        EXPECT_GT(inked, 50);
    }
}
