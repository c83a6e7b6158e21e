// The chart view: rendering, the caption, clock mode and single-page printing.
#include "app/porla8_view.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyleHints>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/avi_writer.h"
#include "app/chart_bmp.h"
#include "app/dialog_toolkit.h"
#include "app/main_frame.h"
#include "app/porla8_doc.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/core/config.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "platform/notify.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

// Engine parameters the view reads and sets.
constexpr int kScopeMarkerShown = 4; // bit of kParamClockBits: the view polls the mount's marker

constexpr int kRecordFrameCommand = 2374;

// The start-up folder: the current folder when the view was made.
std::string start_folder;

// The device's colour count as the old NUMCOLORS query answered it: -1 on a true-colour
// device (images and colour printers), 2 on a one-bit device.
int device_colour_count(const QPaintDevice* device) {
    int depth = device ? device->depth() : 32;
    return depth > 8 ? -1 : 1 << depth;
}

// Waits (at most two seconds) until neither Esc nor Space is held, so that the key that
// started a redraw does not abort it.
void wait_for_abort_keys_released() {
    KeyStateQuery query = set_key_state_query(nullptr);
    set_key_state_query(query);
    for (int i = 0; i < 200; ++i) {
        if (!(query(0x1B) & 0x8000) && !(query(0x20) & 0x8000)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

CPorla8View* CPorla8View::view = nullptr;
int CPorla8View::first_paint = 1;
int CPorla8View::busy = 0;
int CPorla8View::force_bitmap = 0;
CAviWriter* CPorla8View::frame_sink = nullptr;

void restore_start_dir() {
    if (!start_folder.empty() && chdir(start_folder.c_str()) != 0) {
        // The folder went away; the working folder of the engine does not depend on it.
    }
}

void fill_logfont_from_dc(DeviceContext* dc, GdiFontDesc* font) {
    static const GdiFontDesc zero{};
    if (!dc || !font || std::memcmp(font, &zero, sizeof zero) != 0) return;
    // The selected font: select the default and put the old one straight back.
    const GdiFontDesc* selected = dc->select_font(nullptr);
    GdiFontDesc current = selected ? *selected : GdiFontDesc{};
    dc->select_font(selected);
    char face[32] = {0};
    dc->current_face(face);
    int average = 0, height = 0;
    dc->text_metrics(&average, &height);
    std::memcpy(font->face_name, face, sizeof font->face_name);
    font->face_name[sizeof font->face_name - 1] = 0;
    font->height = height;
    font->weight = current.weight ? current.weight : 400;
    font->char_set = current.char_set;
    font->pitch_and_family = current.pitch_and_family;
    font->out_precision = 7;
    font->clip_precision = 0;
    font->quality = 2;
}

CPorla8View::CPorla8View(CPorla8Doc* document, CMainFrame* frame)
    : QWidget(frame), document_(document), frame_(frame) {
    char folder[260] = {0};
    if (getcwd(folder, sizeof folder)) start_folder = folder;
    double_click_ms = QApplication::styleHints()->mouseDoubleClickInterval();
    view = this;
    first_paint = 1;
    busy = 0;
    force_bitmap = 0;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 48);
    // The engine's long searches show the date they have reached in the caption.
    set_caption_handler([this](const std::string& caption) {
        if (view == this) SetCaption(caption.c_str());
    });
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(1); });
}

CPorla8View::~CPorla8View() {
    timer_.stop();
    if (view == this) set_caption_handler(nullptr);
    delete frame_sink;
    frame_sink = nullptr;
    if (view == this) view = nullptr;
}

int CPorla8View::chart_slot() const {
    return document_ ? document_->chart_slot() : -1;
}

void CPorla8View::Invalidate() {
    render_pending_ = true;
    update();
}

void CPorla8View::ensure_window_image() {
    if (image_in_use_) return; // the next paint after the drawing takes the new size
    const QSize size(std::max(width(), 1), std::max(height(), 1));
    if (window_image_.size() != size) {
        QImage fresh = gdi_new_image(size.width(), size.height());
        fresh.fill(Qt::black);
        if (!window_image_.isNull()) QPainter(&fresh).drawImage(0, 0, window_image_);
        window_image_ = fresh;
    }
}

