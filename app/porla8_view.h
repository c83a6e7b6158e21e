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
#include <string>

#include "platform/gdi.h"

class CAviWriter;
class CMainFrame;
class CPorla8Doc;
class QPrinter;
class QtDeviceContext;

// Called where a redraw callback is wanted and nothing is to be done.
void no_redraw_callback();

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
    // downloader's notice 2999). Returns 1 when the command was handled.
    int OnCommand(int command, const char* text = nullptr);
    // The dispatcher of the shell's own commands; until it is built they answer as not
    // available (a message, unless `quiet`), and 0.
    int DispatchCommand(int command, const char* text, bool quiet = false);

    // One paint of the window (the first builds the menus and starts the timer, the later
    // ones render).
    void OnDraw(QPainter* painter);
    // Renders the chart: width and height 0 = the client area; bmpPath null = onto the window.
    // `dc` is the window's device context (null: the view's own).
    void RenderChart(QtDeviceContext* dc, int width, int height, const char* bmpPath);
    // The main window caption: the text, or (null) "PORLA 8.0   " and the chart's date and time.
    void SetCaption(const char* text);
    int OnClockTick();
    void OnTimer(int timer_id);

    // Menus (built by the menu bar code; the placeholder answers -1: keep the label).
    int MenuItemText(int command, char* out);
    void RebuildMenu();
    void UpdateScopeMenu();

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

    // Program-wide values owned by the view.
    static CPorla8View* view;      // the one view
    static int first_paint;        // 1 until the first OnDraw
    static int busy;               // an OnDraw or OnPrint is running
    static int force_bitmap;       // the next paint goes through the off-screen image
    static CAviWriter* frame_sink; // receives every rendered image while recording

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool RunPrintJob(QPrinter* printer);
    void ensure_window_image();

    CPorla8Doc* document_;
    QPointer<CMainFrame> frame_;
    QImage window_image_;
    QTimer timer_;
    bool render_pending_ = true;
};
