// Data-kit builder of the two tables that follow the true Sun and Moon: the Moon's quarter
// phases "vsop\phases.dat" and the Chinese calendar "text\chi_cal.dat", from the kit's own
// theories in the data tree (the full VSOP87D series "vsop\big_vsop.bin", the full lunar
// theory "vsop\elp82.dat", and the short series of "vsop\vsop.bin" for the first guesses).
//
// Phases: the instant (TT) at which the Moon's apparent geocentric ecliptic longitude
// exceeds the Sun's by 0, 90, 180, 270 degrees (nutation cancels in the difference; both
// carry their light time). phases.dat (little-endian): "PHS1", then for lunations -55683 to
// 52947 (lunation 0's mean new moon is JD 2451550.09765) 16 bytes each at 890932 + 16 k:
// four int32, the phase instants minus the mean phase times 2451550.09765 + 29.530588853
// (k + q / 4), in seconds.
//
// Chinese calendar (rules of 1645 on): a month begins on the civil day (Beijing time, UT+8
// from 1929, local mean time of 116 deg 25' E before) of a new moon; month 11 holds the
// winter solstice; a winter-to-winter span of 13 months takes as leap month its first month
// without a major solar term (Sun's longitude a multiple of 30 degrees), which repeats the
// number of the month before. Layout of chi_cal.dat in ephemkit/chinese_calendar.cpp.
//
// usage: porla_kit_lunar DATA_TREE
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kLunationEpoch = 2451550.09765;
constexpr double kSynodicMonth = 29.530588853;
constexpr int kFirstLunation = -55683, kLastLunation = 52947;
constexpr long kPhaseBase = 890932;

std::vector<char> big_vsop, elp, short_block;

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double wrap(double a) {
    a = std::fmod(a, kTwoPi);
    if (a > kPi) a -= kTwoPi;
    if (a < -kPi) a += kTwoPi;
    return a;
}

// Apparent geocentric ecliptic longitude of the Sun of the mean equinox of date, radians,
// at TT Julian date td; full series or the short block.
double sun_longitude(double td, bool full) {
    const double t = (td - kJ2000) / kDaysPerJulianCentury;
    double l, r;
    if (full) {
        double e[3];
        vsop_full_position(big_vsop.data(), big_vsop.size(), 3, e, t);
        l = e[0];
        r = e[2];
    } else {
        l = vsop_coordinate(short_block.data(), 3, 0, t, 0);
        r = vsop_coordinate(short_block.data(), 3, 2, t, 0);
    }
    return l + kPi - 20.49552 * kArcsecToRad / r; // annual aberration with the Sun's light time
}

// Apparent geocentric ecliptic longitude of the Moon of the mean equinox of date, radians.
double moon_longitude(double td, bool full) {
    const double t = (td - kJ2000) / kDaysPerJulianCentury;
    if (!full) {
        double w[kMoonWorkSize], lon, dist;
        moon_series_evaluate(short_block.data(), t, w);
        moon_series_longitude_distance(short_block.data(), w, &lon, &dist, 0);
        return lon * kPi / 180.0 - 0.7 * kArcsecToRad;
    }
    double v[3];
    elp82_moon_position(elp.data(), elp.size(), t, v);
    // J2000 ecliptic -> J2000 equator -> equator of date -> ecliptic of date; the Moon's
    // light time (1.3 s) costs it 0.7" as in the short series.
    rotate_about_axis(v, mean_obliquity(0.0), 0);
    double m[3][3];
    precession_matrix(m, 2000.0, 2000.0 + t * 100.0);
    rotate_by_matrix(m, v, v);
    rotate_about_axis(v, -mean_obliquity(t), 0);
    return std::atan2(v[1], v[0]) - 0.7 * kArcsecToRad;
}

