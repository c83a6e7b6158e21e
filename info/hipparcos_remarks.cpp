// Hipparcos and WDS remarks (see hipparcos_remarks.h). The Hipparcos lines have the columns of
// the published main catalogue (from 0): HIP at 8, V at 41, RA and dec in degrees at 51 and
// 64, parallax at 79, proper motions at 87 and 96, their errors at 105, 112, 119, 126 and
// 133, the variability annex flag at 321 and the double/multiple flag at 346.
#include "info/hipparcos_remarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "catalogs/binary_orbits.h"
#include "catalogs/hipparcos_records.h"
#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/kept_files.h"
#include "engine/core/texts.h"
#include "engine/core/canned_templates.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "engine/core/text_lines.h"
#include "info/tycho_remarks.h"
#include "info/variable_star_remarks.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

static void print_hip_dm_remarks(long n, char letter);

namespace {

constexpr double kWdsWindow = 0.00001454441043328608;  // 3 arc-seconds

double number_at(const char* record, size_t column) {
    return std::strlen(record) > column ? std::atof(record + column) : 0.0;
}

bool present(const char* record, size_t column, size_t point) {
    return std::strlen(record) > column + point && record[column + point] == '.';
}

// The orbit table: 15 predicted positions in three columns from the chart's year on.
void print_orbit_table(const char* orbit, double year) {
    const double period = std::atof(orbit + 1 + 80);
    const double step = period > 100 ? 10.0 : period > 10 ? 1.0 : 0.1;
    // The start is the chart's year rounded down to the step; the quotient is nudged so that a
    // year on the step (2026.0 in tenths) is not taken for the step before it.
    const double t0 = std::floor(year / step + 1e-9) * step;
    print_canned_text("qbxxorbi", orbit + 1);
    for (int i = 0; i < 15; ++i) {
        const double t = t0 + step * (i / 3 + 5 * (i % 3));
        double angle = 0, separation = 0;
        if (binary_orbit_position(orbit, t, &angle, &separation) != 0) continue;
        double degrees = std::fmod(angle * 180.0 / kPi, 360.0);
        if (degrees < 0) degrees += 360.0;
        if (separation < 1.01)
            remarks_printf("%6.1f %5.1f %6.3f  ", t + 0.001, degrees, separation);
        else
            remarks_printf("%6.1f %5.1f %5.2f   ", t + 0.001, degrees, separation);
        if (i % 3 == 2) remarks_printf("\n");
    }
    remarks_printf("!\n");
}

// The discoverer's name of a WDS line's code from "double.nam".
std::string discoverer_name(const char* code) {
    FILE* f = open_data_file("text\\double.nam", "rb");
    if (!f) return std::string();
    char line[200];
    std::string name;
    while (read_cut_line(line, sizeof line, f)) {
        if (std::strncmp(line, code, 3) == 0 && std::strlen(line) > 4) {
            name = line + 4;
            break;
        }
    }
    std::fclose(f);
    return name;
}

int read_crunched_line(const char* file, long n, char* out, int size) {
    FILE* f = open_data_file(file, "rb");
    if (!f) return -1;
    int header[2] = {};
    CrunchedFile* h = open_crunched_file(f, 64, header);
    int length = -1;
    if (h && header[1] < size && read_crunched_record(h, reinterpret_cast<uint8_t*>(out), static_cast<int>(n), &length) != 0)
        length = -1;
    if (h) close_crunched_file(h);
    std::fclose(f);
    if (length >= 0) out[length] = 0;
    return length;
}

// The first record of every stretch of kWdsStretch records of the WDS position file, with its
// right ascension, kept for the file as it was read (its status), so that a search decodes
// only the records of one stretch instead of a path through the whole file.
constexpr int kWdsStretch = 32;
constexpr double kNoPlace = -1e9; // a record that cannot be read
struct WdsHeads {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
    int count = -1;
    std::vector<double> ra; // of records 0, kWdsStretch, 2 kWdsStretch, ...
};
std::mutex wds_heads_lock;
WdsHeads wds_heads;
const KeptState kept_state("WDS heads", KeptState::Memory, [] {
    const std::lock_guard<std::mutex> hold(wds_heads_lock);
    wds_heads = WdsHeads{};
});

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The kept heads' stretch for `limit`: from is the last head below it (or -1), to the next
// head (or the count).
std::pair<int, int> stretch_of(const WdsHeads& k, double limit) {
    const size_t below = static_cast<size_t>(std::lower_bound(k.ra.begin(), k.ra.end(), limit) - k.ra.begin());
    if (below == 0) return {-1, 0};
    const int from = static_cast<int>((below - 1) * kWdsStretch);
    const int to = below < k.ra.size() ? static_cast<int>(below * kWdsStretch) : k.count;
    return {from, to};
}

// The records (from, to) between which the last one whose right ascension (radians) is
// below `limit` lies: from is below it (or -1), to is not (or the count). The file's records
// run by right ascension; `ra_of` decodes one, kNoPlace when it cannot. A file whose heads
// cannot all be read gives the whole file.
template <typename RaOf>
std::pair<int, int> wds_stretch(const struct stat& state, int count, double limit, RaOf&& ra_of) {
    std::lock_guard hold(wds_heads_lock);
    WdsHeads& k = wds_heads;
    bool same = k.device == state.st_dev && k.inode == state.st_ino && k.size == state.st_size &&
                same_time(k.modified, state.st_mtim) && same_time(k.changed, state.st_ctim) && k.count == count;
    for (int attempt = 0; attempt < 2; ++attempt, same = false) {
        if (!same) {
            k = WdsHeads{};
            std::vector<double> heads;
            for (int i = 0; i < count; i += kWdsStretch) {
                const double a = ra_of(i);
                if (a == kNoPlace) return {-1, count};
                heads.push_back(a);
            }
            k = WdsHeads{state.st_dev, state.st_ino, state.st_size, state.st_mtim, state.st_ctim, count, std::move(heads)};
        }
        const auto [from, to] = stretch_of(k, limit);
        // A file written again within one tick of the clock keeps its times: the two records
        // that bound the stretch are read again, and the heads stand only while they agree.
        const double a = from < 0 ? kNoPlace : ra_of(from);
        const double b = to >= count ? kNoPlace : ra_of(to);
        if ((from < 0 || (a != kNoPlace && a < limit)) && (to >= count || (b != kNoPlace && b >= limit)))
            return {from, to};
    }
    return {-1, count};
}

} // namespace

