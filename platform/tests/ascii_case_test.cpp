// The program's one case fold of names: the same whatever the locale, and the only one the
// sources use (the C library's tolower, toupper, strcasecmp and strncasecmp follow LC_CTYPE,
// under which tr_TR.UTF-8 pairs 'I' with no 'i').
#include "platform/ascii_case.h"

#include "platform/testing/oracle.h"
#include "platform/testing/test_locales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

TEST(AsciiCase, FoldsTheSameUnderEveryLocale) {
    for (const char* locale : kTestLocales) {
        if (!test_locale_available(locale)) ORACLE_MISSING() << "no locale " << locale << " (install-deps --test)";
        ScopedProgramLocale in(locale);
        ASSERT_TRUE(in.ok()) << locale;
        EXPECT_EQ(ascii_strcasecmp("SIRIUS", "sirius"), 0) << locale;
        EXPECT_EQ(ascii_strncasecmp("IC434", "ic434 ", 5), 0) << locale;
        EXPECT_LT(ascii_strcasecmp("io", "IP"), 0) << locale;
        EXPECT_TRUE(ascii_iequals("Jupiter", "JUPITER")) << locale;
        EXPECT_TRUE(ascii_istarts_with("Rigel Kent", "RIGEL")) << locale;
        // Bytes past ASCII (Latin-1 letters, the glyph codes) are never changed.
        EXPECT_EQ(ascii_tolower(static_cast<unsigned char>('\xC9')), 0xC9) << locale;
        EXPECT_EQ(ascii_toupper('\xE9'), '\xE9') << locale;
    }
}

// No source of the program folds the case of a text through the C library: a call that comes
// back would miss names under the Turkish locale again.
TEST(AsciiCase, NoSourceFoldsCaseThroughTheLocale) {
    namespace fs = std::filesystem;
    const std::regex call(R"((^|[^_A-Za-z0-9:])(std::)?(tolower|toupper|strcasecmp|strncasecmp)\s*\()");
    std::vector<std::string> found;
    const fs::path root = PORLA_SOURCE_DIR;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name == ".git")) {
            it.disable_recursion_pending();
            continue;
        }
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        std::ifstream in(p);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string code = line.substr(0, line.find("//"));
            if (std::regex_search(code, call))
                found.push_back(fs::relative(p, root).string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    std::ostringstream list;
    for (const std::string& f : found) list << "\n  " << f;
    EXPECT_TRUE(found.empty()) << "use platform/ascii_case.h:" << list.str();
}
