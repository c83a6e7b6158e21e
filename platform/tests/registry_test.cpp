// The registry stand-in: keys and values in an INI file under a private config folder.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace {

const char* kKey = "Software\\Orvana\\Kelvane Telescope Plugin";
const char* kValue = "ASCOM Driver ID";

// Gives each test its own config folder through XDG_CONFIG_HOME, so that the user's real registry
// file is neither read nor changed.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/registry_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // unset variable is stored as an empty string, and TearDown then unsets it again.
        old_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    // Returns the raw text for exact comparison; a missing file gives an empty string.
    std::string file_text() {
        std::ifstream in(registry_file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string& text) {
        std::filesystem::create_directories(registry_file().parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next registry call.
        std::ofstream(registry_file()) << text;
    }
    std::filesystem::path folder_;
    std::string old_;
};

TEST_F(RegistryTest, FileLivesUnderTheConfigFolder) {
    EXPECT_EQ(registry_file(), folder_ / "porla8" / "registry.ini");
    // No undo is needed here, since TearDown puts the earlier value back.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
    EXPECT_EQ(registry_file().filename(), "registry.ini");
    EXPECT_NE(registry_file().string().find("/.config/porla8/"), std::string::npos);
}

TEST_F(RegistryTest, MissingFileKeyAndValueAreTold) {
    // The preset text shows that a failed read leaves the output argument alone.
    std::string v = "untouched";
    EXPECT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::no_key);
    EXPECT_FALSE(registry_key_exists(kKey));
    // The header differs from kKey only in case, so finding it shows that keys match without
    // regard to case. The section lacks the value, which turns no_key into no_value.
    write_file("[Other]\nA=1\n[software\\orvana\\KELVANE telescope plugin]\nSomething=else\n");
    EXPECT_TRUE(registry_key_exists(kKey));
    EXPECT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::no_value);
    EXPECT_EQ(v, "untouched");
}

TEST_F(RegistryTest, WriteCreatesThenReplacesAndKeepsOtherLines) {
    ASSERT_EQ(registry_write_string(kKey, kValue, "indi://localhost:7624/Telescope Simulator"),
              RegistryStatus::ok);
    std::string v;
    ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
    EXPECT_EQ(v, "indi://localhost:7624/Telescope Simulator");
    EXPECT_EQ(file_text(), "[Software\\Orvana\\Kelvane Telescope Plugin]\n"
                           "ASCOM Driver ID=indi://localhost:7624/Telescope Simulator\n");

    // The file starts with CRLF endings and a differently spelled value name. After the writes all
    // endings are LF, the replaced line keeps its place between first and last but takes the
    // caller's spelling, "Added" lands at the end of its own section before [B], and the new key C
    // follows a blank line at the end. The untouched "x = 1" keeps its spaces.
    write_file("; kept comment\r\n[A]\r\nx = 1\r\n\r\n[" + std::string(kKey) +
               "]\r\nfirst=1\r\nascom driver id = old\r\nlast=2\r\n[B]\r\ny=2\r\n");
    ASSERT_EQ(registry_write_string(kKey, kValue, "new"), RegistryStatus::ok);
    ASSERT_EQ(registry_write_string(kKey, "Added", "3"), RegistryStatus::ok);
    ASSERT_EQ(registry_write_string("C", "z", "4"), RegistryStatus::ok);
    EXPECT_EQ(file_text(), "; kept comment\n[A]\nx = 1\n\n[" + std::string(kKey) +
                               "]\nfirst=1\nASCOM Driver ID=new\nlast=2\nAdded=3\n[B]\ny=2\n"
                               "\n[C]\nz=4\n");
    // Key and value name both differ in case from the file, and the spaces around the equals sign
    // are not part of the value.
    ASSERT_EQ(registry_read_string("a", "X", v), RegistryStatus::ok);
    EXPECT_EQ(v, "1");
}

TEST_F(RegistryTest, AwkwardValuesRoundTrip) {
    // Each value would suffer if stored as it is: outer spaces would be trimmed, a newline would
    // split the entry, and a literal backslash followed by n must not come back as a newline.
    const std::string cases[] = {
        "",          " lead",           "trail ",   "\"quoted\"",  "two\nlines",
        "tab\there", "back\\slash \\n", "\x01\x7f", "é ü (UTF-8)", "a=b=c"};
    for (const auto& value : cases) {
        ASSERT_EQ(registry_write_string(kKey, kValue, value), RegistryStatus::ok) << value;
        std::string v;
        ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
        EXPECT_EQ(v, value);
        // Checks the encoding by itself, without the file in between.
        EXPECT_EQ(registry_decode_value(registry_encode_value(value)), value);
    }
    // The file still has one line per entry.
    EXPECT_EQ(file_text().find('\n'), file_text().find("]\n") + 1);
}

TEST_F(RegistryTest, UnstorableNamesAreRefused) {
    // A bracket would end the header early and a newline would split it; in a value name, an
    // equals sign would move the split and a leading bracket would look like a header.
    EXPECT_EQ(registry_write_string("a]b", kValue, "x"), RegistryStatus::failed);
    EXPECT_EQ(registry_write_string("a\nb", kValue, "x"), RegistryStatus::failed);
    EXPECT_EQ(registry_write_string(kKey, "a=b", "x"), RegistryStatus::failed);
    EXPECT_EQ(registry_write_string(kKey, "[x", "x"), RegistryStatus::failed);
    EXPECT_EQ(registry_write_string(kKey, "", "x"), RegistryStatus::failed);
    // The refusals come before anything is written, so not even an empty file appears.
    EXPECT_FALSE(std::filesystem::exists(registry_file()));
}

TEST_F(RegistryTest, FailedWriteLeavesTheOldFile) {
    ASSERT_EQ(registry_write_string(kKey, kValue, "old"), RegistryStatus::ok);
    // A file-size limit makes the scratch file's write fail, for root as for anyone.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write fails with an error instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The 200-character
    // value cannot fit in 16 bytes.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    RegistryStatus status = registry_write_string(kKey, kValue, std::string(200, 'n'));
    // Restored before the checks, so that a failing one can still write its report and later tests
    // run unlimited.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, RegistryStatus::failed);
    std::string v;
    ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
    EXPECT_EQ(v, "old");
    // One entry in the folder means that registry.ini is there and no scratch file was left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "porla8"), {}), 1);
}

} // namespace
