// Data-kit builder of the sampled satellite tables "jsats\<code>.b32" from JPL's planetary
// satellite ephemerides as the Swiss Ephemeris ships them (swe-sat-data, read through
// libswe; the library serves this builder only and is never linked into the program).
//
// Each table holds the planet-centred geometric position of one satellite (the satellite
// minus the planet's centre of body, Mars's barycentre for its two moons), AU, ICRS (the
// J2000 equator), at equal steps of TT over the span the satellite's file covers: a 128-byte
// text header "header-size code first-JD step samples points scale bits 0" padded with
// blanks, then per sample three signed little-endian 32-bit integers that times the scale
// give x, y, z in AU. The reader interpolates 30 samples around the time (Lagrange).
//
// The step is the longest of a few fractions of the orbital period at which the table,
// interpolated as the reader does it, stays within 0.005 planet radii of the ephemeris at
// 60 times spread over the span (between samples, where the interpolation errs most): a
// tenth of what the program promises.
//
// usage: porla_kit_satellite_tables DATA_TREE EPHEMERIS_DIR CODE...
//        (CODE as the body table numbers satellites: 5001 Io ... 9003 Hydra)
#include <swephexp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 30;             // interpolation points of the reader (its maximum)
constexpr double kAuKm = 149597870.700; // the IAU 2012 astronomical unit
constexpr double kTolerance = 0.005;    // planet radii: the check's bound on a table

struct Satellite {
    int code;          // the body table's code (planet x 1000 + number)
    int swiss;         // the Swiss Ephemeris body number of the satellite
    int centre;        // ... and of its planet's centre
    double period;     // days, the sidereal orbital period (chooses the step)
    double radius_km;  // the planet's equatorial radius (the check's unit)
};

// Mars has no centre-of-body file: its barycentre (4) stands in (the moons' masses move it
// by centimetres).
constexpr Satellite kSatellites[] = {
    {4001, 9401, 4, 0.31891, 3396.2},     {4002, 9402, 4, 1.26244, 3396.2},
    {5001, 9501, 9599, 1.769138, 71492},  {5002, 9502, 9599, 3.551181, 71492},
    {5003, 9503, 9599, 7.154553, 71492},  {5004, 9504, 9599, 16.689018, 71492},
    {6001, 9601, 9699, 0.942422, 60268},  {6002, 9602, 9699, 1.370218, 60268},
    {6003, 9603, 9699, 1.887802, 60268},  {6004, 9604, 9699, 2.736915, 60268},
    {6005, 9605, 9699, 4.517500, 60268},  {6006, 9606, 9699, 15.945421, 60268},
    {6007, 9607, 9699, 21.276609, 60268}, {6008, 9608, 9699, 79.330183, 60268},
    {7001, 9701, 9799, 2.520379, 25559},  {7002, 9702, 9799, 4.144177, 25559},
    {7003, 9703, 9799, 8.705872, 25559},  {7004, 9704, 9799, 13.463239, 25559},
    {7005, 9705, 9799, 1.413479, 25559},  {8001, 9801, 9899, 5.876854, 24764},
    {8002, 9802, 9899, 360.13619, 24764}, {8008, 9808, 9899, 1.122315, 24764},
    {9001, 9901, 9999, 6.387230, 1188.3}, {9002, 9902, 9999, 24.854630, 1188.3},
    {9003, 9903, 9999, 38.201770, 1188.3},
};

constexpr int32_t kFlags = SEFLG_SWIEPH | SEFLG_J2000 | SEFLG_ICRS | SEFLG_EQUATORIAL | SEFLG_XYZ |
                           SEFLG_TRUEPOS | SEFLG_NOABERR | SEFLG_NOGDEFL | SEFLG_HELCTR;

// Planet-centred position (AU, ICRS) of s at tt; false with the library's message when its
// file does not cover tt.
bool satellite_at(const Satellite& s, double tt, double out[3], std::string* error) {
    char serr[AS_MAXCH] = "";
    double moon[6], planet[6];
    if (swe_calc(tt, s.swiss, kFlags, moon, serr) < 0 || swe_calc(tt, s.centre, kFlags, planet, serr) < 0 ||
        std::strstr(serr, "not found") != nullptr) {
        if (error) *error = serr;
        return false;
    }
    for (int k = 0; k < 3; ++k) out[k] = moon[k] - planet[k];
    return true;
}

// The span (TT Julian dates) of a satellite's file, from the limits the library names when
// asked far outside it.
bool file_span(const Satellite& s, double* first, double* last) {
    std::string error;
    double v[3];
    auto limit = [&](double tt, const char* word, double* out) {
        if (satellite_at(s, tt, v, &error)) return false;
        const size_t at = error.find(word);
        if (at == std::string::npos) return false;
        *out = std::atof(error.c_str() + at + std::strlen(word));
        return *out > 0.0;
    };
    if (!limit(1.0e6, "lower limit ", first) || !limit(4.0e6, "upper limit ", last) || *last <= *first)
        return false;
    // A file may hold records the library cannot read (Phobos's from 2029 August on): the
    // table ends at the day before the first of them.
    // That is a known limit of the file, not a failure of the build: a note among the figures.
    for (double t = *first; t <= *last; t += 0.5) {
        if (!satellite_at(s, t, v, &error)) {
            while (!error.empty() && error.back() == ' ') error.pop_back();
            std::printf("porla_kit_satellite_tables: note: satellite %d's table ends at JD %.1f, where "
                        "its file holds records that the library does not read (\"%s\")\n",
                        s.code, t - 1.0, error.c_str());
            *last = t - 1.0;
            break;
        }
    }
    return *last > *first;
}

