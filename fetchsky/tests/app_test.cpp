// The downloader from command line to extract against the local stand-in services: the
// request lines each form sends, the extracts it appends, and the notice to porla8, which
// comes after a success only.
#include "fetchsky/downloader_app.h"

#include "fetchsky/converters.h"
#include "fetchsky/download_dialog.h"
#include "platform/notify.h"

#include <sys/wait.h>
#include <algorithm>
#include "platform/paths.h"
#include "platform/testing/oracle.h"
#include "platform/testing/test_locales.h"
#include "platform/ui.h"
#include "test_support.h"

#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// Drives the downloader from command line to finished extract, either in this process through
// run_downloader or as a child process started from the built program, and compares files, request
// lines, message boxes and notices. The fixture points the working folder and its settings at a
// local server, so the server needs its port before the settings are written, and the listener
// must be open before a run that should be counted. Tests that append put old content into the
// extract first: a success must give that content plus the converter's rows, a failure the content
// unchanged. The last two tests do without the fixture, because they run the program where no
// display can be opened.
struct AppTest : ::testing::Test {
    ScratchFolder dir;
    // Declared after dir because its log path is made from it; members are destroyed in reverse
    // order, so the server goes before the folder that holds its log.
    TestServer server{dir / "requests.log"};
    std::filesystem::path home = dir / "home";
    std::vector<std::string> boxes;
    MessageBoxHandler old_handler;
    // Raised in the listener's callback and not reset between runs, so a test compares it with the
    // sum of its successful runs so far. Atomic, so the callback may come on another thread than
    // the one that reads it.
    std::atomic<int> redraws{0};
    NotifyListener* receiver = nullptr;

    void SetUp() override {
        ASSERT_GT(server.port, 0);
        ensure_qt_application();
        std::filesystem::create_directories(home);
        // Serves the runs inside this process. A started program finds the same folder another
        // way: main() takes its current directory when PORLA8_HOME is not set.
        set_working_folder(home);
        ::mkdir((dir / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        write_settings("");
        // The handler answers at once, so a failing run does not stop at a modal box, and keeps
        // the text for the test to look at. The former handler is kept for TearDown.
        old_handler =
            set_message_box_handler([this](const std::string& text, const std::string&, int) {
                boxes.push_back(text);
                return static_cast<int>(ANSWER_OK);
            });
        // Stands in for porla8's main window.
        receiver = open_notify_listener("Porla 8.0 - test chart", [this] { ++redraws; });
        ASSERT_NE(receiver, nullptr);
    }
    void TearDown() override {
        // May be null here: AFailedNoticeIsReported closes its listener itself and clears the
        // pointer.
        close_notify_listener(receiver);
        // The test's handler holds a pointer to this fixture, so it has to be gone before the
        // fixture is destroyed.
        set_message_box_handler(old_handler);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Replaces the whole settings file, so a VIZIER= line from one case does not reach the next.
    // The extra text comes after the three host lines and brings its own line end.
    void write_settings(const std::string& extra) {
        const std::string host = "127.0.0.1:" + std::to_string(server.port);
        write_file(home / "porla.dat", "GSC22_HOST=" + host + "\nVIZIER_HOST=" + host +
                                           "\nESO_HOST=http://" + host + "\n" + extra);
    }
    std::string last_request() {
        auto lines = server.request_lines();
        // back() on an empty vector is undefined, so a run that sent nothing gives an empty
        // string, which then fails the comparison with an expected request.
        return lines.empty() ? "" : lines.back();
    }
    // fetchsky2 itself, started as porla8 starts it: in the working folder, which holds its
    // settings, with `extra_env` beside the few variables it needs. Returns the process id.
    pid_t start_program(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {}) {
        std::string program = std::string(PORLA_BINARY_DIR) + "/bin/fetchsky2";
        // This is the child's whole environment; nothing is inherited. A PORLA8_HOME in the
        // tester's shell therefore cannot lead the program away from the test folder, and the
        // shared XDG_RUNTIME_DIR lets its notice reach the listener opened in SetUp.
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                        "HOME=" + dir.path.string()};
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        // Holds bare pointers into the strings of env, so env must not change from here until
        // posix_spawn has returned. The same goes for argv below and the strings of words.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // A copy, because posix_spawn takes pointers to writable characters and args is const.
        std::vector<std::string> words = args;
        std::vector<char*> argv{program.data()};
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the directory in the child only; this process keeps its own. It happens before
        // the program is executed, so a relative program path would be looked up from home.
        posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
        pid_t pid = -1;
        // posix_spawn returns the error number itself, and the pid is unspecified after a failure,
        // so it is set to -1 for exit_status_of to recognise.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // The exit status of a program started so, -1 when it did not end by exit.
    static int exit_status_of(pid_t pid) {
        int status = 0;
        // The pid is tested first because waitpid(-1) would wait for whichever child ends next,
        // and so could take the status of another run.
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // The files of the working folder that a download leaves only while it runs.
    std::vector<std::string> scratch_left() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(home)) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 can match only at the start, so this is a test for a prefix;
            // ".part-" may stand anywhere in the name.
            if (name.rfind("temp.dat", 0) == 0 || name.find(".part-") != std::string::npos) out.push_back(name);
        }
        return out;
    }
    // What a converter makes of a fixture, for comparing extracts.
    std::string converted(int (*convert)(const std::string&, const std::string&, const char*),
                          const std::string& fixture, const std::string& name) {
        const auto out = dir / name;
        // The converter is called with "ab" and appends, so a file from an earlier call would
        // double the rows. The catalogue test does use one name twice: cmc14.txt for the TSV and
        // then for the FITS fixture.
        std::filesystem::remove(out);
        // The result is not looked at here; a conversion that wrote no rows shows as empty text,
        // which several callers assert against before they compare.
        convert(out.string(), fixture_path(fixture).string(), "ab");
        return read_file(out);
    }
};

} // namespace

