// The bridge's failures, each ending in its failure value and error code within a bounded
// wait: no configuration, a bad ID, no server, a server that says nothing, a device that never
// connects and one that never answers a request. The servers here are our own loopback fakes.
#include "scopebridge/tests/bridge_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>

#include "scopebridge/bridge_errors.h"

namespace bridge_test {
namespace {

using Clock = std::chrono::steady_clock;

// The bridge's own time-outs end every failed exchange within seconds; this cap only tells a
// call that hangs from one that ends, on however busy a host.
constexpr double kHangCap = 60.0;

TEST_F(BridgeTest, OrdinalTableBindsEveryEntryPointAndNothingElse) {
    for (const auto& row : kScopeBridgeExports) {
        EXPECT_NE(dlsym(library().handle, row.name), nullptr) << row.name;
    }
    auto name_of =
        reinterpret_cast<ScopeBridgeExportNameFn>(dlsym(library().handle, "ScopeBridgeExportName"));
    ASSERT_NE(name_of, nullptr);
    for (int ordinal = 0; ordinal <= 30; ++ordinal) {
        const char* ours = scopebridge_export_name(ordinal);
        const char* theirs = name_of(ordinal);
        EXPECT_EQ(ours == nullptr, theirs == nullptr) << ordinal;
        if (ours && theirs) {
            EXPECT_STREQ(ours, theirs);
        }
    }
    EXPECT_EQ(scopebridge_export_name(20), nullptr);
    EXPECT_STREQ(scopebridge_export_name(22), "TermScope");
    // Internal functions stay hidden.
    EXPECT_EQ(dlsym(library().handle, "_Z14bridge_sessionv"), nullptr);
    EXPECT_EQ(dlsym(library().handle, "_Z16bridge_end_scopev"), nullptr);
}

TEST_F(BridgeTest, BeforeInitScopeEverythingFailsQuietly) {
    EXPECT_EQ(b.IsSlewing(), 0);
    EXPECT_EQ(b.SlewScope(1.0, 2.0), -1);
    EXPECT_EQ(b.SyncScope(1.0, 2.0), -1);
    EXPECT_TRUE(std::isnan(b.GetRightAscension()));
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    EXPECT_EQ(b.GetName(), nullptr);
    EXPECT_EQ(b.SetLatitude(10.0), -1);
    b.AbortSlew();
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    EXPECT_EQ(b.GetCanSync(), 0);
    EXPECT_TRUE(messages_.shown.empty());
    // Without an application the chooser keeps the stored choice.
    choose("indi://localhost:7624/Kept");
    EXPECT_EQ(b.ConfigScope(), 0);
    std::string v;
    ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
    EXPECT_EQ(v, "indi://localhost:7624/Kept");
}

TEST_F(BridgeTest, InitScopeRefusesWhatItCannotConnect) {
    struct Case {
        const char* id; // nullptr: no key at all
        std::string message;
    };
    int closed_port = free_loopback_port(); // nothing listens there
    std::string closed = "indi://127.0.0.1:" + std::to_string(closed_port) + "/Scope";
    const Case cases[] = {
        {nullptr, "You have not yet configured your telescope type and settings."},
        {"indi://localhost:99999/Scope",
         "Failed to find scope driver indi://localhost:99999/Scope."},
        {"indi://localhost:7624/", "Failed to find scope driver indi://localhost:7624/."},
        {closed.c_str(), "Failed to create an instance of the scope driver " + closed + "."},
    };
    for (const auto& c : cases) {
        messages_.shown.clear();
        if (c.id) choose(c.id);
        auto start = Clock::now();
        EXPECT_EQ(b.InitScope(), -1) << c.message;
        EXPECT_LT(seconds_since(start), kHangCap);
        EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
        ASSERT_EQ(messages_.shown.size(), 1u) << c.message;
        EXPECT_EQ(messages_.shown[0].first, c.message);
        EXPECT_EQ(messages_.shown[0].second, "ASCOM Telescope Plugin");
        EXPECT_TRUE(std::isnan(b.GetDeclination()));
    }
    // A key without the value.
    ASSERT_EQ(registry_write_string(kKey, "Other", "x"), RegistryStatus::ok);
    std::filesystem::remove(registry_file());
    ASSERT_EQ(registry_write_string(kKey, "Other", "x"), RegistryStatus::ok);
    messages_.shown.clear();
    EXPECT_EQ(b.InitScope(), -1);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Failed to read the driver ID from the registry.");
}

TEST_F(BridgeTest, SilentServerAndMissingDeviceEndWithinTheBound) {
    FakeIndiServer silent;
    ASSERT_TRUE(silent.start(""));
    choose("indi://127.0.0.1:" + std::to_string(silent.port) + "/Fake Scope");
    auto start = Clock::now();
    EXPECT_EQ(b.InitScope(), -1);
    double took = seconds_since(start);
    EXPECT_LT(took, kHangCap);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Failed to find scope driver indi://127.0.0.1:" +
                                            std::to_string(silent.port) + "/Fake Scope.");
    std::printf("[ bridge   ] silent server refused after %.2f s\n", took);
}

TEST_F(BridgeTest, DeviceThatNeverConnectsIsRefused) {
    FakeIndiServer fake;
    ASSERT_TRUE(fake.start(fake_scope_definitions(false)));
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    auto start = Clock::now();
    EXPECT_EQ(b.InitScope(), -1);
    EXPECT_LT(seconds_since(start), kHangCap);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "the Connect failed internally.");
}

