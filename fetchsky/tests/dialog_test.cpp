// The progress dialog's timer step: status lines, the end of the dialog, pause and cancel.
#include "fetchsky/download_dialog.h"

#include "platform/ui.h"
#include "test_support.h"

#include <QPushButton>

namespace {

// Stands in for the message box: the handler records text and caption and answers OK at once, so a
// tick that reports an error does not wait for a user and the tests can count the boxes.
struct DialogTest : ::testing::Test {
    std::vector<std::pair<std::string, std::string>> boxes;
    // The handler in force before the test. TearDown puts it back because the one installed here
    // captures this fixture, which does not outlive the test.
    MessageBoxHandler old;
    void SetUp() override {
        ensure_qt_application();
        old = set_message_box_handler(
            [this](const std::string& text, const std::string& caption, int) {
                boxes.emplace_back(text, caption);
                return static_cast<int>(ANSWER_OK);
            });
    }
    void TearDown() override { set_message_box_handler(old); }
};

// Returns the request it was given, so it can be filled within the dialog's constructor call. The
// URL has 114 characters, past the 90 shown, while the output file is shorter and appears whole.
DownloadRequest& fill(DownloadRequest& r) {
    r.url = "http://vizier.test/viz-bin/VizieR?-out.max=9999&-out.form=ascii%20table&-order=I"
            "&-c=00%2050%2000%20%2D00%2015%2000";
    r.output_file = "/home/someone/.local/share/porla8/temp.dat";
    return r;
}

} // namespace

TEST_F(DialogTest, PercentagesWithAKnownTotal) {
    // Declared before the dialog because the dialog goes on reading it: values set after
    // construction show up at the next tick.
    DownloadRequest r;
    CDownloadDlg dialog(fill(r));
    r.total = 2048000;
    r.bytes_read = 1024000;
    r.start_time = 100.0;
    // Ten seconds after start_time, 1024000 / 1024 = 1000 KBytes have come, or 100 per second, so
    // the other 1000 need 10 more seconds. The bar counts in thousandths: half is 500.
    dialog.tick(110.0);
    EXPECT_EQ(dialog.first_line().toStdString(), "50% (1000 Kbytes of 2000 KBytes)");
    EXPECT_EQ(dialog.second_line().toStdString(),
              "10 seconds elapsed; 10 remain (100.00 KBytes/sec)");
    EXPECT_EQ(dialog.progress_position(), 500);
    // The same count again shows what is being fetched.
    dialog.tick(111.0);
    EXPECT_EQ(dialog.first_line().toStdString(), r.url.substr(0, 90));
    EXPECT_EQ(dialog.second_line().toStdString(), r.output_file.substr(0, 90));
    EXPECT_EQ(dialog.result(), 0); // still running
}

TEST_F(DialogTest, CatalogueQueriesCountKilobytes) {
    DownloadRequest r;
    r.want_percent = false;
    CDownloadDlg dialog(fill(r));
    dialog.tick(1.0); // not started: the URL and the file
    EXPECT_EQ(dialog.first_line().toStdString(), r.url.substr(0, 90));
    // With want_percent off this huge total must not reach the text, which gives neither a
    // percentage nor a time remaining.
    r.total = std::numeric_limits<int64_t>::max();
    r.bytes_read = 0;
    r.start_time = 50.0;
    dialog.tick(51.0);
    EXPECT_EQ(dialog.first_line().toStdString(), "0 KBytes read");
    r.bytes_read = 5LL * 1024 * 1024 * 1024; // counts beyond 32 bits
    // 5 x 1024 x 1024 KBytes is 5242880; over the 4 seconds since 50.0 that makes 1310720 per
    // second.
    dialog.tick(54.0);
    EXPECT_EQ(dialog.first_line().toStdString(), "5242880 KBytes read");
    EXPECT_EQ(dialog.second_line().toStdString(), "4 seconds elapsed (1310720.00 KBytes/sec)");
    EXPECT_EQ(dialog.first_line().indexOf('%'), -1);
}

