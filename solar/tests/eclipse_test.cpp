// Eclipses with the installed data kit: the search from 2017 August 1 against an independent
// Besselian computation on astropy's places (fixtures/eclipse_2017.txt), local
// circumstances against astropy's topocentric places (fixtures/eclipse_sites.txt), the
// umbral option, the transit search from the conjunction series, the searches that cannot
// run, the Earth map of the eclipse (written to eclipse_2017_map.png in the build tree), and
// the occultations of bright stars 2020-2030 against the Swiss Ephemeris.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <erfa.h>
#include <erfam.h>

#include <QGuiApplication>
#include <QImage>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/object_kind.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/ephemkit.h"
#include "solar/tests/reference_rows.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"
#include "solar/eclipses.h"
#include "layers/legend.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double kMinute = 1.0 / 1440.0;

std::vector<std::vector<std::string>> read_rows(const std::string& name) {
    std::ifstream in(std::string(PORLA_FIXTURES) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<std::string> row;
        for (std::string w; s >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}
// The Qt device context draws through QPainter, which wants an application object.
void ensure_gui_application() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "solar_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
}

double num(const std::string& s) {
    return std::atof(s.c_str());
}

class Eclipse : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;
    std::vector<std::string> captions;
    CaptionHandler previous;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/vsop/vsop.bin"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->planet_bits |= 1;
        chart->eclipse_options = 0;
        previous = set_caption_handler([this](const std::string& c) { captions.push_back(c); });
    }
    void TearDown() override {
        set_caption_handler(previous);
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    void select(int kind0, int number0, int kind1, int number1) {
        chart->selection_kind[0] = kind0;
        chart->selection_number[0] = number0;
        chart->selection_kind[1] = kind1;
        chart->selection_number[1] = number1;
        chart->selection_position[0][0] = 1.0, chart->selection_position[0][1] = 0.2;
        chart->selection_position[1][0] = 1.1, chart->selection_position[1][1] = 0.3;
    }
    // The 2017 eclipse's elements in the chart.
    void elements_of_2017() {
        select(10000, 0, 10000, 10);
        ASSERT_EQ(compute_eclipse_elements(chart, 2457987.25, 0), 0);
        ASSERT_NE(chart->besselian, nullptr);
    }
};

TEST_F(Eclipse, SearchFrom2017August1FindsTheTotalEclipseOfAugust21) {
    // Two stars cannot be searched: the search takes the Sun and the Moon instead.
    select(1, 5, 1, 6);
    chart->chart_jd = 2457966.5; // 2017 August 1, 0h UT
    ASSERT_EQ(find_next_eclipse(chart, 1), 0);
    EXPECT_EQ(chart->selection_kind[0], 10000);
    EXPECT_EQ(chart->selection_number[0], 0);
    EXPECT_EQ(chart->selection_number[1], 10);
    ASSERT_NE(chart->besselian, nullptr);
    const BesselianElements& e = *chart->besselian;
    const auto rows = read_rows("eclipse_2017.txt");
    ASSERT_EQ(rows.size(), 6u);
    // t0 is the least separation; the chart goes there.
    EXPECT_NEAR(e.t0, num(rows[0][0]), kMinute);
    EXPECT_EQ(chart->chart_jd, e.t0);
    // Greatest eclipse: the least distance of the axis from the Earth's centre.
    double best = 1e9, when = 0;
    for (double t = e.t0 - 0.05; t < e.t0 + 0.05; t += 1.0 / 86400) {
        double v[8];
        evaluate_besselian(e, t, v, nullptr);
        if (v[0] * v[0] + v[1] * v[1] < best) best = v[0] * v[0] + v[1] * v[1], when = t;
    }
    EXPECT_NEAR(when, num(rows[0][1]), kMinute);
    // The elements and the central line at whole hours; 0.002 Earth radii is 13 km.
    for (size_t i = 1; i < rows.size(); ++i) {
        const double jd = num(rows[i][0]);
        double v[8];
        evaluate_besselian(e, jd, v, nullptr);
        EXPECT_NEAR(v[0], num(rows[i][1]), 0.002) << "x at " << jd;
        EXPECT_NEAR(v[1], num(rows[i][2]), 0.002) << "y at " << jd;
        EXPECT_NEAR(v[2], num(rows[i][3]), 2e-5) << "d at " << jd;
        EXPECT_NEAR(std::remainder(v[3] - num(rows[i][4]), 2 * kPi), 0.0, 5e-5) << "mu at " << jd;
        EXPECT_NEAR(v[4], num(rows[i][5]), 0.001) << "l1 at " << jd;
        EXPECT_NEAR(v[5], num(rows[i][6]), 0.001) << "l2 at " << jd;
        double lon, lat;
        ASSERT_EQ(shadow_axis_ground_point(e, jd, &lon, &lat), 0);
        EXPECT_NEAR(-lon / kDegToRad, num(rows[i][7]), 0.1) << "east longitude at " << jd;
        EXPECT_NEAR(lat / kDegToRad, num(rows[i][8]), 0.1) << "latitude at " << jd;
    }
    // Two hours after the maximum the axis has left the Earth.
    EXPECT_EQ(shadow_axis_ground_point(e, e.t0 + 0.1, nullptr, nullptr), -1);
    // A central phase of 2 to 3 minutes: time marks every 5 minutes, three to a band.
    EXPECT_EQ(chart->eclipse_mark_minutes, 5.0);
    EXPECT_EQ(chart->eclipse_marks_per_label, 3);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "PORLA 8.0");
}

