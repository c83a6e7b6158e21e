// Packed GSC and Tycho records and the small codecs.
#include "catalogs/star_codecs.h"
#include "catalogs/star_records.h"
#include "catalogs/tycho_photometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

GscRegionState make_region() {
    GscRegionState r{};
    r.base_ra = 35000000;
    r.base_dec = 100000;
    r.previous_ra = r.base_ra;
    r.previous_dec = r.base_dec;
    r.error_base = 20;
    r.default_band = 1;
    std::memcpy(r.plates[0], "04ZA", 4);
    std::memcpy(r.plates[8], "XP12", 4);
    return r;
}

GscStar make_gsc(int ra, int dec, bool further) {
    GscStar s{};
    s.ra = ra;
    s.dec = dec;
    s.further = further;
    s.magnitude = 1234;
    s.magnitude_error = 23;
    s.position_error = 3;
    s.magnitude_band = 1;
    return s;
}

}  // namespace

TEST(GscRecords, RoundTripThroughEveryEscape) {
    GscRegionState writer = make_region();
    std::vector<GscStar> stars;
    stars.push_back(make_gsc(35000100, 100200, false));
    GscStar odd = make_gsc(35000900, 100300, false);
    odd.plate_index = 8;          // plate byte
    odd.star_class = 3;           // class byte
    odd.magnitude_error = 300;    // error byte
    odd.magnitude = 1800;         // magnitude escape (above 600 + 1022)
    odd.magnitude_band = 6;       // band byte
    odd.position_error = 400;     // 16-bit error escape
    stars.push_back(odd);
    GscStar near = make_gsc(35000950, 100310, true);  // plain deltas
    stars.push_back(near);
    GscStar mid = make_gsc(35010950, 90310, true);    // 4-byte position escape
    stars.push_back(mid);
    GscStar far = make_gsc(35600950, 200310, true);   // 10-byte position escape
    stars.push_back(far);
    // A new star whose offset carries it past a full turn wraps into 0..35999999.
    stars.push_back(make_gsc(1500000, 100000, false));

    std::vector<uint8_t> bytes;
    for (const auto& s : stars) {
        uint8_t buf[32];
        size_t n = encode_gsc_star(s, &writer, buf);
        bytes.insert(bytes.end(), buf, buf + n);
    }
    GscRegionState reader = make_region();
    size_t pos = 0;
    for (size_t i = 0; i < stars.size(); ++i) {
        GscStar got{};
        size_t n = decode_gsc_star(&got, &reader, bytes.data() + pos, bytes.size() - pos);
        ASSERT_GT(n, 0u) << i;
        pos += n;
        EXPECT_EQ(got.ra, stars[i].ra) << i;
        EXPECT_EQ(got.dec, stars[i].dec) << i;
        EXPECT_EQ(got.magnitude, stars[i].magnitude) << i;
        EXPECT_EQ(got.magnitude_error, stars[i].magnitude_error) << i;
        EXPECT_EQ(got.position_error, stars[i].position_error) << i;
        EXPECT_EQ(got.magnitude_band, stars[i].magnitude_band) << i;
        EXPECT_EQ(got.star_class, stars[i].star_class) << i;
        EXPECT_EQ(got.plate_index, stars[i].plate_index) << i;
        EXPECT_EQ(got.further, stars[i].further) << i;
    }
    EXPECT_EQ(pos, bytes.size());
}