// TT instant near guess when the Moon's longitude minus the Sun's is `angle`.
double solve_elongation(double guess, double angle) {
    const double rate = kTwoPi / kSynodicMonth;
    double t = guess;
    for (int i = 0; i < 8; ++i) { // short series: the Moon's speed varies, so Newton on the mean rate
        double f = wrap(moon_longitude(t, false) - sun_longitude(t, false) - angle);
        double f2 = wrap(moon_longitude(t + 0.01, false) - sun_longitude(t + 0.01, false) - angle);
        double slope = (f2 - f) / 0.01;
        t -= f / (slope > 0.1 * rate ? slope : rate);
        if (std::fabs(f) < 1e-8) break;
    }
    // One step on the full theories at the local rate: the short series leave less than a
    // minute, so the step is exact to well under a second.
    for (int i = 0; i < 1; ++i) {
        double f = wrap(moon_longitude(t, true) - sun_longitude(t, true) - angle);
        double f2 = wrap(moon_longitude(t + 0.001, false) - sun_longitude(t + 0.001, false) - angle) -
                    wrap(moon_longitude(t, false) - sun_longitude(t, false) - angle);
        t -= f / (f2 / 0.001);
        if (std::fabs(f) < 1e-9) break;
    }
    return t;
}

// TT instant near guess when the Sun's apparent longitude of the true equinox of date is
// `angle` (radians): the solar terms are reckoned from the true equinox, and the nutation in
// longitude (up to 17") moves a term by up to 7 minutes.
double solve_sun(double guess, double angle) {
    double t = guess;
    for (int i = 0; i < 6; ++i) {
        const double dpsi = nutation((t - kJ2000) / kDaysPerJulianCentury) * kArcsecToRad;
        double f = wrap(sun_longitude(t, i >= 3) + dpsi - angle);
        t -= f / (kTwoPi / 365.2422);
        if (std::fabs(f) < 1e-9 && i >= 3) break;
    }
    return t;
}