TEST_F(Eclipse, LocalCircumstancesAgreeWithAstropy) {
    elements_of_2017();
    const auto rows = read_rows("eclipse_sites.txt");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EclipseCircumstances c{};
        c.latitude = num(r[1]) * kDegToRad;
        c.longitude = -num(r[2]) * kDegToRad; // west positive
        const double contacts[4] = {num(r[3]), num(r[4]), num(r[5]), num(r[6])};
        const bool total = contacts[1] != 0;
        ASSERT_EQ(eclipse_local_circumstances(*chart->besselian, &c), total ? 4 : 2) << r[0];
        EXPECT_NEAR(c.maximum, num(r[7]), kMinute) << r[0];
        EXPECT_NEAR(c.contacts[0], contacts[0], kMinute) << r[0];
        if (total) {
            for (int i = 1; i < 4; ++i) EXPECT_NEAR(c.contacts[i], contacts[i], kMinute) << r[0] << " contact " << i + 1;
            EXPECT_GT(c.magnitude_at_maximum, 1.0);
        } else {
            // Without a central phase the second slot holds the last contact.
            EXPECT_NEAR(c.contacts[1], contacts[3], kMinute) << r[0];
            EXPECT_EQ(c.contacts[2], c.maximum);
            EXPECT_EQ(c.contacts[3], c.maximum);
            EXPECT_NEAR(c.magnitude_at_maximum, num(r[8]), 0.01) << r[0];
        }
        EXPECT_GT(c.visibility, 0.5);
    }
}

// The local maximum is the moment the site comes nearest the shadow axis on the fundamental
// plane. Found here by stepping a tenth of a second through the elements, with the site's
// place on the plane from its geocentric coordinates (xi = rho cos phi' sin H, eta = rho sin
// phi' cos d - rho cos phi' cos H sin d, H = mu less the west longitude). The references
// agree with the program to some 3 s only; this pins the iteration's own answer closer.
TEST_F(Eclipse, TheLocalMaximumIsTheLeastDistanceFromTheAxis) {
    elements_of_2017();
    const BesselianElements& e = *chart->besselian;
    const struct {
        double latitude, east_longitude;
    } sites[] = {{36.1627, -86.7816}, {40.7128, -74.0060}, {44.0, -123.0}, {33.0, -80.0}, {47.6, -122.3}};
    for (const auto& site : sites) {
        SCOPED_TRACE(site.east_longitude);
        EclipseCircumstances c{};
        c.latitude = site.latitude * kDegToRad;
        c.longitude = -site.east_longitude * kDegToRad;
        eclipse_local_circumstances(e, &c);
        const double u = std::atan(0.99664719 * std::tan(c.latitude));
        const double rho_sin = 0.99664719 * std::sin(u), rho_cos = std::cos(u);
        double least = 1e9, when = 0.0;
        for (int k = -600; k <= 600; ++k) {
            const double t = c.maximum + k * 0.1 / 86400;
            double v[8];
            evaluate_besselian(e, t, v, nullptr);
            const double h = v[3] - c.longitude, d = v[2];
            const double xi = rho_cos * std::sin(h);
            const double eta = rho_sin * std::cos(d) - rho_cos * std::cos(h) * std::sin(d);
            const double m2 = (v[0] - xi) * (v[0] - xi) + (v[1] - eta) * (v[1] - eta);
            if (m2 < least) least = m2, when = t;
        }
        EXPECT_NEAR((c.maximum - when) * 86400, 0.0, 0.3);
    }
}

