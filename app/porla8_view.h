// The chart view: the one view of the main window. It shows chart slot 0 of the engine: every
// render draws the whole chart into the window's image (the window's own pixels), or into an
// off-screen image that is copied to the window, written to a BMP file or handed to the movie
// writer. It prints the chart as one page, sets the main window's caption and advances the
// chart in clock mode.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/gdi.h"

class CAviWriter;
class CMainFrame;
class CPorla8Doc;
class QPrinter;
class QtDeviceContext;

// Makes the start-up folder (saved by the view's constructor) the current folder again.
void restore_start_dir();

// Fills an all-zero font record from the font selected in the device; a record with any
// non-zero byte is left as it is.
void fill_logfont_from_dc(DeviceContext* dc, GdiFontDesc* font);

// The page layout of a print: the logical page (1/c inch units on both axes, c the larger
// resolution), the chart's offset in it and the chart's size. `margins` are left, top, right,
// bottom in hundredths of an inch from the paper edge; the printable area (width, height in
// device pixels) is taken to begin half an inch in.
struct PrintLayout {
    int c;
    int logical_width, logical_height;
    int x_offset, y_offset;
    int chart_width, chart_height;
};
PrintLayout print_layout(int dpx, int dpy, int width, int height, const int margins[4]);

class CPorla8View : public QWidget {
    Q_OBJECT

  public:
    CPorla8View(CPorla8Doc* document, CMainFrame* frame);
    ~CPorla8View() override;

    CPorla8Doc* GetDocument() const { return document_; }
    int chart_slot() const;

    // Commands sent to the view (menus, toolbar, hotkeys, the frame's forwarding, the
    // downloader's notice 2999). Command 2998 first takes `lparam` as the command parameter.
    // Returns 1.
    int OnCommand(int command, intptr_t lparam = 0);
    // Queues a command for the view: it runs through OnCommand after the current event.
    void PostCommand(int command);
    // The dispatcher: tables, ranges, the shell's handlers, then the engine's actions; a
    // redraw invalidates the view, a text number above 1 is shown. `text` is the initial
    // text argument (empty when null). Returns 0.
    int DispatchCommand(int command, const char* text = nullptr);
    // Prompt (text `prompt`, kept as DLG_<prompt + 4000>), find in catalogue `code` and
    // centre: 1 when the chart was centred.
    int PromptAndApply(int code, int prompt);
    // The view's own commands (help, information, output, navigation, marks, the text
    // command): the redraw request; *handled false when the command is not one of them. A
    // message text number goes into *message_id.
    int RunViewCommand(int command, const char* text, int* message_id, bool* handled);
    // The help window on a topic, and on the last information page "!OBJ1" (a dated list
    // opened at from_jd, a UT Julian date, when one is given): 1 when a link
    // closed it, and the caller returns it as its redraw request (a link has set the time or
    // the centre: the chart is then drawn again).
    [[nodiscard]] int ShowHelpTopic(const char* topic);
    [[nodiscard]] int ShowInfoPage(double from_jd = 0.0);

    // One paint of the window (the first builds the menus and starts the timer, the later
    // ones render).
    void OnDraw(QPainter* painter);
    // Renders the chart: width and height 0 = the client area; bmpPath null = onto the window.
    // `dc` is the window's device context (null: the view's own).
    // Draws the chart onto dc, the window or (bmpPath) a BMP file; false when that file could
    // not be written (the old file is kept).
    bool RenderChart(QtDeviceContext* dc, int width, int height, const char* bmpPath);
    // The main window caption: the text, or (null) "PORLA 8.0   " and the chart's date and time.
    void SetCaption(const char* text);
    int OnClockTick();
    // Timer 1 (500 ms): clock mode, the telescope poll and the hover help.
    void OnTimer(int timer_id);

    // Keys, as the old key messages carried them: characters (1..255), virtual-key codes
    // with the Shift and Ctrl state, Alt + character, Alt + key. Each posts the commands that
    // the hotkey table binds to the key.
    void OnChar(int character);
    void OnKeyDown(int virtual_key, bool shift, bool ctrl);
    // False when the key was left to the menu bar (an Alt letter of a top-level menu, or no
    // hotkey).
    bool OnSysChar(int character);
    void OnSysKeyDown(int virtual_key);
    // Wheel movement in 1/120 notches (positive away from the user): zoom commands.
    void OnMouseWheel(int delta);