TEST_F(AppTest, CatalogueQueriesSendTheirUrlAndAppendTheirExtract) {
    // The position 12.5 -0.25 in sexagesimal form and URL-escaped: 12.5 / 15 = 0.8333 hours is 00
    // 50 00, and -0.25 degrees is -00 15 00, with %20 for the blank and %2D for the minus. The
    // FITS request asks for sexagesimal output, the TSV requests below for decimal.
    const std::string region = "-c=00%2050%2000%20%2D00%2015%2000&-c.eq=J2000&-oc.form=sexa"
                               "&-c.r=10.000&-c.u=arcmin";
    const std::string tsv_region = "-c=00%2050%2000%20%2D00%2015%2000&-c.eq=J2000&-oc.form=dec"
                                   "&-c.r=10.000&-c.u=arcmin";
    // An empty request, as in the -b case, means that the request line is not compared.
    struct Case {
        const char* line;
        const char* extract;
        std::string request;
        std::string rows;
    } cases[] = {
        {"12.5 -0.25 10.000", "gsc22.dat",
         "GET /cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A15%3A00&r1=0&r2=10.000zm1=0.0"
         "&m2=19.5&n=5000&submit2=Submit+Request HTTP/1.1",
         converted(convert_gsc22_table, "gsc22_answer.txt", "gsc22.dat")},
        {"12.5 -0.25 10.000 -2", "2mass.dat",
         "GET /viz-bin/asu-tsv?-out.max=9999&-order=I&" + tsv_region +
             "&-source=II/246/out&-out.add=_RAJ,_DEJ HTTP/1.1",
         converted(convert_vizier_tsv, "vizier_2mass.tsv", "2mass.dat")},
        {"12.5 -0.25 10.000 -u", "u2.dat",
         "GET /viz-bin/asu-tsv?-out.max=9999&-order=I&" + tsv_region +
             "&-source=I/289/out&-out.all=1&-out.add=_RAJ,_DEJ HTTP/1.1",
         converted(convert_vizier_tsv, "vizier_cmc14.tsv", "u2.dat")},
        {"12.5 -0.25 10.000 -b", "b10.dat", "",
         converted(convert_vizier_tsv, "vizier_cmc14.tsv", "b10.dat")},
        {"12.5 -0.25 10.000 -cI/304/out&-out.all=1 cmc14.txt", "cmc14.txt",
         "GET /viz-bin/asu-tsv?-out.max=9999&-order=I&" + tsv_region +
             "&-source=I/304/out&-out.all=1&-out.add=_RAJ,_DEJ HTTP/1.1",
         converted(convert_vizier_tsv, "vizier_cmc14.tsv", "cmc14.txt")},
        {"12.5 -0.25 10.000 -fI/304/out cmc14.txt", "cmc14.txt",
         "GET /viz-bin/asu-fits?-out.max=9999&-order=I&" + region + "&-source=I/304/out HTTP/1.1",
         converted(convert_fits_table, "vizier_table.fits", "cmc14.txt")},
    };
    int expected_redraws = 0;
    for (const auto& c : cases) {
        // Without this, a converter that yields nothing would make both sides of the extract
        // comparison equal and the case would pass without testing anything.
        ASSERT_FALSE(c.rows.empty()) << c.line;
        write_file(home / c.extract, "row kept from before\n");
        EXPECT_EQ(run_downloader(c.line), kExitOk) << c.line;
        EXPECT_EQ(read_file(home / c.extract), "row kept from before\n" + c.rows) << c.line;
        if (!c.request.empty()) {
            EXPECT_EQ(last_request(), c.request) << c.line;
        }
        EXPECT_EQ(redraws.load(), ++expected_redraws) << c.line;
    }
    EXPECT_TRUE(boxes.empty());
    const std::string log = read_file(home / "debug.txt");
    EXPECT_NE(log.find("fetchsky2: "), std::string::npos);
    // Comes from the second case: a catalogue switch is logged in the place of the file name.
    EXPECT_NE(log.find("RA 12.500000 dec -0.250000 size '10.000' filename '-2'\n"),
              std::string::npos);
    EXPECT_NE(log.find("Errcode 0, nResponse 1\n"), std::string::npos);
}