TEST_F(Eclipse, TheUmbralOptionKeepsOnlyCentralEvents) {
    select(10000, 0, 10000, 10);
    // 2018 February 15: a partial eclipse (magnitude 0.6); 2017 July 23: no eclipse.
    struct Case {
        double jd;
        int option, result;
    } cases[] = {{2458165.4, 0, 0}, {2458165.4, 2, -1}, {2457987.25, 2, 0}, {2457957.6, 0, -1}};
    for (const Case& c : cases) {
        chart->eclipse_options = c.option;
        EXPECT_EQ(compute_eclipse_elements(chart, c.jd, 0), c.result) << c.jd << " option " << c.option;
        EXPECT_EQ(chart->besselian != nullptr, c.result == 0);
    }
}

TEST_F(Eclipse, ALenientComputationFindsANearMissTheStrictOneRejects) {
    // The new moon of 2022 May 30: on astropy's places (the functions of
    // make_eclipse_2017.py) the axis passes 1.0915 Earth radii plus the penumbral radius from
    // the Earth's centre at best, so the penumbra misses the Earth by less than a tenth of
    // its radius.
    select(10000, 0, 10000, 10);
    EXPECT_EQ(compute_eclipse_elements(chart, 2459729.98, 0), -1);
    EXPECT_EQ(chart->besselian, nullptr);
    ASSERT_EQ(compute_eclipse_elements(chart, 2459729.98, 1), 0);
    double lon, lat;
    EXPECT_EQ(shadow_axis_ground_point(*chart->besselian, chart->besselian->t0, &lon, &lat), -1);
}

TEST_F(Eclipse, TransitSearchesStartFromTheConjunctionSeries) {
    select(10000, 0, 10000, 1); // the Sun and Mercury
    chart->chart_jd = 2458635.5; // 2019 June 1
    ASSERT_EQ(find_next_eclipse(chart, 1), 0);
    // The transit of 2019 November 11, greatest at 15:20 UT.
    EXPECT_NEAR(chart->chart_jd, 2458799.139, 10 * kMinute);
    // The shadow cone of Mercury is far wider than the Earth: no ground point, no time marks.
    EXPECT_EQ(shadow_axis_ground_point(*chart->besselian, chart->chart_jd, nullptr, nullptr), -1);
    EXPECT_EQ(chart->eclipse_mark_minutes, 0.0);
}

