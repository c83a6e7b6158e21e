// The application's start-up and shutdown on a fresh working folder: the chart in slot 0,
// the window state read and written, the captions, the first and later paints, a BMP of the
// chart, a PDF print, the start-up settings saved; and a start-up that fails.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPrinter>
#include <clocale>
#include <cerrno>
#include <cstring>
#include <functional>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_doc.h"
#include "app/porla8_view.h"
#include "app/tests/shell_fixture.h"
#include "platform/testing/closed_folder.h"
#include "platform/testing/file_size_limit.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/core/engine_state.h"
#include "engine/core/texts.h"
#include "engine/chart/params.h"
#include "platform/notify.h"
#include "platform/qt/gdi_qt.h"
#include "engine/chart/param_numbers.h"

namespace {

// Pumps events until the view has rendered once (or a few seconds went by).
bool wait_for_render(CPorla8View* view) {
    QElapsedTimer t;
    t.start();
    while (!view->drawn_once && t.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return view->drawn_once != 0;
}

int lit_pixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
    return lit;
}

using ShellTest = ShellFolderTest;

TEST_F(ShellTest, StartsPaintsPrintsAndShutsDownInOrder) {
    // A first run fills the fresh working folder (start-up settings from the installed tree).
    {
        window_state = WindowState{};
        CPorla8App first;
        first.InitInstance("");
        ASSERT_NE(first.main_window(), nullptr) << "start-up status " << startup_status;
        first.main_window()->close();
    }
    // The start-up settings get a chart time of their own (line 16), which "-t" keeps.
    std::string settings = read_bytes(folder / "startup.mar");
    const size_t line_16 = settings.find("\n16 ");
    ASSERT_NE(line_16, std::string::npos);
    settings.replace(line_16 + 1, settings.find('\n', line_16 + 1) - line_16 - 1,
                     "16 jd       2451545.000000");
    write_bytes(folder / "startup.mar", settings);
    // A window state of an earlier run: bitmap rendering, toolbar mode 2, a kept place.
    WindowState earlier;
    earlier.draw_to_screen = 0;
    earlier.toolbar_mode = 2;
    earlier.hover_text_mode = 1;
    earlier.text_alternative = 1;
    uint8_t bytes[kWindowStateFileSize];
    write_window_state(earlier, false, ScreenRect{40, 30, 840, 630}, bytes);
    write_bytes(folder / "maximum.dat", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));

