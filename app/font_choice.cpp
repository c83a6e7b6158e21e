// The font choices of the chart text (screen and printer).
#include "app/font_choice.h"

#include <QApplication>
#include <QFontDialog>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/porla8_view.h"
#include "app/window_state.h"
#include "engine/draw/draw_surface.h"
#include "platform/gdi.h"
#include "platform/qt/gdi_qt.h"

namespace {

bool unset(const GdiFontDesc& record) {
    static const GdiFontDesc zero{};
    return std::memcmp(&record, &zero, sizeof zero) == 0;
}

// Runs the font dialog on `font`; true and the chosen font on OK.
bool run_font_dialog(QWidget* parent, QFont* font) {
    QFontDialog dialog(*font, parent);
    dialog.setWindowTitle("PORLA");
    if (dialog.exec() != QDialog::Accepted) return false;
    *font = dialog.selectedFont();
    return true;
}

} // namespace

// A font record as Qt's font: `points` says whether the record's height is in points (the
// printer font) or in pixels (the screen font; a negative height is the character height).
static QFont font_from_record(const GdiFontDesc& record, bool points) {
    QFont f;
    if (record.face_name[0]) f.setFamily(QString::fromLatin1(record.face_name));
    const int h = std::abs(record.height);
    if (h > 0) {
        if (points) f.setPointSize(h);
        else f.setPixelSize(h);
    }
    if (record.weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(record.weight, 100, 900)));
    f.setItalic(record.italic != 0);
    f.setUnderline(record.underline != 0);
    f.setStrikeOut(record.strike_out != 0);
    return f;
}

// Qt's font into the record's face, height, weight and style; `pixels_per_point` turns a
// point size into pixels when the record holds pixels (0: the record holds points).
static void font_into_record(const QFont& font, double pixels_per_point, GdiFontDesc* record) {
    std::snprintf(record->face_name, sizeof record->face_name, "%s",
                  font.family().toLatin1().constData());
    if (pixels_per_point > 0) {
        // The character height in pixels, as the screen's text output takes it.
        const int pixels = font.pixelSize() > 0
                               ? font.pixelSize()
                               : int(std::lround(font.pointSizeF() * pixels_per_point));
        record->height = -std::max(pixels, 1);
    } else {
        const double pts = font.pointSizeF() > 0 ? font.pointSizeF()
                                                 : font.pixelSize() * 72.0 / 96.0;
        record->height = std::max(int(std::lround(pts)), 1);
    }
    record->weight = font.weight();
    record->italic = font.italic() ? 1 : 0;
    record->underline = font.underline() ? 1 : 0;
    record->strike_out = font.strikeOut() ? 1 : 0;
    if (!record->out_precision) record->out_precision = 7;
    if (!record->quality) record->quality = 2;
}

void apply_chart_fonts() {
    set_outline_font(0, unset(window_state.chart_font) ? nullptr : &window_state.chart_font);
    set_outline_font(1, unset(window_state.printer_font) ? nullptr : &window_state.printer_font);
}

int choose_screen_font(QWidget* view) {
    GdiFontDesc& record = window_state.chart_font;
    if (unset(record)) {
        QImage probe(8, 8, QImage::Format_RGB32);
        QtDeviceContext dc(&probe);
        fill_logfont_from_dc(&dc, &record);
    }
    QFont font = font_from_record(record, false);
    if (!run_font_dialog(view, &font)) return 0;
    const double dpi = view ? view->logicalDpiY() : 96.0;
    font_into_record(font, dpi / 72.0, &record);
    apply_chart_fonts();
    return 1;
}

int choose_printer_font(QWidget* parent) {
    GdiFontDesc& record = window_state.printer_font;
    // An unset record starts from the default font in points: the printer's device font
    // height is in printer pixels, which taken as points would give a font several times
    // too large.
    if (unset(record)) font_into_record(QApplication::font(), 0, &record);
    QFont font = font_from_record(record, true);
    if (!run_font_dialog(parent, &font)) return 0;
    font_into_record(font, 0, &record);
    apply_chart_fonts();
    return 0;
}