void CPorla8View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    render_pending_ = true; // every change of size renders the chart again
}

// A paint that only exposes the window shows the kept image; an invalidated window renders.
// The render may show a message box (a file it cannot write or find), whose event loop paints
// this window again: no painter may be open on the window while it runs.
void CPorla8View::paintEvent(QPaintEvent*) {
    ensure_window_image();
    if (render_pending_ && !busy) {
        render_pending_ = false;
        OnDraw(nullptr);
        ensure_window_image();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, window_image_);
}

void CPorla8View::OnDraw(QPainter*) {
    if (busy) return;
    busy = 1;
    if (first_paint) {
        restore_start_dir();
        RebuildMenu();
        first_paint = 0;
        timer_.start();
        QTimer::singleShot(0, this, [this] { Invalidate(); }); // the next paint draws
    } else {
        const int kept = window_state.draw_to_screen;
        if (force_bitmap) window_state.draw_to_screen = 0;
        RenderChart(nullptr, 0, 0, nullptr);
        window_state.draw_to_screen = kept;
        force_bitmap = 0;
    }
    busy = 0;
}

bool CPorla8View::RenderChart(QtDeviceContext* dc, int width, int height, const char* bmpPath) {
    const int slot = chart_slot();
    if (chart_at(slot) == nullptr) return false; // the engine is gone (shutdown) or never started
    bool written = true;
    ensure_window_image();
    const int colours = dc ? (dc->is_printer() ? 2 : -1) : device_colour_count(&window_image_);
    const bool two_colours = *get_config("BW_TEST") != 0;
    rendering = 1;
    if (width == 0 && height == 0) {
        width = this->width();
        height = this->height();
    }
    api_set_chart_size(slot, width, height);
    api_set_param_int(slot, kParamColourCount, two_colours ? 2 : 16);
    if (colours > 256 || colours < 0) api_set_param_int(slot, kParamRgbDirect, 1);
    restore_start_dir();
    if (width > 10 && height > 10) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        wait_for_abort_keys_released();
        if (window_state.draw_to_screen == 1 && !bmpPath) {
            if (dc) {
                api_redraw(slot, dc);
            } else {
                image_in_use_ = true;
                {
                    QtDeviceContext window_dc(&window_image_);
                    api_redraw(slot, &window_dc);
                }
                image_in_use_ = false;
            }
        } else {
            QImage memory(width, height, QImage::Format_RGB32);
            memory.fill(Qt::black);
            {
                QtDeviceContext memory_dc(&memory);
                api_redraw(slot, &memory_dc);
            }
            if (bmpPath) {
                written = write_chart_bmp(memory, bmpPath);
            } else if (dc) {
                dc->painter().drawImage(0, 0, memory);
            } else {
                QPainter(&window_image_).drawImage(0, 0, memory);
            }
            if (frame_sink) frame_sink->AddFrame(memory);
        }
        legend_highlight[0] = legend_highlight[1] = legend_highlight[2] = legend_highlight[3] = 0;
        QApplication::restoreOverrideCursor();
    }
    api_set_param_int(slot, kParamRgbDirect, 0);
    rendering = 0;
    SetCaption(nullptr);
    api_draw_scope_marker(slot, nullptr, 0);
    // The fresh image has no marker: it goes back at once where the mount was last read, so
    // that a chart redrawn between two reads (a clock tick, a recentring) still shows it.
    if (!dc && !bmpPath && (api_get_param_int(slot, kParamClockBits) & kScopeMarkerShown)) {
        image_in_use_ = true;
        {
            QtDeviceContext window_dc(&window_image_);
            api_set_param_int(slot, kParamRgbDirect, 1);
            api_draw_scope_marker(slot, &window_dc, 2);
            api_set_param_int(slot, kParamRgbDirect, 0);
        }
        image_in_use_ = false;
    }
    UpdateScopeMenu();
    if (*get_config("REC") && !bmpPath) DispatchCommand(kRecordFrameCommand, nullptr);
    drawn_once = 1;
    update();
    return written;
}

