// The time, site, zoom-width and date-format dialogs as a user drives them from the window:
// what they show, what their buttons do, and that OK without changes leaves the chart alone.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "app/location_dialog.h"
#include "app/main_frame.h"
#include "app/navigation_dialogs.h"
#include "app/position_dialog.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/dialog_driver.h"
#include "app/telescope_commands.h"
#include "app/time_dialog.h"
#include "app/time_format_dialog.h"
#include "app/user_objects_dialog.h"
#include "app/window_state.h"
#include "app/zoom_widths_dialog.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/engine_tables.h"
#include "ephemkit/ephemkit.h"
#include "app/tests/event_pump.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

// Answers the next modal dialog when it appears.
void when_dialog(std::function<void(QWidget*)> act) {
    // The timer lives on the heap because it must outlast this call: a test arms it first and then
    // runs the command that opens the dialog. It ticks every 10 ms in the dialog's own event loop
    // and keeps waiting, so a callback that met no dialog would answer the next modal one to
    // appear.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before acting, because the action can enter further event loops, such as a
            // prompt opened from the dialog, and a live timer would fire there a second time.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Controls are found by object name, which is the control number in decimal. A missing button
// fails the test but returns from this helper alone, so the caller carries on with its next step.
void click(QWidget* dialog, int id) {
    auto* b = dialog->findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

QString text_of(QWidget* dialog, int id) {
    QWidget* w = dialog->findChild<QWidget*>(QString::number(id));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return "<none>";
}

class DialogWindowTest : public ChartWindowTest {
  protected:
    void SetUp() override {
        ChartWindowTest::SetUp();
        pump(30);
    }
};

} // namespace

TEST(ZoomWidthText, ShowsDegreesMinutesOrSecondsAndReadsThemBack) {
    // Widths are in milliarcseconds, 3600000 to the degree. The unit changes exactly at 60000 and
    // 3600000: 59000 is still 59", 60000 is 1', and 61000 / 60000 = 1.01667 shows as 1.017'.
    const struct {
        long mas;
        const char* shown;
    } shown[] = {{5400000, "1.5"}, {90000, "1.5'"}, {30000, "30\""}, {3600000, "1"},
                 {59000, "59\""}, {60000, "1'"}, {61000, "1.017'"}, {180000000, "50"}};
    for (const auto& c : shown) EXPECT_EQ(format_zoom_width(c.mas), c.shown) << c.mas;
    // A number without a mark is read as degrees, so 1.5 gives 1.5 * 3600000 = 5400000. Unreadable
    // and empty text give 0, the same as a typed zero, so a caller cannot tell them apart.
    const struct {
        const char* typed;
        long mas;
    } typed[] = {{"2'", 120000}, {"30\"", 30000}, {"1.5", 5400000}, {"0.5 ", 1800000},
                 {"0", 0},       {"abc", 0},      {"", 0}};
    for (const auto& c : typed) EXPECT_EQ(parse_zoom_width(c.typed), c.mas) << c.typed;
}

// The expected foot is 1609 / 5280 = 0.30473485 m, not 0.3048, so 100 f gives 30.4735 and -3 ft
// gives -0.9142. A number without a unit is in metres.
TEST(SiteHeightText, UnitWordScalesTheNumber) {
    const struct {
        const char* text;
        double metres;
    } cases[] = {{"100 f", 30.47348484848485}, {"2 k", 2000}, {"2 km", 2000}, {"250", 250},
                 {"250m", 250},                {"1 AU", kAuMetres}, {"-3 ft", -0.9142045454545455}};
    for (const auto& c : cases) {
        double m = -1;
        ASSERT_TRUE(parse_site_height(c.text, &m)) << c.text;
        // The tolerance is relative, because the cases run from under a metre to an astronomical
        // unit; the small constant is the floor for values near zero.
        EXPECT_NEAR(m, c.metres, 1e-9 * std::fabs(c.metres) + 1e-12) << c.text;
    }
    double m = 7;
    EXPECT_FALSE(parse_site_height("high", &m));
    EXPECT_FALSE(parse_site_height("", &m));
}

TEST(WeatherLabel, ValueFollowsTheColonOrTheLabelWords) {
    // The second text starts with '@' instead of the label, so the colon alone places the value.
    // The third lacks the label's '&', so that mark must not count when the words are compared.
    EXPECT_EQ(weather_value("&Humidity 50.0", "&Humidity"), "50.0");
    EXPECT_EQ(weather_value("@Temperature: 12.5C", "&Temperature"), "12.5C");
    EXPECT_EQ(weather_value("Pressure 1.013", "&Pressure"), "1.013");
    // A label that does not start with its text is taken whole.
    EXPECT_EQ(weather_value("  1.013 ", "&Pressure"), "1.013");
}

TEST(CalendarWarning, GregorianBeforeTheReformJulianAfter) {
    // The result is a text number for api_text, or 0 for no warning. Calendar 0 is Gregorian and 1
    // is Julian, and these cases put the change between 2299159.5 and 2299160.0.
    EXPECT_EQ(calendar_warning(0, 2299159.5), 1005);
    EXPECT_EQ(calendar_warning(0, 2299160.0), 0);
    EXPECT_EQ(calendar_warning(1, 2299160.0), 1006);
    EXPECT_EQ(calendar_warning(1, 2299159.5), 0);
    // Another calendar gives no warning even for a date long before the reform, and the extra
    // 0x2000 bit in the format word does not disturb the choice.
    EXPECT_EQ(calendar_warning(6 | 0x2000, 2000000.0), 0);
}

TEST_F(DialogWindowTest, TimeDialogShowsTheMonthAndItsButtonsMoveTheTime) {
    // Zone 0 and format 0 make the fields below read directly as Gregorian universal time.
    api_set_param_double(0, kParamZoneCode, 0.0);
    api_set_param_int(0, kParamTimeFormat, 0);
    CTimeDlg d(frame);
    d.slot = 0;
    // 2024 Jan 31, 21:30:15.5 UT.
    d.jd = 2460341.395995370 + 1.5 / 86400;
    // With 1, ShowMonth fills the date and time fields from jd; with 0, as used further down, it
    // builds jd from the fields. Here .39599537 of a day after noon is 21:30:14, and the added 1.5
    // s makes 15.5.
    d.ShowMonth(1);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(text_of(&d, 312), QString("31 ") + month_name(1));
    EXPECT_EQ(text_of(&d, 308), "2024");
    EXPECT_EQ(text_of(&d, 309), "21");
    EXPECT_EQ(text_of(&d, 310), "30");
    EXPECT_EQ(text_of(&d, 311), "15");
    // The grid starts on the Sunday before the Monday on or before the month's day 0: the
    // last day of December 2023 was a Sunday, so the grid starts on the 24th.
    EXPECT_EQ(text_of(&d, 300), "Su");
    EXPECT_EQ(text_of(&d, 217), "24");
    EXPECT_EQ(text_of(&d, 217 + 8), " 1");
    // Cell 0 is 24 December, so cell 8 is 1 January and the 31st falls on 8 + 30 = 38. Cell 41 is
    // three days later, 3 February.
    EXPECT_EQ(d.today_cell, 38);
    EXPECT_EQ(text_of(&d, 217 + 38), "[31]");
    EXPECT_EQ(text_of(&d, 217 + 41), " 3");

    // One month on from 31 January is 2 March (February has 29 days).
    d.OnButton(189);
    // The day number is kept and the excess carried over: 31 February is 31 - 29 = 2 days past the
    // month's end.
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 2);
    // Back a month twice: from January to December of the year before.
    d.OnButton(267); // January
    // Button 267 went from March straight to January, so this one step back is what crosses into
    // 2023.
    d.OnButton(202);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.year, 2023);
    // A day cell moves the date by its distance from today's cell.
    const double before = d.jd;
    // The cell counts relative to today_cell, so three cells to the left means three days earlier,
    // whichever month that cell belongs to.
    d.OnButton(217 + d.today_cell - 3);
    EXPECT_NEAR(d.jd, before - 3, 1e-9);
    // The hour and second steps carry through midnight.
    d.year = 2024;
    d.month = 2;
    d.day = 29;
    d.hour = 5;
    d.minute = 59;
    d.seconds = 59.5;
    d.ShowMonth(0);
    // The carry runs through every field: 05:59:59.5 plus 1 s is 06:00:00.5, plus 10 h is 16:00,
    // and eight single hours reach 24:00, which is 1 March 00:00 because 2024 has a 29 February.
    d.OnButton(199); // +1 s
    d.OnButton(194); // +10 h
    d.OnButton(195); // +1 h
    d.OnButton(195);
    d.OnButton(195);
    d.OnButton(195);
    d.OnButton(195);
    d.OnButton(195);
    d.OnButton(195);
    d.OnButton(195);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 0);
}