TEST_F(DialogTest, EndsWithTheWorkersResult) {
    DownloadRequest ok;
    CDownloadDlg done_ok(fill(ok));
    ok.error_code.store(kFetchOk);
    done_ok.tick(1.0);
    EXPECT_EQ(done_ok.result(), kDialogOk);

    // The allowance for one error box is shared by the whole process, so an earlier test may have
    // spent it; the reset keeps the count below independent of test order.
    CDownloadDlg::allow_error_box_again();
    DownloadRequest failed;
    CDownloadDlg done_failed(fill(failed));
    std::strcpy(failed.error_text.data(), "Could not connect to server");
    failed.error_code.store(kFetchFailed);
    done_failed.tick(1.0);
    EXPECT_EQ(done_failed.result(), kDialogCancel);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Could not connect to server");
    EXPECT_EQ(boxes[0].second, "Download");

    // A refused address (code 1) ends the dialog without a box.
    CDownloadDlg::allow_error_box_again();
    boxes.clear();
    DownloadRequest refused;
    CDownloadDlg done_refused(fill(refused));
    std::strcpy(refused.error_text.data(), "Only http:// and https:// addresses can be fetched");
    refused.error_code.store(kFetchBadUrl);
    done_refused.tick(1.0);
    EXPECT_EQ(done_refused.result(), kDialogCancel);
    EXPECT_TRUE(boxes.empty());
    done_failed.tick(1.0); // the failure's box is still owed: it comes once
    ASSERT_EQ(boxes.size(), 1u);

    // The error box appears once per process.
    DownloadRequest again;
    // No reset before this one: the box just shown for done_failed used up the allowance, so this
    // failure still ends the dialog but adds no box.
    CDownloadDlg done_again(fill(again));
    again.error_code.store(kFetchFailed);
    done_again.tick(1.0);
    EXPECT_EQ(done_again.result(), kDialogCancel);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DialogTest, PauseResumeAndCancel) {
    DownloadRequest r;
    CDownloadDlg dialog(fill(r));
    EXPECT_EQ(dialog.pause_button()->text().toStdString(), "&Pause");
    dialog.pause_button()->click();
    EXPECT_EQ(r.pause.load(), 1);
    EXPECT_EQ(dialog.pause_button()->text().toStdString(), "&Resume");
    dialog.pause_button()->click();
    EXPECT_EQ(r.pause.load(), 0);
    EXPECT_EQ(dialog.pause_button()->text().toStdString(), "&Pause");

    dialog.pause_button()->click();
    dialog.cancel_button()->click(); // cancel while paused
    EXPECT_EQ(r.cancel.load(), 1);
    EXPECT_EQ(dialog.result(), 0); // Cancel only asks; the next tick ends the dialog
    // error_code is never set here, so the cancel flag alone has to end the dialog, even with
    // pause still at 1.
    dialog.tick(2.0);
    EXPECT_EQ(dialog.result(), kDialogCancel);
    EXPECT_EQ(dialog.first_line().toStdString(), "Cancelled download");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogTest, LongOutputNamesAreCutAndTheWindowHasTheProgramIcon) {
    DownloadRequest r;
    fill(r);
    // 14 + 120 + 9 = 143 characters, so the cut at 90 falls among the d's and the file name itself
    // is not shown.
    r.output_file = "/home/someone/" + std::string(120, 'd') + "/temp.dat";
    CDownloadDlg dialog(r);
    dialog.tick(1.0);
    EXPECT_EQ(dialog.second_line().toStdString(), r.output_file.substr(0, 90));
    ASSERT_FALSE(dialog.windowIcon().isNull());
    // An icon that is not null can still fail to yield a picture, for instance when its image
    // cannot be loaded, so a pixmap is asked for as well.
    EXPECT_FALSE(dialog.windowIcon().pixmap(32, 32).isNull());
}
