// Help pages: the topic search over the extension files and the indexed help file, the
// index and its rebuild when the help file changes, the object information page, and the
// plain-text export of a page.
#include "engine/core/help_pages.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/markup_data.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

class HelpPagesTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        help_link_file.clear();
    }
    std::string page() { return read_file("temphelp.txt"); }
};

TEST_F(HelpPagesTest, TopicsAreFoundByTheirWholeNameAndTheExtensionFileComesFirst) {
    write_file("text/ehelpext.dat", "18 12 2026\n~Moon\nMoon from the extension\n");
    write_file("text/help.txt",
               "~Starsigns\nnot this\n"
               "~Stars|Sterne\n~Sterne\nStar page   \n; a comment\n@h other.txt\nsecond line\n"
               "~Moon\nMoon from help.txt\n"
               "~Empty\n@m1,2\n; only a comment\n~Other\nx\n~Empty\nthe later one\n");
    EXPECT_EQ(api_build_help("stars"), 2); // the '@' line is copied, not counted
    EXPECT_EQ(page(), "Star page\n@h other.txt\nsecond line\n");
    EXPECT_EQ(api_build_help("Moon"), 1);
    EXPECT_EQ(page(), "Moon from the extension\n");
    // A body of only '@' lines and comments sends the search on to a later occurrence.
    EXPECT_EQ(api_build_help("empty"), 1);
    EXPECT_EQ(page(), "@m1,2\nthe later one\n");
    EXPECT_EQ(api_build_help("star"), 0);
    EXPECT_EQ(api_build_help("Nowhere"), 0);
    EXPECT_EQ(api_build_help(nullptr), 0);
}

TEST_F(HelpPagesTest, VersionTextReplacesItsPlaceholder) {
    write_file("text/ehelpext.dat", "18 12 2026\n");
    write_file("text/help.txt", "~About\nEdition $VERSION$.\n");
    ASSERT_EQ(api_build_help("About"), 1);
    const std::string text = page();
    EXPECT_EQ(text.rfind("Edition 18 ", 0), 0u) << text;
    EXPECT_NE(text.find(" 2026.\n"), std::string::npos) << text;
}

TEST_F(HelpPagesTest, IndexIsRebuiltWhenDeletedOrWhenTheHelpFileChanges) {
    write_file("text/help.txt", "~Beta\nbeta\n~Alpha\nfirst alpha\n");
    ASSERT_EQ(api_build_help("Beta"), 1);
    ASSERT_TRUE(exists("ehelp.idx"));
    std::filesystem::remove(folder / "ehelp.idx");
    ASSERT_EQ(api_build_help("alpha"), 1);
    EXPECT_EQ(page(), "first alpha\n");
    // An upgrade replaces the help file: the old offsets would point into other text.
    write_file("text/help.txt", "~Alpha\nnew alpha text\n~Gamma\ngamma\n");
    ASSERT_EQ(api_build_help("alpha"), 1);
    EXPECT_EQ(page(), "new alpha text\n");
}

TEST_F(HelpPagesTest, TopicsPastAMillionBytesAreFound) {
    std::string help = "~Start\nstart\n";
    const std::string filler(300, 'x');
    while (help.size() < 1200000) help += filler + "\n";
    help += "~Far away\nfar text\n";
    write_file("text/help.txt", help);
    ASSERT_EQ(api_build_help("Far away"), 1);
    EXPECT_EQ(page(), "far text\n");
}

TEST_F(HelpPagesTest, ObjectPageCopiesTheRemarks) {
    EXPECT_EQ(api_build_help("!OBJ1"), 0); // no remarks yet
    write_file("remarks.txt", "Sirius   \n@h x.txt\n^Orion^\n");
    EXPECT_EQ(api_build_help("!OBJ1"), 2);
    EXPECT_EQ(page(), "Sirius\n@h x.txt\n^Orion^\n");
}

TEST_F(HelpPagesTest, ExportWritesPlainTextAndSaveReplacesTheFile) {
    const std::string data = markup_data("a^b");
    write_file("temphelp.txt", "!^Sun//p12^ and ^Moon^\n  ^http://x.org^ " + data + "\n@c1,2,3\n");
    write_file("out.txt", "old\n");
    ASSERT_EQ(export_help_page("out.txt", 1), 0);
    EXPECT_EQ(read_file("out.txt"), "old\nSun and Moon\n  http://x.org a^b\n@c1,2,3\n");
    ASSERT_EQ(save_help_page("out.txt", 1), 0);
    EXPECT_EQ(read_file("out.txt"), "Sun and Moon\n  http://x.org a^b\n@c1,2,3\n");
    EXPECT_EQ(export_help_page("no/such/folder/x.txt", 1), -1);
}

TEST_F(HelpPagesTest, LinkSeparatorSkipsAColonAndTheStart) {
    EXPECT_EQ(find_link_separator("Night//!2055"), 5);
    EXPECT_EQ(find_link_separator("see http://x//s3"), 12);
    EXPECT_EQ(find_link_separator("//a"), -1);
    EXPECT_EQ(find_link_separator("a:b//"), 3);
    EXPECT_EQ(find_link_separator("a://b"), -1);
    EXPECT_EQ(topic_matches("stars", "Stars|Sterne"), 1);
    EXPECT_EQ(topic_matches("stars", "Starsigns"), 0);
}

} // namespace

// The installed help: every plain link of its pages leads to a page, and so do the catalogue,
// term and theory links that the information texts write.
TEST_F(HelpPagesTest, TheInstalledHelpHasAPageForEveryLinkItAndTheInformationTextsMake) {
    const std::filesystem::path installed = std::filesystem::path(PORLA_DATA_DIR) / "text" / "help.txt";
    if (!std::filesystem::exists(installed)) ORACLE_MISSING() << "the data tree is not built";
    std::filesystem::create_directories(folder / "text");
    std::filesystem::copy_file(installed, folder / "text" / "help.txt");
    std::vector<std::string> links = {
        "HR", "HD", "SAO", "PPM", "AGK", "DM", "BD", "CD", "CP", "GSC", "GCVS", "NSV", "NGC 2000.0",
        "RC3", "PK", "Sh2", "LBN", "LDN", "vdB", "Abell", "Zwicky", "UT", "parallax", "km", "meter",
        "Meeus VSOP", "Full VSOP", "PS-1996", "Meeus ELP", "Full ELP", "Lieske E2x3", "Dourneau",
        "Circular orbit fit", "JPL precessing ellipse", "pre-integrated ephemeris", "Meeus Pluto", "JPL DE"};
    const std::string help = read_file("text/help.txt");
    size_t line_start = 0;
    while (line_start < help.size()) {
        size_t line_end = help.find('\n', line_start);
        if (line_end == std::string::npos) line_end = help.size();
        const std::string line = help.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.empty() || line[0] == '~' || line[0] == ';') continue;
        for (size_t open = line.find('^'); open != std::string::npos;) {
            const size_t close = line.find('^', open + 1);
            if (close == std::string::npos) break;
            const std::string link = line.substr(open + 1, close - open - 1);
            if (link.find("//") == std::string::npos) links.push_back(link);
            open = line.find('^', close + 1);
        }
    }
    for (const std::string& link : links) EXPECT_GT(api_build_help(link.c_str()), 0) << link;
}