// The next event is the first after the chart's time however near it lies, and the previous
// the last before it; the event the chart stands on is neither. Solar eclipses of 2017
// February 26 (14:54 UT), August 21 (18:26) and 2018 February 15 (20:52); the transit of
// Mercury of 2019 November 11 (15:20).
TEST_F(Eclipse, TheNextEventIsTheFirstAfterTheChartTimeHoweverNear) {
    constexpr double kFeb26 = 2457811.121, kAug21 = 2457987.268, kFeb15 = 2458165.369, kTransit = 2458799.139;
    constexpr double kFound = 0.0; // the chart stays on the event the case before found
    struct Case {
        const char* what;
        int body;
        double from;
        int direction;
        double event;
    } cases[] = {
        {"two days before", 10, kAug21 - 2.0, 1, kAug21},
        {"an hour before", 10, kAug21 - 1.0 / 24, 1, kAug21},
        {"on the event found", 10, kFound, 1, kFeb15},
        {"two weeks after", 10, kAug21 + 14.0, 1, kFeb15},
        {"two days after, back", 10, kAug21 + 2.0, -1, kAug21},
        {"on the event found, back", 10, kFound, -1, kFeb26},
        {"two weeks before, back", 10, kAug21 - 14.0, -1, kFeb26},
        {"ten days before the transit", 1, kTransit - 10.0, 1, kTransit},
        {"ten days after the transit, back", 1, kTransit + 10.0, -1, kTransit},
    };
    for (const Case& c : cases) {
        select(10000, 0, 10000, c.body);
        if (c.from != kFound) chart->chart_jd = c.from;
        ASSERT_EQ(find_next_eclipse(chart, c.direction), 0) << c.what;
        EXPECT_NEAR(chart->chart_jd, c.event, 10 * kMinute) << c.what;
    }
}

int polls = 0;
int count_polls(ChartState*) {
    ++polls;
    return 0;
}

int abort_after_first_step(ChartState* chart) {
    static int calls = 0;
    if (!chart) {
        calls = 0;
        return 0;
    }
    return ++calls >= 1;
}

TEST_F(Eclipse, SearchesThatCannotRun) {
    chart->chart_jd = 2457966.5;
    // Mars and Jupiter: searchable, but no search period. Returns at once instead of stepping
    // by zero days: the search never starts, so the abort key is never polled.
    select(10000, 4, 10000, 5);
    chart->abort_callback = count_polls;
    polls = 0;
    EXPECT_EQ(find_next_eclipse(chart, 1), -1);
    EXPECT_EQ(polls, 0);
    // An artificial satellite in the pair: no search and no elements.
    select(10000, 0, 10013, 25544);
    EXPECT_EQ(find_next_eclipse(chart, 1), -1);
    EXPECT_EQ(compute_eclipse_elements(chart, 2457987.25, 0), -1);
    EXPECT_EQ(chart->besselian, nullptr);
    // Another observer body.
    select(10000, 0, 10000, 10);
    chart->observer_body = 4;
    EXPECT_EQ(find_next_eclipse(chart, 1), -1);
    chart->observer_body = 3;
    // An aborted search: -1, the chart time unchanged and the caption back.
    chart->abort_callback = abort_after_first_step;
    chart->chart_jd = 2457700.5; // the first step finds nothing, then the abort
    captions.clear();
    EXPECT_EQ(find_next_eclipse(chart, 1), -1);
    EXPECT_EQ(chart->chart_jd, 2457700.5);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "PORLA 8.0");
}