TEST_F(DialogWindowTest, TimeDialogFieldsGiveTheJulianDateAstropyGives) {
    // astropy: Time('2024-03-10 21:30:15', scale='utc').jd and Time('2024-02-29 06:00:00').jd;
    // with zone +2 the same instants are read as local times two hours later. Zone times are
    // civil (UTC) times and the chart's Julian date is UT1, which differs by under a second.
    const struct {
        // Hours to add to universal time to get the local time, so they are subtracted on the way
        // to jd: 08:00 at +2 is 06:00, and 16:30:15 at -5 is 21:30:15.
        double zone;
        long year;
        int month, day, hour, minute;
        double seconds, jd;
    } cases[] = {{0, 2024, 3, 10, 21, 30, 15, 2460380.3960069446},
                 {0, 2024, 2, 29, 6, 0, 0, 2460369.75},
                 {2, 2024, 2, 29, 8, 0, 0, 2460369.75},
                 {-5, 2024, 3, 10, 16, 30, 15, 2460380.3960069446}};
    for (const auto& c : cases) {
        CTimeDlg d(frame);
        d.slot = 0;
        d.zone = c.zone;
        d.format_word = 0;
        d.year = c.year;
        d.month = c.month;
        d.day = c.day;
        d.hour = c.hour;
        d.minute = c.minute;
        d.seconds = c.seconds;
        d.ShowMonth(0);
        // One second of tolerance, 1 / 86400 of a day, leaves room for the UT1 difference and
        // still catches any wrong minute, hour or zone sign.
        EXPECT_NEAR(d.jd, c.jd, 1.0 / 86400) << c.zone << " " << c.hour;
        // The typed hour must come back as it was. The cases exactly on the hour could show the
        // hour before if the difference between UT1 and UTC leaked into the fields.
        EXPECT_EQ(d.hour, c.hour);
    }
}

