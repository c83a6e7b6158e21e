// Scratch files of their own: never written through a name that is there already, never
// shared, and removed at the next start once the process that made them is gone.
#include "platform/scratch_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ScratchFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("porla_scratch_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        return out;
    }
    fs::path folder;
};

TEST_F(ScratchFileTest, EachScratchFileIsNewAndTakesTheTargetsMode) {
    const fs::path target = folder / "remarks.txt";
    write(target, "old\n");
    ::chmod(target.c_str(), 0640);
    std::set<fs::path> seen;
    std::vector<int> open_fds;
    for (int i = 0; i < 20; ++i) {
        fs::path scratch;
        const int fd = create_scratch_file(target, kRewriteScratchTag, scratch);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(scratch.parent_path(), folder);
        EXPECT_TRUE(is_scratch_name(scratch.filename().string())) << scratch;
        EXPECT_TRUE(seen.insert(scratch).second) << "a name given twice: " << scratch;
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        open_fds.push_back(fd);
    }
    for (int fd : open_fds) ::close(fd);
    // A name cut to fit: the scratch name of the longest file name is still a name.
    fs::path scratch;
    const int fd = create_scratch_file(folder / std::string(250, 'n'), kDownloadScratchTag, scratch);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(is_scratch_name(scratch.filename().string()));
    ::close(fd);
}

// A link at a scratch name is removed by the clean-up, never followed: the file it names
// keeps its bytes.
TEST_F(ScratchFileTest, TheCleanUpRemovesALinkAtAScratchNameNotWhatItNames) {
    const fs::path victim = folder / "victim.txt";
    write(victim, "the user's own text\n");
    fs::create_symlink(victim, folder / "remarks.txt.new-abc123");
    // A link to a folder elsewhere is not entered.
    const fs::path elsewhere = folder.string() + "_elsewhere";
    fs::create_directories(elsewhere);
    write(elsewhere / "x.part-zzzzzz", "stale\n");
    fs::create_directory_symlink(elsewhere, folder / "linked");
    EXPECT_EQ(remove_stale_scratch_files(folder), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "remarks.txt.new-abc123")));
    EXPECT_EQ(read(victim), "the user's own text\n");
    EXPECT_TRUE(fs::exists(elsewhere / "x.part-zzzzzz"));
    fs::remove_all(elsewhere);
}

// A scratch file still held is kept, one whose maker died is removed, in the folder and in
// its subfolders; a file that only looks like one in part is left alone.
TEST_F(ScratchFileTest, OnlyTheScratchFilesOfDeadProcessesAreRemoved) {
    fs::create_directories(folder / "cache");
    fs::path live;
    const int live_fd = create_scratch_file(folder / "startup.mar", kRewriteScratchTag, live);
    ASSERT_GE(live_fd, 0);
    std::vector<fs::path> dead;
    for (const auto& [target, tag] : {std::pair{folder / "a.dat", kDownloadScratchTag},
                                      std::pair{folder / "cache" / "MilkyWay.neb", kRewriteScratchTag}}) {
        // A process killed with its scratch file open: its lock went with it.
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            fs::path made;
            const int fd = create_scratch_file(target, tag, made);
            const std::string name = made.string();
            (void)!::write(pipe_fds[1], name.data(), name.size());
            (void)!::write(fd, "part", 4);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        ::close(pipe_fds[1]);
        char buffer[4096];
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_GT(n, 0);
        dead.emplace_back(std::string(buffer, size_t(n)));
        ASSERT_TRUE(fs::exists(dead.back()));
    }
    write(folder / "notes.new-old", "mine\n");       // no six letters after the dash
    write(folder / "notes.newer-abcdef", "mine\n");  // not one of the tags
    write(folder / "notes.txt", "mine\n");
    EXPECT_EQ(remove_stale_scratch_files(folder), 2);
    for (const fs::path& p : dead) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(live));
    for (const char* kept : {"notes.new-old", "notes.newer-abcdef", "notes.txt"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    ::close(live_fd);
    EXPECT_EQ(remove_stale_scratch_files(folder), 1);
}

} // namespace