TEST_F(Eclipse, TheEarthMapShowsThePathOverTheUnitedStates) {
    ensure_gui_application();
    elements_of_2017();
    const int w = 960, h = 540;
    set_chart_size(chart, w, h);
    chart->earth_map = 1;
    chart->flip_bits = 0;
    chart->chart_jd = chart->besselian->t0;
    // The whole Earth, east longitudes growing to the right from 0 at the centre.
    chart->projection.type = kProjEquirectangular;
    chart->projection.linear_scale = 2 * kPi / w;
    prepare_projection(&chart->projection);
    QtDeviceContext dc(w, h);
    chart->surface->dc = &dc;
    chart->surface->width = w;
    chart->surface->height = h;
    draw_eclipse_path(chart);
    chart->surface->dc = nullptr;
    const QImage& image = dc.image();
    auto colour_at = [&](double east, double lat) {
        const double pos[2] = {east * kDegToRad, lat * kDegToRad};
        int x, y;
        EXPECT_EQ(sky_to_pixel(chart, pos, &x, &y), 0);
        return image.pixel(x, y) & 0xffffff;
    };
    // The central line at 18:00 UT (Nebraska) in the umbra's grey, or in the colour of the
    // time-mark bands, with the red taken out by daylight; New York in the penumbra's greys;
    // Australia, where it is night, unshaded.
    const unsigned central = colour_at(-98.27, 40.84);
    EXPECT_TRUE(central == 0x007878u || central == 0x000078u || central == 0x00003cu) << std::hex << central;
    const unsigned ny = colour_at(-74.0, 40.7);
    EXPECT_NE(ny, 0u);
    EXPECT_EQ(ny & 0xff0000, 0u);
    EXPECT_EQ(colour_at(135.0, -25.0), 0u);

    // The click text at Nashville: its position, the maximum and four contacts.
    const double nashville[2] = {-86.78 * kDegToRad, 36.16 * kDegToRad};
    int x, y;
    sky_to_pixel(chart, nashville, &x, &y);
    chart->found.cursor_x = int16_t(x);
    chart->found.cursor_y = int16_t(h - y);
    std::string text;
    eclipse_text_at_point(chart, text);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 2 + 4 + (get_text_string(1390) ? 1 : 0)) << text;

    // The legend under the cursor gives how long the eclipse lasts there: totality at
    // Nashville (114 s between astropy's second and third contacts), the whole partial
    // eclipse at New York (9450 s from first to last); without elements six blanks.
    const struct {
        double longitude, latitude, seconds;
    } places[] = {{-86.7816, 36.1627, 114.0}, {-74.0060, 40.7128, 9450.0}};
    for (const auto& place : places) {
        const double at[2] = {place.longitude * kDegToRad, place.latitude * kDegToRad};
        char legend[7][kPositionLineSize];
        position_text(chart, at, legend, 0.0);
        EXPECT_EQ(legend[1][5], 's') << legend[1];
        EXPECT_NEAR(std::atof(legend[1]), place.seconds, 10.0) << legend[1];
    }
    {
        BesselianElements* kept = chart->besselian;
        chart->besselian = nullptr;
        char legend[7][kPositionLineSize];
        position_text(chart, nashville, legend, 0.0);
        EXPECT_STREQ(legend[1], "      ");
        chart->besselian = kept;
    }

    // The whole chart as the window draws it, with the coastlines and the labelled time
    // marks, for a look.
    QtDeviceContext whole(w, h);
    chart->catalogue_bits |= kCatalogueLayersAfterShading; // the geography
    EXPECT_EQ(api_redraw(slot, &whole), 0);
    whole.image().save(QString::fromStdString(std::string(PORLA_BINARY_DIR) + "/eclipse_2017_map.png"));
}

TEST_F(Eclipse, WithoutElementsTheMapShowsDayAndTwilight) {
    ensure_gui_application();
    const int w = 720, h = 360;
    set_chart_size(chart, w, h);
    chart->earth_map = 1;
    chart->chart_jd = 2457987.25; // 2017 August 21, 18:00 UT: the Sun stands over 90 W, 12 N
    chart->projection.type = kProjEquirectangular;
    chart->projection.linear_scale = 2 * kPi / w;
    prepare_projection(&chart->projection);
    QtDeviceContext dc(w, h);
    chart->surface->dc = &dc;
    chart->surface->width = w;
    chart->surface->height = h;
    draw_eclipse_path(chart);
    chart->surface->dc = nullptr;
    auto colour_at = [&](double east, double lat) {
        const double pos[2] = {east * kDegToRad, lat * kDegToRad};
        int x, y;
        EXPECT_EQ(sky_to_pixel(chart, pos, &x, &y), 0);
        return dc.image().pixel(x, y) & 0xffffffu;
    };
    // Day: the day colour; deep night: nothing; 9 degrees below the horizon on the
    // equator (evening side, 99 degrees east of the Sun): the green of the second
    // twilight band and no other channel.
    EXPECT_EQ(colour_at(-90, 12), 0x4040fcu);
    EXPECT_EQ(colour_at(90, -12), 0u);
    const unsigned twilight = colour_at(10, 0);
    EXPECT_NE(twilight & 0x00ff00u, 0u) << std::hex << twilight;
    EXPECT_EQ(twilight & 0xff00ffu, 0u) << std::hex << twilight;
}