TEST(GscRecords, StarNumbersAndPlatesFollowTheRegion) {
    GscRegionState writer = make_region();
    uint8_t buf[3][32];
    size_t n0 = encode_gsc_star(make_gsc(35000100, 100200, false), &writer, buf[0]);
    size_t n1 = encode_gsc_star(make_gsc(35000110, 100210, true), &writer, buf[1]);
    GscStar second = make_gsc(35000500, 100500, false);
    second.plate_index = 8;
    size_t n2 = encode_gsc_star(second, &writer, buf[2]);
    GscRegionState reader = make_region();
    GscStar a, b, c;
    ASSERT_EQ(decode_gsc_star(&a, &reader, buf[0], n0), n0);
    ASSERT_EQ(decode_gsc_star(&b, &reader, buf[1], n1), n1);
    ASSERT_EQ(decode_gsc_star(&c, &reader, buf[2], n2), n2);
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(b.number, 1);
    EXPECT_EQ(c.number, 2);
    EXPECT_STREQ(std::string(c.plate, 5).c_str(), "XP12");
}

TEST(GscRecords, RaDeltaFieldOf1023ReadsAnEscapeEvenWithAPlainDecByte) {
    GscRegionState region = make_region();
    // Further entry: RA field 1023 (bits 8-9 in byte 2, bits 0-7 in byte 3), dec byte 0x80.
    uint8_t rec[] = {0x10, 0x00, 0xC0, 0xFF, 0x80, /* escape */ 0x80, 0x10, 0x7F, 0xF0};
    GscStar s{};
    ASSERT_EQ(decode_gsc_star(&s, &region, rec, sizeof rec), sizeof rec);
    EXPECT_EQ(s.ra, 35000000 + 16);
    EXPECT_EQ(s.dec, 100000 - 16);
    // "255 255" is the 10-byte form.
    uint8_t wide[] = {0x10, 0x00, 0xC0, 0xFF, 0x80, 0xFF, 0xFF, 0x40, 0x42, 0x0F, 0x00,
                      0xC0, 0xBD, 0xF0, 0xFF};
    region = make_region();
    ASSERT_EQ(decode_gsc_star(&s, &region, wide, sizeof wide), sizeof wide);
    EXPECT_EQ(s.ra, (35000000 + 1000000) - 36000000);
    EXPECT_EQ(s.dec, 100000 - 1000000);
}

TEST(GscRecords, TruncatedRecordsAreRefusedWithoutChangingTheState) {
    GscRegionState writer = make_region();
    GscStar odd = make_gsc(35000900, 100300, false);
    odd.position_error = 400;
    uint8_t buf[32];
    size_t n = encode_gsc_star(odd, &writer, buf);
    GscRegionState reader = make_region();
    for (size_t cut = 0; cut < n; ++cut) {
        GscStar s{};
        EXPECT_EQ(decode_gsc_star(&s, &reader, buf, cut), 0u) << cut;
        EXPECT_EQ(reader.previous_number, 0);
    }
}

TEST(GscRecords, HeaderRoundTrip) {
    GscRegionState r = make_region();
    r.block_length = 4242;
    r.highest_number = 10001;
    uint8_t h[GSC_REGION_HEADER_BYTES];
    write_gsc_region_header(r, h);
    GscRegionState back;
    read_gsc_region_header(h, &back);
    EXPECT_EQ(back.base_ra, r.base_ra);
    EXPECT_EQ(back.base_dec, r.base_dec);
    EXPECT_EQ(back.block_length, 4242);
    EXPECT_EQ(back.highest_number, 10001);
    EXPECT_EQ(back.error_base, 20);
    EXPECT_EQ(std::memcmp(back.plates, r.plates, sizeof r.plates), 0);
}

namespace {

TychoStar make_tycho() {
    TychoStar s{};
    s.region = 1234;
    s.number = 567;
    s.magnitude = 4560;
    s.ra = 883900000u;                // 88.39 degrees
    s.dec = 970000000u;               // +7 degrees
    s.hip = 27989;
    s.hd = 39801;
    s.sao = 113271;
    s.hr = 2061;
    s.flamsteed = 58;
    s.bayer = 1;
    s.constellation = 61;
    std::memcpy(s.component, "1  ", 3);
    s.spectral[0] = 'M';
    s.spectral[1] = '1';
    std::strcpy(s.name, "alf Ori");
    s.pm_ra = 2733;
    s.pm_dec = 1128;
    s.pm_ra_error = 75;
    s.pm_dec_error = 40000;
    s.parallax = 7;
    s.parallax_error = 2;
    s.bt = 2300;
    s.vt = 500;
    s.epoch_ra = 91;
    s.epoch_dec = 91;
    return s;
}

}  // namespace