void print_hipparcos_remarks(ChartState* chart, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneHipparcos)) return;
    char record[kHipRecordBuffer];
    double position[2];
    if (lookup_hip_comp_record(static_cast<int>(n), record, position, kHipparcosEpochJd) != 0) {
        // Without the catalogue line the star is still named as a Hipparcos star.
        remarks_printf("HIP %ld\n", n);
        return;
    }
    char second[kHipRecordBuffer];
    const bool has_second = lookup_hip2_record(static_cast<int>(n), second) == 1;
    if (has_second) debug_log("Before:\n%s\n", record);
    print_canned_text("hipp", record);
    remarks_printf("\n");
    const double parallax = number_at(record, 79), parallax_error = number_at(record, 119);
    if (present(record, 79, 4) && parallax > parallax_error) {
        if (const char* t = get_text_string(1142)) remarks_printf("%s\n", t);
        print_parallax_distance(parallax * 0.001, parallax_error * 0.001, number_at(record, 41), 0.0);
        remarks_printf("\n");
    }
    const double motion[2] = {number_at(record, 87) * 0.001, number_at(record, 96) * 0.001};
    if (motion[0] != 0 || motion[1] != 0) {
        const double errors_a[4] = {number_at(record, 105), number_at(record, 112), number_at(record, 126),
                                    number_at(record, 133)};
        const double errors_b[4] = {0, 0, 0, 0};
        const double year = 2000.0 + (chart->chart_jd - kJ2000) / 365.25;
        double moved[2];
        print_position_detail(chart, moved, position, motion, errors_a, errors_b, 1991.25, year,
                              parallax > 0 ? parallax * 0.001 : 0.0, kArcsecToRad * 1e-1);
    }
    if (const char* orbit = find_binary_orbit(static_cast<int>(n))) {
        const std::string line(orbit);
        print_orbit_table(line.c_str(), 2000.0 + (chart->chart_jd - kJ2000) / 365.25);
    }
    if (has_second) {
        debug_log("After:\n%s\n", second);
        print_canned_text("hipp2", second);
    }
    if (std::strlen(record) > 346) print_hip_dm_remarks(n, record[346]);
    if (std::strlen(record) > 321) print_hip_dm_remarks(n, record[321]);
    print_number_cross_ids(chart, "HIP", n, 0);
}