void CPorla8View::SetCaption(const char* text) {
    QString caption;
    if (text) {
        caption = program_text(text);
    } else {
        char chart[400] = {0};
        api_chart_caption(chart_slot(), chart);
        std::string full = "PORLA 8.0   ";
        full += chart;
        if (full.size() > 179) full.resize(179);
        caption = program_text(full.c_str());
    }
    if (frame_) frame_->setWindowTitle(caption);
    set_main_window_title(caption.toStdString());
}

int CPorla8View::OnClockTick() {
    const int slot = chart_slot();
    if (rendering || tip_window || !chart_at(slot)) return 0;
    const unsigned clock_bits = unsigned(api_get_param_int(slot, kParamClockBits));
    if (clock_bits & kClockHoldNow) {
        const double hold_days = api_get_param_double(slot, kParamClockTolerance) / 86400.0;
        if (std::fabs(api_get_param_double(slot, kParamChartJd) - api_clock_jd(slot)) < hold_days)
            return 0;
    }
    if (api_time_step(slot) != 0) {
        force_bitmap = 1;
        Invalidate();
    } else {
        ensure_window_image();
        image_in_use_ = true;
        {
            QtDeviceContext window_dc(&window_image_);
            if (device_colour_count(&window_image_) < 0) api_set_param_int(slot, kParamRgbDirect, 1);
            api_animate_step(slot, &window_dc);
            api_set_param_int(slot, kParamRgbDirect, 0);
        }
        image_in_use_ = false;
        update();
    }
    return 0;
}

// ---- printing ---------------------------------------------------------------------------

PrintLayout print_layout(int dpx, int dpy, int width, int height, const int margins[4]) {
    PrintLayout l{};
    dpx = std::max(dpx, 1);
    dpy = std::max(dpy, 1);
    l.c = std::max(dpx, dpy);
    // The axis of the smaller resolution is stretched to c units per inch.
    l.logical_width = dpx < l.c ? int(int64_t(width) * l.c / dpx) : width;
    l.logical_height = dpy < l.c ? int(int64_t(height) * l.c / dpy) : height;
    // A margin narrower than the printer's own (the half inch the printable area is taken to
    // begin at) would put part of the chart off the paper: the chart keeps to the printable
    // area there.
    int m[4];
    for (int i = 0; i < 4; ++i) m[i] = std::max(margins[i], 50);
    l.x_offset = l.c * (m[0] - 50) / 100;
    l.y_offset = l.c * (m[1] - 50) / 100;
    l.chart_width = l.logical_width - l.c * (m[0] + m[2] - 100) / 100;
    l.chart_height = l.logical_height - l.c * (m[1] + m[3] - 100) / 100;
    return l;
}

bool CPorla8View::OnPreparePrinting(QPrinter* printer, bool ask_user) {
    printer->setFromTo(1, 1); // one page
    // The page takes the shape of the chart on the screen, as the PostScript page does: a
    // chart wider than high is printed across the page, of the field the window shows.
    printer->setPageOrientation(width() > height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!ask_user) return true;
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

// F1 in the printer's dialogs, which are the toolkit's, opens the page on printing.
constexpr const char* kPrintingHelpKey = "@PrintDlg";

void CPorla8View::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    const char* kept = current_help_key;
    current_help_key = kPrintingHelpKey;
    const bool chosen = OnPreparePrinting(&printer, true);
    current_help_key = kept;
    if (!chosen) return;
    RunPrintJob(&printer);
}

void CPorla8View::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    OnPreparePrinting(&printer, false);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { RunPrintJob(p); });
    const char* kept = current_help_key;
    current_help_key = kPrintingHelpKey;
    preview.exec();
    current_help_key = kept;
}

