// Shared set-up of the shell tests: one QApplication for the whole program (on the offscreen
// platform unless one is set), a fresh working folder per test over the staged data tree,
// and a message-box handler that records instead of showing.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/chart/params.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/chart/param_numbers.h"

inline QApplication* shell_test_application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// The installed chart opens with its clock running; a test that compares the chart before
// and after a command stops it (parameter 53, clock mode and its hold on the present).
inline void stop_chart_clock() { api_set_param_int(0, kParamClockBits, 0); }

struct RecordedBox {
    std::string text, caption;
    int flags;
};

class ShellFolderTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    std::vector<RecordedBox> boxes;

    void SetUp() override {
        shell_test_application();
        folder = std::filesystem::temp_directory_path() /
                 ("porla_app_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        set_working_folder(folder);
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        // A runtime folder of the test's own: the downloader's notice finds this test's window.
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        // The text table, for the messages of code that runs without an engine start-up.
        std::filesystem::create_directories(folder / "text");
        std::filesystem::copy_file(std::filesystem::path(PORLA_DATA_DIR) / "text/strings.dat",
                                   folder / "text/strings.dat");
        set_message_box_handler([this](const std::string& t, const std::string& c, int f) {
            std::fprintf(stderr, "message box [%s] %s\n", c.c_str(), t.c_str());
            boxes.push_back({t, c, f});
            return int(ANSWER_OK);
        });
    }
    void TearDown() override {
        set_message_box_handler({});
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string read_bytes(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_bytes(const std::filesystem::path& p, const std::string& bytes) const {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

// Little-endian readers of file images.
inline uint32_t le32_at(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
inline uint16_t le16_at(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Answers the next modal dialog that `act` accepts (it returns false to wait for another one).
// It polls rather than firing once, and acts only from inside the dialog's own event loop: a
// dialog closed while exec() is still showing it leaves exec() waiting for ever. The poll gives
// up after `bound_ms`, so a dialog that never comes cannot touch a later test; the function it
// returns gives up at once.
inline std::function<void()> answer_next_modal(std::function<bool(QWidget*)> act,
                                               int bound_ms = 30000) {
    const int level = QThread::currentThread()->loopLevel();
    auto* timer = new QTimer;
    auto cancelled = std::make_shared<bool>(false);
    QElapsedTimer clock;
    clock.start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, level, bound_ms, cancelled] {
        // Stopped while `act` runs: it may open windows of its own, whose loops would call
        // it again.
        timer->stop();
        QWidget* w = QApplication::activeModalWidget();
        const bool ready = w && w->isVisible() && QThread::currentThread()->loopLevel() > level;
        if (*cancelled || (ready && act(w)) || *cancelled || clock.elapsed() > bound_ms)
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
    return [cancelled] { *cancelled = true; };
}

// Answers the next file dialog with `path` (and sets *asked when it comes). The name goes
// into the dialog's own name field: selectFile() leaves that field empty when it comes while
// the folder is still being read. Gives what answer_next_modal gives.
inline std::function<void()> answer_file_dialog(const std::string& path, bool* asked = nullptr) {
    return answer_next_modal([path, asked](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        auto* name = d ? d->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) return false;
        if (asked) *asked = true;
        const std::filesystem::path p(path);
        d->setDirectory(QString::fromStdString(p.parent_path().string()));
        name->setText(QString::fromStdString(p.filename().string()));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        return !d->isVisible();
    });
}