TEST(TychoRecords, RoundTripsInEveryEdition) {
    for (int edition : {6, 7, 8, 9}) {
        TychoStar s = make_tycho();
        if (edition < 7) s.bt = s.vt = s.parallax = s.parallax_error = 0;
        if (edition < 7) s.pm_ra_error = s.pm_dec_error = 0;
        if (edition >= 8) {
            s.bt_error = 16;
            s.vt_error = 5;
        }
        uint8_t buf[TYCHO_RECORD_MAX_BYTES];
        size_t n = encode_tycho_record(s, edition, buf);
        TychoStar back{};
        ASSERT_EQ(decode_tycho_record(buf, n, &back, edition), n) << edition;
        EXPECT_EQ(back.hip, s.hip);
        EXPECT_EQ(back.hd, s.hd);
        EXPECT_EQ(back.sao, s.sao);
        EXPECT_EQ(back.hr, s.hr);
        EXPECT_EQ(back.flamsteed, s.flamsteed);
        EXPECT_EQ(back.bayer, s.bayer);
        EXPECT_EQ(back.constellation, s.constellation);
        EXPECT_STREQ(back.name, "alf Ori");
        EXPECT_EQ(back.spectral[0], 'M');
        EXPECT_EQ(back.spectral[1], '1');
        EXPECT_EQ(back.pm_ra, s.pm_ra);
        EXPECT_EQ(back.pm_dec, s.pm_dec);
        EXPECT_EQ(back.pm_dec_error, edition >= 7 ? 40000 - 65536 : 0);  // kept as int16
        EXPECT_EQ(back.ra, s.ra);
        EXPECT_EQ(back.dec, s.dec);
        if (edition < 8) {
            EXPECT_EQ(back.magnitude, s.magnitude);
            EXPECT_EQ(back.epoch_ra, 91);
        } else {
            EXPECT_EQ(back.bt_error, 16);
            EXPECT_EQ(back.vt_error, 5);
        }
        // Every shorter view of the record is refused.
        for (size_t cut = 0; cut < n; ++cut)
            EXPECT_EQ(decode_tycho_record(buf, cut, &back, edition), 0u) << edition << " " << cut;
    }
}

TEST(TychoRecords, StarsWithoutHipparcosStoreWholeMilliarcseconds) {
    TychoStar s = make_tycho();
    s.hip = 0;
    s.pm_ra = -1200;       // -12 mas/yr: a signed byte
    s.pm_dec = 2000000;    // 20000 mas/yr: a 32-bit escape
    s.pm_ra_error = 300;   // a 16-bit escape, kept as read
    uint8_t buf[TYCHO_RECORD_MAX_BYTES];
    size_t n = encode_tycho_record(s, 8, buf);
    TychoStar back{};
    ASSERT_EQ(decode_tycho_record(buf, n, &back, 8), n);
    EXPECT_EQ(back.pm_ra, -1200);
    EXPECT_EQ(back.pm_dec, 2000000);
    EXPECT_EQ(back.pm_ra_error, 300);
}