    window_state = WindowState{};
    std::setlocale(LC_NUMERIC, "C.UTF-8"); // as a locale from the environment would set it
    {
        CPorla8App app;
        ASSERT_EQ(app.InitInstance("-t"), 1);
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), 2451545.0);
        ASSERT_NE(app.main_window(), nullptr) << "start-up status " << startup_status;
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(app.document()->chart_slot(), 0);
        EXPECT_NE(chart_at(0), nullptr);
        EXPECT_EQ(window_state.draw_to_screen, 0);
        EXPECT_EQ(window_state.toolbar_mode, 2);
        EXPECT_EQ(app.show_state(), SHOW_HIDDEN); // a kept place: shown there, normally
        EXPECT_TRUE(app.main_window()->isVisible());
        EXPECT_EQ(app.main_window()->windowTitle(), "PORLA 8.0");

        CPorla8View* view = app.main_window()->view();
        EXPECT_EQ(CPorla8View::first_paint, 1);
        ASSERT_TRUE(wait_for_render(view));
        EXPECT_EQ(CPorla8View::first_paint, 0);
        const QString caption = app.main_window()->windowTitle();
        EXPECT_TRUE(caption.startsWith("PORLA 8.0   ")) << caption.toStdString();
        EXPECT_TRUE(caption.startsWith("Porla 8.0", Qt::CaseInsensitive));
        // The stars of the installed data are on the window.
        EXPECT_GT(lit_pixels(view->window_image()), 50);

        // The downloader's notice reaches the window as a redraw.
        view->drawn_once = 0;
        EXPECT_EQ(notify_main_window(2999), kNotifySent);
        EXPECT_TRUE(wait_for_render(view));

        // A BMP of the chart at a size of its own.
        view->RenderChart(nullptr, 321, 200, "chart.bmp");
        const std::string bmp = read_bytes(folder / "chart.bmp");
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32_at(bmp, 2), bmp.size());
        EXPECT_EQ(le32_at(bmp, 18), 321u);
        EXPECT_EQ(le32_at(bmp, 22), 200u);
        QImage back(QString::fromStdString((folder / "chart.bmp").string()));
        EXPECT_EQ(back.size(), QSize(321, 200));
        EXPECT_GT(lit_pixels(back), 20);

        // One page into a PDF file.
        ASSERT_TRUE(view->PrintToPdf((folder / "chart.pdf").c_str()));
        const std::string pdf = read_bytes(folder / "chart.pdf");
        ASSERT_GT(pdf.size(), 100u);
        EXPECT_EQ(pdf.substr(0, 4), "%PDF");
        size_t pages = 0;
        for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
             at = pdf.find("/Type /Page", at + 1))
            if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
        EXPECT_EQ(pages, 1u);
        EXPECT_EQ(CPorla8View::busy, 0);
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamPrintScale), 1.0);
        EXPECT_TRUE(boxes.empty());
        // A printer that cannot be opened: one message, and the chart stays as it was.
        EXPECT_FALSE(view->PrintToPdf((folder / "no/such/folder/chart.pdf").c_str()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "PORLA");
        boxes.clear();

        // The kept text alternative reached the engine; the one it shows at the end is kept.
        EXPECT_EQ(engine_state.language_number & 1, 1);
        EXPECT_EQ(api_do_action(0, 2358, nullptr), 0);
        // A changed chart setting reaches "startup.mar" at shutdown.
        std::filesystem::remove(folder / "startup.mar");
        window_state.hover_text_mode = 0;
        app.main_window()->close();
        EXPECT_TRUE(app.main_window()->destroyed_once());
        EXPECT_EQ(chart_at(0), nullptr); // chart freed, engine shut down
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "startup.mar"));
    const std::string state = read_bytes(folder / "maximum.dat");
    ASSERT_EQ(state.size(), kWindowStateFileSize);
    EXPECT_EQ(state[1], '0');          // draw-to-screen flag kept
    EXPECT_EQ(uint8_t(state[159]), 2); // toolbar mode kept
    EXPECT_EQ(uint8_t(state[178]), 0); // the changed hover mode
    EXPECT_EQ(uint8_t(state[161]), 0); // the alternative turned by action 2358
    window_state = WindowState{};
}

