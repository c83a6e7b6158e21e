// The JPL reader on small files written here in both byte orders (known Chebyshev series,
// sub-interval counts that are not powers of two, damaged headers), and, when the data kit
// holds the DE405 export, against DE405 read independently from Debian's casacore table
// (python3-casacore, test-only) and against ERFA's Earth.
#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "solar/jpl_ephemeris.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

// A small DE file: entries with the given (coefficients, sub-intervals), one record of 32
// days per step from JD 2451536.5; coefficient k of component c of sub-interval l of entry e
// in record r is coef(e, r, l, c, k).
struct SyntheticFile {
    // Entries follow the DE header order: 0 to 8 are Mercury to Pluto, with the Earth-Moon
    // barycentre at 2, then 9 is the Moon from the Earth, 10 the Sun, 11 the nutations and 12 the
    // librations. The uneven counts make a wrong stride or offset show up in the values.
    int ncf[13] = {4, 3, 5, 3, 3, 3, 3, 3, 3, 6, 4, 3, 3};
    int nsub[13] = {3, 1, 2, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1}; // Mercury in thirds
    int records = 3;
    double start = 2451536.5, span = 32.0, emrat = 81.30056;
    int ncon = 2;
    int de = 405;

    // The leading term spells out its own address, so a coefficient fetched from the wrong place
    // changes the result: e=0, r=1, l=2, c=1, k=0 gives 1121, and k=1 gives -560.5. Dividing by 1
    // + k*k makes the series fall off as a real one does.
    static double coef(int e, int r, int l, int c, int k) {
        return (1000.0 * (e + 1) + 100.0 * r + 10.0 * l + c) / (1.0 + k * k) * (k % 2 ? -1 : 1);
    }
    // One-based position, in doubles, of the entry's first coefficient within a record. Positions
    // 1 and 2 hold the record's dates, so Mercury starts at 3 and Venus at 3 + 4*3*3 = 39. The
    // nutations have two components instead of three.
    int first(int e) const {
        int p = 3;
        for (int i = 0; i < e; ++i) p += ncf[i] * nsub[i] * (i == 11 ? 2 : 3);
        return p;
    }
    // Entry 13 would start just past the last coefficient, at 231 with the default counts, which
    // makes a record 230 doubles or 1840 bytes.
    int doubles() const { return first(13) - 1; }

    // Header bytes before byte-order conversion: values are appended as (bytes, size).
    std::vector<unsigned char> build(bool big_endian) const {
        const int rec_bytes = doubles() * 8;
        // Two header records come before the data records. With the default counts they take 3680
        // bytes, enough for the header fields, which end at byte 2856; much smaller counts would
        // let the data overwrite them.
        std::vector<unsigned char> f(static_cast<size_t>(rec_bytes) * (records + 2), 0);
        // Values are copied in the host's order or reversed, so the unreversed file is
        // little-endian only on a little-endian host, which the swap checks below rely on.
        auto put = [&](size_t at, const void* v, int n) {
            const auto* p = static_cast<const unsigned char*>(v);
            for (int i = 0; i < n; ++i) f[at + i] = p[big_endian ? n - 1 - i : i];
        };
        auto put_i = [&](size_t at, int32_t v) { put(at, &v, 4); };
        auto put_d = [&](size_t at, double v) { put(at, &v, 8); };
        std::string title = "JPL Planetary Ephemeris DE" + std::to_string(de) + "/LE405";
        std::memcpy(f.data(), title.data(), title.size());
        const double end = start + span * records;
        put_d(2652, start);
        put_d(2660, end);
        put_d(2668, span);
        put_i(2676, ncon);
        put_d(2680, kAuKm);
        put_d(2688, emrat);
        // Twelve triples of pointer, coefficient count and sub-interval count fill bytes 2696 to
        // 2839. The thirteenth, for the librations, cannot follow them directly because the DE
        // number sits at 2840.
        for (int e = 0; e < 12; ++e) {
            put_i(2696 + 12 * e, first(e));
            put_i(2700 + 12 * e, ncf[e]);
            put_i(2704 + 12 * e, nsub[e]);
        }
        put_i(2840, 405);
        put_i(2844, first(12));
        put_i(2848, ncf[12]);
        put_i(2852, nsub[12]);
        for (int r = 0; r < records; ++r) {
            // Data record r comes after the two header records and opens with its own start and
            // end dates, which the reader checks against the time asked for.
            size_t base = static_cast<size_t>(rec_bytes) * (r + 2);
            put_d(base, start + span * r);
            put_d(base + 8, start + span * (r + 1));
            for (int e = 0; e < 13; ++e) {
                const int nc = e == 11 ? 2 : 3;
                // Coefficients run fastest, then components, then sub-intervals. The pointer is
                // one-based, hence the -1: Mercury's first coefficient lands at byte 16, straight
                // after the two dates.
                for (int l = 0; l < nsub[e]; ++l)
                    for (int c = 0; c < nc; ++c)
                        for (int k = 0; k < ncf[e]; ++k)
                            put_d(base + 8 * (first(e) - 1 + (l * nc + c) * ncf[e] + k),
                                  coef(e, r, l, c, k));
            }
        }
        return f;
    }

