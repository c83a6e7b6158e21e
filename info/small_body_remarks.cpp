// Asteroid and comet remarks (see small_body_remarks.h).
#include "info/small_body_remarks.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "engine/core/config.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/orbits.h"
#include "info/body_remarks.h"
#include "engine/core/canned_templates.h"
#include "engine/chart/object_kind.h"
#include "info/pick_texts.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/thousands.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// The found object's sub_kind that marks an asteroid; any other value ends the remarks after the
// part shared with comets.
constexpr int kAsteroidSubKind = 8;
// Asteroid numbers above this are not looked up in the size file.
constexpr long kMagetalRecords = 3317;
constexpr int kMagetalRecordSize = 74;
constexpr int kDiscoveryRecordSize = 131;
constexpr int kAstorbRecordSize = 267;
// Shared size of the record buffers. It has to stay above the longest record length, 267, because
// read_packed_record refuses a record that leaves no room for the closing zero.
constexpr int kWorkSize = 270;
constexpr double kOneSecondDays = 1.0 / 86400.0;
constexpr char kPlusMinus = static_cast<char>(0xB1); // the program's character set is Latin-1

// Strips spaces and line ends from the back, but only spaces from the front. A blank field gives
// an empty string.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// The place and distance of the current small body at jd (UT).
double small_body_at(ChartState* chart, double jd, double place[2]) {
    // The orbit comes from the shared current elements, not from an argument, so the caller must
    // have the right body loaded before calling.
    BodyState s{};
    small_body_apparent_place(chart, &current_orbit_elements(), jd, &s);
    place[0] = s.ra;
    place[1] = s.dec;
    return s.distance;
}

// A record of a packed file of known record length: the block file (".rai") beside the
// crunched one, then the crunched file itself. The file's own record length must fit the
// buffer and match; the index must lie inside the file. 0 read, -1 not.
int read_packed_record(const char* crunched_name, long n, int record_length, char* out, int out_size) {
    // Returns 1 when the block file gave the record and 2 when the crunched file did;
    // print_discovery chooses its template by this difference. Failure is -1. A record as long as
    // the buffer is refused because the closing zero would not fit.
    if (n < 0 || record_length >= out_size) return -1;
    std::string rai = crunched_name;
    // Swaps the extension: "asteroid\discover.cru" becomes "asteroid\discover.rai".
    rai = rai.substr(0, rai.rfind('.')) + ".rai";
    if (FILE* f = open_data_file(rai.c_str(), "rb")) {
        RaiFile* h = open_rai_file(f);
        int status = -1;
        if (h && h->record_length == record_length && n < h->count &&
            read_rai_file_record(h, reinterpret_cast<uint8_t*>(out), static_cast<int>(n)) == 0) {
            out[record_length] = 0;
            status = 0;
        }
        if (h) close_rai_file(h);
        // A block file that is present but fails a check falls through to the crunched file.
        if (status == 0) return 1; // the block file's form
    }
    if (FILE* f = open_data_file(crunched_name, "rb")) {
        int header[2] = {0, 0};
        CrunchedFile* h = open_crunched_file(f, 16, header);
        int status = -1, length = 0;
        // header[0] is the record count and header[1] the record length. The length actually
        // unpacked is tested too, since it sets where the closing zero goes.
        if (h && header[1] > 0 && header[1] < out_size && n < header[0] &&
            read_crunched_record(h, reinterpret_cast<uint8_t*>(out), static_cast<int>(n), &length) == 0 &&
            length < out_size) {
            out[length] = 0;
            status = 0;
        }
        if (h) close_crunched_file(h);
        std::fclose(f);
        if (status == 0) return 2;
    }
    return -1;
}