TEST_F(BridgeTest, RequestsThatAreNeverAnsweredFailWithinTheBound) {
    FakeIndiServer fake;
    ASSERT_TRUE(fake.start(fake_scope_definitions(true)));
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    ASSERT_EQ(b.InitScope(), 0) << (messages_.shown.empty() ? "" : messages_.shown[0].first);
    EXPECT_STREQ(b.GetName(), "Fake Scope");
    EXPECT_DOUBLE_EQ(b.GetRightAscension(), 1.5);
    EXPECT_DOUBLE_EQ(b.GetDeclination(), 20.0);
    EXPECT_EQ(b.GetCanSync(), 1);

    auto start = Clock::now();
    EXPECT_EQ(b.SlewScope(3.0, 10.0), -1);
    EXPECT_LT(seconds_since(start), kHangCap);
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Slew to object failed internally.");
    EXPECT_EQ(b.IsSlewing(), 0); // the device never said Busy

    start = Clock::now();
    EXPECT_EQ(b.SyncScope(3.0, 10.0), -3);
    EXPECT_LT(seconds_since(start), kHangCap);
    EXPECT_EQ(messages_.shown.back().first, "Sync to coordinates failed internally.");

    start = Clock::now();
    b.AbortSlew();
    EXPECT_LT(seconds_since(start), kHangCap);
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    EXPECT_EQ(messages_.shown.back().first, "AbortSlew failed internally.");

    // The fake has no site and no clock: not implemented, and nothing shown for it.
    size_t shown = messages_.shown.size();
    EXPECT_EQ(b.SetLatitude(10.0), -1);
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_NOT_IMPLEMENTED);
    EXPECT_TRUE(std::isnan(b.GetJulianDate()));
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_NOT_IMPLEMENTED);
    EXPECT_EQ(messages_.shown.size(), shown);

    // The scope stayed connected through these failures.
    EXPECT_DOUBLE_EQ(b.GetRightAscension(), 1.5);
    EXPECT_EQ(b.GetLastBridgeError(), 0u);
}

