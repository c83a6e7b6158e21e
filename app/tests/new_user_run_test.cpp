// A new user's first hour, scripted on the real window over a fresh working folder and the
// installed kit: place by city name, time, Find and information for six objects, then zoom,
// projection, grids, animation, a satellite, PostScript, ephemeris, closest approach,
// eclipse, telescope slew and help, each through the menus the user would use. Places are
// checked against PyEphem for the same site and time, Vesta against the Swiss Ephemeris.
#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/choice_dialog.h"
#include "app/help_viewer.h"
#include "app/scope_pad_dialog.h"
#include "app/telescope_commands.h"
#include "app/tests/dialog_driver.h"
#include "app/tests/event_pump.h"
#include "app/tests/menu_driver.h"
#include "engine/chart/params.h"
#include "drive/chart_api.h"
#include "platform/testing/oracle.h"
#include "scopebridge/tests/sim_server.h"
#include "telescope/tests/indi_tools.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

constexpr double kUt = 2460409.25; // 2024 April 8, 18:00 UT

// Angle between two places (degrees of right ascension and declination), arcminutes.
double arcmin_apart(double ra1, double dec1, double ra2, double dec2) {
    const double a = std::sin(dec1 * kDegToRad) * std::sin(dec2 * kDegToRad) +
                     std::cos(dec1 * kDegToRad) * std::cos(dec2 * kDegToRad) * std::cos((ra1 - ra2) * kDegToRad);
    return std::acos(std::clamp(a, -1.0, 1.0)) / kDegToRad * 60.0;
}

struct Place {
    double ra = 0, dec = 0;         // astrometric J2000, degrees
    double ra_app = 0, dec_app = 0; // apparent of date, degrees
};

// PyEphem's places of the objects for the site (east longitude, latitude in degrees, height
// in metres) at the UT Julian date; empty when the reference cannot run.
// With `tle` the "ISS" entry of that element file is placed as well; Vesta is the Swiss
// Ephemeris' (without swetest, PyEphem's on the elements of the kit's asteroid file).
std::map<std::string, Place> reference_places(double lon, double lat, double height, double jd,
                                              const std::string& tle = "") {
    char cmd[1200];
    std::snprintf(cmd, sizeof cmd,
                  "/usr/bin/python3 '%s/new_user_reference.py' %.8f %.8f %.1f %.8f '%s' '%s/asteroid/mpcorb.dat' "
                  "2>/dev/null",
                  PORLA_FIXTURES, lon, lat, height, jd, tle.c_str(), PORLA_DATA_DIR);
    std::map<std::string, Place> out;
    FILE* p = popen(cmd, "r");
    if (!p) return out;
    char name[64];
    Place v;
    while (std::fscanf(p, "%63s %lf %lf %lf %lf", name, &v.ra, &v.dec, &v.ra_app, &v.dec_app) == 5)
        out[name] = v;
    pclose(p);
    return out;
}

// The place the information page shows, degrees: the apparent place of date where the page
// has one ("RA 3h07m16.116s" and "Dec N16 42' 35.31"" under its heading; *apparent set),
// else the page's first right ascension and declination, of J2000. False when it has none.
bool shown_place(const std::string& page, double* ra, double* dec, bool* apparent) {
    const size_t heading = page.find("Apparent place of date");
    *apparent = heading != std::string::npos;
    const QString rest = QString::fromLatin1(page.substr(*apparent ? heading : 0, 2000).c_str());
    const QRegularExpression form("RA\\s+(\\d+)h\\s*(\\d+)m\\s*([0-9.]+)s\\s+Dec\\s+([NS+-])\\s*(\\d+)\\D+(\\d+)'\\s*([0-9.]+)\"");
    const QRegularExpressionMatch m = form.match(rest);
    if (!m.hasMatch()) return false;
    *ra = 15.0 * (m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(3).toDouble() / 3600);
    const double d = m.captured(5).toDouble() + m.captured(6).toDouble() / 60 + m.captured(7).toDouble() / 3600;
    *dec = (m.captured(4) == "S" || m.captured(4) == "-") ? -d : d;
    return true;
}

