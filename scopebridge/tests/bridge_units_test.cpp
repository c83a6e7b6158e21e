// The pieces under the entry points: driver IDs, text conversions and the clock text.
#include <gtest/gtest.h>

#include <cmath>

#include "scopebridge/bridge_properties.h"
#include "scopebridge/bridge_text.h"
#include "scopebridge/driver_id.h"

namespace {

TEST(DriverId, ParsesEveryWrittenForm) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* device;
    };
    const Case cases[] = {
        {"indi://localhost:7624/Telescope Simulator", "localhost", 7624, "Telescope Simulator"},
        {"indi://scope.lan/EQMod Mount", "scope.lan", 7624, "EQMod Mount"},
        {"indi:///LX200 Basic", "localhost", 7624, "LX200 Basic"},
        {"indi://:7000/X", "localhost", 7000, "X"},
        {"indi://[::1]:7625/Dev/with/slashes", "::1", 7625, "Dev/with/slashes"},
        {"indi://[fe80::1]/D", "fe80::1", 7624, "D"},
        {"indi://10.0.0.2:1/D", "10.0.0.2", 1, "D"},
        {"Telescope Simulator", "localhost", 7624, "Telescope Simulator"},
    };
    for (const auto& c : cases) {
        auto id = parse_driver_id(c.text);
        ASSERT_TRUE(id.has_value()) << c.text;
        EXPECT_EQ(id->host, c.host) << c.text;
        EXPECT_EQ(id->port, c.port) << c.text;
        EXPECT_EQ(id->device, c.device) << c.text;
        auto again = parse_driver_id(format_driver_id(*id));
        ASSERT_TRUE(again.has_value()) << format_driver_id(*id);
        EXPECT_EQ(again->host, id->host);
        EXPECT_EQ(again->port, id->port);
        EXPECT_EQ(again->device, id->device);
    }
    EXPECT_EQ(format_driver_id(*parse_driver_id("indi:///A B")), "indi://localhost:7624/A B");
    EXPECT_EQ(format_driver_id(*parse_driver_id("indi://[::1]/A")), "indi://[::1]:7624/A");
}

TEST(DriverId, RefusesWhatIsNotOne) {
    const char* bad[] = {"",
                         "indi://host",
                         "indi://host:7624/",
                         "indi://host:0/D",
                         "indi://host:65536/D",
                         "indi://host:76a4/D",
                         "indi://host:/D",
                         "indi://[::1/D",
                         "indi://[::1]x/D",
                         "indi://a:b:c/D",
                         "indi://user@host/D",
                         "indi://ho st/D",
                         "Device\nName",
                         "indi://host/Dev\r"};
    for (const char* text : bad)
        EXPECT_FALSE(parse_driver_id(text).has_value()) << text;
}

TEST(BridgeText, ConvertsBetweenLatin1Utf8AndCodePoints) {
    const std::string latin1 = "Caf\xe9 \xb0 M\xfcnchen";
    const std::string utf8 = "Caf\xc3\xa9 \xc2\xb0 M\xc3\xbcnchen";
    EXPECT_EQ(ansi_to_bstr(latin1), utf8);
    EXPECT_EQ(bstr_to_ansi(utf8), latin1);
    EXPECT_EQ(wide_to_ansi(ansi_to_wide(latin1)), latin1);
    EXPECT_EQ(bstr_to_wide("\xe2\x82\xac"), std::wstring(1, L'\x20AC'));
    EXPECT_EQ(bstr_to_ansi("\xe2\x82\xac 5"), "? 5"); // beyond Latin-1
    EXPECT_EQ(bstr_to_wide("\xf0\x9f\x94\xad"), std::wstring(1, static_cast<wchar_t>(0x1F52D)));
    // Malformed UTF-8: stray continuation, truncated sequence, overlong form, surrogate.
    EXPECT_EQ(bstr_to_wide("a\x80z"), L"a\xFFFDz");
    EXPECT_EQ(bstr_to_wide("a\xe2\x82"), L"a\xFFFD\xFFFD");
    EXPECT_EQ(bstr_to_wide("\xc0\xaf"), L"\xFFFD\xFFFD");
    EXPECT_EQ(bstr_to_wide("\xed\xa0\x80"), L"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(ansi_to_bstr(""), "");
}

// The edges of each sequence length: the least and the greatest code point of one, two, three
// and four bytes are taken; one past the greatest (U+110000) and the surrogates' edges are not.
TEST(BridgeText, EachSequenceLengthTakesItsWholeRange) {
    struct Row {
        const char* name;
        const char* utf8;
        char32_t code; // 0xFFFD for each byte when refused
        size_t refused_bytes;
    } rows[] = {
        {"U+007F", "\x7f", 0x7F, 0},
        {"U+0080", "\xc2\x80", 0x80, 0},
        {"U+07FF", "\xdf\xbf", 0x7FF, 0},
        {"U+0800", "\xe0\xa0\x80", 0x800, 0},
        {"U+D7FF", "\xed\x9f\xbf", 0xD7FF, 0},
        {"U+DFFF", "\xed\xbf\xbf", 0, 3},
        {"U+E000", "\xee\x80\x80", 0xE000, 0},
        {"U+FFFF", "\xef\xbf\xbf", 0xFFFF, 0},
        {"U+10000", "\xf0\x90\x80\x80", 0x10000, 0},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", 0x10FFFF, 0},
        {"U+110000", "\xf4\x90\x80\x80", 0, 4},
    };
    for (const Row& row : rows) {
        const std::wstring want = row.refused_bytes ? std::wstring(row.refused_bytes, L'\xFFFD')
                                                    : std::wstring(1, static_cast<wchar_t>(row.code));
        EXPECT_EQ(bstr_to_wide(row.utf8), want) << row.name;
    }
}

TEST(BridgeClockText, IsoUtcToAutomationDate) {
    double d = 0;
    // Automation dates count days from 1899-12-30 0h: 2000-01-01 0h is day 36526.
    ASSERT_TRUE(parse_utc_text("2000-01-01T00:00:00", d));
    EXPECT_DOUBLE_EQ(d, 36526.0);
    ASSERT_TRUE(parse_utc_text("1899-12-30T18:00:00Z", d));
    EXPECT_DOUBLE_EQ(d, 0.75);
    ASSERT_TRUE(parse_utc_text("2026-12-18T10:30:00.5", d));
    EXPECT_NEAR(d + 2415018.5, 2451544.5 + 9848 + (10.5 + 0.5 / 3600) / 24, 1e-9);
    for (const char* bad : {"", "2026-12-18", "2026-13-01T00:00:00", "2026-12-18T25:00:00",
                            "2026-12-18T10:30:00+02", "garbage"})
        EXPECT_FALSE(parse_utc_text(bad, d)) << bad;
}

} // namespace
