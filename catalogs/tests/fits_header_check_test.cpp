// The FITS pre-reader: hostile headers (NAXIS of 999 crashed the FITS library, sizes of 2e9 in
// a 28 KB file, a size past 32 bits, no data or cut data, a CDELT that is no number) are refused
// before the library sees them, and nothing is listed; sound files pass.
#include "catalogs/fits_header_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogs/plate_registration.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

// A header of "KEY = value" pairs in 80-column cards, ended and padded to 2880 bytes, then
// `data` bytes of zeros.
std::string fits(const std::vector<std::pair<std::string, std::string>>& cards, size_t data) {
    std::string text;
    for (const auto& [key, value] : cards) {
        std::string card = key;
        card.resize(8, ' ');
        card += "= " + value;
        card.resize(80, ' ');
        text += card;
    }
    text += std::string("END").append(77, ' ');
    text.resize((text.size() + 2879) / 2880 * 2880, ' ');
    return text + std::string(data, '\0');
}

const std::vector<std::pair<std::string, std::string>> kSound = {
    {"SIMPLE", "T"},        {"BITPIX", "16"},        {"NAXIS", "2"},          {"NAXIS1", "4"},
    {"NAXIS2", "3"},        {"CTYPE1", "'RA---TAN'"}, {"CTYPE2", "'DEC--TAN'"}, {"CRVAL1", "10.0"},
    {"CRVAL2", "20.0"},     {"CRPIX1", "2.0"},       {"CRPIX2", "2.0"},       {"CDELT1", "-0.001"},
    {"CDELT2", "0.001"},
};

std::vector<std::pair<std::string, std::string>> with(const std::string& key, const std::string& value) {
    auto cards = kSound;
    for (auto& c : cards)
        if (c.first == key) c.second = value;
    return cards;
}

class FitsHeaderCheck : public WorkFolderTest {};

TEST_F(FitsHeaderCheck, HostileHeadersAreRefusedAndNothingIsListed) {
    std::string reason;
    const std::string sound = fits(kSound, 2880);
    ASSERT_TRUE(check_fits_bytes(reinterpret_cast<const unsigned char*>(sound.data()), sound.size(), &reason)) << reason;
    write_file("sound.fits", sound);
    EXPECT_TRUE(check_fits_file((folder / "sound.fits").c_str(), &reason)) << reason;

    std::vector<std::pair<std::string, std::string>> naxis999 = {{"SIMPLE", "T"}, {"BITPIX", "8"}, {"NAXIS", "999"}};
    for (int i = 1; i <= 999; ++i) naxis999.push_back({"NAXIS" + std::to_string(i), "1"});
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"NAXIS 999", fits(naxis999, 2880)},
        {"NAXIS 1000", fits(with("NAXIS", "1000"), 2880)},
        {"sizes of 2e9 in 28 KB", fits(with("NAXIS1", "2000000000"), 28000)},
        {"NAXIS1 4294967297", fits(with("NAXIS1", "4294967297"), 28000)},
        {"sizes that multiply past 64 bits", fits(with("NAXIS2", "9000000000000000000"), 2880)},
        {"a header and no data", fits(kSound, 0)},
        {"cut data", fits(kSound, 2880).substr(0, 2880 + 10)},
        {"CDELT1 no number", fits(with("CDELT1", "'abc'"), 2880)},
        {"CDELT1 nan", fits(with("CDELT1", "nan"), 2880)},
        {"CRVAL2 inf", fits(with("CRVAL2", "inf"), 2880)},
        {"BITPIX 7", fits(with("BITPIX", "7"), 2880)},
        {"one axis", fits(with("NAXIS", "1"), 2880)},
        {"no END", sound.substr(0, 80 * 13) + std::string(2880 - 80 * 13, ' ')},
        {"not FITS", std::string(5760, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reason.clear();
        EXPECT_FALSE(check_fits_bytes(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(), &reason));
        EXPECT_FALSE(reason.empty());
        write_file("bad.fits", c.file);
        EXPECT_FALSE(check_fits_file((folder / "bad.fits").c_str(), &reason));
        // The image command refuses it (its message is the caller's) and lists nothing.
        EXPECT_NE(append_dss("bad.fits", 0, nullptr, 0, 0), 0);
        EXPECT_FALSE(std::filesystem::exists(folder / "realsky.dat") &&
                     read_file("realsky.dat").find("bad.fits") != std::string::npos);
    }
}

} // namespace
