// The information page of the current satellite: period, epoch, perigee and apogee from its
// elements, the element lines through the "satellite" template, its launch records, the
// passes of the next five days as linked lines, and its notes. Names and lines from element
// and launch files are data: they go through the remarks' data filter.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/canned_templates.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "platform/paths.h"
#include "solar/satellite_model.h"
#include "solar/satellite_passes.h"
#include "solar/satellite_state.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"

namespace {

// The element lines at the cache position of line 1, or false.
bool read_element_lines(ChartState* chart, long offset, std::string& line1, std::string& line2) {
    FILE* f = open_tle_cache(chart->tle_file_name);
    if (!f) return false;
    char a[128] = "", b[128] = "";
    bool ok = offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0 && std::fgets(a, sizeof a, f) &&
              std::fgets(b, sizeof b, f);
    std::fclose(f);
    if (!ok) return false;
    a[std::strcspn(a, "\r\n")] = 0;
    b[std::strcspn(b, "\r\n")] = 0;
    line1 = a;
    line2 = b;
    return line1.rfind("1 ", 0) == 0 && line2.rfind("2 ", 0) == 0;
}

// The launch records of the set: the first line naming its launch (year and number of the
// designator) and the first naming its catalogue number.
void print_launch_records(const TleElements& e) {
    FILE* f = open_data_file("satell\\launch.txt", "rb");
    if (!f) return;
    char line[300];
    bool launch_done = false, number_done = false;
    while ((!launch_done || !number_done) && std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        const size_t n = std::strlen(line);
        if (!launch_done && n >= 48 && std::strncmp(line + 42, e.designator, 2) == 0 &&
            std::strncmp(line + 45, e.designator + 2, 3) == 0) {
            print_canned_text("launch_data", line);
            launch_done = true;
        }
        if (!number_done && n > 113 && std::atoi(line + 113) == e.norad_number) {
            print_canned_text("launch_data_2", line);
            number_done = true;
        }
    }
    std::fclose(f);
}

} // namespace

int write_satellite_info(ChartState* chart) {
    const FoundObject& found = chart->found;
    const TleElements& e = current_satellite_elements();
    remarks_data_line(std::string(found.text, strnlen(found.text, 70)).c_str());

    if (e.mean_motion > 0.0) remarks_printf(satellite_text(1192), 2.0 * kPi / e.mean_motion);
    char epoch_format[256];
    std::snprintf(epoch_format, sizeof epoch_format, "%s", satellite_text(324));
    replace_all(epoch_format, sizeof epoch_format, "9.1", "16.8");
    char date[kFormatJdSize];
    format_jd(date, e.epoch, 0);
    remarks_printf(epoch_format, e.epoch);
    remarks_printf(" (%s)\n", date);
    remarks_printf("%s", stale_elements_line(e, chart->chart_jd).c_str());
    double no = 0.0, a = 0.0;
    if (brouwer_mean_motion(e, &no, &a)) {
        remarks_printf(satellite_text(1194), (a * (1.0 - e.eccentricity) - 1.0) * kEarthRadiusKm);
        remarks_printf(satellite_text(1193), (a * (1.0 + e.eccentricity) - 1.0) * kEarthRadiusKm);
    }
    if (deep_space_model_missing(e)) remarks_printf("%s\n", satellite_text(3557));

    std::string line1, line2;
    if (read_element_lines(chart, found.extra[0], line1, line2)) {
        // The template reads line 1 from column 0 and line 2 from column 70.
        line1.resize(70, ' ');
        print_canned_text("satellite", (line1 + line2).c_str());
    }
    print_launch_records(e);

    const double standard = found.magnitude * 0.1;
    const double end = chart->chart_jd + 5.0;
    bool first = true;
    walk_satellite_passes(chart, chart->chart_jd, end, e, standard, -10.0, [&](const double pass[10], int status) {
        if (first) {
            remarks_printf("%s", satellite_text(1394));
            remarks_printf("%s", pass_table_notes(element_age_days(e, end) > kStaleElementDays ||
                                                      element_age_days(e, chart->chart_jd) > kStaleElementDays,
                                                  !(standard < 990.0)).c_str());
            remarks_printf("!\n%s\n", satellite_text(1395));
            first = false;
        }
        remarks_printf("%s\n", format_pass_line(chart, found.text, e, pass, status).c_str());
        return true;
    });

    char key[16];
    std::snprintf(key, sizeof key, "%05d", e.norad_number);
    print_notes_section("satell", key);
    return 0;
}