// Prints the apparent motion at jd and, for a body nearer than 1 au, searches for the closest
// approach.
void print_motion_and_approach(ChartState* chart, double jd) {
    double p1[2], p2[2];
    const double d1 = small_body_at(chart, jd, p1);
    // Written as a negated test so that a distance that is not a number also stops here.
    if (!(d1 > 0)) return;
    // A near body moves faster across the sky, so the interval shrinks with distance: at 0.5 au it
    // is 0.1 day, or 2.4 hours.
    double dt = 0.2 * d1;
    small_body_at(chart, jd + dt, p2);
    double pa = 0;
    const double s = angular_separation(p1, p2, &pa);
    double rate = s / dt; // radians a day
    char arc[64];
    // The rate is shown per hour, from radians a day.
    format_arc(arc, rate * kRadToDeg / 24.0);
    // Text 739 takes its two values in the other order in this language, so the arguments have to
    // follow it.
    if (language_letter() == 'a')
        remarks_printf(format_text(739, "%lf%s"), pa * kRadToDeg, arc);
    else
        remarks_printf(format_text(739, "%s%lf"), arc, pa * kRadToDeg);

    // Motion in the two coordinates: the first is minus the right ascension, and a body that
    // crosses 0h moves a few arc-seconds, not a whole turn.
    double u = std::remainder(p2[0] - p1[0], 2 * kPi) * kRadToDeg / dt;
    const double w = (p2[1] - p1[1]) * kRadToDeg / dt;
    // Text 1519 holds two factors, one separator, a letter and then a print format. If it began
    // "60,60,R", used would be 5, the letter would be at 6 and the format would start at 7. The
    // length test makes sure the letter exists.
    const char* factors = get_text_string(1519);
    double f1 = 0, f2 = 0;
    int used = 0;
    if (factors && std::sscanf(factors, "%lf,%lf%n", &f1, &f2, &used) == 2 && std::strlen(factors) >= size_t(used) + 2) {
        // The letter R asks for motion along the parallel, so the coordinate rate is shortened by
        // the cosine of the declination. u is still minus the right ascension's rate, and its
        // printed sign depends on f1.
        if (factors[used + 1] == 'R') u *= std::cos(p1[1]);
        const char* format = factors + used + 2;
        if (text_format_matches(format, "%lf%lf")) remarks_printf(format, f1 * u, f2 * w);
    }

    if (!(d1 < 1.0) || (chart->catalogue_bits & kCatalogueNoClosestApproach)) return;
    // Each round moves t to the least distance of a straight motion with the radial and
    // transverse speeds at t. The speeds are central differences over a short step: a
    // forward difference over 0.2 x distance days gives the radial speed of a tenth of that
    // later and put the approach early by about that much (a near comet, 1.5 hours).
    // Rounds go on unprinted past the 0.01 day ones until the step is below a second.
    double t = jd, delta = d1;
    // Once cleared this stays false, while the rounds continue to refine t silently.
    bool printing = true;
    for (int round = 0; round < 40; ++round) {
        // The half step of the central difference in days; at 0.5 au it is 0.0005 day, about 43
        // seconds.
        const double h = 0.001 * delta;
        double p[2], q[2];
        const double before = small_body_at(chart, t - h, p), after = small_body_at(chart, t + h, q);
        // Positive while the body comes nearer, which makes the correction below point to the
        // future.
        const double radial = (before - after) / (2 * h);
        // The angle between the two places times the distance gives the transverse speed in au a
        // day, the same unit as the radial one.
        const double across = delta * angular_separation(p, q, nullptr) / (2 * h);
        const double speed2 = across * across + radial * radial;
        // Time to the nearest point of a straight path. With delta 0.1, radial 0.003 and across
        // 0.004, speed2 is 0.000025 and c is 12 days. A receding body gives a negative c, so the
        // approach found can lie before jd. A body with no motion gives 0 and ends the search.
        const double c = speed2 > 0 ? delta * radial / speed2 : 0.0;
        if (!std::isfinite(c)) break;
        t += c;
        // Printing stops at the first small correction, or at the eighth round, so at most seven
        // intermediate lines appear.
        if (printing && (std::fabs(c) <= 0.01 || round >= 7)) printing = false;
        double at[2];
        delta = small_body_at(chart, t, at);
        if (printing) {
            char when[kFormatJdSize];
            format_jd(when, t, chart->time_format);
            remarks_printf("%s, %lf\n", when, delta);
        }
        if (std::fabs(c) <= kOneSecondDays) break;
    }
    // Reached also when the rounds run out or a correction is not finite; t and delta then hold
    // the last values computed.
    char when[kFormatJdSize];
    format_time_rounded(when, chart, t);
    remarks_printf(format_text(790, "%s"), when);
    remarks_printf(format_text(785, "%lf"), delta);
    remarks_printf(" %s%s\n", format_thousands(delta * kAuKm).c_str(), plain_text(326));
}