    // Mouse: flags are key-state bits (4 Shift, 8 Ctrl); points are client pixels.
    void OnLButtonDown(int flags, int x, int y);
    void OnMButtonDown(int flags, int x, int y);
    void OnRButtonDown(int flags, int x, int y);
    void OnLButtonUp(int flags, int x, int y);
    void OnMButtonUp(int flags, int x, int y);
    void OnRButtonUp(int flags, int x, int y);
    void OnMouseMove(int flags, int x, int y);
    // A release outside the client area ends a drag without any action.
    void OnNcButtonUp(bool left);
    // Moves the rubber band's end to (x, y) (exclusive-or: the old one is erased) and answers
    // the zoom level the box would give (0.0 when there is no box).
    double TrackRubberBand(int x, int y);
    void OnRightClick(int flags, int x, int y);
    // The settings dialog of the picked object's class; 1 when the chart must be redrawn.
    int OpenClassOptions();
    // Replaces the hover tip (null text: removes it). Screen pixels. Returns 0.
    int ShowTip(const char* text, int x, int y);

    // Menus: the label of a command from the engine ('@' grayed, '$' checked), 0; -1 when
    // the command has no menu text.
    int MenuItemText(int command, char* out);
    void RebuildMenu();
    int UpdateScopeMenu();

    // Printing: the print dialog, the preview window, and one page into a PDF file.
    void OnFilePrint();
    void OnFilePrintPreview();
    bool PrintToPdf(const char* path);
    bool OnPreparePrinting(QPrinter* printer, bool ask_user);
    void OnBeginPrinting(QPrinter*) {}
    void OnPrint(QtDeviceContext* dc, QPrinter* printer);
    void OnEndPrinting(QPrinter*) {}

    // Marks the whole window for rendering at the next paint.
    void Invalidate();

    // The window's image as last rendered.
    const QImage& window_image() const { return window_image_; }

    // Flags of the drawing (see the data model of the view).
    int menu_open = 0;
    int drawn_once = 0;
    int rendering = 0;
    int legend_highlight[4] = {0, 0, 0, 0};
    int double_click_ms = 0;
    QWidget* tip_window = nullptr;

    // Mouse state: button bits (1 left, 2 right, 4 middle), the press point, the rubber
    // band's end, the legend item under the cursor, the last mouse position.
    int button_bits = 0;
    int press_point[2] = {0, 0};
    int band_end[2] = {0, 0};
    int legend_item = 0;
    int last_mouse[2] = {0, 0};
    int wheel_accumulator = 0;
    // Telescope items on the menu bar: 1 item 2010, 2 item 2011, 4 item 2132.
    int scope_items = 0;

    // Program-wide values owned by the view.
    static CPorla8View* view;      // the one view
    static int first_paint;        // 1 until the first OnDraw
    static int busy;               // an OnDraw or OnPrint is running
    static int force_bitmap;       // the next paint goes through the off-screen image
    static CAviWriter* frame_sink; // receives every rendered image while recording

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    int PickFromTable(int row);
    void ButtonUp(bool middle, int flags, int x, int y);
    // Outlines a rectangle (left, top, right, bottom) in exclusive-or.
    void DrawDragFeedback(const int rect[4]);
    // The legend panel for the sky position under a client point (null: the chart centre).
    void ShowHoverInfo(const int* point, double level);
    // release_position: the sky position of the click; at: the click, in view pixels.
    void PickLoop(const double release_position[2], QPoint at);
    bool RunPrintJob(QPrinter* printer);
    void ensure_window_image();
    // The families of RunViewCommand, one for each heading of its commands: the redraw
    // request, *handled false when the command is not one of the family's.
    int RunWindowCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunOutputCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunHelpCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunZoneCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunMarkCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunTextCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunEngineStepCommand(int command, const char* argument, int* message_id, bool* handled);
    int RunNavigationCommand(int command, const char* argument, int* message_id, bool* handled);

    CPorla8Doc* document_;
    QPointer<CMainFrame> frame_;
    QImage window_image_;
    QTimer timer_;
    bool render_pending_ = true;
    // A drawing on the window image is under way: a message box it shows runs an event loop
    // whose paints and resizes must not replace the image under its painter.
    bool image_in_use_ = false;
};