void put32(std::vector<unsigned char>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    const std::string scratch = path + ".tmp";
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

// Civil day number in Beijing time of a TT instant.
long china_day(double td) {
    const double ut = td - delta_t(td) / 86400.0;
    const double zone = ut < 2425611.5 ? (116.0 + 25.0 / 60.0) / 360.0 : 8.0 / 24.0; // 1929 January 1
    return long(std::floor(ut + zone + 0.5));
}

struct Month {
    long first_day;
    int number; // 1..12
    bool leap;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: porla_kit_lunar DATA_TREE\n");
        return 2;
    }
    const std::string tree = argv[1];
    big_vsop = read_file(tree + "/vsop/big_vsop.bin");
    elp = read_file(tree + "/vsop/elp82.dat");
    short_block = read_file(tree + "/vsop/vsop.bin");
    double probe[3];
    if (vsop_full_position(big_vsop.data(), big_vsop.size(), 3, probe, 0.0) != 0 ||
        elp82_moon_position(elp.data(), elp.size(), 0.0, probe) != 0 ||
        short_block.size() != size_t(kVsopBlockSize)) {
        std::fprintf(stderr, "porla_kit_lunar: the series of %s/vsop are missing or foreign\n",
                     tree.c_str());
        return 1;
    }

    // ---- phases ----
    const long count = kLastLunation - kFirstLunation + 1;
    std::vector<double> instants(size_t(count) * 4);
    std::atomic<long> next{0};
    auto work = [&] {
        for (long i; (i = next.fetch_add(64)) < count;)
            for (long j = i; j < std::min(count, i + 64); ++j)
                for (int q = 0; q < 4; ++q) {
                    const double mean = kLunationEpoch + kSynodicMonth * (double(kFirstLunation + j) + 0.25 * q);
                    instants[size_t(j) * 4 + q] = solve_elongation(mean, q * kPi / 2);
                }
    };
    unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    std::vector<unsigned char> phases(size_t(kPhaseBase) + 16 * size_t(kLastLunation + 1), 0);
    std::memcpy(phases.data(), "PHS1", 4);
    for (long j = 0; j < count; ++j) {
        const long k = kFirstLunation + j;
        for (int q = 0; q < 4; ++q) {
            const double mean = kLunationEpoch + kSynodicMonth * (double(k) + 0.25 * q);
            const double c = std::round((instants[size_t(j) * 4 + q] - mean) * 86400.0);
            put32(phases, size_t(kPhaseBase + 16 * k + 4 * q), int32_t(c));
        }
    }
    if (!write_file(tree + "/vsop/phases.dat", phases)) {
        std::fprintf(stderr, "porla_kit_lunar: cannot write %s/vsop/phases.dat\n", tree.c_str());
        return 1;
    }

    // ---- Chinese calendar, years beginning 1645 .. 2500 ----
    constexpr int kFirstYear = 1645, kLastYear = 2500;
    // New moons as civil days, from the phase table (lunation index j).
    auto new_moon_day = [&](long k) { return china_day(instants[size_t(k - kFirstLunation) * 4]); };
    auto lunation_near = [](double jd) { return long(std::floor((jd - kLunationEpoch) / kSynodicMonth)); };
    // The civil day of the winter solstice of Gregorian year y.
    auto solstice_day = [&](int y) {
        const double guess = day_number_from_date(21, 12, y, 0) - 0.5;
        return china_day(solve_sun(guess, 1.5 * kPi));
    };
    std::vector<Month> months;
    for (int y = kFirstYear - 2; y <= kLastYear + 1; ++y) {
        const long s0 = solstice_day(y), s1 = solstice_day(y + 1);
        // Month 11: the last new moon on or before the solstice day.
        long k0 = lunation_near(double(s0)) + 1, k1 = lunation_near(double(s1)) + 1;
        while (new_moon_day(k0) > s0) --k0;
        while (new_moon_day(k1) > s1) --k1;
        const long n = k1 - k0;
        // Major solar terms of the span, as civil days.
        std::vector<long> terms;
        for (int j = 0; j <= 12; ++j) {
            const double guess = double(s0) + j * 365.2422 / 12.0;
            terms.push_back(china_day(solve_sun(guess, wrap(1.5 * kPi + j * kPi / 6))));
        }
        bool leap_pending = n == 13;
        int number = 11;
        for (long k = k0; k < k1; ++k) {
            const long a = new_moon_day(k), b = new_moon_day(k + 1);
            bool has_term = false;
            for (long d : terms) has_term |= (d >= a && d < b);
            bool leap = false;
            if (leap_pending && k > k0 && !has_term) {
                leap = true;
                leap_pending = false;
            } else if (k > k0) {
                number = number % 12 + 1;
            }
            months.push_back({a, number, leap});
        }
    }
    months.push_back({0, 0, false});
    // Cut into years at each month 1 that is not a leap month.
    std::vector<unsigned char> table;
    std::vector<unsigned char> header(12, 0);
    std::memcpy(header.data(), "CHC1", 4);
    int first_year = 0, years = 0;
    size_t i = 0;
    while (i + 1 < months.size() && !(months[i].number == 1 && !months[i].leap)) ++i;
    while (i + 1 < months.size()) {
        size_t j = i + 1;
        while (j + 1 < months.size() && !(months[j].number == 1 && !months[j].leap)) ++j;
        if (j + 1 >= months.size()) break;
        int y, mo, d;
        long gy;
        calendar_date_from_day(months[i].first_day, &d, &mo, &gy, 0);
        y = int(gy);
        if (y >= kFirstYear && y <= kLastYear) {
            if (!years) first_year = y;
            std::vector<unsigned char> rec(8, 0);
            put32(rec, 0, int32_t(months[i].first_day));
            unsigned bits = 0;
            int leap = 0;
            for (size_t m = i; m < j; ++m) {
                if (months[m + 1].first_day - months[m].first_day == 30) bits |= 1u << (m - i);
                if (months[m].leap) leap = int(m - i) + 1;
            }
            rec[4] = uint8_t(bits), rec[5] = uint8_t(bits >> 8), rec[6] = uint8_t(j - i), rec[7] = uint8_t(leap);
            table.insert(table.end(), rec.begin(), rec.end());
            ++years;
            if (y == kLastYear) {
                std::vector<unsigned char> end(8, 0);
                put32(end, 0, int32_t(months[j].first_day));
                table.insert(table.end(), end.begin(), end.end());
                break;
            }
        }
        i = j;
    }
    put32(header, 4, first_year);
    put32(header, 8, years);
    header.insert(header.end(), table.begin(), table.end());
    if (set_chinese_calendar_data(header.data(), header.size()) != 0) {
        std::fprintf(stderr, "porla_kit_lunar: the Chinese calendar table does not hold together\n");
        return 1;
    }
    set_chinese_calendar_data(nullptr, 0);
    if (!write_file(tree + "/text/chi_cal.dat", header)) {
        std::fprintf(stderr, "porla_kit_lunar: cannot write %s/text/chi_cal.dat\n", tree.c_str());
        return 1;
    }
    return 0;
}