// Prints the discovery record of asteroid n, which sits at index n - 1. The plain file is tried
// before the packed forms, and without a record nothing is printed.
void print_discovery(long n) {
    char record[kWorkSize] = {};
    const char* name = "ast_discovery";
    if (read_fixed_record_file("asteroid\\discover", record, sizeof record, 0, n - 1, 0) != 0) {
        const int form = read_packed_record("asteroid\\discover.cru", n - 1, kDiscoveryRecordSize, record, sizeof record);
        if (form < 0) return;
        if (form == 1) name = "ast_discover3";
    }
    record[std::strcspn(record, "\r\n")] = 0;
    // An exclamation mark in column 129 selects its own template, whichever file the record came
    // from.
    if (std::strlen(record) > 129 && record[129] == '!') name = "ast_discover2";
    print_canned_text(name, record);
}

// Diameter and albedo of "asteroid\magetal.dat"; false when the file gives no diameter.
bool print_measured_size(long n, double distance) {
    // A number that is unknown (-1) or past the table returns false, which lets the caller fall
    // back to an estimate.
    if (n < 1 || n > kMagetalRecords) return false;
    char r[kWorkSize] = {};
    if (read_fixed_record_file("asteroid\\magetal.dat", r, sizeof r, kMagetalRecordSize, n - 1, 0) != 0) return false;
    // Shorter lines are refused because the cuts and tests below reach column 68.
    if (std::strlen(r) < 68) return false;
    // Cuts the line into fields in place: albedo from 45, its error from 52, diameter from 58 and
    // its error from 64.
    r[49] = r[56] = r[63] = r[68] = 0;
    // A decimal point in its fixed column shows that a value is present. A diameter such as
    // "123.4" starting at 58 has its point at 61, while an albedo such as ".123" begins with it at
    // 45.
    const bool diameter = r[61] == '.', albedo = r[45] == '.';
    if (diameter) {
        const std::string d = trimmed(r + 58), e = trimmed(r + 64);
        remarks_printf(format_text(331, "%s"), d.c_str());
        if (r[66] == '.')
            remarks_printf("%c%s km\n", kPlusMinus, e.c_str());
        else
            remarks_printf(" km\n");
        // Kilometres over kilometres give the angle in radians; without a distance the angle is
        // left out.
        if (distance > 0) print_apparent_diameter(std::atof(d.c_str()) / (distance * kAuKm));
    }
    if (albedo) {
        const std::string a = trimmed(r + 45), e = trimmed(r + 52);
        remarks_printf(format_text(332, "%s"), a.c_str());
        if (r[52] == '.')
            remarks_printf("%c%s\n", kPlusMinus, e.c_str());
        else
            remarks_printf("\n");
    }
    // An albedo alone still returns false, so the caller prints its estimated diameter after it.
    return diameter;
}

// Prints the explanation lines that fit the codes in an orbit record. Each line of the file starts
// with a code position k and a value v. The record must be in the column layout that
// print_astorb_remarks leaves in its buffer.
void print_code_explanations(const char* record) {
    FILE* f = open_data_file("asteroid\\ast_rem.dat", "rb");
    if (!f) return;
    const int length = static_cast<int>(std::strlen(record));
    char line[80];
    while (std::fgets(line, sizeof line, f)) {
        int k = 0, v = 0;
        if (std::sscanf(line, "%d%d", &k, &v) != 2 || k < 0 || k > 64) continue;
        // Codes stand four columns apart from column 65, so k = 2 is read at 73. Positions past
        // the end of a short record are skipped.
        const int at = 65 + 4 * k;
        if (at >= length) continue;
        const int x = std::atoi(record + at);
        // The first four codes are sets of bits, the others plain values. A code 6 at k = 1
        // matches lines with v = 2, 4 or 6, but at k = 5 only v = 6.
        if (x == v || (k < 4 && (x & v) != 0)) {
            line[std::strcspn(line, "\r\n")] = 0;
            remarks_data_line(line + 1);
        }
    }
    std::fclose(f);
}

} // namespace

// Reads the number from a name that starts like "(4) Vesta", giving 4. A closing parenthesis must
// follow the digits directly, so a designation such as "(1999 AB)" gives -1, as do null, zero and
// numbers above the limit.
int parse_asteroid_number(const char* text) {
    if (!text) return -1;
    while (*text == ' ') ++text;
    if (*text != '(' || !std::isdigit(static_cast<unsigned char>(text[1]))) return -1;
    char* end = nullptr;
    const long n = std::strtol(text + 1, &end, 10);
    if (*end != ')' || n <= 0 || n > 2000000000L) return -1;
    return static_cast<int>(n);
}