// Whether `text` holds one of the '|'-separated names.
bool names_one_of(const std::string& text, const char* names) {
    for (const QString& n : QString::fromLatin1(names).split('|'))
        if (text.find(n.toStdString()) != std::string::npos) return true;
    return false;
}

// Answers a Find dialog as the user would: the list row holding `what`, the typed `what`,
// or the button labelled `what`; false (wait for another dialog) when it is none of these.
std::function<bool(QWidget*)> choose(const QString& what, bool* answered) {
    return [what, answered](QWidget* w) {
        if (qobject_cast<CChoiceDlg*>(w) || qobject_cast<CHelpViewer*>(w)) return false;
        if (auto* list = w->findChild<QListWidget*>()) {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().contains(what)) {
                    list->setCurrentRow(i);
                    *answered = true;
                    break;
                }
            if (auto* ok = w->findChild<QAbstractButton*>("1"); ok && *answered) ok->click();
            else static_cast<QDialog*>(w)->reject();
            return true;
        }
        if (auto* edit = w->findChild<QLineEdit*>("107")) {
            edit->setText(what);
            *answered = true;
            static_cast<QDialog*>(w)->accept();
            return true;
        }
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text().remove('&') == what) {
                *answered = true;
                b->click();
                return true;
            }
        static_cast<QDialog*>(w)->reject();
        return true;
    };
}

// A task whose outside program is missing: skipped with its reason, or failed where the CI
// asks for every reference.
void reference_missing(const std::string& task, const std::string& why) {
    const char* required = std::getenv("PORLA8_REQUIRE_ORACLES");
    if (required && std::string(required) == "1") ADD_FAILURE() << task << ": " << why;
    else std::fprintf(stderr, "skipped %s: %s\n", task.c_str(), why.c_str());
}

// One line of the run's table: the task, what was checked, and the distance found.
struct Checked {
    std::string task, what;
    double arcmin;
};

class NewUserRun : public MenuWindowTest {
  protected:
    NewUserRun() : MenuWindowTest(1000, 760, 30000) {}

    std::vector<Checked> table;

    void TearDown() override {
        std::fprintf(stderr, "\n%-22s %-44s %s\n", "task", "checked against PyEphem", "arcmin");
        for (const Checked& c : table)
            std::fprintf(stderr, "%-22s %-44s %.3f\n", c.task.c_str(), c.what.c_str(), c.arcmin);
        MenuWindowTest::TearDown();
    }

    // The site as east longitude and latitude (degrees) and height (metres).
    double east_longitude() const { return -api_get_param_double(0, kParamSiteLongitude) / kDegToRad; }
    double latitude() const { return api_get_param_double(0, kParamSiteLatitude) / kDegToRad; }
    double height() const { return api_get_param_double(0, kParamSiteHeight); }

    // The pick at the object's drawn place (the chart centre after Find): the choice
    // dialog's lines, and with `information` its Information button, whose page is returned.
    std::string pick_centre(std::vector<std::string>* lines, bool information, const std::string& picture = "information.png") {
        double c[2], pixel[2];
        api_get_centre(0, c, 0);
        api_sky_to_screen(0, pixel, c);
        std::string page;
        bool chosen = false;
        auto give_up_choice = answer_next_modal([&](QWidget* w) {
            auto* choice = qobject_cast<CChoiceDlg*>(w);
            if (!choice) return false;
            *lines = choice->lines();
            chosen = true;
            QAbstractButton* button = w->findChild<QAbstractButton*>(information ? "101" : "100");
            if (button) button->click();
            else choice->reject();
            return true;
        });
        auto give_up_page = answer_next_modal([&](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            page = read_bytes(folder / "temphelp.txt");
            if (page.empty()) page = "(empty page)";
            save_png(v, picture.c_str());
            v->done(0);
            return true;
        }, information ? 30000 : 1);
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier,
                          QPoint(int(std::lround(pixel[0])), int(std::lround(pixel[1]))));
        settle();
        if (information) wait_for([&page] { return !page.empty(); });
        give_up_choice();
        give_up_page();
        EXPECT_TRUE(chosen) << "a right click at the object opened no pick";
        return page;
    }
};