TEST_F(AppTest, ArchiveQueryAppendsItsRowsAndAPlainDownloadIsNotConverted) {
    const std::string rows = converted(convert_eso_table, "eso_usnoa.txt", "eso_a2.dat");
    ASSERT_FALSE(rows.empty());
    const char* line = "-ga !ra=00+50+00.0&dec=%2D00+15+00&object=&radmax=10.00 eso_a2.dat";
    write_file(home / "eso_a2.dat", "row kept from before\n");
    EXPECT_EQ(run_downloader(line), kExitOk);
    // The same query again must add the same rows a second time; appending does not look for
    // duplicates.
    EXPECT_EQ(run_downloader(line), kExitOk);
    EXPECT_EQ(read_file(home / "eso_a2.dat"), "row kept from before\n" + rows + rows); // appended each time
    // The text after the '!' of the command line stands unchanged between the fixed parameters,
    // from ra= to radmax=10.00.
    EXPECT_EQ(last_request(), "GET /skycat/servers/usnoa_res?catalogue=usnoa&epoch=2000.0&chart=0"
                              "&ra=00+50+00.0&dec=%2D00+15+00&object=&radmax=10.00&magbright=0"
                              "&magfaint=100.&format=1&sort=mr&nout=1000 HTTP/1.1");

    write_file(home / "list.txt", "old\n");
    // The last word is the expected size in bytes, which appears in the log as the estimate.
    // Unlike a query, a plain download replaces the old file instead of appending to it.
    EXPECT_EQ(run_downloader(server.url("/f/gsc22_answer.txt") + " list.txt 804"), kExitOk);
    EXPECT_EQ(read_file(home / "list.txt"), read_file(fixture_path("gsc22_answer.txt")));
    // Two archive runs and one plain download.
    EXPECT_EQ(redraws.load(), 3);
    EXPECT_NE(read_file(home / "debug.txt").find("Estimated 804 bytes\n"), std::string::npos);
}