// The name used to search the text catalogues, without its leading number. A null name gives an
// empty key.
std::string asteroid_name_key(const char* name) {
    if (!name) return std::string();
    if (name[0] == '(') {
        const char* close = std::strchr(name, ')');
        if (close) {
            // Steps over the parenthesis and one blank: in "(4) Vesta" the parenthesis is at 2 and
            // the name at 4. For a bare "(4)" that lies past the end, hence the length test.
            const size_t at = static_cast<size_t>(close - name) + 2;
            return at <= std::strlen(name) ? std::string(name + at) : std::string();
        }
    }
    return name;
}

// The element block: period, perihelion and aphelion distances, axis, eccentricity, angles,
// mean anomaly and the date of the elements (a comet's perihelion time).
static void print_orbital_elements(ChartState* chart, const OrbitElements& e) {
    // An orbit with eccentricity 1 or more has no period, aphelion or axis to show, so those lines
    // are held back below.
    const double period = 2 * kPi * e.days_per_radian, a = e.semi_major_axis;
    const bool comet = e.kind == 0;
    if (e.eccentricity < 1) remarks_printf(format_text(314, "%lf%lf"), period / 365.25, period);
    std::string q = format_text(315, "%lf");
    // A comet's perihelion distance is shown with more decimals by rewriting the format inside the
    // text. A text without that exact format stays as it is.
    if (comet) q = replace_all_of(q, "%5.2lf", "%10.7lf");
    remarks_printf(q.c_str(), e.perihelion_distance);
    if (e.eccentricity < 1) remarks_printf(format_text(316, "%lf"), (1 + e.eccentricity) * a);
    remarks_printf("%s", plain_text(317));
    if (e.eccentricity < 1) remarks_printf(format_text(318, "%lf"), a);
    remarks_printf(format_text(319, "%lf"), e.eccentricity);
    remarks_printf(format_text(320, "%lf"), e.inclination * kRadToDeg);
    remarks_printf(format_text(321, "%lf"), e.arg_perihelion * kRadToDeg);
    remarks_printf(format_text(322, "%lf"), e.ascending_node * kRadToDeg);
    double date = e.perihelion_time;
    if (!comet) {
        // Mean anomaly is the time since perihelion divided by days per radian. fmod keeps the
        // sign, so an epoch before perihelion gives a negative angle and a full turn is added:
        // -0.5 becomes 5.783.
        double m = e.days_per_radian > 0 ? (e.epoch - e.perihelion_time) / e.days_per_radian : 0.0;
        m = std::fmod(m, 2 * kPi);
        if (m < 0) m += 2 * kPi;
        if (e.eccentricity < 1) {
            remarks_printf(format_text(323, "%lf"), m * kRadToDeg);
            // The period in units of 4332 days. The notes cover about 3899 to 4765 days, 2599 to
            // 3177 days, and above 64980 days; other periods get none.
            const double j = period * 0.00023084025854108956;
            if (j > 0.9 && j < 1.1) remarks_printf("%s", plain_text(333));
            else if (j > 0.6 && j < 0.7333) remarks_printf("%s", plain_text(334));
            else if (j > 15) remarks_printf("%s", plain_text(949));
        }
        date = e.epoch;
    }
    char text[kFormatJdSize];
    format_jd(text, date, comet ? chart->time_format : chart->time_format | 0x100);
    remarks_printf(format_text(comet ? 652 : 324, "%lf"), date);
    remarks_printf(" (%s)\n", text);
}