// The annex line of HIP n for an annex letter ('G', 'O', 'V', 'X', '1', '2').
static void print_hip_dm_remarks(long n, char letter) {
    if (!std::strchr("GOVX12", letter) || !letter) return;
    char file[24];
    if (letter == '1' || letter == '2')
        std::snprintf(file, sizeof file, "hipp\\hip_va_%c", letter);
    else
        std::snprintf(file, sizeof file, "hipp\\hip_dm_%c", letter);
    char key[16], line[1000];
    std::snprintf(key, sizeof key, "%6ld", n);
    if (bsearch_text_file(file, line, sizeof line, key) != 0) return;
    char name[24];
    std::snprintf(name, sizeof name, "hip_extension_%c", letter);
    print_canned_text(name, line);
}

void print_wds_remarks(long a) {
    char line[400];
    if (a < 1 || read_crunched_line("wds\\wds2001.dat", a - 1, line, sizeof line) < 0) return;
    remarks_data(line);
    const std::string name = std::strlen(line) > 17 ? discoverer_name(line + 10) : std::string();
    if (!name.empty()) {
        remarks_printf(" (");
        remarks_data(name.c_str());
        remarks_printf(")");
    }
    remarks_printf("\n");
    print_canned_text("wds2001", line);
}

void print_wds96_remarks(long a) {
    char line[400];
    if (a < 1) return;
    FILE* f = open_data_file("wds\\wdscat.dat", "rb");
    if (!f) return;
    int length = 0, c;
    while ((c = std::fgetc(f)) != EOF && length < 399) {
        ++length;
        if (c == '\n') break;
    }
    std::fclose(f);
    if (length < 12 || read_fixed_record_file("wds\\wdscat.dat", line, sizeof line, length, a - 1, 0) != 0) return;
    const std::string name = discoverer_name(line + 10);
    if (!name.empty()) {
        remarks_printf("(");
        remarks_data(name.c_str());
        remarks_printf(")\n");
    }
    if (const char* t = get_text_string(444)) remarks_printf("%s\n", t);
    print_canned_text("wds96", line);
}

int print_wds_crun_remarks(const double position[2]) {
    struct stat state {};
    FILE* f = open_kept_data_file("wds\\wds_crun.dat", &state);
    if (!f) return -1;
    int header[2] = {};
    CrunchedFile* h = open_crunched_file(f, 64, header);
    if (!h || header[1] >= 400) {
        if (h) close_crunched_file(h);
        std::fclose(f);
        return -2;
    }
    const int count = header[0];
    double ra = std::fmod(-position[0], 2 * kPi);
    if (ra < 0) ra += 2 * kPi;
    const double dec = position[1];
    const double cos_dec = std::cos(dec);
    const double w = cos_dec > 1e-6 ? kWdsWindow / cos_dec : 2 * kPi;
    char line[400];
    double at[2];
    auto read = [&](int i) {
        int length = 0;
        if (read_crunched_record(h, reinterpret_cast<uint8_t*>(line), i, &length) != 0) return false;
        line[length] = 0;
        parse_record_position(line, at);
        return true;
    };
    // The last record west of the window: within the stretch that the kept heads point to.
    const auto [from, to] = wds_stretch(state, count, ra - w, [&](int i) { return read(i) ? at[0] : kNoPlace; });
    int lo = from;
    for (long step = 1L << 23; step > 0; step >>= 1) {
        const long probe = lo + step;
        if (probe >= to || !read(static_cast<int>(probe))) continue;
        if (at[0] < ra - w) lo = static_cast<int>(probe);
    }
    int shown = 0;
    for (int i = lo + 1; i < count && read(i) && at[0] <= ra + w; ++i) {
        if (std::fabs(at[1] - dec) > kWdsWindow) continue;
        print_canned_text("new_wds", line);
        ++shown;
    }
    close_crunched_file(h);
    std::fclose(f);
    return shown ? 0 : -3;
}