// A porla8 window that refuses the notice: the extract is there, the failed notice is
// reported in the exit status and the log; no window at all is not a failure.
TEST_F(AppTest, AFailedNoticeIsReported) {
    close_notify_listener(receiver);
    NotifyListenerOptions someone_else;
    // Any uid but our own will do: the listener then refuses the notice that this process sends.
    someone_else.allowed_uid = static_cast<long>(::getuid()) + 1;
    receiver = open_notify_listener("Porla 8.0 - test chart", [this] { ++redraws; }, someone_else);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(run_downloader(server.url("/t/size/10") + " list.txt 10"), kExitNoticeFailed);
    EXPECT_EQ(read_file(home / "list.txt"), std::string(10, 'x'));
    EXPECT_NE(read_file(home / "debug.txt").find("notice to porla8 failed"), std::string::npos);
    close_notify_listener(receiver);
    // Keeps TearDown from closing the same listener a second time.
    receiver = nullptr;
    EXPECT_EQ(run_downloader(server.url("/t/size/10") + " list.txt 10"), kExitOk);
}

TEST_F(AppTest, FailuresKeepTheExtractsAndSendNoNotice) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    struct Case {
        const char* what;
        std::string vizier; // the VIZIER= line, if any
        std::string line;
        const char* extract;
    } cases[] = {
        {"404", "VIZIER=" + base + "/t/status/404", "12.5 -0.25 10.000 -2", "2mass.dat"},
        {"HTML instead of a table", "VIZIER=" + base + "/f/not_a_VizieR", "12.5 -0.25 10.000 -u",
         "u2.dat"},
        {"a table without the computed position", "VIZIER=" + base + "/f/nopos_VizieR",
         "12.5 -0.25 10.000 -2", "2mass.dat"},
        {"FITS with a bad header", "VIZIER=" + base + "/f/bad_VizieR",
         "12.5 -0.25 10.000 -fI/304/out cmc14.txt", "cmc14.txt"},
        {"the archive answers with a web page", "",
         "-ga !ra=00+50+00.0&dec=%2D00+15+00&object=not_a_table.html&radmax=10.00 eso_a2.dat", "eso_a2.dat"},
        {"the archive's table lists no stars", "",
         "-ga !ra=00+50+00.0&dec=%2D00+15+00&object=eso_empty.txt&radmax=10.00 eso_a2.dat", "eso_a2.dat"},
        {"redirect loop", "", server.url("/t/redirect-loop") + " a.dat 10", "a.dat"},
        {"connection closed mid-transfer", "", server.url("/t/closes") + " a.dat 100000", "a.dat"},
        {"nobody listening", "", "http://127.0.0.1:1/x a.dat 10", "a.dat"},
        {"404 of a plain download", "", server.url("/t/status/404") + " a.dat 10", "a.dat"},
    };
    for (const auto& c : cases) {
        write_settings(c.vizier + "\n");
        write_file(home / c.extract, "precious\n");
        EXPECT_EQ(run_downloader(c.line), kExitFailed) << c.what;
        EXPECT_EQ(read_file(home / c.extract), "precious\n") << c.what;
        // Compared with 0 in each round, since no case before it may have sent a notice either.
        EXPECT_EQ(redraws.load(), 0) << c.what;
    }
    // Refused for its file name, with an exit status of its own. From home the name would lead to
    // dir, which is where the next line looks.
    EXPECT_EQ(run_downloader("http://x/y ../escape.dat 10"), kExitBadCommandLine);
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.dat"));
}