    // Direct evaluation (cos(k acos x)) of entry e component c at jd, in file units.
    double value(int e, int c, double jd, bool rate = false) const {
        // For Mercury at JD 2451547.2, s = 10.7/32 = 0.334375, so r = 0, x = 1.003125, l = 1 and
        // tc = -0.99375, just inside the second third of the record.
        double s = (jd - start) / span;
        int r = static_cast<int>(s);
        double t = s - r;
        // The file's last instant gives s = 3, one record too many. It is taken as the end of the
        // last record, with t just under 1 so that l stays below the sub-interval count.
        if (r >= records) {
            r = records - 1;
            t = 0.9999999999999999;
        }
        double x = nsub[e] * t;
        int l = static_cast<int>(x);
        double tc = 2.0 * (x - l) - 1.0, sum = 0.0;
        for (int k = 0; k < ncf[e]; ++k) {
            double a = std::acos(tc);
            if (!rate)
                sum += coef(e, r, l, c, k) * std::cos(k * a);
            else if (k > 0) // dT_k/dx = k sin(k a) / sin(a)
                sum += coef(e, r, l, c, k) * k * std::sin(k * a) / std::sin(a);
        }
        // The derivative is with respect to tc, which runs over 2 units per sub-interval. The
        // factor turns it into a rate per day, 2*3/32 = 0.1875 for Mercury.
        return rate ? sum * 2.0 * nsub[e] / span : sum;
    }
};

// Gives each test a scratch directory of its own, named after the process and the test so that
// parallel runs do not share files, and removes it afterwards.
class JplFile : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("porla_jpl_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string p = (dir / name).string();
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the caller opens the returned path.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }
};

TEST_F(JplFile, BothByteOrdersGiveTheSeriesOfEveryEntry) {
    SyntheticFile s;
    JplEphemeris* le = jpl_open(write("le.405", s.build(false)).c_str());
    JplEphemeris* be = jpl_open(write("be.405", s.build(true)).c_str());
    ASSERT_TRUE(le && be) << jpl_last_open_error();
    EXPECT_EQ(jpl_de_number(le), 405);
    EXPECT_EQ(le->swap, 0);
    EXPECT_EQ(be->swap, 1);
    // Across records, sub-intervals (Mercury in thirds, a count the reader once skipped) and
    // the file's last instant.
    for (double jd : {2451536.5, 2451540.25, 2451547.2, 2451558.9, 2451590.0, 2451632.5}) {
        double a[6], b[6];
        ASSERT_EQ(jpl_pleph(le, jd, 1, 12, a, 1), 0) << jd;
        ASSERT_EQ(jpl_pleph(be, jd, 1, 12, b, 1), 0) << jd;
        // Exact equality is intended: once the bytes are swapped, both handles work on the same
        // doubles.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], b[i]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a[c] * kAuKm, s.value(0, c, jd), 1e-7 * std::fabs(s.value(0, c, jd)) + 1e-9);
            // At the two ends of the file tc is at or next to -1 or 1, where sin(a) vanishes and
            // the reference quotient for the rate loses its meaning, so only positions are
            // compared there.
            if (jd != 2451536.5 && jd != 2451632.5) {
                EXPECT_NEAR(a[3 + c] * kAuKm, s.value(0, c, jd, true), 1e-6 * 4000);
            }
        }
        // The Sun relative to the barycentre, and the nutations.
        ASSERT_EQ(jpl_pleph(be, jd, 11, 12, b, 0), 0);
        EXPECT_NEAR(b[0] * kAuKm, s.value(10, 0, jd), 1e-6);
        ASSERT_EQ(jpl_pleph(be, jd, 14, 0, b, 0), 0);
        EXPECT_NEAR(b[1], s.value(11, 1, jd), 1e-9);
    }
    jpl_close(le);
    jpl_close(be);
}