// The test's standard error pointed at a scratch file for as long as it lives; text() is what
// reached it.
struct StderrToFile {
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("bridge_stderr_" + std::to_string(getpid()) + ".txt");
    int saved = dup(2);
    StderrToFile() {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile() { restore(); }
    void restore() {
        if (saved < 0) return;
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    std::string text() const {
        std::ifstream in(file);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(file);
        return all;
    }
};

struct LineLog {
    std::vector<std::string> lines;
    static void handler(const char* line, void* user) { static_cast<LineLog*>(user)->lines.emplace_back(line); }
    std::string all() const {
        std::string text;
        for (const std::string& l : lines) text += l;
        return text;
    }
};

TEST_F(BridgeTest, MalformedRepliesGoToTheDebugLogAndTheBridgesOwnLinesToStandardError) {
    // The client library echoes a malformed reply, the server's raw bytes, from its own
    // reading thread; the bridge's own message for the failed slew goes to standard error.
    const std::string echoed = "<setNumberVector device=\"Fake Scope\" name=\"ECHO_7f3a\"></oops>\n";
    FakeIndiServer fake;
    ASSERT_TRUE(fake.start(fake_scope_definitions(true)));
    fake.set_reply(echoed);
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    LineLog log;
    b.SetBridgeLogHandler(&LineLog::handler, &log);
    StderrToFile stderr_file;
    ASSERT_EQ(b.InitScope(), 0);
    b.SetBridgeMessageHandler(nullptr, nullptr);
    EXPECT_EQ(b.SlewScope(3.0, 10.0), -1);
    // The echo comes when the library's thread gets to it; each export hands on what came.
    for (auto start = Clock::now(); log.all().find("ECHO_7f3a") == std::string::npos && seconds_since(start) < kHangCap;)
        b.IsSlewing();
    b.TermScope();
    stderr_file.restore();
    const std::string on_stderr = stderr_file.text();
    EXPECT_NE(log.all().find("ECHO_7f3a"), std::string::npos) << log.all();
    EXPECT_EQ(on_stderr.find("ECHO_7f3a"), std::string::npos) << on_stderr;
    EXPECT_NE(on_stderr.find(std::string(kBridgeCaption) + ": "), std::string::npos) << on_stderr;
    EXPECT_EQ(log.all().find(kBridgeCaption), std::string::npos) << log.all();
    for (const std::string& line : log.lines) EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST_F(BridgeTest, RefusalsShowTheDriversOwnWordsWhenItGaveAny) {
    // Every request is refused: the coordinates and the abort turn Alert; the first time the
    // device also says why.
    const std::string alert_coords =
        "<setNumberVector device=\"Fake Scope\" name=\"EQUATORIAL_EOD_COORD\" state=\"Alert\">"
        "<oneNumber name=\"RA\">1.5</oneNumber><oneNumber name=\"DEC\">20</oneNumber>"
        "</setNumberVector>\n"
        "<setSwitchVector device=\"Fake Scope\" name=\"TELESCOPE_ABORT_MOTION\" state=\"Alert\">"
        "<oneSwitch name=\"ABORT\">Off</oneSwitch></setSwitchVector>\n";
    FakeIndiServer fake;
    fake.set_reply("<message device=\"Fake Scope\" timestamp=\"2026-12-18T10:00:00\" "
                   "message=\"[ERROR] Mount is parked.\"/>\n" +
                       alert_coords,
                   "<newNumberVector");
    ASSERT_TRUE(fake.start(fake_scope_definitions(true)));
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    ASSERT_EQ(b.InitScope(), 0) << (messages_.shown.empty() ? "" : messages_.shown[0].first);

    auto start = Clock::now();
    EXPECT_EQ(b.SlewScope(3.0, 10.0), -1);
    EXPECT_LT(seconds_since(start), kHangCap); // the device's words, not a time-out's
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Mount is parked.");
    EXPECT_EQ(messages_.shown[0].second, "Fake Scope");
    EXPECT_EQ(b.IsSlewing(), 0);

    // Without a new word from the device the library's own message and caption stand.
    fake.set_reply(alert_coords);
    messages_.shown.clear();
    EXPECT_EQ(b.SyncScope(3.0, 10.0), -3);
    b.AbortSlew();
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[0].first, "Sync to coordinates failed internally.");
    EXPECT_EQ(messages_.shown[0].second, "ASCOM Telescope Plugin");
    EXPECT_EQ(messages_.shown[1].first, "AbortSlew failed internally.");
    EXPECT_LT(seconds_since(start), kHangCap);
}

// A site vector for the fake scope with the given elements (name and value).
std::string site_definition(const std::vector<std::pair<std::string, double>>& elements) {
    std::string out = "<defNumberVector device=\"Fake Scope\" name=\"GEOGRAPHIC_COORD\" "
                      "label=\"G\" group=\"Site\" state=\"Idle\" perm=\"rw\" timeout=\"60\">\n";
    for (const auto& [name, value] : elements)
        out += "<defNumber name=\"" + name + "\" label=\"" + name +
               "\" format=\"%g\" min=\"-360\" max=\"360\" step=\"0\">" +
               std::to_string(value) + "</defNumber>\n";
    return out + "</defNumberVector>\n";
}

TEST_F(BridgeTest, RefusedSiteWriteEndsTheScope) {
    FakeIndiServer fake;
    fake.set_reply("<setNumberVector device=\"Fake Scope\" name=\"GEOGRAPHIC_COORD\" "
                   "state=\"Alert\"><oneNumber name=\"LAT\">50</oneNumber>"
                   "<oneNumber name=\"LONG\">10</oneNumber></setNumberVector>\n",
                   "<newNumberVector");
    ASSERT_TRUE(fake.start(fake_scope_definitions(true) +
                           site_definition({{"LAT", 50.0}, {"LONG", 10.0}})));
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    ASSERT_EQ(b.InitScope(), 0) << (messages_.shown.empty() ? "" : messages_.shown[0].first);
    EXPECT_DOUBLE_EQ(b.GetLatitude(), 50.0);
    EXPECT_EQ(b.SetLatitude(10.0), -1);
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Internal error writing to the SiteLatitude property.");
    EXPECT_EQ(messages_.shown[0].second, "ASCOM Telescope Plugin");
    // The scope has ended: the position is no longer read.
    EXPECT_TRUE(std::isnan(b.GetRightAscension()));
}

TEST_F(BridgeTest, UnreadablePropertyShowsWhatTheDriverSaid) {
    // A clock whose text is no time, and the device's account of why.
    FakeIndiServer fake;
    ASSERT_TRUE(fake.start(
        fake_scope_definitions(true) +
        "<defTextVector device=\"Fake Scope\" name=\"TIME_UTC\" label=\"T\" group=\"Site\" "
        "state=\"Alert\" perm=\"rw\" timeout=\"60\">\n<defText name=\"UTC\" label=\"UTC\">"
        "not set</defText>\n<defText name=\"OFFSET\" label=\"O\">0</defText>\n"
        "</defTextVector>\n"
        "<message device=\"Fake Scope\" timestamp=\"2026-12-18T10:00:00\" "
        "message=\"[ERROR] GPS has no fix.\"/>\n"));
    choose("indi://127.0.0.1:" + std::to_string(fake.port) + "/Fake Scope");
    ASSERT_EQ(b.InitScope(), 0) << (messages_.shown.empty() ? "" : messages_.shown[0].first);
    EXPECT_TRUE(std::isnan(b.GetJulianDate()));
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "GPS has no fix.");
    EXPECT_EQ(messages_.shown[0].second, "Fake Scope");
}

} // namespace
} // namespace bridge_test