// Each side of every escape of the packed motions: a Hipparcos star's int16 with 32767 as its
// 32-bit escape; the others' signed byte with 127 leading an int16 and -128 an int32 (motions
// in whole mas/year there, errors as stored).
TEST(TychoRecords, ProperMotionsEachSideOfTheirEscapes) {
    const struct {
        bool hipparcos;
        int32_t motion;     // 0.01 mas/year for Hipparcos stars, whole mas/year for the others
        int16_t error;
    } cases[] = {
        {true, 32766, 32766},    {true, 32767, 32767},    {true, -32768, -32768},
        {true, 32768, -1},       {true, -32769, 0},       {false, 126, 126},
        {false, 127, 127},       {false, -126, -126},     {false, -127, -127},
        {false, -128, -128},     {false, 32767, 32767},   {false, -32768, -32768},
        {false, 32768, 0},       {false, -32769, 1},
    };
    for (const auto& c : cases) {
        TychoStar s = make_tycho();
        if (!c.hipparcos) s.hip = 0;
        const int32_t stored = c.hipparcos ? c.motion : c.motion * 100;
        s.pm_ra = stored;
        s.pm_dec = -stored;
        s.pm_ra_error = c.error;
        s.pm_dec_error = static_cast<int16_t>(-(c.error + 1));
        uint8_t buf[TYCHO_RECORD_MAX_BYTES];
        const size_t n = encode_tycho_record(s, 8, buf);
        TychoStar back{};
        ASSERT_EQ(decode_tycho_record(buf, n, &back, 8), n) << c.hipparcos << " " << c.motion;
        EXPECT_EQ(back.pm_ra, stored) << c.hipparcos << " " << c.motion;
        EXPECT_EQ(back.pm_dec, -stored) << c.hipparcos << " " << c.motion;
        EXPECT_EQ(back.pm_ra_error, c.error) << c.hipparcos << " " << c.error;
        EXPECT_EQ(back.pm_dec_error, s.pm_dec_error) << c.hipparcos << " " << c.error;
    }
}

TEST(TychoRecords, VisualMagnitudeFromTychoBands) {
    struct Case {
        int bt, vt, v;
    } cases[] = {
        {0, 5000, 5000},           // no BT: V = VT
        {6000, 0, 6000},           // no VT: V = BT
        {5050, 5000, 5000 - 4 + 2},      // c = 50: -trunc(450/100) + trunc(350/150)
        {5300, 5000, 5000 - 27 - 2},     // c = 300
        {5800, 5000, 5000 - 72 - 5},     // c = 800
        {6600, 5000, 5000 - 144 - 5 - 5}, // c = 1600
    };
    for (auto c : cases) {
        TychoStar s = make_tycho();
        s.bt = static_cast<int16_t>(c.bt);
        s.vt = static_cast<int16_t>(c.vt);
        uint8_t buf[TYCHO_RECORD_MAX_BYTES];
        size_t n = encode_tycho_record(s, 8, buf);
        TychoStar back{};
        ASSERT_EQ(decode_tycho_record(buf, n, &back, 8), n);
        EXPECT_EQ(back.magnitude, c.v) << c.bt << " " << c.vt;
    }
}

// A damaged record whose 32-bit motion escape would overflow when scaled, or that moves a
// star faster than any star moves, is refused as damaged.
TEST(TychoRecords, ImpossibleProperMotionsMarkTheRecordDamaged) {
    TychoStar s = make_tycho();
    s.hip = 0;
    s.pm_ra = 100;
    s.pm_dec = 0;
    uint8_t buf[TYCHO_RECORD_MAX_BYTES];
    const size_t n = encode_tycho_record(s, 8, buf);
    // Where the RA motion's byte stands: the first byte that differs from the record of a
    // star moving 2 mas/yr. A 32-bit escape goes in its place.
    TychoStar other = s;
    other.pm_ra = 200;
    uint8_t other_buf[TYCHO_RECORD_MAX_BYTES];
    ASSERT_EQ(encode_tycho_record(other, 8, other_buf), n);
    size_t at = 0;
    while (at < n && buf[at] == other_buf[at]) ++at;
    ASSERT_LT(at, n);
    ASSERT_EQ(buf[at], 1);
    for (int32_t raw : {INT32_MAX, INT32_MIN + 1, 100001}) {
        std::vector<uint8_t> record(buf, buf + at);
        record.push_back(0x80);  // -128: a 32-bit value follows
        for (int k = 0; k < 4; ++k) record.push_back(static_cast<uint8_t>(uint32_t(raw) >> (8 * k)));
        record.insert(record.end(), buf + at + 1, buf + n);
        TychoStar back{};
        EXPECT_EQ(decode_tycho_record(record.data(), record.size(), &back, 8), 0u) << raw;
    }
}