bool CPorla8View::PrintToPdf(const char* path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setOutputFileName(QString::fromLocal8Bit(path));
    OnPreparePrinting(&printer, false);
    return RunPrintJob(&printer);
}

bool CPorla8View::RunPrintJob(QPrinter* printer) {
    bool ok = false;
    {
        QtDeviceContext dc(static_cast<QPaintDevice*>(printer));
        if (dc.painter().isActive()) {
            OnBeginPrinting(printer);
            OnPrint(&dc, printer);
            OnEndPrinting(printer);
            ok = true;
        }
    }
    if (ok && printer->printerState() == QPrinter::Error) ok = false;
    if (!ok) {
        const char* t = api_text(1962);
        show_message_box(t && *t ? t : "The chart could not be printed.", "PORLA",
                         MB_OK_ONLY | MB_ICON_ERROR);
    }
    return ok;
}

// The chart on one page. The page is mapped so that one logical unit is 1/c inch on both
// axes (c = the larger printer resolution); the margins of parameter 73 are hundredths of an
// inch measured from the paper edge, and the printable area is taken to start half an inch in,
// so margins of 50 put the chart at the printable area's corner.
void CPorla8View::OnPrint(QtDeviceContext* dc, QPrinter* printer) {
    const int slot = chart_slot();
    if (!chart_at(slot)) return;
    const int dpx = printer->logicalDpiX(), dpy = printer->logicalDpiY();
    const int old_26 = api_get_param_int(slot, kParamStarSizeA);
    const int old_27 = api_get_param_int(slot, kParamStarSizeB);
    const double old_scale = api_get_param_double(slot, kParamProjectionScale);
    int margins[4] = {50, 50, 50, 50}; // left, top, right, bottom
    if (const int* m = static_cast<const int*>(api_param_address(slot, kParamMargins)))
        std::memcpy(margins, m, sizeof margins);
    if (busy) return;
    busy = 1;
    rendering = 1;

    const int W = printer->width(), H = printer->height();
    const PrintLayout layout = print_layout(dpx, dpy, W, H, margins);
    const int c = layout.c;

    api_set_param_int(slot, kParamDpiAcross, dpx);
    api_set_param_int(slot, kParamDpiDown, dpy);
    api_set_param_int(slot, kParamStarSizeA, c * old_26 / 180 + 1);
    api_set_param_int(slot, kParamStarSizeB, c * old_27 / 180 + 1);
    api_set_param_int(slot, kParamOutputKind, 1);

    QPainter& p = dc->painter();
    // Isotropic: the same 1/c inch on both axes.
    p.setWindow(0, 0, layout.logical_width, layout.logical_height);
    p.setViewport(0, 0, W, H);
    const int chart_w = layout.chart_width, chart_h = layout.chart_height;
    api_set_chart_size(slot, chart_w, chart_h);
    const double new_scale = api_get_param_double(slot, kParamProjectionScale);
    api_set_param_double(slot, kParamPrintScale, old_scale != 0 ? new_scale / old_scale : 1.0);

    p.translate(layout.x_offset, layout.y_offset); // logical (0, 0) lands at the offsets
    dc->set_clip_rect(0, 0, chart_w + 1, chart_h + 1);

    const bool colour =
        (api_get_param_int(slot, kParamDisplayMode) & 1) && (printer->colorMode() == QPrinter::Color);
    api_set_param_int(slot, kParamColourCount, colour ? 16 : 2);
    if (colour) api_set_param_int(slot, kParamRgbDirect, 1);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    restore_start_dir();
    api_redraw(slot, dc);

    api_set_param_int(slot, kParamStarSizeA, old_26);
    api_set_param_int(slot, kParamStarSizeB, old_27);
    api_set_param_int(slot, kParamOutputKind, 0);
    api_set_param_int(slot, kParamRgbDirect, 0);
    api_set_param_double(slot, kParamPrintScale, 1.0);
    QApplication::restoreOverrideCursor();
    rendering = 0;
    busy = 0;
    Invalidate(); // the screen chart renders again at its own size
}