// Lines of a swetest run (empty when swetest or its files are missing).
std::vector<std::string> swetest_lines(const std::string& arguments) {
    std::vector<std::string> lines;
    FILE* p = popen(("swetest -edir/usr/share/libswe/ephe " + arguments + " 2>/dev/null").c_str(), "r");
    if (!p) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, p)) lines.push_back(line);
    pclose(p);
    return lines;
}

// An occultation as swetest lists it: the Julian date (UT) of its maximum, last on the event's
// line, and for a site the UT times of the star's disappearance and reappearance (the first and
// fourth contacts of the next line; NaN where the line has "-", the Moon being down).
struct SweOccultation {
    double maximum = 0, disappears = NAN, reappears = NAN;
};

std::vector<SweOccultation> swetest_occultations(const std::vector<std::string>& lines, bool local) {
    std::vector<SweOccultation> events;
    auto contact = [](const std::string& field, double maximum) {
        int h = 0, m = 0;
        double sec = 0;
        if (std::sscanf(field.c_str(), "%d:%d:%lf", &h, &m, &sec) != 3) return double(NAN);
        double t = std::floor(maximum - 0.5) + 0.5 + (h + m / 60.0 + sec / 3600.0) / 24.0;
        if (t - maximum > 0.5) t -= 1; // a contact on the day before or after the maximum
        if (maximum - t > 0.5) t += 1;
        return t;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!std::islower(static_cast<unsigned char>(lines[i][0])) || lines[i].rfind("total", 0) != 0) continue;
        std::istringstream words(lines[i]);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        SweOccultation e;
        e.maximum = num(w.back());
        if (local && i + 1 < lines.size()) {
            // "\t46 min 2.88 sec\t  07:40:05.3    07:40:05.3    08:26:08.2    08:26:08.2  dt=68.9"
            std::istringstream next(lines[i + 1]);
            std::vector<std::string> c;
            for (std::string x; next >> x;)
                if (x.find(':') != std::string::npos || x == "-") c.push_back(x);
            if (c.size() == 4) {
                e.disappears = contact(c[0], e.maximum);
                e.reappears = contact(c[3], e.maximum);
            }
        }
        events.push_back(e);
    }
    return events;
}