TEST_F(DialogWindowTest, TimeCommandStoresOnOkAndNothingOnCancel) {
    api_set_param_double(0, kParamChartJd, 2460380.25);
    api_set_param_double(0, kParamZoneCode, 1.0);
    api_set_param_int(0, kParamTimeFormat, 0);
    // The day is moved before Cancel, so the check after the command shows that the dialog works
    // on its own copy and the chart sees nothing until OK.
    when_dialog([this](QWidget* d) {
        save_png(d, "time_dialog.png");
        click(d, 188); // +1 day
        click(d, 2);
    });
    view->DispatchCommand(105);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), 2460380.25);

    // OK without changes stores the same four values.
    when_dialog([](QWidget* d) { click(d, 1); });
    view->DispatchCommand(105);
    // 1e-7 of a day is about 9 ms: the instant may pick up rounding on its way through the dialog,
    // but no visible change.
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), 2460380.25, 1e-7);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoneCode), 1.0);
    EXPECT_EQ(api_get_param_int(0, kParamTimeFormat), 0);

    when_dialog([](QWidget* d) {
        click(d, 188);
        click(d, 1);
    });
    view->DispatchCommand(105);
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), 2460381.25, 1e-7);
    // The next part relies on this: with no box recorded so far, the single one counted there must
    // come from the early date.
    EXPECT_TRUE(boxes.empty());

    // A Gregorian date before the reform is stored and warned about.
    api_set_param_double(0, kParamChartJd, 2299100.5);
    when_dialog([](QWidget* d) { click(d, 1); });
    view->DispatchCommand(105);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, api_text(1005));
}

TEST_F(DialogWindowTest, TimeZonePickTakesTheZoneAndKeepsTheInstant) {
    // The list file starts with its number of entries; each line then holds the offset in hours,
    // the short name and the full name. Row 1 below is therefore EST at -5.
    write_bytes(folder / "timezone.nam",
                "2\n0     UT         Universal Time\n-5    EST        Eastern Standard Time\n");
    CTimeDlg d(frame);
    d.slot = 0;
    // Half a minute past the hour, so a difference of less than a second cannot tip the local
    // time, 06:00:30 - 5 h = 01:00:30, back into hour 0.
    d.jd = 2460369.75 + 30.0 / 86400; // 06:00:30 UT
    d.ShowMonth(1);
    when_dialog([](QWidget* list) {
        auto* l = list->findChild<QListWidget*>("109");
        ASSERT_NE(l, nullptr);
        l->setCurrentRow(1);
        click(list, 1);
    });
    d.OnButton(279);
    EXPECT_EQ(d.zone_name, "EST");
    EXPECT_DOUBLE_EQ(d.zone, -5);
    EXPECT_EQ(d.hour, 1);
    // Only the reading changes: the hour goes from 6 to 1 while jd stays. Had the old field values
    // been reread in the new zone, jd would be five hours off.
    EXPECT_NEAR(d.jd, 2460369.75 + 30.0 / 86400, 1e-9);
    EXPECT_TRUE(text_of(&d, 279).endsWith("EST"));
}

