// The survey extraction request: "environ.dat" pointed at the drive and the plate set, the
// next free image name and the field in "ifile", and the program started with each setting as
// an argument of its own (a stand-in on PATH records what it was given).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "catalogs/dss_extraction.h"
#include "engine/core/config.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/constants.h"

namespace {

class Extraction : public WorkFolderTest {
  protected:
    std::string saved_path;
    std::filesystem::path bin;
    void SetUp() override {
        WorkFolderTest::SetUp();
        bin = folder / "bin";
        std::filesystem::create_directories(bin);
        {
            std::ofstream s(bin / "get_dss");
            s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (folder / "argv.tmp").string()
              << "\"\nmv \"" << (folder / "argv.tmp").string() << "\" \"" << (folder / "argv.txt").string() << "\"\n";
        }
        std::filesystem::permissions(bin / "get_dss", std::filesystem::perms::owner_all);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        WorkFolderTest::TearDown();
    }
    std::string read(const std::string& name) {
        std::ifstream f(folder / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string wait_for_argv() {
        for (int i = 0; i < 200 && !std::filesystem::exists(folder / "argv.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return read("argv.txt");
    }
};

TEST_F(Extraction, RequestFilesAndArguments) {
    const double south[2] = {-0.0 * kDegToRad, -40 * kDegToRad};
    EXPECT_EQ(extract_dss_image(nullptr, south, "", 10, 10), -1) << "no environ.dat";
    EXPECT_FALSE(std::filesystem::exists(folder / "argv.txt"));

    std::ofstream(folder / "environ.dat") << "dss_root x:\\dss\nhi_comp\nother y:\\z\n";
    std::ofstream(folder / "0001.fit") << "taken";
    set_config("DSS_SURVEY", "e; rm -rf /tmp/never \"quoted\"");
    // 83.633 degrees (5h 34m 32s), -40 degrees: the southern plates.
    const double centre[2] = {-83.633 * kDegToRad, -40 * kDegToRad};
    ASSERT_EQ(extract_dss_image(nullptr, centre, " -1", 15, 12.5), 0);
    EXPECT_EQ(read("environ.dat"), "dss_root e:\\dss\nhi_coms\nother e:\\z\n");
    const std::string request = read("ifile");
    ASSERT_GE(request.size(), 46u);
    EXPECT_EQ(request.substr(0, 5), "0002 ") << "0001.fit exists, so the name after it";
    EXPECT_EQ(request.substr(31, 15), "  15.00   12.50");
    EXPECT_EQ(request.find_first_not_of("0123456789-. ", 4), std::string::npos) << request;
    EXPECT_NE(request.find("5 34"), std::string::npos) << request;
    EXPECT_NE(request.find("-40"), std::string::npos) << request;
    const std::string argv = wait_for_argv();
    EXPECT_EQ(argv.substr(0, 2), "-l");
    EXPECT_NE(argv.find("\n-o; rm -rf /tmp/never \"quoted\"\n"), std::string::npos) << argv;

    // The next request keeps the size when none is given, and takes the northern plates.
    std::filesystem::remove(folder / "argv.txt");
    const double north[2] = {-10 * kDegToRad, 30 * kDegToRad};
    ASSERT_EQ(extract_dss_image(nullptr, north, "", 0, 0), 0);
    EXPECT_NE(read("environ.dat").find("hi_comp"), std::string::npos);
    const std::string next = read("ifile");
    EXPECT_EQ(next.substr(0, 4), "0003");
    EXPECT_EQ(next.substr(31, 15), "  15.00   12.50");
    wait_for_argv();
}

} // namespace
