// SIGTERM while the help window and a message box over it are open: both close, the main
// window closes with its settings saved, and the program's end runs.
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "app/quit_signals.h"
#include "app/tests/dialog_driver.h"

namespace {

class QuitSignalTest : public ChartWindowTest {
  protected:
    void TearDown() override {
        stop_catching_quit_signals();
        ChartWindowTest::TearDown();
    }
};

TEST_F(QuitSignalTest, SigtermClosesTheHelpWindowAndAMessageBoxAndSavesTheSettings) {
    bool ended = false;
    end_on_signals(frame, [&ended] { ended = true; });
    std::filesystem::remove(folder / "startup.mar");
    std::filesystem::remove(folder / "maximum.dat");
    bool box_shown = false, box_closed = false;
    // Over the help window a message box; once it shows, the signal.
    auto give_up_help = answer_next_modal([&](QWidget* help) {
        if (help->objectName() != "105") return false;
        QTimer::singleShot(0, help, [&] {
            QTimer::singleShot(50, [&box_shown] {
                if (QApplication::activeModalWidget() &&
                    qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box_shown = true;
                    kill(getpid(), SIGTERM);
                }
            });
            QMessageBox box(QMessageBox::Information, "PORLA", "A message", QMessageBox::Ok);
            box.exec();
            box_closed = true;
        });
        return true;
    });
    // Should the signal leave a window open, the test closes them itself after a while, so
    // that it fails instead of waiting for ever.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&rescued] {
        rescued = true;
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    });
    rescue.start(15000);
    view->DispatchCommand(2000); // returns once the help window has closed
    give_up_help();
    rescue.stop();
    EXPECT_FALSE(rescued) << "a window stayed open after the signal";
    EXPECT_TRUE(box_shown);
    EXPECT_TRUE(box_closed);
    ASSERT_TRUE(wait_until([&ended] { return ended; }));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "startup.mar"));
    EXPECT_TRUE(std::filesystem::exists(folder / "maximum.dat"));
}

} // namespace