// The record of the asteroid orbit catalogue through the template "astorb"; buffer receives
// the record (270 bytes at least). 0 printed, -1 name not in "asteroid\astnames.dat", -2 no
// record read.
static int print_astorb_remarks(ChartState* chart, char* buffer, long n, const std::string& key) {
    long a = n;
    // With an MPCORB epoch set, n is not used as the record number; the line on which the name
    // stands in the names file takes its place.
    if (chart->mpcorb_epoch != 0) {
        a = -1;
        FILE* f = open_data_file("asteroid\\astnames.dat", "rb");
        if (f) {
            char line[60];
            for (long i = 1; std::fgets(line, sizeof line, f); ++i) {
                const size_t length = std::strlen(line);
                // The name starts at column 12 and must be followed by a blank or line end, so a
                // key does not match a longer name that begins with it.
                if (length > 12 + key.size() && std::strncmp(line + 12, key.c_str(), key.size()) == 0 &&
                    static_cast<unsigned char>(line[12 + key.size()]) <= ' ') {
                    a = i;
                    break;
                }
                // A line longer than the buffer: skip its rest.
                if (length == sizeof line - 1 && line[length - 1] != '\n') {
                    // The counter i has to equal the line number because it becomes the record
                    // number, so one long line must not count as two.
                    int c;
                    while ((c = std::fgetc(f)) != EOF && c != '\n') {
                    }
                }
            }
            std::fclose(f);
        }
        if (a < 0) return -1;
    }
    // Records are counted from zero.
    a -= 1;
    if (a < 0) return -2;
    int length = 0;
    bool packed = read_packed_record("asteroid\\astorb.cru", a, kAstorbRecordSize, buffer, kWorkSize) > 0;
    if (packed) {
        length = kAstorbRecordSize;
    } else {
        // The plain catalogue of fixed-length lines: the length of its first line (its line
        // end included) must fit the buffer.
        const char* name = "asteroid\\astorb";
        int status = read_fixed_record_file(name, buffer, kWorkSize, 0, a, 0, &length);
        if (status != 0) {
            // Second try for the plain catalogue, through the local copy; the file opened here is
            // closed here.
            FILE* f = open_local_copy(name, "rb");
            status = f ? read_fixed_record(f, buffer, kWorkSize, 0, a, 0, &length) : -1;
            if (f) std::fclose(f);
        }
        if (status != 0) return -2;
        buffer[std::strcspn(buffer, "\r\n")] = 0;
    }
    std::string record = buffer;
    // Packed records carry one extra leading character. Removing it gives the same columns as the
    // plain catalogue.
    if (packed && !record.empty()) record.erase(0, 1);
    // Longer records have one more column at 166. Dropping it moves the later columns to where the
    // template finds them in the shorter form.
    if (record.size() > 265) record.erase(166, 1);
    // The adjusted record goes back to the caller's buffer, where print_code_explanations reads
    // it.
    std::snprintf(buffer, kWorkSize, "%s", record.c_str());
    print_canned_text("astorb", buffer);
    return 0;
}

// Finds the asteroid by name in the MPCORB file, prints its line through a template and then adds
// perihelion, aphelion, period and perihelion time worked out from it. The buffer's previous
// contents are overwritten.
void print_mpcorb_record(ChartState* chart, char* buffer, const std::string& key) {
    FILE* f = open_mpcorb_file(get_config("MPCORB_PATH"));
    if (!f) return;
    mpcorb_header_checksum(f);
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const size_t length = std::strlen(line);
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            int c; // the rest of an over-long line is not another line
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        if (length < 175) continue;
        // The name starts at column 174, or at 175 when that column is blank.
        const size_t from = line[174] == ' ' ? 175 : 174;
        if (length >= from + key.size() && !key.empty() && std::strncmp(line + from, key.c_str(), key.size()) == 0 &&
            static_cast<unsigned char>(line[from + key.size()]) <= ' ')
            found = true;
    }
    std::fclose(f);
    if (!found) return;
    line[std::strcspn(line, "\r\n")] = 0;
    const double a = std::atof(line + 92), e = std::atof(line + 70), m = std::atof(line + 26);
    // Six zeroed characters for a five-character packed date, so the copy stays terminated.
    char packed[6] = {};
    std::memcpy(packed, line + 20, 5);
    const int day = decode_packed_epoch(packed);
    std::snprintf(buffer, kWorkSize, "%s", line);
    print_canned_text("mpcorb", buffer);
    // The record itself has been printed by now; an unreadable epoch or an orbit that is not an
    // ellipse only drops the derived values.
    if (day < 0 || !(a > 0) || !(e >= 0 && e < 1)) return;
    // The half day makes this the Julian Date of a midnight.
    const double epoch = day + 0.5;
    // Kepler's third law with the axis in au: a = 4 gives 8 years of 365.256897 days, about 2922
    // days.
    const double period = a * std::sqrt(a) * 365.256897;
    remarks_printf("   ");
    remarks_printf(replace_all_of(format_text(315, "%lf"), "%5.2lf", "%10.7lf").c_str(), a * (1 - e));
    remarks_printf("   ");
    remarks_printf(replace_all_of(format_text(316, "%lf"), "%5.2lf", "%10.7lf").c_str(), a * (1 + e));
    remarks_printf("   ");
    remarks_printf(format_text(314, "%lf%lf"), period / 365.25, period);
    // Takes the perihelion nearest the epoch. A mean anomaly of 350 degrees counts as -10, so the
    // date falls 10/360 of a period after the epoch instead of 350/360 before it.
    const double t = epoch - period * (m > 180 ? m - 360 : m) / 360.0;
    char when[kFormatJdSize];
    format_time_rounded(when, chart, t);
    remarks_printf(format_text(652, "%lf"), t);
    remarks_printf(" (%s)\n", when);
}