TEST_F(DialogWindowTest, SiteDialogOkWithoutChangesLeavesTheChartAlone) {
    const double lon = api_get_param_double(0, kParamSiteLongitude), lat = api_get_param_double(0, kParamSiteLatitude);
    const double height = api_get_param_double(0, kParamSiteHeight);
    const int body = api_get_param_int(0, kParamObserverBody), geo = api_get_param_int(0, kParamGeocentric),
              refr = api_get_param_int(0, kParamRefraction);
    char weather[3][256];
    // The weather values are compared through their menu texts, items 1296 to 1298, which must be
    // taken before the dialog can touch them.
    for (int i = 0; i < 3; ++i) api_menu_item_text(0, weather[i], 1296 + i);
    when_dialog([this](QWidget* d) {
        save_png(d, "site_dialog.png");
        click(d, 1);
    });
    view->DispatchCommand(2156);
    // Exact equality on purpose: a site angle parsed back from its displayed text would differ in
    // the last digits, so an untouched field must not be stored again.
    EXPECT_EQ(api_get_param_double(0, kParamSiteLongitude), lon);
    EXPECT_EQ(api_get_param_double(0, kParamSiteLatitude), lat);
    EXPECT_EQ(api_get_param_double(0, kParamSiteHeight), height);
    EXPECT_EQ(api_get_param_int(0, kParamObserverBody), body);
    EXPECT_EQ(api_get_param_int(0, kParamGeocentric), geo);
    EXPECT_EQ(api_get_param_int(0, kParamRefraction), refr);
    for (int i = 0; i < 3; ++i) {
        char now[256];
        api_menu_item_text(0, now, 1296 + i);
        EXPECT_STREQ(now, weather[i]);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogWindowTest, SiteDialogStoresTypedValuesAndRefusesBadAngles) {
    // A bad latitude keeps the dialog open with text 138; then a good one is taken.
    bool stayed_open = false;
    when_dialog([&stayed_open](QWidget* d) {
        d->findChild<QLineEdit*>("472")->setText("N abc");
        click(d, 1);
        // Has to be read right after the refused OK, since the same callback goes on to correct
        // the fields and close the dialog.
        stayed_open = d->isVisible();
        auto* lon = d->findChild<QLineEdit*>("471");
        // The engine's own longitude text, moved to 10 degrees east.
        lon->setText(lon->text().contains('W') || lon->text().contains('E') ? "E 10 00 00"
                                                                              : "+10 00 00");
        // Tests the longitude just written, not the one the dialog opened with. That text starts
        // with E exactly when the letter style was chosen, so the latitude follows the same style
        // even if the site was west.
        d->findChild<QLineEdit*>("472")->setText(lon->text().startsWith('E') ? "N 45 30 00"
                                                                             : "+45 30 00");
        d->findChild<QLineEdit*>("473")->setText("100 f");
        d->findChild<QCheckBox*>("357")->setChecked(true);
        click(d, 1);
    });
    view->DispatchCommand(2156);
    EXPECT_TRUE(stayed_open);
    ASSERT_GE(boxes.size(), 1u);
    // The box about the bad angle comes first; the entries after it are left open, because the
    // accepted values may add messages of their own.
    EXPECT_EQ(boxes[0].text, api_text(138));
    const double deg = kDegToRad;
    // Stored west positive, as the engine keeps its site.
    EXPECT_NEAR(api_get_param_double(0, kParamSiteLongitude), -10 * deg, 1e-12);
    EXPECT_NEAR(api_get_param_double(0, kParamSiteLatitude), 45.5 * deg, 1e-12);
    EXPECT_NEAR(api_get_param_double(0, kParamSiteHeight), 30.47348484848485, 1e-9);
    EXPECT_EQ(api_get_param_int(0, kParamRefraction), 1);
    // The engine shows the stored site as it was typed.
    char text[256];
    api_menu_item_text(0, text, -115);
    EXPECT_NE(std::strstr(text, "45"), nullptr) << text;
}

TEST_F(DialogWindowTest, ZoomWidthsDialogStoresOnlyWhatChanged) {
    // This points at the chart's own 21 widths, so the checks after each command read what the
    // dialog stored without fetching it again.
    int32_t* widths = static_cast<int32_t*>(api_param_address(0, kParamZoomWidths));
    ASSERT_NE(widths, nullptr);
    widths[3] = 5400000;
    // Copied after entry 3 is set, so the comparison covers that value too: 5400000 must survive
    // being shown as 1.5 and accepted unchanged.
    std::vector<int32_t> before(widths, widths + 21);
    when_dialog([](QWidget* d) { click(d, 1); });
    view->DispatchCommand(2701);
    EXPECT_EQ(std::vector<int32_t>(widths, widths + 21), before);

    when_dialog([this](QWidget* d) {
        EXPECT_EQ(text_of(d, 473), "1.5");
        save_png(d, "zoom_widths_dialog.png");
        d->findChild<QLineEdit*>("473")->setText("2'");
        // Control 470 + n edits width n. A zero is also what unreadable text parses to, and it
        // leaves the stored width as it was, while 2' in the field before becomes 120000.
        d->findChild<QLineEdit*>("474")->setText("0");
        click(d, 1);
    });
    view->DispatchCommand(2701);
    EXPECT_EQ(widths[3], 120000);
    EXPECT_EQ(widths[4], before[4]);
}

TEST_F(DialogWindowTest, FormatDialogGivesBackEveryWordAndShowsItsSample) {
    const int words[] = {0, 1, 6, 0x2000 | 0x0310, 0x8000 | 0x0420 | 1, 0x10000 | 0x1800,
                         0x0800 | 0x0150, 0x1000 | 0x0200 | 0x2000 | 0x10000};
    // Each word must come back unchanged from the controls it sets, so bits for order, calendar
    // and options may not disturb one another or get lost.
    for (int w : words) {
        CTimeFormDlg d(w, frame);
        EXPECT_EQ(d.word(), w) << std::hex << w;
        char sample[kFormatJdSize];
        // The sample instant is 0.210345 of a day after midnight on 3 April 2001: 18173.808 s, or
        // 05:02:53.8, which the samples below show as 05:02:54.
        format_jd(sample, 2452002.710345, w);
        EXPECT_TRUE(text_of(&d, 351).endsWith(QString::fromLatin1(sample))) << std::hex << w;
    }
    // Clicking a control changes the sample and the word.
    CTimeFormDlg d(0, frame);
    d.findChild<QRadioButton*>("554")->setChecked(true);
    d.findChild<QCheckBox*>("501")->setChecked(true);
    // Radio button 554 supplies 0x1800 and check box 501 supplies 0x2000. The sample text has to
    // follow both at once, without OK.
    EXPECT_EQ(d.word(), 0x1800 | 0x2000);
    EXPECT_TRUE(text_of(&d, 351).endsWith("2001 04 03 05:02:54")) << text_of(&d, 351).toStdString();
    save_png(&d, "format_dialog.png");

    // A calendar chosen shows the sample with its own month names at once.
    struct Calendar {
        const char* radio;
        const char* sample;
    } calendars[] = {{"566", "14 Ger 0209 05:02:54"}, {"565", "09 Muh 1422 05:02:54"},
                     {"563", "21 Mar 2001 05:02:54"}};
    CTimeFormDlg other(0, frame);
    // One dialog serves all three, so each calendar must replace the names of the one before. They
    // name the same day: 3 April 2001 Gregorian is 21 March Julian, 13 days less, and its "Mar"
    // shows that the ordinary names come back.
    for (const Calendar& c : calendars) {
        other.findChild<QRadioButton*>(c.radio)->setChecked(true);
        EXPECT_TRUE(text_of(&other, 351).endsWith(c.sample)) << text_of(&other, 351).toStdString();
    }
    // The month names are shared outside the dialog, so they are put back here; other tests that
    // print a month would otherwise depend on the calendar picked last.
    load_month_names(0);

    api_set_param_int(0, kParamSecondTimeFormat, 0x0800);
    when_dialog([](QWidget* dlg) {
        dlg->findChild<QCheckBox*>("503")->setChecked(true);
        click(dlg, 1);
    });
    view->DispatchCommand(2424);
    // The option is added to the word already stored: 0x0800 was there when the dialog opened and
    // must still be there after OK.
    EXPECT_EQ(api_get_param_int(0, kParamSecondTimeFormat), 0x0800 | 0x8000);
}

// Enter answers with OK wherever the focus is, but on a Cancel that takes Enter; the time
// dialog's buttons (Cancel among them) never take it.
TEST_F(DialogWindowTest, EnterAnswersWithTheDefaultOrTheFocusedCancel) {
    struct Case {
        const char* dialog;
        std::function<QDialog*()> make;
        const char* pressed_on; // control number of the widget Enter is pressed on
        int result;
    } cases[] = {
        {"format", [this] { return new CTimeFormDlg(0, frame); }, "501", QDialog::Accepted},
        {"format", [this] { return new CTimeFormDlg(0, frame); }, "1", QDialog::Accepted},
        {"format", [this] { return new CTimeFormDlg(0, frame); }, "2", QDialog::Rejected},
        {"time", [this] { return new CTimeDlg(frame); }, "279", QDialog::Accepted},
        {"time", [this] { return new CTimeDlg(frame); }, "2", QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " dialog, Enter on " + c.pressed_on);
        std::unique_ptr<QDialog> d(c.make());
        // A new QDialog already has result 0, which is Rejected. With -1 the Cancel case cannot
        // pass unless Enter really closed the dialog.
        d->setResult(-1);
        d->show();
        QWidget* on = d->findChild<QWidget*>(c.pressed_on);
        ASSERT_NE(on, nullptr);
        // The key goes straight to the chosen widget, so the test does not depend on the window
        // having focus. A key the widget does not take passes up to the dialog, which presses its
        // default button.
        QTest::keyClick(on, Qt::Key_Return);
        EXPECT_EQ(d->result(), c.result);
        EXPECT_FALSE(d->isVisible());
    }
}

TEST_F(DialogWindowTest, ViewDirectionButtonsTurnTheChartThere) {
    const double deg = kDegToRad;
    // At level 3 the look north stays below the pole (the installed chart is at level 1).
    api_set_zoom_level(0, 3.0, 0);
    // The button labelled West turns the chart to a point that sets: an hour later the same
    // sky position stands lower.
    when_dialog([this](QWidget* d) {
        save_png(d, "view_direction_dialog.png");
        EXPECT_EQ(text_of(d, 115), "West");
        EXPECT_EQ(text_of(d, 113), "North");
        EXPECT_EQ(text_of(d, 2), "Cancel");
        click(d, 115);
    });
    view->DispatchCommand(31);
    // The last argument of the centre calls picks the frame: 2 is the horizon, 1 is the J2000 sky.
    // Element 1 is the altitude or the declination, in radians.
    double horizon[2], sky[2];
    api_get_centre(0, horizon, 2);
    api_get_centre(0, sky, 1);
    // The centre is placed 0.4 of the window height above the horizon, up to 88 degrees. The scale
    // is in pixels per radian: 800 pixels at 500 per radian would give 0.64 rad, about 37 degrees.
    const double expected_alt =
        std::min(0.4 * api_get_param_int(0, kParamHeightPx) / api_get_param_double(0, kParamProjectionScale), 88 * deg);
    EXPECT_NEAR(horizon[1], expected_alt, 1e-6);
    // After moving the clock on, the same sky position is made the centre again, so the horizon
    // reading that follows is that point's altitude an hour later and not that of a new direction.
    api_set_param_double(0, kParamChartJd, api_get_param_double(0, kParamChartJd) + 1.0 / 24);
    api_set_centre(0, sky, 1);
    double later[2];
    api_get_centre(0, later, 2);
    EXPECT_LT(later[1], horizon[1]);
    // North: below the pole, declination 90 - latitude + altitude.
    when_dialog([](QWidget* d) { click(d, 113); });
    view->DispatchCommand(31);
    // On the meridian below the pole the altitude is latitude - (90 - declination). At latitude
    // 50, for example, altitude 20 means declination 60.
    api_get_centre(0, sky, 1);
    api_get_centre(0, horizon, 2);
    // (The sky position is of J2000, the horizon one of date: they differ by precession.)
    EXPECT_NEAR(sky[1], 90 * deg - api_get_param_double(0, kParamSiteLatitude) + horizon[1], 0.01);
    // The zenith, and Cancel leaving the centre where it is.
    when_dialog([](QWidget* d) { click(d, 121); });
    view->DispatchCommand(31);
    api_get_centre(0, horizon, 2);
    // The look up stops about one arcsecond short of 90 degrees; at the zenith itself the azimuth
    // has no meaning.
    EXPECT_NEAR(horizon[1], 89.99972 * deg, 1e-6);
    when_dialog([](QWidget* d) { click(d, 2); });
    view->DispatchCommand(31);
    api_get_centre(0, later, 2);
    EXPECT_NEAR(later[1], horizon[1], 1e-12);
}

TEST_F(DialogWindowTest, LevelAndBodyButtonsChooseWhatTheySay) {
    api_set_zoom_level(0, 3.0, 0);
    when_dialog([](QWidget* d) {
        // The dialog is modal before its window is active: the focus comes with the activation.
        EXPECT_TRUE(wait_until([d] { return d->isActiveWindow(); }));
        // In this grid control 1999 + n is level n, so the focus starts on 2002, the current level
        // 3, and 2006 is level 7. Number 1999 is Cancel.
        EXPECT_EQ(QApplication::focusWidget(), d->findChild<QWidget*>("2002"));
        EXPECT_EQ(text_of(d, 2006), "7");
        click(d, 2006);
    });
    view->DispatchCommand(19);
    EXPECT_NEAR(api_get_param_double(0, kParamZoomLevel), 7.0, 1e-9);
    when_dialog([](QWidget* d) { click(d, 1999); });
    view->DispatchCommand(19);
    EXPECT_NEAR(api_get_param_double(0, kParamZoomLevel), 7.0, 1e-9);

    // The home-body grid: Mars (body 4) becomes the home body.
    when_dialog([this](QWidget* d) {
        save_png(d, "body_dialog.png");
        // Bodies are numbered from 2000, one off from the level grid: 2004 is body 4, and 1999 is
        // again Cancel.
        EXPECT_EQ(text_of(d, 2004), body_button_label(4));
        // Checked apart from the label comparison, which would still pass if both texts carried a
        // parenthesis.
        EXPECT_FALSE(text_of(d, 2004).contains('('));
        EXPECT_EQ(text_of(d, 1999), "Cancel");
        click(d, 2004);
    });
    view->DispatchCommand(2419);
    EXPECT_EQ(api_get_param_int(0, kParamObserverBody), 4);
}

TEST(PositionText, SixDigitsOrThreeFieldsAndADeclinationAfterASign) {
    const struct {
        const char* text;
        // Bit 1 says a right ascension was read, in hours, and bit 2 a declination, in degrees. A
        // value whose bit is clear is not compared.
        int bits;
        double ra, dec;
    } cases[] = {{"053000", 1, 5.5, 0},
                 {"053015.5", 1, 5.0 + 30 / 60.0 + 15.5 / 3600, 0},
                 {"05 30 00 +22 00 00", 3, 5.5, 22},
                 {"  12 30 36 -05 06 00", 3, 12.51, -5.1},
                 {"12.5", 0, 0, 0},
                 {"", 0, 0, 0}};
    for (const auto& c : cases) {
        double ra = 0, dec = 0;
        EXPECT_EQ(parse_ra_text(c.text, &ra, &dec), c.bits) << c.text;
        if (c.bits & 1) { EXPECT_NEAR(ra, c.ra, 1e-12) << c.text; }
        if (c.bits & 2) { EXPECT_NEAR(dec, c.dec, 1e-12) << c.text; }
    }
    // The declination field alone: only a signed short form reads.
    double dec = 0;
    // The declination field passes null for the right ascension, and the value is 41 + 16 / 60 + 9
    // / 3600 = 41.26917. Without its sign the same text reads as nothing.
    EXPECT_EQ(parse_ra_text("+41 16 09", nullptr, &dec), 2);
    EXPECT_NEAR(dec, 41.26916666666667, 1e-12);
    EXPECT_EQ(parse_ra_text("41 16 09", nullptr, &dec), 0);
}

TEST_F(DialogWindowTest, PositionCommandCentresOnWhatWasTypedOfJ2000) {
    const double deg = kDegToRad;
    api_set_param_int(0, kParamEpochLetter, 'J');
    api_set_param_double(0, kParamEpoch, 2000.0);
    double before[2];
    api_get_centre(0, before, 1);
    when_dialog([](QWidget* d) { click(d, 1); });
    view->DispatchCommand(21);
    double after[2];
    api_get_centre(0, after, 1);
    // Exact on purpose: OK without edits must keep the centre and not replace it with the rounded
    // values on display.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);

    // A bad right ascension keeps the dialog open; then both coordinates in the RA field.
    bool stayed_open = false;
    when_dialog([this, &stayed_open](QWidget* d) {
        d->findChild<QLineEdit*>("220")->setText("xyz");
        click(d, 1);
        stayed_open = d->isVisible();
        d->findChild<QLineEdit*>("220")->setText("05 30 00 +22 00 00");
        // The right ascension field already brings its own declination, so this one must be passed
        // over without an error.
        d->findChild<QLineEdit*>("102")->setText("garbage that is not read");
        save_png(d, "position_dialog.png");
        click(d, 1);
    });
    view->DispatchCommand(21);
    EXPECT_TRUE(stayed_open);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not a valid RA!");
    api_get_centre(0, after, 1);
    // The centre keeps the right ascension negated, in radians: 5.5 h * 15 = 82.5 degrees is
    // stored as -82.5. The remainder accepts the same direction a full turn away.
    EXPECT_NEAR(std::remainder(after[0] + 82.5 * deg, 2 * kPi), 0, 1e-9);
    EXPECT_NEAR(after[1], 22 * deg, 1e-9);

    // Of B1950.0: the centre is precessed back to J2000.
    when_dialog([](QWidget* d) {
        d->findChild<QRadioButton*>("559")->setChecked(true);
        d->findChild<QLineEdit*>("220")->setText("05 30 00");
        d->findChild<QLineEdit*>("102")->setText("+22 00 00");
        click(d, 1);
    });
    view->DispatchCommand(21);
    EXPECT_EQ(api_get_param_int(0, kParamEpochLetter), 'B');
    double b1950[2] = {-82.5 * deg, 22 * deg}, j2000[2];
    // B1950.0 as a Julian epoch year.
    precess_position(j2000, b1950, api_get_epoch_year(0), 2000.0);
    api_get_centre(0, after, 1);
    EXPECT_NEAR(std::remainder(after[0] - j2000[0], 2 * kPi), 0, 1e-9);
    EXPECT_NEAR(after[1], j2000[1], 1e-9);
    // Guards the two checks before it: the declination must have moved by more than 1e-4 rad,
    // about 20 arcseconds, which fails if the epoch choice was ignored.
    EXPECT_GT(std::fabs(after[1] - 22 * deg), 1e-4);
}

namespace {

// Two entries in the file's own layout, sorted.
const char kTwoObjects[] =
    "2\n"
    "  0 M13                           16h41m41s     +36d27'37\"   \n"
    "  1 M42                           05h35m17s     -05d23'28\"   \n";

} // namespace

TEST(UserObjectEntry, PositionColumnsReadBack) {
    const double deg = kDegToRad;
    // Whole seconds of time and arc, because the entry's columns hold no fractions; that is what
    // lets the position read back to 1e-9 rad.
    const double at[2] = {-(5 + 35 / 60.0 + 17 / 3600.0) * 15 * deg,
                          -(5 + 23 / 60.0 + 28 / 3600.0) * deg};
    const std::string e = make_user_object_entry("Orion Nebula", at);
    // Three characters of number, a blank, 30 of name, then 14 for the right ascension and 13 for
    // the declination make 61. The position therefore starts at column 34 even when the name is
    // cut.
    EXPECT_EQ(e.size(), 61u);
    EXPECT_EQ(e.substr(0, 16), "  0 Orion Nebula");
    double ra = 0, dec = 0;
    parse_user_obj_position(e.c_str(), &ra, &dec);
    EXPECT_NEAR(ra, at[0], 1e-9) << e;
    EXPECT_NEAR(dec, at[1], 1e-9) << e;
    // A name longer than 30 characters is cut; control characters become blanks.
    const std::string long_name = make_user_object_entry(std::string(40, 'x'), at);
    EXPECT_EQ(long_name.substr(4, 30), std::string(30, 'x'));
    EXPECT_EQ(long_name.substr(34, 2), "05");
    EXPECT_EQ(make_user_object_entry("a\tb", at).substr(4, 4), "a b ");
}

TEST_F(DialogWindowTest, UserObjectsAddSortedDeleteAndGoTo) {
    write_bytes(folder / "user_obj.nam", kTwoObjects);
    // Add: the chart centre under the typed name, between M13 and M42, renumbered.
    const double deg = kDegToRad;
    const double centre[2] = {-10.68 * deg, 41.27 * deg};
    api_set_centre(0, centre, 1);
    when_dialog([this](QWidget* d) {
        save_png(d, "user_objects_dialog.png");
        EXPECT_FALSE(d->findChild<QPushButton*>("225")->isEnabled());
        EXPECT_TRUE(d->findChild<QPushButton*>("223")->isEnabled());
        // Armed from inside the first dialog, just before the click that opens the prompt. If
        // events were processed in between, the callback would get the list dialog, which is modal
        // too.
        when_dialog([](QWidget* p) {
            p->findChild<QLineEdit*>("107")->setText("M31");
            click(p, 1);
        });
        click(d, 222);
    });
    view->DispatchCommand(11);
    std::vector<std::string> list = read_user_objects();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].substr(0, 7), "  0 M13");
    EXPECT_EQ(list[1].substr(0, 7), "  1 M31");
    EXPECT_EQ(list[2].substr(0, 7), "  2 M42");
    // The first line holds the number of entries, so it must grow from 2 to 3 along with the list.
    EXPECT_EQ(read_bytes(folder / "user_obj.nam").substr(0, 2), "3\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "z19.ugh"));

    // Go to M42: the chart centres there.
    when_dialog([](QWidget* d) {
        d->findChild<QListWidget*>("109")->setCurrentRow(2);
        click(d, 224);
    });
    view->DispatchCommand(11);
    double now[2];
    api_get_centre(0, now, 1);
    EXPECT_NEAR(now[1], -(5 + 23 / 60.0 + 28 / 3600.0) * deg, 1e-9);
    EXPECT_EQ(current_user_object, 2);

    // Delete M31 (Yes): the others stay, numbered again, byte for byte as they were.
    when_dialog([](QWidget* d) {
        d->findChild<QListWidget*>("109")->setCurrentRow(1);
        click(d, 223);
    });
    // Deleting asks first. This handler answers Yes and still records the box, and it must be in
    // place before the command runs, or the question would get a different answer.
    set_message_box_handler([this](const std::string& t, const std::string& c, int f) {
        boxes.push_back({t, c, f});
        return int(ANSWER_YES);
    });
    view->DispatchCommand(11);
    // With M31 gone, M42 goes back from number 2 to 1 and the count from 3 to 2, which restores
    // the starting file.
    EXPECT_EQ(read_bytes(folder / "user_obj.nam"), kTwoObjects);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("M31"), std::string::npos);
}

