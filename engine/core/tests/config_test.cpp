// Configuration store: lookups, rewrites through a scratch file, values that outlive a
// rewrite, and damaged or missing configuration files.
#include "engine/core/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <string>

#include "engine/core/data_files.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/paths.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

using ConfigTest = WorkFolderTest;

TEST_F(ConfigTest, LookupRules) {
    write_file("porla.dat", "KEY=\r\n"
                            "KEYX=long\r\n"
                            "Name=Caps\n"
                            "DUP=first\n"
                            "DUP=second\n"
                            "A=B=C\n"
                            "spaced = no\n");
    write_file("porla2.dat", "DUP=supplement\nONLY2=here\n");
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"KEY", ""}, // a key with '=' alone is set with an empty value
        {"KEYX", "long"},
        {"KE", ""},   // a key that only begins a name does not match it
        {"name", ""}, // lookups keep the exact case
        {"Name", "Caps"},
        {"DUP", "first"}, // the first match wins, the main file before the
                          // supplement
        {"ONLY2", "here"},
        {"A", "B=C"},
        {"A=B", "C"},
        {"spaced", ""},
        {"MISSING", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(get_config(c.key), c.value) << c.key;
    EXPECT_EQ(get_config(nullptr), nullptr);
    EXPECT_STREQ(get_config("KEYX"), "long"); // reloaded after the null key
}

TEST_F(ConfigTest, MissingMainFileGivesEmptyTextsUntilItAppears) {
    write_file("porla2.dat", "ONLY2=here\n");
    EXPECT_STREQ(get_config("ONLY2"), "");
    write_file("porla.dat", "X=1\n");
    EXPECT_STREQ(get_config("X"), "1"); // lookups keep trying to load the main file
    EXPECT_STREQ(get_config("ONLY2"), "here");
    EXPECT_TRUE(boxes.empty());
}

// A missing main file is answered from memory while nothing changed where the local-copy rule
// looks; each place it looks is still watched: a data root made after the miss with the file
// in it, and a supplement that appears while the main file is missing.
TEST_F(ConfigTest, MissingMainFileIsSeenWhereverItAppears) {
    const std::string root = (folder / "root").string();
    set_data_roots(root.c_str());
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(get_config("FROM"), "");
    write_file(root + "/text/porla.dat", "FROM=root\n");
    EXPECT_STREQ(get_config("FROM"), "root");
    EXPECT_EQ(read_file("porla.dat"), "FROM=root\n");

    get_config(nullptr);
    std::filesystem::remove(folder / "porla.dat");
    std::filesystem::remove(folder / "root" / "text" / "porla.dat");
    EXPECT_STREQ(get_config("FROM"), "");
    EXPECT_STREQ(get_config("FROM"), "");
    write_file("porla2.dat", "DELTA_T=66.5\n");
    get_config("FROM");
    EXPECT_DOUBLE_EQ(delta_t(kJ2000), 66.5); // handed over while the main file is still missing
    set_delta_t_text(nullptr);
}

// A layer drawing its objects looks the symbols' settings up inside one batch of look-ups,
// where a missing main file is answered from memory: a file written through this program in
// the batch, or from outside once the batch is over, is still found at the next lookup.
TEST_F(ConfigTest, MissingMainFileInsideABatchOfLookUps) {
    {
        const PathLookupBatch batch;
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(get_config("X"), "");
        FILE* f = open_for_write("porla.dat");
        ASSERT_NE(f, nullptr);
        std::fputs("X=1\n", f);
        std::fclose(f);
        EXPECT_STREQ(get_config("X"), "1");
    }
    get_config(nullptr);
    std::filesystem::remove(folder / "porla.dat");
    {
        const PathLookupBatch batch;
        EXPECT_STREQ(get_config("Y"), "");
        EXPECT_STREQ(get_config("Y"), "");
        write_file("porla.dat", "Y=2\n");
    }
    {
        const PathLookupBatch batch;
        EXPECT_STREQ(get_config("Y"), "2");
    }
}

// The DELTA_T line goes to the astronomy library: the main file's, else the supplement's.
TEST_F(ConfigTest, DeltaTTextIsHandedOver) {
    const double j2000 = kJ2000;
    write_file("porla.dat", "A=1\n");
    write_file("porla2.dat", "DELTA_T=66.5\n");
    get_config("A");
    EXPECT_DOUBLE_EQ(delta_t(j2000), 66.5);
    write_file("porla.dat", "X=1\r\nDELTA_T=70\r\n");
    get_config(nullptr);
    get_config("A");
    EXPECT_DOUBLE_EQ(delta_t(j2000), 70.0);
    write_file("porla.dat", "A=1\n");
    write_file("porla2.dat", "");
    get_config(nullptr);
    get_config("A");
    EXPECT_NE(delta_t(j2000), 70.0); // no text: the built-in model again
    set_delta_t_text(nullptr);
}

TEST_F(ConfigTest, MainFileLoadedLateStillComesFirst) {
    write_file("porla2.dat", "K=supplement\n");
    EXPECT_STREQ(get_config("K"), "");
    write_file("porla.dat", "K=main\n");
    EXPECT_STREQ(get_config("K"), "main");
}

TEST_F(ConfigTest, MainFileIsCopiedFromTheDataRoots) {
    std::string root = (folder / "root").string();
    write_file(root + "/text/porla.dat", "FROM=root\n");
    set_data_roots(root.c_str());
    EXPECT_STREQ(get_config("FROM"), "root");
    EXPECT_EQ(read_file("porla.dat"), "FROM=root\n");
}