// The light-curve line of "asteroid\lightcur.txt" (name at column 8) through the template
// "lightcur".
static void print_lightcurve_remarks(const std::string& key) {
    // An empty key would match any line with a blank at column 8.
    if (key.empty()) return;
    FILE* f = open_data_file("asteroid\\lightcur.txt", "rb");
    if (!f) return;
    char line[100];
    while (std::fgets(line, sizeof line, f)) {
        const size_t length = std::strlen(line);
        // The blank after the name prevents a match on the start of a longer name. Letter case is
        // ignored, and the first match ends the search.
        if (length > 8 + key.size() && line[8 + key.size()] == ' ' &&
            ascii_strncasecmp(line + 8, key.c_str(), key.size()) == 0) {
            line[std::strcspn(line, "\r\n")] = 0;
            print_canned_text("lightcur", line);
            break;
        }
    }
    std::fclose(f);
}

// Prints the remarks of the current small body: elements, place, motion and approach, and for an
// asteroid the catalogue records as well. The orbit and its name come from the shared current
// elements, so these must belong to the object found on the chart.
void print_asteroid_remarks(ChartState* chart) {
    const FoundObject& f = chart->found;
    const double jd = chart->chart_jd;
    const char* stored = current_orbit_name();
    // The stored orbit name has precedence; the found object's text, which may fill its array
    // without a closing zero, is the fallback.
    const std::string name = stored && *stored ? stored : std::string(f.text, strnlen(f.text, sizeof f.text));
    long n = parse_asteroid_number(name.c_str());
    // The element sets name their asteroids without the number ("Vesta"): a picked or found
    // asteroid's list entry gives it, as in the pick description ("(4) Vesta").
    if (n < 0 && f.kind == kKindAsteroid && f.number >= 1) {
        char listed[64] = {};
        if (asteroid_list_entry(chart, f.number, nullptr, 0, listed, sizeof listed)) n = parse_asteroid_number(listed);
    }
    const OrbitElements elements = current_orbit_elements();
    // With an MPCORB epoch set, a found object with a number of 0 or more does not get this block.
    if (chart->mpcorb_epoch == 0 || f.number < 0) print_orbital_elements(chart, elements);
    // An age of zero prints no note. The sign is dropped when printing, so elements from before
    // and after jd read alike.
    if (const double years = elements_age_years(elements, jd)) {
        char date[kFormatJdSize];
        format_jd(date, elements.epoch, chart->time_format);
        // A comet's nearest set, or the one set of an asteroid or another body.
        const int text = elements.kind == 0 ? 3558 : elements.kind == 1 ? 3560 : 3561;
        remarks_printf(format_text(text, "%s%lf"), date, std::fabs(years));
        remarks_printf("\n");
    }

    BodyState state{};
    small_body_apparent_place(chart, &current_orbit_elements(), jd, &state);
    print_planet_data(chart, state);
    print_motion_and_approach(chart, jd);

    const bool asteroid = f.sub_kind == kAsteroidSubKind;
    if (!asteroid) return;
    std::unique_ptr<char[]> buffer(new char[kWorkSize]());
    if (n > 0) print_discovery(n);
    // The estimate is used when no diameter was measured; magnitudes of 98 or more count as
    // unknown.
    if (!print_measured_size(n, state.distance) && elements.abs_mag < 98) {
        // Diameter in kilometres from the absolute magnitude alone: 15.6 gives 5 km, 10.6 gives 50
        // km and 20.6 gives 0.5 km, printed as 500 metres.
        const double d = 5.0 * std::pow(10.0, (15.6 - elements.abs_mag) / 5.0);
        remarks_printf("%s", plain_text(769));
        if (d > 1)
            remarks_printf(" %.1lf ^km^\n", d);
        else
            remarks_printf(" %.0lf ^meter^s\n", 1000 * d);
    }
    const std::string key = asteroid_name_key(name.c_str());
    print_lightcurve_remarks(key);
    // The codes are explained only after a record was printed, because the buffer holds that
    // record then. The MPCORB step must come later, since it writes over the same buffer.
    if (n > 0 && print_astorb_remarks(chart, buffer.get(), n, key) == 0) print_code_explanations(buffer.get());
    print_mpcorb_record(chart, buffer.get(), key);
}