TEST_F(DialogWindowTest, UserObjectsExportInThePositionFormat) {
    write_bytes(folder / "user_obj.nam", kTwoObjects);
    api_set_param_int(0, kParamPositionFormat, 142);
    when_dialog([](QWidget* d) {
        when_dialog([](QWidget* p) {
            p->findChild<QLineEdit*>("107")->setText("export.txt");
            click(p, 1);
        });
        click(d, 226);
        // The export leaves the list dialog open, so it has to be closed here or the command would
        // not return.
        click(d, 2);
    });
    view->DispatchCommand(11);
    const std::string out = read_bytes(folder / "export.txt");
    // One line per entry: its first 30 characters, then the position as the chart writes it.
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    const std::string first = out.substr(0, out.find('\n'));
    // Thirty characters of the entry and a blank make the 31. They include the number and its
    // blank, so 26 characters are left for the name. Position columns of 14 and 15 bring the line
    // to 60.
    EXPECT_EQ(first.substr(0, 31), std::string("  0 M13") + std::string(24, ' '));
    EXPECT_NE(first.find("16h41m41"), std::string::npos) << first;
    EXPECT_NE(first.find("+36"), std::string::npos) << first;
    EXPECT_EQ(first.size(), 31u + 14 + 15) << first;
    EXPECT_NE(out.find("-05"), std::string::npos) << out;
}