// The moment near `guess` (UT JD) at which a star's centre stands on the limb of a Moon of
// `radius_km`, from the Swiss Ephemeris' geocentric apparent places of the Moon and the star
// (equator and equinox of date) and ERFA's site on the WGS 84 ellipsoid turned by the
// apparent sidereal time about the true pole; NaN when the limb does not reach the star
// within a minute of the guess. Diurnal aberration moves both alike and is left out. The
// Swiss Ephemeris' own topocentric places are not used: they put the observer on the mean
// pole (its site vector is the nutation applied to one built with the mean sidereal time),
// 0.2-0.3 km from the true place, which moves the Moon by 0.15".
double limb_contact(const char* star, double east_longitude, double latitude, double guess,
                    double radius_km) {
    constexpr double kStep = 10.0 / 86400.0;
    constexpr int kSteps = 13; // -60 s .. +60 s
    std::ostringstream at;
    at.precision(10);
    at << " -bj" << std::fixed << guess - 6 * kStep << " -ut -head";
    const std::string swetest = "swetest -edir/usr/share/libswe/ephe ";
    const auto moon = run_reference(swetest + "-p1 -fadw -n" + std::to_string(kSteps) + " -s10s" + at.str(), 3);
    const auto star_line = run_reference(swetest + "-pf -xf" + star + " -fad" + at.str(), 2);
    if (moon.size() != kSteps || star_line.size() != 1) return NAN;
    auto unit = [](double ra_deg, double dec_deg, double out[3]) {
        eraS2c(ra_deg * kDegToRad, dec_deg * kDegToRad, out);
    };
    double s[3], m[kSteps][3];
    unit(star_line[0][0], star_line[0][1], s);
    for (int k = 0; k < kSteps; ++k) {
        unit(moon[k][0], moon[k][1], m[k]);
        for (double& x : m[k])
            x *= moon[k][2];
    }
    double itrs[3];
    eraGd2gc(1, east_longitude * kDegToRad, latitude * kDegToRad, 0.0, itrs);
    const double t0 = guess - 6 * kStep;
    // How far the star lies outside the limb (km at the Moon's distance) at jd.
    auto outside = [&](double jd) {
        const double f = (jd - t0) / kStep;
        const int k = std::min(kSteps - 2, std::max(0, int(std::floor(f))));
        const double w = f - k;
        const double g =
            eraGst06a(ERFA_DJM0, jd - ERFA_DJM0, ERFA_DJM0, jd - ERFA_DJM0 + 69.0 / 86400.0);
        const double site[3] = {(itrs[0] * std::cos(g) - itrs[1] * std::sin(g)) / 1000.0,
                                (itrs[0] * std::sin(g) + itrs[1] * std::cos(g)) / 1000.0,
                                itrs[2] / 1000.0};
        double t[3];
        for (int i = 0; i < 3; ++i)
            t[i] = m[k][i] + w * (m[k + 1][i] - m[k][i]) - site[i];
        double cross[3];
        eraPxp(t, s, cross);
        return eraPm(cross) - radius_km;
    };
    double a = t0, b = t0 + (kSteps - 1) * kStep;
    // Bisect the half of the window whose ends lie on either side of the limb.
    if (outside(a) * outside(guess) <= 0)
        b = guess;
    else if (outside(guess) * outside(b) <= 0)
        a = guess;
    else
        return NAN;
    for (int i = 0; i < 60; ++i) {
        const double c = (a + b) / 2;
        if (outside(a) * outside(c) <= 0)
            b = c;
        else
            a = c;
    }
    return (a + b) / 2;
}