// Lagrange interpolation at offset u (0 <= u < 1 from sample h - 1) through n equally spaced
// values: the weights the reader uses, written plainly.
double lagrange(const double* y, int n, double u) {
    const int h = n / 2;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double xk = k - (h - 1);
        double w = 1.0;
        for (int j = 0; j < n; ++j)
            if (j != k) w *= (u - (j - (h - 1))) / (xk - (j - (h - 1)));
        sum += w * y[k];
    }
    return sum;
}

// Worst error (planet radii) of a table of step days, interpolated between its samples, at
// test times spread over [first, last]; negative when the library failed.
double interpolation_error(const Satellite& s, double first, double last, double step) {
    const int h = kPoints / 2;
    const long samples = static_cast<long>((last - first) / step) + 1;
    if (samples < kPoints + 2) return -1.0;
    double worst = 0.0;
    for (int t = 0; t < 60; ++t) {
        const long i = h - 1 + static_cast<long>((samples - kPoints - 1) * (t + 0.5) / 60.0);
        double y[3][kPoints];
        for (int k = 0; k < kPoints; ++k) {
            double v[3];
            if (!satellite_at(s, first + (i - h + 1 + k) * step, v, nullptr)) return -1.0;
            for (int c = 0; c < 3; ++c) y[c][k] = v[c];
        }
        for (double u : {0.5, 0.25, 0.8}) {
            double v[3];
            if (!satellite_at(s, first + (i + u) * step, v, nullptr)) return -1.0;
            double e2 = 0.0;
            for (int c = 0; c < 3; ++c) e2 += std::pow(lagrange(y[c], kPoints, u) - v[c], 2);
            worst = std::max(worst, std::sqrt(e2) * kAuKm / s.radius_km);
        }
    }
    return worst;
}

bool write_table(const std::string& path, const Satellite& s, double first, double step,
                 const std::vector<double>& xyz) {
    double biggest = 0.0;
    for (double v : xyz) biggest = std::max(biggest, std::fabs(v));
    const double scale = biggest / 2147483000.0;
    const long samples = static_cast<long>(xyz.size() / 3);
    char header[129];
    std::memset(header, ' ', 128);
    header[128] = 0;
    const int n = std::snprintf(header, sizeof header, "128 %d %.17g %.17g %ld %d %.17g 32 0 ", s.code,
                                first, step, samples, kPoints, scale);
    if (n < 0 || n >= 128) return false;
    header[n] = ' ';
    header[127] = '\n';
    std::vector<unsigned char> bytes(header, header + 128);
    bytes.reserve(128 + xyz.size() * 4);
    for (double v : xyz) {
        const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v / scale)));
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(u >> (8 * b)));
    }
    const std::string scratch = path + ".tmp";
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok && std::rename(scratch.c_str(), path.c_str()) == 0;
}

int build(const std::string& tree, const Satellite& s) {
    double first, last;
    if (!file_span(s, &first, &last)) {
        std::fprintf(stderr, "porla_kit_satellite_tables: no ephemeris file covers satellite %d\n", s.code);
        return 1;
    }
    double step = 0.0, error = -1.0;
    for (double per_orbit : {4.0, 5.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0, 96.0, 128.0}) {
        step = s.period / per_orbit;
        error = interpolation_error(s, first, last, step);
        if (error >= 0.0 && error < kTolerance) break;
    }
    if (error < 0.0 || error >= kTolerance) {
        std::fprintf(stderr, "porla_kit_satellite_tables: satellite %d: no step within %.3f radii\n", s.code,
                     kTolerance);
        return 1;
    }
    const long samples = static_cast<long>((last - first) / step) + 1;
    std::vector<double> xyz(static_cast<size_t>(samples) * 3);
    for (long i = 0; i < samples; ++i) {
        std::string why;
        if (!satellite_at(s, first + i * step, &xyz[static_cast<size_t>(i) * 3], &why)) {
            std::fprintf(stderr, "porla_kit_satellite_tables: satellite %d at JD %.5f: %s\n", s.code,
                         first + i * step, why.c_str());
            return 1;
        }
    }
    const std::string path = tree + "/jsats/" + std::to_string(s.code) + ".b32";
    if (!write_table(path, s, first, step, xyz)) {
        std::fprintf(stderr, "porla_kit_satellite_tables: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("porla_kit_satellite_tables: %d: JD %.1f-%.1f, step %.5f d, %ld samples, within %.4f radii\n",
                s.code, first, last, step, samples, error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: porla_kit_satellite_tables DATA_TREE EPHEMERIS_DIR CODE...\n");
        return 2;
    }
    const std::string tree = argv[1];
    std::string path = std::string(argv[2]) + ":" + argv[2] + "/sat";
    swe_set_ephe_path(path.c_str());
    std::error_code ec;
    std::filesystem::create_directories(tree + "/jsats", ec);
    int status = 0;
    for (int a = 3; a < argc; ++a) {
        const int code = std::atoi(argv[a]);
        const Satellite* s = nullptr;
        for (const Satellite& c : kSatellites)
            if (c.code == code) s = &c;
        if (!s) {
            std::fprintf(stderr, "porla_kit_satellite_tables: no ephemeris file for satellite %s\n", argv[a]);
            status = 1;
            continue;
        }
        status |= build(tree, *s);
    }
    swe_close();
    return status;
}