TEST_F(JplFile, EarthMoonPairsAndTheBarycentres) {
    SyntheticFile s;
    JplEphemeris* h = jpl_open(write("f.405", s.build(false)).c_str());
    ASSERT_TRUE(h);
    // The Earth lies mu times the Moon's geocentric vector away from the Earth-Moon barycentre, on
    // the side opposite the Moon. The file stores only the barycentre and that vector, so the
    // expected values below are put together from them.
    const double jd = 2451570.3, mu = 1.0 / (1.0 + s.emrat);
    double em[3], moon[3], sun[3];
    for (int c = 0; c < 3; ++c) {
        em[c] = s.value(2, c, jd) / kAuKm;
        moon[c] = s.value(9, c, jd) / kAuKm;
        sun[c] = s.value(10, c, jd) / kAuKm;
    }
    double out[6];
    ASSERT_EQ(jpl_pleph(h, jd, 3, 10, out, 0), 0); // Earth from the Moon: the negated Moon
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(out[c], -moon[c]);
    ASSERT_EQ(jpl_pleph(h, jd, 10, 11, out, 0), 0); // Moon from the Sun
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], moon[c] + em[c] - moon[c] * mu - sun[c], 1e-12);
    ASSERT_EQ(jpl_pleph(h, jd, 13, 3, out, 0), 0); // barycentre from the Earth
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], moon[c] * mu, 1e-12);
    // A leftover value shows that equal target and centre really write zeros, to all six elements,
    // rather than leave the output alone.
    out[0] = 7.0;
    EXPECT_EQ(jpl_pleph(h, jd, 5, 5, out, 1), 0);
    for (double v : out) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(jpl_pleph(h, jd, 0, 11, out, 0), -5);
    EXPECT_EQ(jpl_pleph(h, jd, 3, 14, out, 0), -5);
    EXPECT_EQ(jpl_pleph(h, s.start - 0.5, 3, 11, out, 0), -1);
    EXPECT_EQ(jpl_pleph(h, s.start + 96.01, 3, 11, out, 0), -1);
    jpl_close(h);
}