TEST_F(AppTest, FailureMessagesReachTheUser) {
    // The first error of the process goes to a box; conversion failures always do.
    write_settings("VIZIER=http://127.0.0.1:" + std::to_string(server.port) + "/f/not_a_VizieR\n");
    boxes.clear();
    EXPECT_EQ(run_downloader("12.5 -0.25 10.000 -2"), kExitFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not a catalogue table"), std::string::npos);
    EXPECT_NE(boxes[0].find("2mass.dat is unchanged"), std::string::npos);

    // Emptied so that the count below belongs to the second run alone.
    boxes.clear();
    EXPECT_EQ(run_downloader("-ga !ra=00+50+00.0&dec=%2D00+15+00&object=not_a_table.html&radmax=10.00 eso_a2.dat"),
              kExitFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not a catalogue table (eso_a2.dat is unchanged)"), std::string::npos) << boxes[0];
}

TEST_F(AppTest, StalledServerAndCancelEndTheDownload) {
    write_file(home / "a.dat", "precious\n");
    DownloaderOptions quick;
    // Shortens the wait for a silent server, so the test ends soon.
    quick.stall_seconds = 1;
    EXPECT_EQ(run_downloader(server.url("/t/stall") + " a.dat 100000", quick), kExitFailed);

    // The user presses Cancel shortly after the dialog opens.
    QTimer::singleShot(1500, [] {
        // Runs inside the dialog's event loop while run_downloader has not yet returned. The cast
        // gives null when another widget or none is modal; then nothing is clicked and the run
        // does not end as cancelled.
        if (auto* dialog = qobject_cast<CDownloadDlg*>(QApplication::activeModalWidget()))
            dialog->cancel_button()->click();
    });
    EXPECT_EQ(run_downloader(server.url("/t/slow?n=200&delay=0.05") + " a.dat 204800"),
              kExitFailed);
    // The text was written before the first run, so this covers the stalled download and the
    // cancelled one together.
    EXPECT_EQ(read_file(home / "a.dat"), "precious\n");
    EXPECT_EQ(redraws.load(), 0);
    // A finished download logs nResponse 1, as the catalogue test checks; 2 marks the cancelled
    // one.
    EXPECT_NE(read_file(home / "debug.txt").find("nResponse 2"), std::string::npos);
}

TEST_F(AppTest, TheProgramItself) {
    ASSERT_TRUE(std::filesystem::exists(std::string(PORLA_BINARY_DIR) + "/bin/fetchsky2"));
    // main() joins the words with single blanks, which gives the same line that the catalogue test
    // hands to run_downloader.
    EXPECT_EQ(exit_status_of(start_program({"12.5", "-0.25", "10.000", "-2"})), 0);
    // No extract existed before, so appending has to create it, holding the rows alone.
    EXPECT_EQ(read_file(home / "2mass.dat"),
              converted(convert_vizier_tsv, "vizier_2mass.tsv", "2mass.dat"));
    EXPECT_EQ(redraws.load(), 1);
    // The answer it converted is gone with it.
    EXPECT_EQ(scratch_left(), std::vector<std::string>());
}

// The locale a user's desktop hands the program (Qt takes it whole): the position on the
// command line, the numbers of the answer and those of the rows are read and written the same
// under each, with a decimal point.
TEST_F(AppTest, TheProgramUnderEveryLocale) {
    const std::string rows = converted(convert_vizier_tsv, "vizier_2mass.tsv", "2mass.dat");
    // Makes sure that the expected rows themselves have decimal points; otherwise a comma on both
    // sides would compare as equal.
    ASSERT_NE(rows.find(" 12.500500  -0.250361  14.12 "), std::string::npos) << rows;
    for (const char* locale : kTestLocales) {
        if (!test_locale_available(locale)) ORACLE_MISSING() << "no locale " << locale << " (install-deps --test)";
        // The program appends, so the rows of the previous locale would still stand before the new
        // ones.
        std::filesystem::remove(home / "2mass.dat");
        EXPECT_EQ(exit_status_of(start_program({"83.6", "22.0", "10", "-2"}, {std::string("LC_ALL=") + locale})), 0)
            << locale;
        // 83.6 / 15 = 5.57333 hours is 05 34 24. Read under a locale with a decimal comma, the
        // number would stop at 83 and give 05 32 00, so this start of the request shows how the
        // command line was read.
        EXPECT_EQ(last_request().find("GET /viz-bin/asu-tsv?-out.max=9999&-order=I&-c=05%2034%2024%20%2B22%2000%2000&"),
                  0u)
            << locale << ": " << last_request();
        EXPECT_EQ(read_file(home / "2mass.dat"), rows) << locale;
    }
}

// Two downloads into one working folder at once, each appending its own stars to the same
// extract: each converts its own answer, and neither's rows are lost to the other's copy of
// the extract.
TEST_F(AppTest, TwoDownloadsAtOnceKeepBothRunsRows) {
    constexpr int kRows = 20000;
    write_file(home / "gen.txt", "row kept from before\r\n");
    const std::string count = std::to_string(kRows);
    // Both programs are started before either is waited for, and the many rows make it likely that
    // their conversions overlap.
    const pid_t a = start_program({"10", "45", "10", "-cgen/" + count + "/a", "gen.txt"});
    const pid_t b = start_program({"10", "45", "10", "-cgen/" + count + "/b", "gen.txt"});
    EXPECT_EQ(exit_status_of(a), 0);
    EXPECT_EQ(exit_status_of(b), 0);
    const std::string extract = read_file(home / "gen.txt");
    EXPECT_EQ(extract.rfind("row kept from before\r\n", 0), 0u);
    std::map<char, int> rows_of;
    std::set<std::string> names;
    for (size_t at = 0; (at = extract.find("\r\n", at)) != std::string::npos; at += 2) {
        // Here at is the position of the CR, and the row begins after the line end before it. For
        // the first row rfind finds none, and npos + 1 wraps round to 0.
        const size_t start = extract.rfind('\n', at - 1) + 1;
        const std::string row = extract.substr(start, at - start);
        // A row has 22 characters of position (10 + 1 + 10 + 1) and 7 of magnitude, so the name
        // begins at index 29. The length test keeps that index in range.
        if (row.size() < 31 || row.find("row kept") == 0) continue;
        ++rows_of[row[29]];
        names.insert(row.substr(29));
    }
    EXPECT_EQ(rows_of['a'], kRows);
    EXPECT_EQ(rows_of['b'], kRows);
    EXPECT_EQ(names.size(), 2u * kRows); // each star once
    EXPECT_EQ(scratch_left(), std::vector<std::string>());
}

// Its help wants no display.
TEST(NoDisplay, Fetchsky2HelpNeedsNoDisplay) {
    ScratchFolder dir;
    const std::string out = (dir / "stdout.txt").string();
    // With xcb asked for and no DISPLAY, creating a QApplication would fail, so usage text with
    // status 0 shows that help is answered before Qt starts.
    const std::string command = "cd '" + dir.path.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                PORLA_BINARY_DIR + "/bin/fetchsky2' --help >'" + out + "' 2>&1";
    // system() gives a wait status, not an exit code, hence the WIFEXITED and WEXITSTATUS below.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string s = read_file(out);
    // Standard error goes into the same file, so a match at position 0 also shows that no warning
    // came before the usage.
    EXPECT_EQ(s.rfind("Usage: fetchsky2 RA DEC SIZE", 0), 0u) << s;
    EXPECT_NE(s.find("-ga !QUERY"), std::string::npos) << s;
    EXPECT_FALSE(std::filesystem::exists(dir / "debug.txt")); // nothing run, nothing logged
}

// fetchsky2 started where no display can be opened: one line that says so, exit status 1.
TEST(NoDisplay, Fetchsky2SaysInOneLineThatADisplayIsNeeded) {
    ScratchFolder dir;
    const std::string err = (dir / "stderr.txt").string();
    const std::string command = "cd '" + dir.path.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                PORLA_BINARY_DIR + "/bin/fetchsky2' http://127.0.0.1:9/x out.dat 1 "
                                ">/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // Left to itself, Qt aborts when it finds no usable platform, which a shell reports as 128 + 6
    // = 134; status 1 means that the program ended in its own way.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string s = read_file(err);
    // Exactly one line end, so Qt's own messages about the platform must not appear beside the
    // program's line.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1) << s;
    EXPECT_NE(s.find("fetchsky2: a display is needed"), std::string::npos) << s;
}