TEST_F(NewUserRun, ANewUsersFirstHourThroughTheMenus) {
    {
        SCOPED_TRACE("task: place by city name");
        QString lon_shown, lat_shown;
        bool searched = false;
        auto give_up = answer_next_modal([&](QWidget* w) {
            auto* search = w->findChild<QAbstractButton*>("327");
            if (!search) return false;
            auto inner = answer_next_modal([&searched](QWidget* p) {
                auto* e = p->findChild<QLineEdit*>();
                if (!e) return false;
                e->setText("Dallas");
                searched = true;
                static_cast<QDialog*>(p)->accept();
                return true;
            });
            search->click();
            inner();
            lon_shown = w->findChild<QLineEdit*>("471")->text();
            lat_shown = w->findChild<QLineEdit*>("472")->text();
            static_cast<QDialog*>(w)->accept();
            return true;
        });
        ASSERT_TRUE(run({"Time", "Place..."})) << "no Time > Place... item";
        give_up();
        ASSERT_TRUE(searched) << "the Place dialog's city search asked for no name";
        // Dallas, Texas: 32.78 N, 96.81 W (the kit's gazetteer).
        EXPECT_NEAR(latitude(), 32.78, 0.02);
        EXPECT_NEAR(east_longitude(), -96.80, 0.02);
        EXPECT_TRUE(lon_shown.startsWith("W")) << lon_shown.toStdString();
        EXPECT_TRUE(lat_shown.startsWith("N")) << lat_shown.toStdString();
        EXPECT_TRUE(frame->windowTitle().contains("Dallas")) << frame->windowTitle().toStdString();
    }
    {
        SCOPED_TRACE("task: time");
        set_time(kUt);
        EXPECT_TRUE(frame->windowTitle().contains("08 Apr 2024 18:00")) << frame->windowTitle().toStdString();
    }
    const auto ref = reference_places(east_longitude(), latitude(), height(), kUt);
    if (ref.size() < 8) ORACLE_MISSING() << "PyEphem or kstars-data for the reference places";
    {
        SCOPED_TRACE("task: zoom to a field of 5.6 degrees");
        ASSERT_TRUE(run({"View", "Field of view", "Level 6: 5.6° wide"})) << "no View > Field of view > Level 6";
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), 6.0);
    }

    // Find, pick and information of each object, through the menu a user would take.
    struct Target {
        const char* task;
        std::vector<const char*> menu;
        const char* answer;  // the list row, typed name or button
        const char* ref;     // the reference's name
        const char* named;   // what the pick and the page must name
    };
    const Target targets[] = {
        {"Jupiter", {"Find", "Sun, Moon or planet..."}, "Jupiter", "Jupiter", "Jupiter"},
        {"M 31", {"Find", "Messier object..."}, "31", "M31", "M 31|M31"},
        {"Betelgeuse", {"Find", "Stars", "Star by common name..."}, "Betelgeuse", "Betelgeuse", "Betelgeuse|HIP 27989"},
        {"C/2021 S3", {"Find", "Comet..."}, "2021 S3", "C/2021S3", "2021 S3"},
        {"12P", {"Find", "Comet..."}, "12P", "12P", "12P"},
        {"Vesta", {"Find", "Asteroid or comet by name..."}, "Vesta", "Vesta", "Vesta"},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(std::string("task: Find and information for ") + t.task);
        const Place& expected = ref.at(t.ref);
        bool answered = false;
        auto give_up = answer_next_modal(choose(QString::fromLatin1(t.answer), &answered));
        QAction* a = nullptr;
        if (t.menu.size() == 2) a = item({t.menu[0], t.menu[1]});
        else a = item({t.menu[0], t.menu[1], t.menu[2]});
        ASSERT_NE(a, nullptr) << "no menu item " << t.menu.back();
        a->trigger();
        settle();
        give_up();
        ASSERT_TRUE(answered) << t.menu.back() << " offered no " << t.answer;
        const auto [ra, dec] = centre();
        const double off = arcmin_apart(ra, dec, expected.ra, expected.dec);
        table.push_back({t.task, "chart centre after Find (J2000)", off});
        EXPECT_LT(off, 1.0) << "centre " << ra << " " << dec << ", PyEphem " << expected.ra << " " << expected.dec;

        std::vector<std::string> lines;
        std::string picture = std::string("information_") + t.ref + ".png";
        std::replace(picture.begin(), picture.end(), '/', '_');
        const std::string page = pick_centre(&lines, true, picture);
        std::string picked;
        for (const std::string& l : lines) picked += l + "\n";
        EXPECT_FALSE(picked.find_first_not_of(" \n") == std::string::npos) << "an empty pick";
        EXPECT_TRUE(names_one_of(picked, t.named)) << "the pick names another object:\n" << picked;
        EXPECT_TRUE(names_one_of(page, t.named)) << "the information names another object:\n"
                                                 << page.substr(0, 400);
        double shown_ra = 0, shown_dec = 0;
        bool apparent = false;
        ASSERT_TRUE(shown_place(page, &shown_ra, &shown_dec, &apparent)) << page.substr(0, 600);
        const double info_off = arcmin_apart(shown_ra, shown_dec, apparent ? expected.ra_app : expected.ra,
                                             apparent ? expected.dec_app : expected.dec);
        table.push_back({t.task, apparent ? "information: apparent place of date" : "information: place (J2000)",
                         info_off});
        EXPECT_LT(info_off, 1.0) << "shown " << shown_ra << " " << shown_dec << (apparent ? " apparent" : " J2000");
    }

    {
        // The last pick, Vesta: its ephemeris begins at the chart time, at the place found.
        SCOPED_TRACE("task: ephemeris");
        std::string page, title;
        bool asked = false;
        auto give_up = answer_next_modal([&](QWidget* w) {
            if (auto* v = qobject_cast<CHelpViewer*>(w)) {
                page = read_bytes(folder / "temphelp.txt");
                title = v->windowTitle().toStdString();
                v->done(0);
                return true;
            }
            if (auto* ok = w->findChild<QAbstractButton*>("1"); ok && !asked) {
                asked = true;
                ok->click();
            }
            return false;
        });
        ASSERT_TRUE(run({"Events", "Ephemeris"})) << "no Events > Ephemeris";
        wait_for([&page] { return !page.empty(); });
        give_up();
        ASSERT_TRUE(asked) << "Events > Ephemeris opened no dialog";
        EXPECT_NE(page.find("Vesta"), std::string::npos) << page.substr(0, 400);
        const QRegularExpression row("08 Apr 2024 18:00\\s+(\\d+)h(\\d+)m([0-9.]+)s\\s+([NS])\\s*(\\d+) (\\d+)' ([0-9.]+)\"");
        const QRegularExpressionMatch m = row.match(QString::fromLatin1(page.c_str()));
        ASSERT_TRUE(m.hasMatch()) << "no row at the chart time:\n" << page.substr(0, 600);
        const double ra = 15.0 * (m.captured(1).toDouble() + m.captured(2).toDouble() / 60 + m.captured(3).toDouble() / 3600);
        double dec = m.captured(5).toDouble() + m.captured(6).toDouble() / 60 + m.captured(7).toDouble() / 3600;
        if (m.captured(4) == "S") dec = -dec;
        const Place& v = ref.at("Vesta");
        // The ephemeris gives the place of date, the J2000 place for the chart's epoch.
        const double off = std::min(arcmin_apart(ra, dec, v.ra_app, v.dec_app), arcmin_apart(ra, dec, v.ra, v.dec));
        table.push_back({"ephemeris", "Vesta's row at 18:00", off});
        EXPECT_LT(off, 1.0) << ra << " " << dec;
    }
    {
        // The last two picks were 12P and Vesta, a pair the search does not take: the item
        // is greyed. The Moon picked after Vesta makes a pair it searches.
        SCOPED_TRACE("task: closest approach");
        QAction* approach = item({"Events", "Closest approach"});
        ASSERT_NE(approach, nullptr) << "no Events > Closest approach";
        EXPECT_FALSE(approach->isEnabled()) << "offered for a comet and an asteroid";
        bool answered = false;
        auto give_up = answer_next_modal(choose("Moon", &answered));
        ASSERT_TRUE(run({"Find", "Sun, Moon or planet..."}));
        give_up();
        ASSERT_TRUE(answered);
        std::vector<std::string> lines;
        pick_centre(&lines, false);
        ASSERT_FALSE(lines.empty());
        approach = item({"Events", "Closest approach"});
        ASSERT_TRUE(approach && approach->isEnabled()) << "not offered for the Moon and Vesta";
        boxes.clear();
        approach->trigger();
        settle();
        ASSERT_EQ(boxes.size(), 1u) << "Closest approach said nothing";
        EXPECT_NE(boxes[0].text.find("Moon"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("Vesta"), std::string::npos) << boxes[0].text;
        const double found = api_get_param_double(0, kParamChartJd);
        EXPECT_GT(found, kUt);
        EXPECT_LT(found, kUt + 28);
        boxes.clear();
        set_time(kUt);
    }
    {
        SCOPED_TRACE("task: zoom");
        const double level = api_get_param_double(0, kParamZoomLevel);
        ASSERT_TRUE(run({"View", "Zoom in"})) << "no View > Zoom in";
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), level + 1);
        ASSERT_TRUE(run({"View", "Zoom out"})) << "no View > Zoom out";
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), level);
    }
    {
        SCOPED_TRACE("task: projection");
        const int before = api_get_param_int(0, kParamProjectionType);
        ASSERT_TRUE(run({"Chart", "Projection", "Orthographic"})) << "no Chart > Projection > Orthographic";
        const int orthographic = api_get_param_int(0, kParamProjectionType);
        EXPECT_NE(orthographic, before);
        QAction* checked = item({"Chart", "Projection", "Orthographic"});
        EXPECT_TRUE(checked && checked->isChecked()) << "the menu does not mark the projection shown";
        ASSERT_TRUE(run({"Chart", "Projection", "Stereographic"}));
        EXPECT_NE(api_get_param_int(0, kParamProjectionType), orthographic);
    }
    {
        SCOPED_TRACE("task: grids");
        const int before = api_feature_enabled(0, 1);
        bool opened = false, switched = false;
        auto give_up = answer_next_modal([&](QWidget* w) {
            auto* second = w->findChild<QAbstractButton*>("174");
            if (!second || !w->findChild<QAbstractButton*>("183")) return false;
            opened = true;
            auto inner = answer_next_modal([&switched](QWidget* g) {
                auto* on = g->findChild<QAbstractButton*>("173");
                if (!on) return false;
                switched = true;
                on->click();
                g->findChild<QAbstractButton*>("1")->click();
                return true;
            });
            second->click();
            inner();
            w->findChild<QAbstractButton*>("1")->click();
            return true;
        });
        ASSERT_TRUE(run({"Chart", "Grids and lines..."})) << "no Chart > Grids and lines...";
        give_up();
        ASSERT_TRUE(opened) << "Grids and lines... opened no dialog";
        ASSERT_TRUE(switched) << "the grid's own dialog did not open";
        EXPECT_NE(api_feature_enabled(0, 1) > 0, before > 0) << "grid 2 was not switched";
    }
    {
        SCOPED_TRACE("task: animation");
        const double jd = api_get_param_double(0, kParamChartJd), step = api_get_param_double(0, kParamAnimationStep);
        ASSERT_GT(step, 0.0);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(run({"Time", "Animation", "One step forward"})) << "no Time > Animation > One step forward";
        EXPECT_NEAR(api_get_param_double(0, kParamChartJd), jd + 3 * step, 1e-6);
        set_time(kUt);
    }
    {
        // The kit's elements are of 2018 January: a pass over Dallas on the 21st.
        SCOPED_TRACE("task: ISS");
        const double jd = 2458139.5 + (2 * 3600 + 1 * 60 + 58) / 86400.0;
        set_time(jd);
        const auto iss = reference_places(east_longitude(), latitude(), height(), jd,
                                          std::string(PORLA_DATA_DIR) + "/bright.tle");
        if (!iss.count("ISS")) ORACLE_MISSING() << "PyEphem or the kit's bright.tle";
        bool answered = false;
        auto give_up = answer_next_modal(choose("ISS", &answered));
        ASSERT_TRUE(run({"Find", "Object by name..."})) << "no Find > Object by name...";
        give_up();
        ASSERT_TRUE(answered);
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        const auto [ra, dec] = centre();
        const Place& expected = iss.at("ISS");
        const double off = arcmin_apart(ra, dec, expected.ra, expected.dec);
        table.push_back({"ISS", "chart centre after Find (J2000)", off});
        EXPECT_LT(off, 1.0) << ra << " " << dec << ", PyEphem " << expected.ra << " " << expected.dec;
        std::vector<std::string> lines;
        pick_centre(&lines, false);
        std::string picked;
        for (const std::string& l : lines) picked += l + "\n";
        EXPECT_NE(picked.find("ISS"), std::string::npos) << "the pick at the satellite:\n" << picked;
        set_time(kUt);
    }
    {
        SCOPED_TRACE("task: PostScript");
        const std::string ps = (folder / "chart.ps").string();
        bool asked = false;
        auto give_up = answer_file_dialog(ps, &asked);
        ASSERT_TRUE(run({"File", "PostScript file..."})) << "no File > PostScript file...";
        give_up();
        ASSERT_TRUE(asked) << "PostScript file... asked for no file";
        const std::string text = read_bytes(ps);
        EXPECT_GT(text.size(), 1000u);
        EXPECT_NE(text.find("%%BoundingBox:"), std::string::npos);
    }
    {
        // The simulator of INDI behind the telescope bridge, chosen in Telescope > Telescope
        // set-up and its driver chooser, slews to Polaris: to its mean place of the present,
        // the sky the mount stands under (the telescope's epoch is the PC clock's date).
        SCOPED_TRACE("task: INDI slew");
        bridge_test::SimServer sim;
        if (!sim.start() || !indi_tools::tools_present()) {
            sim.stop();
            reference_missing("INDI slew", "no indiserver with indi_simulator_telescope and INDI's clients");
        } else {
            const char* kept = std::getenv("XDG_CONFIG_HOME");
            const std::string kept_config = kept ? kept : "";
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1); // the bridge's choice stays in the test's folder
            bool set_up = false, chosen = false, help_shown = false;
            auto give_up_setup = answer_next_modal([&set_up](QWidget* w) {
                if (!w->inherits("CScopeSetupDlg")) return false;
                auto* bridge = w->findChild<QAbstractButton*>("573");
                if (!bridge) return false;
                bridge->click();
                set_up = true;
                w->findChild<QAbstractButton*>("1")->click();
                return true;
            });
            const std::string server = "127.0.0.1:" + std::to_string(sim.port);
            auto give_up_chooser = answer_next_modal([&chosen, server](QWidget* w) {
                auto* edit = w->findChild<QLineEdit*>("server");
                auto* list = w->findChild<QListWidget*>("devices");
                auto* buttons = w->findChild<QDialogButtonBox*>();
                if (!edit || !list || !buttons) return false;
                edit->setText(QString::fromStdString(server));
                w->findChild<QAbstractButton*>("list")->click();
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->text() == "Telescope Simulator") {
                        list->setCurrentRow(i);
                        chosen = true;
                    }
                buttons->button(chosen ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
                return true;
            }, 60000);
            auto give_up_help = answer_next_modal([&help_shown](QWidget* w) {
                auto* v = qobject_cast<CHelpViewer*>(w);
                if (!v) return false;
                help_shown = true;
                v->done(0);
                return true;
            }, 60000);
            ASSERT_TRUE(run({"Telescope", "Telescope set-up..."})) << "no Telescope > Telescope set-up...";
            wait_for([&] { return chosen || help_shown; }, 30000);
            settle();
            give_up_setup();
            give_up_chooser();
            give_up_help();
            EXPECT_TRUE(set_up) << "the set-up dialog did not open";
            EXPECT_TRUE(chosen) << "the driver chooser did not list the simulator";
            EXPECT_FALSE(help_shown) << "the bridge could not be set up";
            // The bridge's mounts are driven from the pad the menu bar opens.
            QAction* pad = nullptr;
            for (QAction* a : frame->menuBar()->actions())
                if (a->data().toInt() == 2132) pad = a;
            ASSERT_NE(pad, nullptr) << "no Telescope pad on the menu bar";
            pad->trigger();
            ASSERT_TRUE(wait_for([] { return telescope_pad() != nullptr; })) << "the pad did not open";
            // The simulator starts beside the pole and goes at a degree and a half a second:
            // the user slews it to Polaris.
            bool answered = false;
            auto give_up_find = answer_next_modal(choose("Polaris", &answered));
            ASSERT_TRUE(run({"Find", "Stars", "Star by common name..."}));
            give_up_find();
            ASSERT_TRUE(answered);
            auto* slew = telescope_pad()->findChild<QAbstractButton*>("192");
            ASSERT_NE(slew, nullptr) << "the pad has no slew button";
            slew->click();
            settle();
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            const Place& target = ref.at("Polarisnow");
            double off = 1e9;
            auto arrived = [&] {
                const std::string ra = indi_tools::get_property(sim.port, "Telescope Simulator.EQUATORIAL_EOD_COORD.RA");
                const std::string dec = indi_tools::get_property(sim.port, "Telescope Simulator.EQUATORIAL_EOD_COORD.DEC");
                if (ra.empty() || dec.empty()) return false;
                off = arcmin_apart(15.0 * std::atof(ra.c_str()), std::atof(dec.c_str()), target.ra, target.dec);
                return off < 1.0;
            };
            // Near the target, then where it comes to rest.
            wait_for(arrived, 60000);
            std::string last;
            wait_for([&] {
                const std::string now = indi_tools::get_property(sim.port, "Telescope Simulator.EQUATORIAL_EOD_COORD.DEC");
                const bool still = now == last;
                last = now;
                return still && arrived();
            }, 20000);
            table.push_back({"INDI slew", "simulator at Polaris (mean place of now)", off});
            EXPECT_LT(off, 1.0) << "the simulator did not reach Polaris of date";
            // The marker reads the mount on the view's timer: off before the server goes.
            api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
            view->DispatchCommand(2133); // the pad's close
            settle();
            if (kept) setenv("XDG_CONFIG_HOME", kept_config.c_str(), 1);
            else unsetenv("XDG_CONFIG_HOME");
            sim.stop();
        }
    }
    {
        // From 18:00 the next solar eclipse is that of the day, shown on the Earth map at its
        // greatest phase: within a minute of the Sun and the Moon closest from the Earth's
        // centre (PyEphem).
        SCOPED_TRACE("task: eclipse");
        set_time(kUt);
        ASSERT_TRUE(run({"Events", "Next solar eclipse (Earth map)"})) << "no Events > Next solar eclipse";
        ASSERT_TRUE(wait_for([this] { return api_get_param_int(0, kParamEarthMap) == 1 && !view->rendering; }, 20000))
            << "no Earth map";
        const double closest = ref.at("eclipse").ra;
        ASSERT_GT(closest, kUt);
        const double minutes = (api_get_param_double(0, kParamChartJd) - closest) * 1440;
        table.push_back({"eclipse", "minutes from Sun-Moon closest (not arcmin)", minutes});
        EXPECT_NEAR(minutes, 0.0, 1.0);
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        save_png(view, "eclipse_map.png");
    }
    {
        SCOPED_TRACE("task: help");
        QString title;
        int lines = 0;
        auto give_up = answer_next_modal([&](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            title = v->windowTitle();
            lines = v->total_lines();
            v->done(0);
            return true;
        });
        ASSERT_TRUE(run({"Help", "Contents"})) << "no Help > Contents";
        wait_for([&lines] { return lines > 0; });
        give_up();
        EXPECT_EQ(title, "porla8 help");
        EXPECT_GT(lines, 10);
    }
}

} // namespace