TEST(TychoRecords, IdentificationFixes) {
    TychoStar s{};
    s.region = 2520;
    s.number = 2634;
    std::memcpy(s.component, "1  ", 3);
    uint8_t buf[TYCHO_RECORD_MAX_BYTES];
    size_t n = encode_tycho_record(s, 8, buf);
    TychoStar back{};
    ASSERT_GT(decode_tycho_record(buf, n, &back, 8), 0u);
    EXPECT_EQ(back.hip, 55203);
    EXPECT_EQ(back.hr, 4375);
    EXPECT_EQ(back.bayer_superscript, 1);
    s.component[0] = '2';
    n = encode_tycho_record(s, 8, buf);
    ASSERT_GT(decode_tycho_record(buf, n, &back, 8), 0u);
    EXPECT_EQ(back.hd, 98230);
    EXPECT_EQ(back.bayer_superscript, 2);
}

TEST(TychoRecords, LongNamesAreCutAndHipBit23BringsAName) {
    // Edition 6 record, flags: HIP only, whose bit 23 says a name follows.
    std::vector<uint8_t> rec = {1, 0, 2, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, TYCHO_HAS_HIP,
                                0x39, 0x30, 0x80};
    const char* longname = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    rec.insert(rec.end(), longname, longname + std::strlen(longname) + 1);
    for (uint8_t b : {0x10, 0x00, 0x20, 0x00}) rec.push_back(b);  // two int16 motions
    TychoStar s{};
    ASSERT_EQ(decode_tycho_record(rec.data(), rec.size(), &s, 6), rec.size());
    EXPECT_EQ(s.hip, 0x3039);
    EXPECT_STREQ(s.name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(s.pm_ra, 16);
    EXPECT_EQ(s.pm_dec, 32);
}

TEST(StarCodecs, LogErrorsAndColourBins) {
    struct Case {
        int code, value;
    } logs[] = {{0, 0}, {14, 14}, {15, 15}, {16, 16}, {24, 32}, {63, 960}};
    for (auto c : logs) EXPECT_EQ(decode_log_error(c.code), c.value) << c.code;
    for (int e : {0, 7, 15, 17, 33, 500, 960}) EXPECT_GE(decode_log_error(encode_log_error(e)), e);
    // The smallest code that covers the error: a value that a code gives exactly keeps it.
    for (int code = 0; code < 64; ++code) {
        if (code == 0 || decode_log_error(code) != decode_log_error(code - 1)) {
            EXPECT_EQ(encode_log_error(decode_log_error(code)), code) << code;
        }
    }
    struct Bin {
        int colour, bin;
    } bins[] = {{-1000, 0}, {-300, 0}, {-299, 0}, {100, 20}, {101, 20}, {500, 40},
                {501, 40},  {1999, 59}, {2000, 59}, {650, 42}};
    for (auto b : bins) EXPECT_EQ(colour_bin(b.colour), b.bin) << b.colour;
}

TEST(StarCodecs, TychoColourTableEndsAndInterpolation) {
    double v[3];
    ASSERT_EQ(tycho_colour_values(-0.25, v), 0);
    EXPECT_NEAR(v[0], 0.038, 1e-12);
    EXPECT_NEAR(v[1], 0.031 - 0.25, 1e-12);
    EXPECT_NEAR(v[2], 0.066, 1e-12);
    ASSERT_EQ(tycho_colour_values(2.0, v), 0);
    EXPECT_NEAR(v[0], -0.206, 1e-12);
    EXPECT_NEAR(v[1], -0.342 + 2.0, 1e-12);
    ASSERT_EQ(tycho_colour_values(1.0, v), 0);  // a node: exact
    EXPECT_NEAR(v[0], -0.098, 1e-12);
    ASSERT_EQ(tycho_colour_values(0.525, v), 0);  // between 0.50 and 0.55
    EXPECT_LT(v[0], -0.054);
    EXPECT_GT(v[0], -0.059);
    EXPECT_EQ(tycho_colour_values(-0.26, v), -1);
    EXPECT_EQ(tycho_colour_values(2.01, v), -1);
    EXPECT_EQ(tycho_colour_values(NAN, v), -1);
}

TEST(StarCodecs, FixedRotationAndAngles) {
    const int16_t identity_half[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, -16384};
    const int16_t v[3] = {1000, -2000, 4000};
    int16_t out[3];
    rotate_vector_fixed(identity_half, out, v);
    EXPECT_EQ(out[0], 250);
    EXPECT_EQ(out[1], -500);
    EXPECT_EQ(out[2], -1000);

    const double pi = kPi;
    for (double x = -pi; x < pi; x += 0.0137) {
        uint8_t b[3];
        encode_angle24(b, x);
        EXPECT_NEAR(decode_angle24(b), x, 3.75e-7) << x;
    }
    uint8_t b[3];
    encode_angle24(b, -pi - 1e-4);
    EXPECT_NEAR(decode_angle24(b), -pi - 1e-4 + 2 * pi, 3.75e-7);
}

// Records written byte by byte from the published layout, not by our own encoder.
TEST(GscRecords, HandWrittenNewStarAndFurtherEntry) {
    GscRegionState region = make_region(); // base 35000000, 100000; error base 20; band 1
    const uint8_t new_star[] = {
        0x68,       // plate 0, a class byte follows, new star, magnitude error 20 + 3
        0x7A, 0x6E, // magnitude 634 + 600; band byte follows; position error 5; dec bits 17-18 = 1
        0xAB, 0xCD, // dec offset bits 8-15, 0-7 (0x2ABCD)
        0x12, 0x34, 0x56, // dec bit 16 = 0, RA offset 0x123456
        0x03,             // class
        0x05,             // magnitude band
    };
    GscStar s{};
    ASSERT_EQ(decode_gsc_star(&s, &region, new_star, sizeof new_star), sizeof new_star);
    EXPECT_EQ(s.ra, 35000000 + 0x123456 - 36000000); // brought back into one turn
    EXPECT_EQ(s.dec, 100000 + 0x2ABCD);
    EXPECT_EQ(s.number, 1);
    EXPECT_EQ(s.further, 0);
    EXPECT_EQ(s.magnitude, 1234);
    EXPECT_EQ(s.magnitude_error, 23);
    EXPECT_EQ(s.position_error, 5);
    EXPECT_EQ(s.magnitude_band, 5);
    EXPECT_EQ(s.star_class, 3);
    EXPECT_EQ(s.plate_index, 0);
    EXPECT_STREQ(std::string(s.plate, 4).c_str(), "04ZA");

    const uint8_t further[] = {
        0x30, // further entry, magnitude error 20 + 1
        0x64, // magnitude 100 + 600
        0x50, // position error 2; RA delta bits 8-9 = 1
        0xFB, // RA delta bits 0-7: 0x1FB = 507, i.e. -5
        0x87, // dec delta 135 - 128 = +7
    };
    GscStar f{};
    ASSERT_EQ(decode_gsc_star(&f, &region, further, sizeof further), sizeof further);
    EXPECT_EQ(f.ra, s.ra - 5);
    EXPECT_EQ(f.dec, s.dec + 7);
    EXPECT_EQ(f.number, 1);
    EXPECT_EQ(f.further, 1);
    EXPECT_EQ(f.magnitude, 700);
    EXPECT_EQ(f.magnitude_error, 21);
    EXPECT_EQ(f.position_error, 2);
    EXPECT_EQ(f.magnitude_band, 1); // the region's default band
    EXPECT_EQ(f.star_class, 0);
}

TEST(TychoRecords, HandWrittenRecordsOfTheSixthEdition) {
    const uint8_t hip_star[] = {
        0xD2, 0x04,             // TYC region 1234
        0x37, 0x02,             // TYC number 567
        0x8F, 0x19,             // magnitude 6543 (0.001 mag)
        0xD2, 0x02, 0x96, 0x49, // RA 123.4567890 degrees
        0xC0, 0xA8, 0xC3, 0x50, // dec + 90 = 135.5 degrees
        0x64,                   // HIP, SAO and spectral class follow
        0x03, 0x18, 0x01,       // HIP 71683
        0xFF, 0x7F, 0x17, 0x63, 0xFA, 0xFF, // proper motion in RA: escape, int32 -367849
        0x39, 0x30,             // proper motion in dec: 12345
        0xA6, 0xDB, 0x03,       // SAO 252838
        0xC7, '2',              // 'G' with a subclass byte: G2
    };
    TychoStar t{};
    ASSERT_EQ(decode_tycho_record(hip_star, sizeof hip_star, &t, 6), sizeof hip_star);
    EXPECT_EQ(t.region, 1234);
    EXPECT_EQ(t.number, 567);
    EXPECT_EQ(t.magnitude, 6543);
    EXPECT_EQ(t.ra, 1234567890u);
    EXPECT_EQ(t.dec, 1355000000u);
    EXPECT_EQ(t.hip, 71683);
    EXPECT_EQ(t.sao, 252838);
    EXPECT_EQ(t.ppm, 0);
    EXPECT_EQ(t.hd, 0);
    EXPECT_EQ(t.pm_ra, -367849);
    EXPECT_EQ(t.pm_dec, 12345);
    EXPECT_EQ(t.spectral[0], 'G');
    EXPECT_EQ(t.spectral[1], '2');
    EXPECT_EQ(t.epoch_ra, 91); // no epochs before the eighth edition
    EXPECT_EQ(t.epoch_dec, 91);

    // Without a HIP number the proper motions are signed bytes in whole mas per year.
    const uint8_t plain_star[] = {
        0x01, 0x00, 0x02, 0x00, 0x10, 0x27, // region 1, number 2, magnitude 10000
        0x00, 0x00, 0x00, 0x00,             // RA 0
        0x00, 0x00, 0x00, 0x00,             // dec -90
        0x03,                               // component and PPM follow
        '2', 0x00, 0x00,                    // component 2
        0x40, 0xE2, 0x01,                   // PPM 123456
        0x7F, 0x88, 0x13,                   // proper motion in RA: escape, int16 5000
        0xFB,                               // proper motion in dec: -5
    };
    TychoStar p{};
    ASSERT_EQ(decode_tycho_record(plain_star, sizeof plain_star, &p, 6), sizeof plain_star);
    EXPECT_EQ(p.component[0], '2');
    EXPECT_EQ(p.ppm, 123456);
    EXPECT_EQ(p.hip, 0);
    EXPECT_EQ(p.pm_ra, 500000);
    EXPECT_EQ(p.pm_dec, -500);
    EXPECT_EQ(p.dec, 0u);
    EXPECT_EQ(decode_tycho_record(plain_star, sizeof plain_star - 1, &p, 6), 0u);
}

// B - V of the colour fit at the ends of its pieces and outside its range.
TEST(ColourCorrection, PiecesMeetAndTheRangeEnds) {
    const struct {
        double x, expected;
    } cases[] = {{-0.3, 99.0}, {1.9, 99.0}, {-0.2, -0.176}, {0.0, -0.002}, {0.1, 0.085},
                 {0.3, 0.278}, {0.5, 0.471}, {1.0, 0.866}, {1.4, 1.182}, {1.6, 1.340}};
    for (const auto& c : cases) EXPECT_NEAR(colour_magnitude_correction(c.x), c.expected, 1e-9) << c.x;
}