TEST_F(ConfigTest, SetReplacesDeletesAndAppends) {
    const std::string long_line = "LONG=" + std::string(700, 'x');
    write_file("porla.dat", "# comment   \r\nNAME=old\r\nkeep=1\r\n" + long_line + "\r\nGONE=1\n");
    EXPECT_EQ(set_config("name", "new"), 0); // any letter case replaces the line
    EXPECT_EQ(set_config("GONE", ""), 0);
    EXPECT_EQ(set_config("ADDED", "v"), 0);
    EXPECT_EQ(read_file("porla.dat"), "# comment\nname=new\nkeep=1\n" + long_line + "\nADDED=v\n");
    EXPECT_STREQ(get_config("name"), "new");
    EXPECT_EQ(std::string(get_config("LONG")), std::string(700, 'x'));
    EXPECT_FALSE(exists("z.nam"));
}

TEST_F(ConfigTest, ValuesStayValidAcrossRewrites) {
    write_file("porla.dat", "A=1\nB=2\n");
    const char* a = get_config("A");
    const char* b = get_config("B");
    ASSERT_EQ(set_config("A", "changed"), 0);
    EXPECT_STREQ(get_config("A"), "changed");
    EXPECT_STREQ(a, "1"); // the old text is still readable memory
    EXPECT_STREQ(b, "2");
    get_config(nullptr);
    EXPECT_STREQ(b, "2");
}

TEST_F(ConfigTest, FailedRewriteKeepsTheOldFile) {
    write_file("porla.dat", "A=1\n");
    // The scratch file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(folder / "z.nam");
    EXPECT_EQ(set_config("A", "2"), -1);
    EXPECT_EQ(read_file("porla.dat"), "A=1\n");
    EXPECT_STREQ(get_config("A"), "1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Porla");
    EXPECT_EQ(boxes[0].text, "Porla couldn't open the file 'z.nam'\n"
                             "for writing.  You may have to set permissions\n"
                             "such that Porla can write files in its own folder.\n");
}

TEST_F(ConfigTest, ReadOnlyWorkingFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    write_file("porla.dat", "A=1\n");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    EXPECT_EQ(set_config("A", "2"), -1);
    EXPECT_EQ(read_file("porla.dat"), "A=1\n");
}

TEST_F(ConfigTest, ReadOnlyWorkingFolderWithTheFileOnARoot) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::string root = (folder / "root").string();
    write_file(root + "/text/porla.dat", "DEBUG_FILENAME=debug.log\n");
    set_data_roots(root.c_str());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    EXPECT_STREQ(get_config("DEBUG_FILENAME"), ""); // no copy could be made
    EXPECT_EQ(boxes.size(), 1u);                    // the permission message
    EXPECT_EQ(set_config("A", "1"), -1);
}

TEST_F(ConfigTest, LineEndsInKeysOrValuesAreRefused) {
    write_file("porla.dat", "A=1\n");
    EXPECT_EQ(set_config("A", "2\nDEBUG_FILENAME=x"), -1);
    EXPECT_EQ(set_config("A\nB", "2"), -1);
    EXPECT_EQ(set_config("A=B", "2"), -1);
    EXPECT_EQ(set_config("", "2"), -1);
    EXPECT_EQ(read_file("porla.dat"), "A=1\n");
}

TEST_F(ConfigTest, DamagedFilesGiveClearResults) {
    const std::string junk("\x01\xff\x00\x7f=\x80zz\x00\x00K=v\n", 14);
    struct Case {
        const char* name;
        std::string content;
        const char* key;
        const char* value;
    } cases[] = {
        {"binary junk", junk, "K", "v"},
        {"no '=' anywhere", "just words\nmore words\n", "just words", ""},
        {"empty file", "", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release_config_store();
        write_file("porla.dat", c.content);
        EXPECT_STREQ(get_config(c.key), c.value);
        // A rewrite keeps every line it does not touch, junk bytes included.
        ASSERT_EQ(set_config("NEW", "1"), 0);
        std::string after = read_file("porla.dat");
        EXPECT_NE(after.find("NEW=1\n"), std::string::npos);
        EXPECT_STREQ(get_config("NEW"), "1");
        if (c.content == junk) {
            EXPECT_EQ(after.substr(0, junk.size()), junk);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// A configuration that names a device never ends (/dev/zero grew the program to gigabytes):
// it is refused with a box naming it, and a rewrite puts a file in place of the link, leaving
// the device alone. A regular file
// far past any real configuration is read up to the limit and never rewritten short.
TEST_F(ConfigTest, DevicesAndOversizedFilesAreRefused) {
    std::filesystem::create_symlink("/dev/zero", folder / "porla.dat");
    EXPECT_STREQ(get_config("A"), "");
    EXPECT_EQ(set_config("A", "1"), 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
    EXPECT_EQ(read_file("porla.dat"), "A=1\n");
    auto boxes_naming = [this](const char* what) {
        return std::count_if(boxes.begin(), boxes.end(), [&](const ShownBox& b) {
            return b.text.find("porla.dat") != std::string::npos && b.text.find(what) != std::string::npos;
        });
    };
    EXPECT_EQ(boxes_naming("regular file"), 1);

    std::filesystem::remove(folder / "porla.dat");
    release_config_store();
    boxes.clear();
    const std::string big = "A=first\n" + std::string(size_t(17) << 20, '#') + "\nB=last\n";
    write_file("porla.dat", big);
    EXPECT_STREQ(get_config("A"), "first");
    EXPECT_STREQ(get_config("B"), "");
    EXPECT_EQ(set_config("C", "1"), -1);
    EXPECT_EQ(read_file("porla.dat").size(), big.size());
    EXPECT_EQ(boxes_naming("16 MB"), 1);
}

} // namespace