namespace {

// Pixels brighter than the grid and the faint stars within `radius` of (x, y) of the image.
int bright_pixels_around(const QImage& image, int x, int y, int radius) {
    int bright = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy > radius * radius || !image.rect().contains(x + dx, y + dy)) continue;
            const QRgb c = image.pixel(x + dx, y + dy);
            bright += qRed(c) + qGreen(c) + qBlue(c) > 3 * 110;
        }
    return bright;
}

} // namespace

// Sydney during the total lunar eclipse of 2025 September 7: Find > Sun, Moon or planet >
// Saturn, then View > Zoom in step by step. Saturn's moons are left off (the planets are shown
// down to magnitude 5, without labels) so that what stands at the centre is Saturn alone; it
// must never get smaller as the field narrows. Its disc used to take over from its dot while
// it was a few pixels across, far smaller than the dot, and vanished under its moons' dots.
TEST_F(NewUserRun, SaturnNeverShrinksAsTheViewZoomsIn) {
    api_set_param_double(0, kParamSiteLatitude, -33.8667 * kDegToRad);
    api_set_param_double(0, kParamSiteLongitude, -151.2 * kDegToRad);
    set_time(2460926.2583);
    int* class_bits = static_cast<int*>(api_param_address(0, kParamClassBits));
    int* class_limits = static_cast<int*>(api_param_address(0, kParamClassFaintLimits));
    ASSERT_TRUE(class_bits && class_limits);
    class_bits[4] = 2;
    class_limits[4] = 50;
    bool answered = false;
    auto give_up = answer_next_modal(choose("Saturn", &answered));
    ASSERT_TRUE(run({"Find", "Sun, Moon or planet..."}));
    give_up();
    ASSERT_TRUE(answered);
    std::vector<std::pair<int, int>> seen; // level, bright pixels at the centre
    for (int step = 0; step < 14; ++step) {
        ASSERT_TRUE(run({"View", "Zoom in"}));
        double c[2], pixel[2];
        api_get_centre(0, c, 0);
        api_sky_to_screen(0, pixel, c);
        const QImage image = view->grab().toImage();
        seen.push_back({int(api_get_param_double(0, kParamZoomLevel)),
                        bright_pixels_around(image, int(pixel[0]), int(pixel[1]), 30)});
    }
    std::string table;
    for (const auto& [level, bright] : seen) table += std::to_string(level) + ": " + std::to_string(bright) + "\n";
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first < 8) continue; // wider fields hold bright stars beside Saturn
        EXPECT_GE(seen[i].second, seen[i - 1].second * 4 / 5) << "level " << seen[i].first << "\n" << table;
    }
    EXPECT_GT(seen.back().second, 1000) << table;
}