// Faults in the header must make jpl_open fail with the listed code, while faults in a data record
// only surface when that record is asked for.
TEST_F(JplFile, DamagedFilesAreRefusedAtOpenOrAtTheRecord) {
    using Bytes = std::vector<unsigned char>;
    auto put_i = [](Bytes& f, size_t at, int32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put_d = [](Bytes& f, size_t at, double v) { std::memcpy(&f[at], &v, 8); };
    auto none = [](Bytes&) {};
    struct Case {
        const char* what;
        // Changes made before building give a file laid out consistently around the odd value,
        // whereas changes made after it patch single bytes and leave the rest as it was. An empty
        // before is skipped, but after is called unconditionally, hence the none placeholder.
        std::function<void(SyntheticFile&)> before;
        std::function<void(Bytes&)> after;
        int code;
    };
    const int doubles = SyntheticFile{}.doubles();
    const Case cases[] = {
        {"EMRAT", [](SyntheticFile& s) { s.emrat = 82.0; }, none, -5},
        {"19 coefficients", [](SyntheticFile& s) { s.ncf[4] = 19; }, none, -7},
        {"span 0", {}, [&](Bytes& f) { put_d(f, 2668, 0.0); }, -7},
        {"start after end", {}, [&](Bytes& f) { put_d(f, 2660, 2451500.5); }, -7},
        {"pointer past the record", {}, [&](Bytes& f) { put_i(f, 2696 + 12 * 9, doubles); }, -7},
        {"oversized record", {}, [&](Bytes& f) { put_i(f, 2704 + 12 * 5, 100000); }, -7},
        {"no DE number", {}, [](Bytes& f) { f[26] = 'x'; }, -7},
        {"short header", {}, [](Bytes& f) { f.resize(2700); }, -4},
    };
    for (const Case& c : cases) {
        SyntheticFile s;
        if (c.before) c.before(s);
        Bytes bytes = s.build(false);
        c.after(bytes);
        EXPECT_EQ(jpl_open(write("bad", bytes).c_str()), nullptr) << c.what;
        EXPECT_EQ(jpl_last_open_error(), c.code) << c.what;
    }
    EXPECT_EQ(jpl_open((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(jpl_last_open_error(), -1);

    // A record whose own dates do not hold the time, and a file cut short.
    SyntheticFile s;
    auto bytes = s.build(false);
    // Record 1 nominally covers 2451568.5 to 2451600.5. With its start moved to 2451600.0 it no
    // longer holds 2451570.0, while record 0 must still answer through the same handle.
    put_d(bytes, static_cast<size_t>(s.doubles()) * 8 * 3, 2451600.0); // record 1 starts late
    JplEphemeris* h = jpl_open(write("dates", bytes).c_str());
    ASSERT_TRUE(h);
    double out[6];
    EXPECT_EQ(jpl_pleph(h, 2451570.0, 3, 11, out, 0), -2);
    EXPECT_EQ(jpl_pleph(h, 2451540.0, 3, 11, out, 0), 0);
    jpl_close(h);
    // The cut falls in the last record, which holds 2451630.0, so opening still succeeds. The
    // second request must fail like the first, which it would not if the partly read record were
    // taken as loaded.
    bytes.resize(bytes.size() - 100);
    h = jpl_open(write("cut", bytes).c_str());
    ASSERT_TRUE(h);
    EXPECT_EQ(jpl_pleph(h, 2451630.0, 3, 11, out, 0), -2);
    EXPECT_EQ(jpl_pleph(h, 2451630.0, 3, 11, out, 0), -2); // nothing was kept
    jpl_close(h);
    // No nutations, no librations.
    SyntheticFile bare;
    // Zero coefficients mark an entry as absent, and each of the two has its own return code.
    bare.ncf[11] = bare.ncf[12] = 0;
    h = jpl_open(write("bare", bare.build(false)).c_str());
    ASSERT_TRUE(h);
    EXPECT_EQ(jpl_pleph(h, 2451540.0, 14, 0, out, 0), -3);
    EXPECT_EQ(jpl_pleph(h, 2451540.0, 15, 0, out, 0), -4);
    jpl_close(h);
}

// ---- the data kit's DE405 ----

std::string kit_file() {
    return std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422";
}

// DE405 positions from the casacore table through the independent reader in the fixtures:
// one line "jd target centre x y z" per request.
std::vector<std::vector<double>> casacore_reference(const std::string& requests) {
    std::string script = std::string(PORLA_FIXTURES) + "/de405_reference.py";
    std::string cmd = "/usr/bin/python3 '" + script + "' " + requests + " 2>/dev/null";
    std::vector<std::vector<double>> rows;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v(6);
        if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
            rows.push_back(v);
    }
    pclose(p);
    return rows;
}

TEST(JplKit, De405AgreesWithTheCasacoreTableAndErfasEarth) {
    if (!fs::exists(kit_file())) ORACLE_MISSING() << "the data kit has no DE405 export";
    JplEphemeris* h = jpl_open(kit_file().c_str());
    ASSERT_TRUE(h) << jpl_last_open_error();
    EXPECT_EQ(jpl_de_number(h), 405);
    EXPECT_EQ(h->start_jd, 2436912.5);
    EXPECT_EQ(h->end_jd, 2473488.5);
    // The first and last requests fall exactly on the file's start and end dates, so both limits
    // must be accepted.
    const auto rows = casacore_reference(
        "2436912.5:3:11 2440000.25:10:3 2451545.0:5:11 2455197.5:6:12 2460000.7:1:11 "
        "2473488.5:10:11 2466000.125:9:11 2448000.5:13:12");
    if (rows.empty()) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& r : rows) {
        double out[6];
        ASSERT_EQ(jpl_pleph(h, r[0], int(r[1]), int(r[2]), out, 0), 0) << r[0];
        // 1e-12 AU is about 15 cm.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], r[3 + c], 1e-12) << r[0] << " " << r[1];
    }
    // ERFA's Earth (heliocentric, about 5 km from DE405).
    for (double jd : {2437000.5, 2444000.5, 2451545.0, 2458000.5, 2469000.5}) {
        double pvh[2][3], pvb[2][3], out[6];
        eraEpv00(jd, 0.0, pvh, pvb);
        ASSERT_EQ(jpl_pleph(h, jd, 3, 11, out, 1), 0);
        // The limits, 1e-7 AU (about 15 km) and 1e-9 AU per day, leave room for the difference
        // between ERFA's series and DE405, so this catches gross errors in frame, sign or units
        // rather than small ones.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], pvh[0][c], 1e-7) << jd;
            EXPECT_NEAR(out[3 + c], pvh[1][c], 1e-9) << jd;
        }
    }
    jpl_close(h);
}

} // namespace