// Occultations of the four first-magnitude stars that the Moon can cover, 2020-2030, against
// the Swiss Ephemeris: every event that its search (swetest -occult) finds is found, and no
// other, and at Cape Town and Berlin every one that swetest -occult -local lists there is
// there, with the star's disappearance and reappearance within a second of the moments at
// which the Swiss Ephemeris' places put the star on the limb of our 1737.4 km Moon
// (limb_contact; ours are 0.1-0.5 s early, the two Delta T predictions being 0.07-0.30 s
// apart in 2023-2027). Its own contact times are the coarser measure: they behave as if the
// Moon's radius were 1736.7 km (0.37" less), and its observer stands on the mean pole, so they
// fall 0.2-2.8 s inside the limb's, 5.4 s on a chord of 0.27 of the diameter (Regulus at Cape
// Town on 2026 June 19): they are held to 6 s. The star's place is its
// J2000 place moved by its proper motion to the chart's time, as the star layer keeps it: from
// swetest's own star list, so that both searches see the same star. A fixed object's place was
// once taken for a failure, so no star's event was found; a search steps over no event.
TEST_F(Eclipse, OccultationsOfBrightStarsAsTheSwissEphemerisFindsThem) {
    constexpr double k2020 = 2458849.5, k2031 = 2462502.5, kSecond = 1.0 / 86400.0;
    // The series of 2020-2030: Regulus 2025-2027, Spica 2024-2028, Antares 2023-2028; none
    // of Aldebaran (its next begins in 2033).
    const struct {
        const char* name;
    } stars[] = {{"Regulus"}, {"Spica"}, {"Antares"}, {"Aldebaran"}};
    const struct {
        const char* name;
        double east_longitude, latitude; // degrees
    } sites[] = {{"Cape Town", 18.4, -33.9}, {"Berlin", 13.4, 52.5}};
    int site_events = 0;
    for (const auto& star : stars) {
        SCOPED_TRACE(star.name);
        // The place at 2020.0 and 2030.0 (J2000, ICRS, without aberration and deflection).
        const auto at = run_reference(std::string("swetest -edir/usr/share/libswe/ephe -pf -xf") + star.name +
                                          " -b1.1.2020 -ut0 -j2000 -icrs -noaberr -nodefl -fad -head -s3652.5 -n2", 2);
        if (at.size() != 2) {
            if (std::getenv("PORLA8_REQUIRE_ORACLES")) FAIL() << "swetest with swe-standard-data is missing";
            ORACLE_MISSING() << "swetest with swe-standard-data is missing";
        }
        const double place[2][2] = {{at[0][0], at[0][1]}, {at[1][0], at[1][1]}};
        const auto theirs = swetest_occultations(swetest_lines(std::string("-occult -pf -xf") + star.name +
                                                               " -b1.1.2020 -n80"), false);
        std::vector<double> their_maxima;
        for (const auto& e : theirs)
            if (e.maximum < k2031) their_maxima.push_back(e.maximum);

        // Ours: each search from the event before, the star's place taken at the chart's time.
        select(10000, 10, kKindTycho, 0);
        chart->chart_jd = k2020;
        std::vector<BesselianElements> ours;
        for (;;) {
            const double f = (chart->chart_jd - k2020) / 3652.5;
            chart->selection_position[1][0] = -(place[0][0] + f * (place[1][0] - place[0][0])) * kDegToRad;
            chart->selection_position[1][1] = (place[0][1] + f * (place[1][1] - place[0][1])) * kDegToRad;
            if (find_next_eclipse(chart, 1) != 0 || chart->chart_jd >= k2031) break;
            ASSERT_NE(chart->besselian, nullptr);
            ours.push_back(*chart->besselian);
        }
        EXPECT_EQ(ours.size(), their_maxima.size());
        // The one of ours within hours of a maximum (a site's maximum is the shadow's passage
        // there, up to a few hours from the geocentric one).
        auto ours_at = [&](double maximum, double hours) -> const BesselianElements* {
            for (const auto& e : ours)
                if (std::fabs(e.t0 - maximum) < hours / 24.0) return &e;
            return nullptr;
        };
        for (double m : their_maxima) EXPECT_NE(ours_at(m, 0.5), nullptr) << "swetest's event at JD " << m << " not found";
        if (their_maxima.empty()) continue;

        for (const auto& site : sites) {
            std::ostringstream geopos;
            geopos << " -geopos" << site.east_longitude << "," << site.latitude << ",0";
            const auto seen = swetest_occultations(
                swetest_lines(std::string("-occult -local -pf -xf") + star.name + geopos.str() + " -b1.1.2020 -n20"), true);
            for (const auto& e : seen) {
                if (e.maximum >= k2031) break;
                SCOPED_TRACE(testing::Message() << site.name << ", maximum at JD " << e.maximum);
                ++site_events;
                const BesselianElements* elements = ours_at(e.maximum, 4.0);
                ASSERT_NE(elements, nullptr);
                EclipseCircumstances c{};
                c.latitude = site.latitude * kDegToRad;
                c.longitude = -site.east_longitude * kDegToRad; // west positive
                const int kind = eclipse_local_circumstances(*elements, &c);
                ASSERT_GE(kind, 2);
                const int last = kind == 4 ? 3 : 1;
                const struct {
                    const char* name;
                    double theirs, ours;
                } contacts[] = {{"disappearance", e.disappears, c.contacts[0]},
                                {"reappearance", e.reappears, c.contacts[last]}};
                for (const auto& k : contacts) {
                    if (std::isnan(k.theirs)) continue; // the Moon is down there
                    SCOPED_TRACE(k.name);
                    const double limb = limb_contact(star.name, site.east_longitude, site.latitude,
                                                     k.theirs, 1737.4);
                    ASSERT_FALSE(std::isnan(limb));
                    EXPECT_NEAR(k.ours, limb, 1.0 * kSecond) << (k.ours - limb) * 86400 << " s";
                    EXPECT_NEAR(k.ours, k.theirs, 6.0 * kSecond)
                        << (k.ours - k.theirs) * 86400 << " s";
                }
            }
        }
    }
    EXPECT_GT(site_events, 20);
}

} // namespace