TEST_F(DialogWindowTest, AnimationStepsRunAndStopTheClock) {
    api_set_param_double(0, kParamAnimationStep, 1.0);
    // Clears bit 0, the running clock, so that the date moves by the commands alone.
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~1);
    const double start = api_get_param_double(0, kParamChartJd);
    // One step forward, from the menu form too; then one back with the step turned round.
    view->DispatchCommand(299);
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), start + 1, 1e-6);
    view->DispatchCommand(2452);
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), start + 2, 1e-6);
    view->DispatchCommand(297);
    // Backward turns the sign of the stored step and then applies it: start + 2 - 1. The step
    // stays at -1 for whatever comes next.
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), start + 1, 1e-6);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamAnimationStep), -1.0);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 1, 0);
    // Run forward: clock on, the step forward again; stop: clock off, step kept.
    view->DispatchCommand(300);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 1, 1);
    // The step was left at -1, so running forward has to set its sign and not merely start the
    // clock.
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamAnimationStep), 1.0);
    view->DispatchCommand(298);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 1, 0);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamAnimationStep), 1.0);
    // The backward run turns the same step round again, and 2456 then stops the clock just as 298
    // did.
    view->DispatchCommand(296);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 1, 1);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamAnimationStep), -1.0);
    view->DispatchCommand(2456);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 1, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST(FocusCommand, InOrOutTwiceStopsTheFocuser) {
    const struct {
        int command;
        const char* sent;
    } presses[] = {{2369, ":F-#"}, {2369, ":FQ#"}, {2369, ":F-#"}, {2371, ":F+#"},
                   {2371, ":FQ#"}, {2372, ":FF#"}, {2372, ":FF#"}, {2373, ":FS#"},
                   {2371, ":F+#"}, {2370, ":FQ#"}, {2371, ":F+#"}};
    // Carried from row to row, so their order matters. It remembers the motion under way: the same
    // command again sends the stop, the opposite one reverses directly. Command 2370 also clears
    // it, which is why the last 2371 starts a motion instead of stopping one.
    int last = 0;
    for (const auto& p : presses) EXPECT_STREQ(focus_command(p.command, &last), p.sent) << p.command;
    EXPECT_EQ(focus_command(2374, &last), nullptr);
}

TEST_F(DialogWindowTest, TelescopeCommandsWithoutAPortSayWhatHappened) {
    api_set_param_int(0, kParamComPort, 0);
    const int marker = api_get_param_int(0, kParamClockBits) & 4;
    view->DispatchCommand(2421);
    // Bit 4 is flipped by the command even with no port open, so it is compared with its earlier
    // state and not with a fixed value.
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & 4, marker ^ 4);
    view->DispatchCommand(2010);
    view->DispatchCommand(2011);
    view->DispatchCommand(2369);
    // These three commands do nothing visible without a port. The typed command below differs: it
    // first asks for its text and then says why nothing was sent.
    EXPECT_TRUE(boxes.empty());
    when_dialog([](QWidget* p) {
        p->findChild<QLineEdit*>("107")->setText(":GVP#");
        click(p, 1);
    });
    view->DispatchCommand(2709);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No telescope port is open: choose the telescope and its port with Telescope set-up first.");
}