TEST_F(ShellTest, FailedStartUpShowsOneMessageAndStillWritesTheWindowState) {
    // An installed tree with its texts but no data: no comet elements anywhere.
    const auto empty = folder / "empty_tree";
    std::filesystem::create_directories(empty);
    std::filesystem::copy(std::filesystem::path(PORLA_DATA_DIR) / "text", empty / "text",
                          std::filesystem::copy_options::recursive);
    write_bytes(empty / "startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                           (folder / "nowhere").string() + "\n");
    setenv("PORLA8_DATA", empty.c_str(), 1);
    write_bytes(folder / "startup.mar", read_bytes(empty / "startup.mar"));
    const std::string settings_before = read_bytes(folder / "startup.mar");
    window_state = WindowState{};
    {
        CPorla8App app;
        EXPECT_EQ(app.InitInstance(""), 1);
        EXPECT_EQ(app.main_window(), nullptr);
    }
    EXPECT_NE(startup_status, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "PORLA");
    EXPECT_NE(boxes[0].text.find("cannot start"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(chart_at(0), nullptr);
    EXPECT_EQ(read_bytes(folder / "maximum.dat").size(), kWindowStateFileSize);
    EXPECT_EQ(read_bytes(folder / "startup.mar"), settings_before);
}

// A start that cannot run names the file that is really missing, once, and never the texts
// table that is there; a working folder the start cannot write still starts.
TEST_F(ShellTest, TheStartUpMessageNamesTheFileThatIsReallyMissing) {
    namespace fs = std::filesystem;
    // The installed tree through links, less what a case takes away.
    auto linked_tree = [&](const fs::path& tree, const std::string& without) {
        fs::remove_all(tree);
        fs::create_directories(tree);
        for (const auto& entry : fs::recursive_directory_iterator(PORLA_DATA_DIR)) {
            const fs::path relative = fs::relative(entry.path(), PORLA_DATA_DIR);
            if (relative == without) continue;
            if (entry.is_directory()) fs::create_directories(tree / relative);
            else fs::create_symlink(entry.path(), tree / relative);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string said;   // in the one box; empty: the program starts
    } cases[] = {
        {"no comet elements", [&] { linked_tree(folder / "tree", "asteroid/cometg.dat"); }, "asteroid\\cometg.dat"},
        {"a tree of the texts table alone",
         [&] {
             fs::remove_all(folder / "tree");
             write_bytes(folder / "tree/text/strings.dat", read_bytes(fs::path(PORLA_DATA_DIR) / "text/strings.dat"));
         },
         "startup.mar"},
        {"PORLA8_HOME names a file",
         [&] {
             linked_tree(folder / "tree", "");
             write_bytes(folder / "home_file", "not a folder\n");
             set_working_folder(folder / "home_file");
         },
         (folder / "home_file").string() + " is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_working_folder(folder);
        fs::remove(folder / "startup.mar");
        c.prepare();
        setenv("PORLA8_DATA", (folder / "tree").c_str(), 1);
        get_text_string(-1);
        boxes.clear();
        window_state = WindowState{};
        testing::internal::CaptureStderr();
        {
            CPorla8App app;
            app.InitInstance("");
            EXPECT_EQ(app.main_window(), nullptr);
        }
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("cannot start"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.said), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("strings.dat"), std::string::npos) << boxes[0].text;
    }
    set_working_folder(folder);
}

// A working folder that takes no file (a read-only file system): the program starts on the
// installed tree, reading what it would have copied where it lies, and never says that the
// texts table is missing.
TEST_F(ShellTest, AWorkingFolderThatTakesNoFileStillStarts) {
    std::filesystem::remove(folder / "text/strings.dat");
    std::filesystem::remove(folder / "startup.mar");
    get_text_string(-1);
    window_state = WindowState{};
    boxes.clear();
    {
        const ClosedFolder closed(folder);
        if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
        CPorla8App app;
        app.InitInstance("");
        EXPECT_NE(app.main_window(), nullptr);
        for (const RecordedBox& b : boxes) {
            EXPECT_EQ(b.text.find("strings.dat"), std::string::npos) << b.text;
            EXPECT_EQ(b.text.find("cannot start"), std::string::npos) << b.text;
        }
        if (app.main_window()) app.main_window()->close();
    }
    window_state = WindowState{};
}

// A session that cannot be saved at its end (a full disc) is said once per file, with the
// cause, and the files keep what they held.
TEST_F(ShellTest, AFullDiscAtTheCloseSaysWhatWasNotSaved) {
    window_state = WindowState{};
    CPorla8App app;
    app.InitInstance("");
    ASSERT_NE(app.main_window(), nullptr);
    const std::string settings = read_bytes(folder / "startup.mar");
    boxes.clear();
    {
        const FileSizeLimit full_disc;
        app.main_window()->close();
    }
    EXPECT_EQ(read_bytes(folder / "startup.mar"), settings);
    int settings_boxes = 0;
    for (const RecordedBox& b : boxes) {
        EXPECT_NE(b.text.find(std::strerror(EFBIG)), std::string::npos) << b.text;
        settings_boxes += b.text.find("startup.mar") != std::string::npos;
    }
    EXPECT_EQ(settings_boxes, 1);
    window_state = WindowState{};
}

// A tree whole but for its texts table: one message that names the table and the folders it
// was looked for in, and no window (porla8 then ends with status 1).
TEST_F(ShellTest, AMissingOrUnreadableTextsTableGivesOneMessageAndNoWindow) {
    for (const bool as_folder : {false, true}) {
        SCOPED_TRACE(as_folder ? "a folder in its place" : "missing");
        const auto tree = folder / "tree";
        std::filesystem::remove_all(tree);
        // The installed tree through links, but for a copy of its text folder.
        std::filesystem::create_directories(tree);
        for (const auto& entry : std::filesystem::directory_iterator(PORLA_DATA_DIR)) {
            const auto name = entry.path().filename();
            if (name == "text")
                std::filesystem::copy(entry.path(), tree / name, std::filesystem::copy_options::recursive);
            else
                std::filesystem::create_symlink(entry.path(), tree / name);
        }
        std::filesystem::remove(tree / "text/strings.dat");
        std::filesystem::remove(folder / "text/strings.dat");
        if (as_folder) std::filesystem::create_directories(folder / "text/strings.dat");
        setenv("PORLA8_DATA", tree.c_str(), 1);
        std::filesystem::remove(folder / "startup.mar");
        get_text_string(-1);
        boxes.clear();
        window_state = WindowState{};
        testing::internal::CaptureStderr();
        {
            CPorla8App app;
            app.InitInstance("");
            EXPECT_EQ(app.main_window(), nullptr);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string& text = boxes[0].text;
        // The same words on standard error, and the tree that PORLA8_DATA named.
        EXPECT_NE(said.find(text), std::string::npos) << said;
        EXPECT_NE(text.find("PORLA8_DATA names: " + tree.string()), std::string::npos) << text;
        EXPECT_NE(text.find("text\\strings.dat"), std::string::npos) << text;
        EXPECT_NE(text.find((folder / "text").string()), std::string::npos) << text;
        EXPECT_NE(text.find((tree / "text").string()), std::string::npos) << text;
        std::filesystem::remove_all(folder / "text/strings.dat");
    }
}

// Where the window state puts the window, and the toolbar merge that cannot run.
TEST_F(ShellTest, ShowStateFollowsTheWindowStateFile) {
    struct Case {
        const char* name;
        bool file;
        bool maximised;
        ScreenRect rect;
        int show_state;
        bool window_maximised;
    } cases[] = {
        {"no file", false, false, {}, SHOW_NORMAL, false},
        {"minimised at exit", true, false, {}, SHOW_NORMAL, false},
        {"maximised with a place", true, true, {10, 10, 500, 400}, SHOW_MAXIMISED, true},
        {"a kept place", true, false, {20, 30, 620, 530}, SHOW_HIDDEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "maximum.dat");
        if (c.file) {
            uint8_t bytes[kWindowStateFileSize];
            write_window_state(WindowState{}, c.maximised, c.rect, bytes);
            write_bytes(folder / "maximum.dat",
                        std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        }
        // A toolbar addition whose merge cannot run (no "toolbar.dat"): the files stay.
        write_bytes(folder / "new_tool.dat", "1 2019\n");
        window_state = WindowState{};
        CPorla8App app;
        app.InitInstance("");
        ASSERT_NE(app.main_window(), nullptr);
        EXPECT_EQ(app.show_state(), c.show_state);
        // Without "-t" the chart starts at the present time.
        EXPECT_NEAR(api_get_param_double(0, kParamChartJd), api_clock_jd(0), 0.01);
        EXPECT_TRUE(app.main_window()->isVisible());
        EXPECT_EQ(app.main_window()->isMaximized(), c.window_maximised);
        if (c.show_state == SHOW_HIDDEN) {
            // The kept rectangle is the outer one, decorations included.
            const QRect outer = app.main_window()->frameGeometry();
            EXPECT_EQ(outer.x(), 20);
            EXPECT_EQ(outer.width(), 600);
            EXPECT_EQ(outer.height(), 500);
        }
        EXPECT_TRUE(std::filesystem::exists(folder / "new_tool.dat"));
        EXPECT_FALSE(std::filesystem::exists(folder / "toolbar.dat"));
        app.main_window()->close();
    }
    EXPECT_TRUE(boxes.empty());
    window_state = WindowState{};
}

TEST(LogFont, FilledFromTheDeviceOnlyWhenUnset) {
    shell_test_application();
    QtDeviceContext dc(64, 32);
    GdiFontDesc font{};
    fill_logfont_from_dc(&dc, &font);
    EXPECT_GT(font.height, 0);
    EXPECT_EQ(font.out_precision, 7);
    EXPECT_EQ(font.quality, 2);
    EXPECT_GT(std::strlen(font.face_name), 0u);
    GdiFontDesc kept{};
    kept.weight = 700;
    fill_logfont_from_dc(&dc, &kept);
    EXPECT_EQ(kept.height, 0);
    EXPECT_EQ(kept.face_name[0], 0);
}

TEST(PrintLayout, MarginsAndResolutions) {
    struct Case {
        int dpx, dpy, w, h;
        int margins[4];
        PrintLayout want;
    } cases[] = {
        // Half-inch margins: the chart fills the printable area from its corner.
        {300, 300, 2400, 3200, {50, 50, 50, 50}, {300, 2400, 3200, 0, 0, 2400, 3200}},
        // One inch left and top, 3/4 inch right and bottom.
        {300, 300, 2400, 3200, {100, 100, 75, 75}, {300, 2400, 3200, 150, 150, 2175, 2975}},
        // A printer of 600 x 300 dpi: the y axis is stretched to 600 units per inch.
        {600, 300, 4800, 3000, {50, 50, 50, 50}, {600, 4800, 6000, 0, 0, 4800, 6000}},
        // Margins inside the hardware margin (the unset margins of a fresh install among them)
        // keep the chart on the printable area instead of pushing it off the paper.
        {100, 100, 800, 1000, {0, 25, 0, 25}, {100, 800, 1000, 0, 0, 800, 1000}},
        {100, 100, 800, 1000, {0, 150, 25, 50}, {100, 800, 1000, 0, 100, 800, 900}},
    };
    for (const Case& c : cases) {
        PrintLayout got = print_layout(c.dpx, c.dpy, c.w, c.h, c.margins);
        EXPECT_EQ(got.c, c.want.c);
        EXPECT_EQ(got.logical_width, c.want.logical_width);
        EXPECT_EQ(got.logical_height, c.want.logical_height);
        EXPECT_EQ(got.x_offset, c.want.x_offset);
        EXPECT_EQ(got.y_offset, c.want.y_offset);
        EXPECT_EQ(got.chart_width, c.want.chart_width);
        EXPECT_EQ(got.chart_height, c.want.chart_height);
    }
}

TEST(FrameCommands, ForwardingAndMenuLabels) {
    EXPECT_TRUE(frame_forwards_command(2019));
    EXPECT_TRUE(frame_forwards_command(9899));
    EXPECT_FALSE(frame_forwards_command(9900));
    EXPECT_FALSE(frame_forwards_command(9999));
    EXPECT_TRUE(frame_forwards_command(0x8002));
    EXPECT_FALSE(frame_forwards_command(0x8004));
    EXPECT_FALSE(frame_forwards_command(57607));
    EXPECT_FALSE(frame_forwards_command((1u << 16) | 2019)); // a notification code above

    bool grayed, checked;
    EXPECT_EQ(menu_label_from_text("@$Label", &grayed, &checked), "Label");
    EXPECT_TRUE(grayed && checked);
    EXPECT_EQ(menu_label_from_text("$@Label", &grayed, &checked), "@Label");
    EXPECT_TRUE(!grayed && checked);
    EXPECT_EQ(menu_label_from_text("Plain", &grayed, &checked), "Plain");
    EXPECT_TRUE(!grayed && !checked);
}

} // namespace
