// QPainter device context (see gdi_qt.h). Direct pixel paths on images: width-one lines with
// the device dash patterns, pixels, rows, rectangle fills and one-bit blits, in copy or
// exclusive-or mode. Wide lines, polygons and text go through QPainter, whose raster
// operation follows the same copy/exclusive-or setting.
#include "platform/qt/gdi_qt.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <cwchar>

namespace {

static_assert(sizeof(wchar_t) == sizeof(uint32_t), "fills write image words through wmemset");

// Dash patterns of width-one pens in pixels, drawn and gap alternately.
struct Dashes {
    int count;
    int len[8];
};

Dashes dashes_of(const GdiPen& pen) {
    switch (pen.style) {
    case GDI_PEN_DASH:
        return {2, {18, 6}};
    case GDI_PEN_DOT:
        return {2, {3, 3}};
    case GDI_PEN_DASH_DOT:
        return {4, {9, 6, 3, 6}};
    case GDI_PEN_DASH_DOT_DOT:
        return {6, {9, 3, 3, 3, 3, 3}};
    case GDI_PEN_ALTERNATE:
        return {2, {1, 1}};
    case GDI_PEN_USER:
        if (pen.dash_count > 0) {
            Dashes d{pen.dash_count, {}};
            for (int i = 0; i < pen.dash_count; ++i)
                d.len[i] = pen.dashes[i];
            return d;
        }
        return {0, {}};
    default:
        return {0, {}}; // solid
    }
}

// Latin letters of the symbol font layout to the Greek letters they show.
QChar symbol_char(unsigned char c) {
    static const char16_t lower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                       u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                       u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
    static const char16_t upper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                       u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                       u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
    if (c >= 'a' && c <= 'z') return QChar(lower[c - 'a']);
    if (c >= 'A' && c <= 'Z') return QChar(upper[c - 'A']);
    return QChar(c);
}

int g_app_argc = 1;
char g_app_name[] = "porla8";
char* g_app_argv[] = {g_app_name, nullptr};

} // namespace

void gdi_ensure_gui_application() {
    if (QGuiApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* app = new QGuiApplication(g_app_argc, g_app_argv);
    (void)app;
}

// ---------------------------------------------------------------------------------------------

QImage gdi_new_image(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    constexpr size_t kLargePage = size_t{2} << 20;
    const size_t line = static_cast<size_t>(width) * 4; // what Qt gives a Format_RGB32 row
    const size_t bytes = line * static_cast<size_t>(height);
    if (bytes < kLargePage) return QImage(width, height, QImage::Format_RGB32);
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (!memory) return QImage(width, height, QImage::Format_RGB32);
    madvise(memory, rounded, MADV_HUGEPAGE); // only advice: small pages still work
    QImage image(
        static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(line), QImage::Format_RGB32,
        [](void* m) { std::free(m); }, memory);
    if (image.isNull()) {
        std::free(memory);
        return QImage(width, height, QImage::Format_RGB32);
    }
    return image;
}

QtDeviceContext::QtDeviceContext(int width, int height)
    : own_image_(std::make_unique<QImage>(gdi_new_image(width, height))) {
    own_image_->fill(0xFF000000u);
    image_ = own_image_.get();
    start(image_);
}

QtDeviceContext::QtDeviceContext(QImage* image) : image_(image) {
    if (image_->format() != QImage::Format_RGB32)
        *image_ = image_->convertToFormat(QImage::Format_RGB32);
    start(image_);
}

QtDeviceContext::QtDeviceContext(QPaintDevice* device) {
    start(device);
}

QtDeviceContext::~QtDeviceContext() {
    if (painter_.isActive()) painter_.end();
}

void QtDeviceContext::start(QPaintDevice* device) {
    if (image_) {
        bits_ = reinterpret_cast<uint32_t*>(image_->bits()); // before the painter holds it
        stride_ = static_cast<int>(image_->bytesPerLine() / 4);
    }
    width_ = device->width();
    height_ = device->height();
    clear_clip();
    pen_ = *gdi_default_pen();
    pen_ptr_ = gdi_default_pen();
    brush_ = GdiBrush{GDI_BRUSH_SOLID, 0xFFFFFF, {}};
    // A fresh device holds the stock white brush, as the old devices did: code that restores
    // "the brush it found" then restores this one, not a brush it deleted meanwhile.
    brush_ptr_ = stock_white_brush();
    painter_.begin(device);
    painter_dirty_ = true;
}

int QtDeviceContext::pixels_per_inch_y() const {
    const QPaintDevice* d = image_ ? static_cast<const QPaintDevice*>(image_) : painter_.device();
    return d ? d->logicalDpiY() : 96;
}

GdiPen* QtDeviceContext::select_pen(GdiPen* pen) {
    GdiPen* previous = pen_ptr_;
    if (!pen) return previous;
    pen_ = *pen; // a copy: a deleted pen that is still selected does no harm
    pen_ptr_ = pen;
    painter_dirty_ = true;
    return previous;
}

GdiBrush* QtDeviceContext::stock_white_brush() {
    static GdiBrush white{GDI_BRUSH_SOLID, 0xFFFFFF, {}};
    return &white;
}

GdiBrush* QtDeviceContext::select_brush(GdiBrush* brush) {
    GdiBrush* previous = brush_ptr_;
    if (!brush) return previous;
    brush_ = *brush;
    brush_ptr_ = brush;
    painter_dirty_ = true;
    return previous;
}

int QtDeviceContext::set_rop(int rop) {
    int previous = rop_;
    rop_ = rop;
    if (rop == GDI_ROP_XOR) antialias_ = false;
    painter_dirty_ = true;
    return previous;
}

void QtDeviceContext::set_antialias(bool on) {
    antialias_ = on && rop_ != GDI_ROP_XOR;
    painter_dirty_ = true;
}

void QtDeviceContext::set_clip_rect(int left, int top, int right, int bottom) {
    clip_l_ = std::clamp(left, 0, width_);
    clip_t_ = std::clamp(top, 0, height_);
    clip_r_ = std::clamp(right, clip_l_, width_);
    clip_b_ = std::clamp(bottom, clip_t_, height_);
    clipped_ = true;
    painter_dirty_ = true;
}

void QtDeviceContext::clear_clip() {
    clip_l_ = clip_t_ = 0;
    clip_r_ = width_;
    clip_b_ = height_;
    clipped_ = false;
    painter_dirty_ = true;
}

void QtDeviceContext::sync_painter() {
    if (!painter_dirty_ || !painter_.isActive()) return;
    painter_dirty_ = false;
    painter_.setCompositionMode(rop_ == GDI_ROP_XOR ? QPainter::RasterOp_SourceXorDestination
                                                    : QPainter::CompositionMode_SourceOver);
    painter_.setRenderHint(QPainter::Antialiasing, antialias_);
    painter_.setRenderHint(QPainter::TextAntialiasing, antialias_);
    if (clipped_)
        painter_.setClipRect(QRect(clip_l_, clip_t_, clip_r_ - clip_l_, clip_b_ - clip_t_));
    else
        painter_.setClipping(false);
    if (pen_.style == GDI_PEN_NULL) {
        painter_.setPen(Qt::NoPen);
    } else {
        // Wide pens draw solid, as device pens dash only at width one.
        QPen qpen(QColor::fromRgb(gdi_qrgb(pen_.rgb)));
        qpen.setWidth(pen_.width);
        qpen.setCapStyle(pen_.width > 1 ? Qt::RoundCap : Qt::FlatCap);
        qpen.setJoinStyle(Qt::RoundJoin);
        if (pen_.width <= 1) {
            Dashes d = dashes_of(pen_);
            if (d.count > 0) {
                QList<qreal> pattern;
                for (int i = 0; i < d.count; ++i)
                    pattern.append(d.len[i]);
                qpen.setDashPattern(pattern);
            }
            qpen.setCosmetic(true);
        }
        painter_.setPen(qpen);
    }
    if (brush_.kind == GDI_BRUSH_HOLLOW) {
        painter_.setBrush(Qt::NoBrush);
    } else if (brush_.kind == GDI_BRUSH_PATTERN) {
        QImage tile(8, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y,
                              (brush_.pattern[y] & (0x80 >> x)) ? gdi_qrgb(brush_.rgb)
                              : bk_transparent_                 ? 0u
                                                                : gdi_qrgb(bk_rgb_));
        painter_.setBrush(QBrush(tile));
    } else {
        painter_.setBrush(QColor::fromRgb(gdi_qrgb(brush_.rgb)));
    }
}

// ---------------------------------------------------------------------------------------------
// Pixels

inline void QtDeviceContext::plot(int x, int y, QRgb q) {
    if (!in_clip(x, y)) return;
    uint32_t& p = bits_[static_cast<size_t>(y) * stride_ + x];
    if (rop_ == GDI_ROP_XOR)
        p ^= (q & 0xFFFFFFu);
    else
        p = q;
}

void QtDeviceContext::set_pixel(int x, int y, int rgb) {
    if (bits_) {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(height_) &&
            (!clipped_ || in_clip(x, y)))
            bits_[static_cast<size_t>(y) * stride_ + x] = gdi_qrgb(rgb);
        return;
    }
    sync_painter();
    painter_.save();
    painter_.setPen(QColor::fromRgb(gdi_qrgb(rgb)));
    painter_.drawPoint(x, y);
    painter_.restore();
}

int QtDeviceContext::get_pixel(int x, int y) const {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    return gdi_colour_word(bits_[static_cast<size_t>(y) * stride_ + x]);
}

void QtDeviceContext::set_rgb_row(int x, int y, int count, const uint8_t* rgb) {
    if (count <= 0) return;
    if (bits_) {
        if (y < clip_t_ || y >= clip_b_) return;
        int from = std::max(x, clip_l_), to = std::min(x + count, clip_r_);
        uint32_t* row = bits_ + static_cast<size_t>(y) * stride_;
        for (int i = from; i < to; ++i) {
            const uint8_t* p = rgb + 3 * (i - x);
            row[i] = 0xFF000000u | (static_cast<uint32_t>(p[0]) << 16) |
                     (static_cast<uint32_t>(p[1]) << 8) | p[2];
        }
        return;
    }
    QImage line(count, 1, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i)
        line.setPixel(i, 0, qRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    sync_painter();
    painter_.drawImage(x, y, line);
}

void QtDeviceContext::blit_mono(int x, int y, int w, int h, const uint8_t* bits, int stride,
                                int rop) {
    QRgb ink = gdi_qrgb(text_rgb_), paper = gdi_qrgb(bk_rgb_);
    if (bits_) {
        int saved = rop_;
        rop_ = rop;
        for (int r = 0; r < h; ++r) {
            const uint8_t* row = bits + static_cast<size_t>(r) * stride;
            for (int c = 0; c < w; ++c) {
                bool set = (row[c >> 3] & (0x80 >> (c & 7))) != 0;
                if (set && bk_transparent_) continue;
                plot(x + c, y + r, set ? paper : ink);
            }
        }
        rop_ = saved;
        return;
    }
    QImage cell(w, h, QImage::Format_ARGB32);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            bool set = (bits[static_cast<size_t>(r) * stride + (c >> 3)] & (0x80 >> (c & 7))) != 0;
            cell.setPixel(c, r, set ? (bk_transparent_ ? 0u : paper) : ink);
        }
    sync_painter();
    painter_.save();
    painter_.setCompositionMode(rop == GDI_ROP_XOR ? QPainter::RasterOp_SourceXorDestination
                                                   : QPainter::CompositionMode_SourceOver);
    painter_.drawImage(x, y, cell);
    painter_.restore();
}

// ---------------------------------------------------------------------------------------------
// Lines and fills

void QtDeviceContext::move_to(int x, int y) {
    cur_x_ = x;
    cur_y_ = y;
    dash_index_ = 0;
    dash_left_ = 0;
}

void QtDeviceContext::draw_thin_line(int x0, int y0, int x1, int y1) {
    // Bresenham from (x0, y0) up to but not including (x1, y1); the dash phase runs on
    // across the line-tos of one move-to.
    QRgb q = gdi_qrgb(pen_.rgb);
    if (y0 == y1 && rop_ == GDI_ROP_COPY &&
        (pen_.style == GDI_PEN_SOLID || pen_.style == GDI_PEN_INSIDE_FRAME) && y0 >= clip_t_ &&
        y0 < clip_b_) {
        // Horizontal runs (disc rows, fills) are the commonest lines of all.
        int from = x1 > x0 ? x0 : x1 + 1, to = x1 > x0 ? x1 : x0 + 1;
        from = std::max(from, clip_l_);
        to = std::min(to, clip_r_);
        uint32_t* row = bits_ + static_cast<size_t>(y0) * stride_;
        for (int i = from; i < to; ++i)
            row[i] = q;
        return;
    }
    Dashes d = dashes_of(pen_);
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    if (d.count == 0) {
        // Whole line inside the clip box: no test per pixel.
        bool inside = in_clip(x0, y0) && in_clip(x1, y1);
        if (inside && rop_ == GDI_ROP_COPY) {
            if (dy == 0) {
                int from = x1 > x0 ? x0 : x1 + 1, to = x1 > x0 ? x1 - 1 : x0;
                uint32_t* row = bits_ + static_cast<size_t>(y0) * stride_;
                for (int i = from; i <= to; ++i)
                    row[i] = q;
                return;
            }
            while (x != x1 || y != y1) {
                bits_[static_cast<size_t>(y) * stride_ + x] = q;
                int e2 = 2 * err;
                if (e2 >= dy) err += dy, x += sx;
                if (e2 <= dx) err += dx, y += sy;
            }
            return;
        }
        while (x != x1 || y != y1) {
            plot(x, y, q);
            int e2 = 2 * err;
            if (e2 >= dy) err += dy, x += sx;
            if (e2 <= dx) err += dx, y += sy;
        }
        return;
    }
    while (x != x1 || y != y1) {
        if (dash_left_ <= 0) {
            dash_index_ %= d.count;
            dash_left_ = d.len[dash_index_];
        }
        if ((dash_index_ & 1) == 0) plot(x, y, q);
        if (--dash_left_ == 0) {
            dash_index_ = (dash_index_ + 1) % d.count;
            dash_left_ = d.len[dash_index_];
        }
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

void QtDeviceContext::line_to(int x, int y) {
    if (pen_.style != GDI_PEN_NULL) {
        if (bits_ && pen_.width <= 1 && !antialias_) {
            draw_thin_line(cur_x_, cur_y_, x, y);
        } else {
            sync_painter();
            painter_.drawLine(cur_x_, cur_y_, x, y);
        }
    }
    cur_x_ = x;
    cur_y_ = y;
}

void QtDeviceContext::polyline(const int (*points)[2], int count) {
    if (count <= 0) return;
    move_to(points[0][0], points[0][1]);
    for (int i = 1; i < count; ++i)
        line_to(points[i][0], points[i][1]);
}

void QtDeviceContext::polygon(const int (*points)[2], int count) {
    if (count < 2) return;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i][0], points[i][1]);
    sync_painter();
    painter_.drawPolygon(poly, Qt::OddEvenFill);
}

void QtDeviceContext::fill_rect(int left, int top, int right, int bottom, const GdiBrush* brush) {
    if (!brush || brush->kind == GDI_BRUSH_HOLLOW || right <= left || bottom <= top) return;
    if (bits_ && brush->kind == GDI_BRUSH_SOLID) {
        QRgb q = gdi_qrgb(brush->rgb);
        int x0 = std::max(left, clip_l_), x1 = std::min(right, clip_r_);
        int y0 = std::max(top, clip_t_), y1 = std::min(bottom, clip_b_);
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = bits_ + static_cast<size_t>(y) * stride_;
            if (rop_ == GDI_ROP_XOR)
                for (int x = x0; x < x1; ++x)
                    row[x] ^= (q & 0xFFFFFFu);
            else if (x1 > x0) // the C library's word fill: a plain loop took 1 ms per clear
                wmemset(reinterpret_cast<wchar_t*>(row + x0), static_cast<wchar_t>(q),
                        static_cast<size_t>(x1 - x0));
        }
        return;
    }
    GdiBrush saved = brush_;
    GdiBrush* saved_ptr = brush_ptr_;
    brush_ = *brush;
    painter_dirty_ = true;
    sync_painter();
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.drawRect(QRect(left, top, right - left, bottom - top));
    painter_.restore();
    brush_ = saved;
    brush_ptr_ = saved_ptr;
    painter_dirty_ = true;
}

void QtDeviceContext::pattern_fill(int x, int y, int w, int h, int op) {
    if (w <= 0 || h <= 0) return;
    if (op == GDI_PATCOPY) {
        fill_rect(x, y, x + w, y + h, &brush_);
        return;
    }
    // Whiteness and blackness ignore the raster operation.
    GdiBrush b{GDI_BRUSH_SOLID, op == GDI_WHITENESS ? 0xFFFFFF : 0, {}};
    int saved = rop_;
    rop_ = GDI_ROP_COPY;
    painter_dirty_ = true;
    fill_rect(x, y, x + w, y + h, &b);
    rop_ = saved;
    painter_dirty_ = true;
}

// ---------------------------------------------------------------------------------------------
// Text

int QtDeviceContext::set_text_colour(int rgb) {
    int previous = text_rgb_;
    text_rgb_ = rgb & 0xFFFFFF;
    return previous;
}

int QtDeviceContext::set_background_colour(int rgb) {
    int previous = bk_rgb_;
    bk_rgb_ = rgb & 0xFFFFFF;
    painter_dirty_ = true;
    return previous;
}

int QtDeviceContext::set_background_transparent(bool transparent) {
    int previous = bk_transparent_ ? 1 : 0;
    bk_transparent_ = transparent;
    painter_dirty_ = true;
    return previous;
}

const GdiFontDesc* QtDeviceContext::select_font(const GdiFontDesc* font) {
    const GdiFontDesc* previous = font_ptr_;
    font_ptr_ = font;
    font_desc_ = font ? *font : GdiFontDesc{};
    return previous;
}

// Qt falls back to another family for any face it lacks; it can make no font only when
// the system has none at all.
bool QtDeviceContext::can_make_font(const GdiFontDesc* font) const {
    // Asked before every turned text; the family list is built anew at each call, and once
    // the system has a font it keeps one.
    static std::atomic<bool> have_fonts{false};
    if (!font) return false;
    if (!have_fonts.load(std::memory_order_relaxed) && !QFontDatabase::families().isEmpty())
        have_fonts.store(true, std::memory_order_relaxed);
    return have_fonts.load(std::memory_order_relaxed);
}

QtDeviceContext::FontEntry& QtDeviceContext::font_entry() const {
    // The entry's font, metrics and glyphs are those of the upright face: the angle of a
    // turned text is applied when it is drawn. Keyed without it, the labels along a curved
    // grid line, each at an angle of its own, share one entry instead of each making the
    // face and its glyphs anew.
    GdiFontDesc key = font_desc_;
    key.escapement = key.orientation = 0;
    for (auto it = fonts_.rbegin(); it != fonts_.rend(); ++it)
        if (std::memcmp(&(*it)->desc, &key, sizeof key) == 0) return **it;
    auto entry = std::make_unique<FontEntry>();
    entry->desc = key;
    QFont f;
    bool symbol = font_desc_.char_set == GDI_SYMBOL_CHARSET;
    if (font_desc_.face_name[0] && !(symbol && std::strcmp(font_desc_.face_name, "Symbol") == 0))
        f.setFamily(QString::fromLatin1(font_desc_.face_name));
    int h = std::abs(font_desc_.height);
    f.setPixelSize(h > 0 ? h : 13);
    if (font_desc_.weight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(font_desc_.weight, 100, 900)));
    f.setItalic(font_desc_.italic != 0);
    f.setUnderline(font_desc_.underline != 0);
    f.setStrikeOut(font_desc_.strike_out != 0);
    if (!antialias_) f.setStyleStrategy(QFont::NoAntialias);
    entry->font = f;
    entry->family = f.family().toLatin1().toStdString();
    entry->metrics = std::make_unique<QFontMetrics>(f, painter_.device());
    if (fonts_.size() >= 8) fonts_.erase(fonts_.begin());
    fonts_.push_back(std::move(entry));
    return *fonts_.back();
}

QString QtDeviceContext::to_qstring(const char* latin1, int len) const {
    if (font_desc_.char_set != GDI_SYMBOL_CHARSET) return QString::fromLatin1(latin1, len);
    QString s;
    s.reserve(len);
    for (int i = 0; i < len; ++i)
        s.append(symbol_char(static_cast<unsigned char>(latin1[i])));
    return s;
}

void QtDeviceContext::current_face(char face[32]) const {
    std::snprintf(face, 32, "%s", font_entry().family.c_str());
}

const QtDeviceContext::GlyphMask& QtDeviceContext::glyph(FontEntry& fe, unsigned char c) const {
    GlyphMask& g = fe.glyphs[c];
    if (g.ready) return g;
    g.ready = true;
    QString text(font_desc_.char_set == GDI_SYMBOL_CHARSET ? symbol_char(c) : QChar(c));
    g.advance = fe.metrics->horizontalAdvance(text);
    int h = fe.metrics->height() + 2, pad = h / 2 + 2;
    int w = g.advance + 2 * pad;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFF000000u);
    {
        QPainter p(&img);
        p.setFont(fe.font);
        p.setPen(Qt::white);
        p.drawText(pad, fe.metrics->ascent(), text);
    }
    int bx0 = w, by0 = h, bx1 = -1, by1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qGreen(img.pixel(x, y)) > 127) {
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
    if (bx1 < 0) return g; // a blank
    g.x0 = bx0 - pad;
    g.y0 = by0;
    g.w = bx1 - bx0 + 1;
    g.h = by1 - by0 + 1;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (qGreen(img.pixel(bx0 + x, by0 + y)) > 127) g.cells.emplace_back(x, y);
    return g;
}

QImage& QtDeviceContext::turn_scratch(int size) const {
    // One scratch image serves every turned text; only a box of it is cleared, drawn on and
    // read for each. Pixels beyond the box are never read, and what is left there from other
    // texts does not reach into it.
    if (!turn_scratch_ || turn_scratch_->width() < size || turn_scratch_->height() < size ||
        turn_scratch_->dotsPerMeterX() != image_->dotsPerMeterX() ||
        turn_scratch_->dotsPerMeterY() != image_->dotsPerMeterY()) {
        const int side = std::max(size, turn_scratch_ ? turn_scratch_->width() : 0);
        turn_painter_.reset();
        turn_scratch_ = std::make_unique<QImage>(side, side, QImage::Format_RGB32);
        turn_scratch_->setDotsPerMeterX(image_->dotsPerMeterX());
        turn_scratch_->setDotsPerMeterY(image_->dotsPerMeterY());
        blank_row_.assign(static_cast<size_t>(side), 0u);
    }
    return *turn_scratch_;
}

QPainter& QtDeviceContext::turn_painter(QImage& scratch, const FontEntry& fe, int dx, int dy) const {
    // Aliased white ink on the zeroed box, the pen's origin moved by (dx, dy) whole pixels and
    // the text turned by the font's escapement (tenths of a degree, anticlockwise on screen).
    if (!turn_painter_) turn_painter_ = std::make_unique<QPainter>(&scratch);
    QPainter& p = *turn_painter_;
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(fe.font);
    p.setPen(QColor::fromRgb(0xFFFFFFFFu));
    p.setBackgroundMode(Qt::TransparentMode);
    p.translate(dx, dy);
    p.rotate(-font_desc_.escapement / 10.0);
    return p;
}

void QtDeviceContext::clear_scratch_box(int col0, int col1, int row0, int row1) const {
    // Cleared to zero words: the aliased text's ink is the opaque pen copied whole, whatever
    // it lands on, and every other pixel stays zero. Written through the painter's own device:
    // bits() and scanLine() of the image would each ask for a private copy of the pixels
    // while a painter holds them.
    QImage& scratch = *turn_scratch_;
    const size_t box_bytes = sizeof(uint32_t) * static_cast<size_t>(std::max(0, col1 - col0));
    const qsizetype stride = scratch.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    auto* pixels = reinterpret_cast<uint32_t*>(const_cast<uchar*>(scratch.constBits()));
    for (int row = row0; row < row1; ++row) std::memset(pixels + row * stride + col0, 0, box_bytes);
}

void QtDeviceContext::take_scratch_ink(int col0, int col1, int row0, int row1, int dx, int dy,
                                       TurnedText& t) const {
    // The inked pixels of the box, each less (dx, dy).
    const QImage& scratch = *turn_scratch_;
    const size_t box_bytes = sizeof(uint32_t) * static_cast<size_t>(std::max(0, col1 - col0));
    const qsizetype stride = scratch.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    const auto* pixels = reinterpret_cast<const uint32_t*>(scratch.constBits());
    for (int row = row0; row < row1; ++row) {
        const uint32_t* line = pixels + row * stride;
        // Most rows hold no ink: told by one comparison with a blank row.
        if (std::memcmp(line + col0, blank_row_.data(), box_bytes) == 0) continue;
        for (int col = col0; col < col1; ++col)
            if ((line[col] & 0xFFFFFFu) != 0)
                t.ink.emplace_back(static_cast<int16_t>(col - dx), static_cast<int16_t>(row - dy));
    }
}

const QtDeviceContext::TurnedText& QtDeviceContext::turned_text(FontEntry& fe, const char* latin1,
                                                                 int len) const {
    // The whole text drawn at its angle, for a text whose characters cannot be drawn one by
    // one (turned_layout). The label is drawn once as the image path would draw it, on a
    // scratch image of the same format with the pen position at a whole pixel, and its inked
    // pixels are kept.
    std::string key = std::to_string(font_desc_.escapement) + ':';
    key.append(latin1, static_cast<size_t>(len));
    auto found = fe.turned.find(key);
    if (found != fe.turned.end()) return found->second;
    if (fe.turned.size() >= 2048) fe.turned.clear();
    TurnedText& t = fe.turned[key];
    const QString s = to_qstring(latin1, len);
    const int ascent = fe.metrics->ascent();
    // The box below only has to hold the text: the upright advances of its characters, one
    // pixel more each for any kerning, bound the shaped width without shaping the text twice.
    int w = 0;
    for (int i = 0; i < len; ++i) w += glyph(fe, static_cast<unsigned char>(latin1[i])).advance + 1;
    const int h = fe.metrics->height();
    const int reach = static_cast<int>(std::ceil(std::hypot(w, h))) + h + 4;
    const int size = 2 * reach + 1;
    QImage& scratch = turn_scratch(size);
    // The painter's turn of the text's cell widened by a line height on every side (side
    // bearings, accents): no ink falls outside it, so only its box in the square is cleared
    // and read.
    QTransform turn;
    turn.translate(reach, reach);
    turn.rotate(-font_desc_.escapement / 10.0);
    const QRectF reached = turn.mapRect(QRectF(-h, -h, w + 2.0 * h, 3.0 * h));
    const int col0 = std::max(0, static_cast<int>(std::floor(reached.left())) - 2);
    const int col1 = std::min(size, static_cast<int>(std::ceil(reached.right())) + 2);
    const int row0 = std::max(0, static_cast<int>(std::floor(reached.top())) - 2);
    const int row1 = std::min(size, static_cast<int>(std::ceil(reached.bottom())) + 2);
    clear_scratch_box(col0, col1, row0, row1);
    turn_painter(scratch, fe, reach, reach).drawText(0, ascent, s);
    take_scratch_ink(col0, col1, row0, row1, reach, reach, t);
    return t;
}

const QtDeviceContext::AloneGlyph& QtDeviceContext::alone_glyph(FontEntry& fe, unsigned char c) const {
    AloneGlyph& a = fe.alone[c];
    if (a.ready) return a;
    a.ready = true;
    const char text = static_cast<char>(c);
    QTextLayout layout(to_qstring(&text, 1), fe.font, image_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1) {
        a.single = true;
        a.index = runs[0].glyphIndexes()[0];
        a.face = runs[0].rawFont();
        a.blank = a.face.pathForGlyph(a.index).isEmpty() && glyph(fe, c).cells.empty();
    }
    return a;
}

const QtDeviceContext::GlyphPair& QtDeviceContext::glyph_pair(FontEntry& fe, unsigned char first,
                                                               unsigned char second) const {
    GlyphPair& g = fe.pairs[static_cast<uint16_t>((first << 8) | second)];
    if (g.ready) return g;
    g.ready = true;
    const AloneGlyph& a = alone_glyph(fe, first);
    const AloneGlyph& b = alone_glyph(fe, second);
    if (!a.single || !b.single) return g;
    const char text[2] = {static_cast<char>(first), static_cast<char>(second)};
    QTextLayout layout(to_qstring(text, 2), fe.font, image_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) return g;
    const QList<quint32> indexes = runs[0].glyphIndexes();
    const QList<QPointF> positions = runs[0].positions();
    if (indexes.size() != 2 || positions.size() != 2 || indexes[0] != a.index || indexes[1] != b.index ||
        !(runs[0].rawFont() == a.face) || !(a.face == b.face) || positions[0].y() != positions[1].y())
        return g;
    const double step = (positions[1].x() - positions[0].x()) * 64.0;
    if (step != std::round(step) || std::fabs(step) > 1e6) return g;
    g.apart = true;
    g.step_x64 = static_cast<int32_t>(step);
    return g;
}

const QtDeviceContext::TurnedLayout& QtDeviceContext::turned_layout(FontEntry& fe, const char* latin1,
                                                                     int len) const {
    // Grid labels turn each to its own angle, and Qt keeps no glyph drawn at an angle for
    // long: a label drawn whole was shaped and rasterised again at nearly every redraw of a
    // moving chart. Its characters recur at a few angles, so a label is set from the pixels of
    // each character turned alone. That is exact when the text is one run of the glyphs its
    // characters have alone, on one baseline: aliased glyphs are inked one by one, each at its
    // own transformed pen position, so a character drawn alone at its pen position inks what
    // it inks within the text. The pen positions are laid out from the characters two by two
    // (each pair shaped once per font): the shaper moves a glyph only by what its neighbours
    // are, kerning pairs among them, and a pair that does not stay two glyphs of their own
    // (a ligature) leaves the text to be drawn whole.
    const std::string key(latin1, static_cast<size_t>(len));
    auto found = fe.layouts.find(key);
    if (found != fe.layouts.end()) return found->second;
    if (fe.layouts.size() >= 2048) fe.layouts.clear();
    TurnedLayout& t = fe.layouts[key];
    t.pen_x64.assign(static_cast<size_t>(len), 0);
    t.blank.assign(static_cast<size_t>(len), false);
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(latin1[i]);
        const AloneGlyph& a = alone_glyph(fe, c);
        bool apart = a.single;
        if (apart && i + 1 < len) {
            const GlyphPair& pair = glyph_pair(fe, c, static_cast<unsigned char>(latin1[i + 1]));
            apart = pair.apart;
            if (apart) t.pen_x64[static_cast<size_t>(i + 1)] = t.pen_x64[static_cast<size_t>(i)] + pair.step_x64;
        }
        if (!apart) {
            t.pen_x64.clear();
            t.blank.clear();
            return t;
        }
        t.blank[static_cast<size_t>(i)] = a.blank;
    }
    t.by_glyph = true;
    return t;
}

namespace {

// The whole pixel at which the aliased raster engine sets a glyph whose pen position (on the
// baseline, upright units) the turn takes to `at`: the column below the position and the
// nearest row.
std::pair<int, int> glyph_anchor(const QPointF& at) {
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y() + 0.5))};
}

// True when the turned pen position lies so near a pixel edge (a column's, or a row's middle)
// that how the engine's arithmetic rounds it, not its place, picks the pixel: the glyph is
// then drawn at that very position.
bool anchor_undecided(const QPointF& at) {
    constexpr double kNear = 1e-6;
    const double fx = at.x() - std::floor(at.x());
    const double fy = at.y() + 0.5 - std::floor(at.y() + 0.5);
    return fx < kNear || fx > 1 - kNear || fy < kNear || fy > 1 - kNear;
}

} // namespace

const QtDeviceContext::TurnedText& QtDeviceContext::turned_glyph(FontEntry& fe, unsigned char c,
                                                                  const QPointF* at_pen) const {
    // A glyph turned to an angle is the same image wherever it is set; only its anchor moves
    // (glyph_anchor). Its pixels are kept relative to the anchor, once per angle and character,
    // from a drawing at a pen position whose anchor is decided. With `at_pen`, the glyph is
    // drawn at that pen position (upright units) and kept relative to the text's origin.
    const int32_t pen_x64 = at_pen ? static_cast<int32_t>(std::lround(at_pen->x() * 64)) : kAnchoredGlyph;
    const TurnedGlyphKey key{font_desc_.escapement, pen_x64, c};
    auto found = fe.turned_glyphs.find(key);
    if (found != fe.turned_glyphs.end()) return found->second;
    if (fe.turned_glyphs.size() >= 8192) fe.turned_glyphs.clear();
    TurnedText& t = fe.turned_glyphs[key];
    const int ascent = fe.metrics->ascent();
    const int h = fe.metrics->height();
    const int advance = glyph(fe, c).advance;
    QTransform turn;
    turn.rotate(-font_desc_.escapement / 10.0);
    double pen_x = at_pen ? at_pen->x() : 0.0;
    if (!at_pen)
        for (int k = 1; k < 64 && anchor_undecided(turn.map(QPointF(pen_x, ascent))); ++k) pen_x = k / 64.0;
    // The character's cell widened by a line height on every side (side bearings, accents)
    // and turned: no ink falls outside it. The scratch image is moved by whole pixels to bring
    // the box to its top left; whole pixels move the ink alike.
    const QRectF reached = turn.mapRect(QRectF(pen_x - h, -h, advance + 2.0 * h, 3.0 * h));
    const int dx = 2 - static_cast<int>(std::floor(reached.left()));
    const int dy = 2 - static_cast<int>(std::floor(reached.top()));
    const int col1 = static_cast<int>(std::ceil(reached.right())) + dx + 2;
    const int row1 = static_cast<int>(std::ceil(reached.bottom())) + dy + 2;
    QImage& scratch = turn_scratch(std::max(col1, row1));
    clear_scratch_box(0, col1, 0, row1);
    {
        QPainter& p = turn_painter(scratch, fe, dx, dy);
        // The glyph the character is alone (turned_layout sets no other this way), drawn as a
        // run of its own: nothing is shaped again.
        const AloneGlyph& a = alone_glyph(fe, c);
        QGlyphRun run;
        run.setRawFont(a.face);
        run.setGlyphIndexes({a.index});
        run.setPositions({QPointF(0, 0)});
        p.drawGlyphRun(QPointF(pen_x, ascent), run);
    }
    const auto [ax, ay] = at_pen ? std::pair<int, int>{0, 0} : glyph_anchor(turn.map(QPointF(pen_x, ascent)));
    take_scratch_ink(0, col1, 0, row1, dx + ax, dy + ay, t);
    return t;
}

void QtDeviceContext::text_out(int x, int y, const char* latin1, int len) {
    if (len <= 0) return;
    FontEntry& fe = font_entry();
    if (bits_ && !antialias_ && font_desc_.escapement == 0) {
        // Aliased text on an image: cached one-bit glyphs in the text colour, in copy or
        // exclusive-or mode like every other primitive.
        if (!bk_transparent_) {
            int w = 0, h = 0;
            text_extent(latin1, len, &w, &h);
            GdiBrush paper{GDI_BRUSH_SOLID, bk_rgb_, {}};
            int saved = rop_;
            rop_ = GDI_ROP_COPY;
            fill_rect(x, y, x + w, y + h, &paper);
            rop_ = saved;
        }
        QRgb ink = gdi_qrgb(text_rgb_);
        for (int i = 0; i < len; ++i) {
            const GlyphMask& g = glyph(fe, static_cast<unsigned char>(latin1[i]));
            const int gx = x + g.x0, gy = y + g.y0;
            if (rop_ != GDI_ROP_XOR && gx >= clip_l_ && gy >= clip_t_ && gx + g.w <= clip_r_ &&
                gy + g.h <= clip_b_) {
                // The glyph's box inside the clip: its inked pixels are set without a test each.
                uint32_t* box = bits_ + static_cast<size_t>(gy) * stride_ + gx;
                for (const auto& [c, r] : g.cells) box[static_cast<size_t>(r) * stride_ + c] = ink;
            } else {
                for (const auto& [c, r] : g.cells) plot(gx + c, gy + r, ink);
            }
            x += g.advance;
        }
        return;
    }
    if (bits_ && !antialias_ && font_desc_.escapement != 0 && bk_transparent_ && rop_ != GDI_ROP_XOR) {
        const QRgb ink = gdi_qrgb(text_rgb_);
        const TurnedLayout& layout = turned_layout(fe, latin1, len);
        if (!layout.by_glyph) {
            for (const auto& [dx, dy] : turned_text(fe, latin1, len).ink) plot(x + dx, y + dy, ink);
            return;
        }
        QTransform turn;
        turn.rotate(-font_desc_.escapement / 10.0);
        const int ascent = fe.metrics->ascent();
        for (size_t i = 0; i < static_cast<size_t>(len); ++i) {
            if (layout.blank[i]) continue;
            const QPointF pen(layout.pen_x64[i] / 64.0, ascent);
            const QPointF at = turn.map(pen);
            const unsigned char c = static_cast<unsigned char>(latin1[i]);
            if (anchor_undecided(at)) {
                for (const auto& [dx, dy] : turned_glyph(fe, c, &pen).ink) plot(x + dx, y + dy, ink);
                continue;
            }
            const auto [ax, ay] = glyph_anchor(at);
            for (const auto& [dx, dy] : turned_glyph(fe, c, nullptr).ink) plot(x + ax + dx, y + ay + dy, ink);
        }
        return;
    }
    QString s = to_qstring(latin1, len);
    sync_painter();
    painter_.save();
    painter_.setFont(fe.font);
    painter_.setPen(QColor::fromRgb(gdi_qrgb(text_rgb_)));
    painter_.setBackgroundMode(bk_transparent_ ? Qt::TransparentMode : Qt::OpaqueMode);
    painter_.setBackground(QColor::fromRgb(gdi_qrgb(bk_rgb_)));
    int ascent = fe.metrics->ascent();
    if (font_desc_.escapement != 0) {
        painter_.translate(x, y);
        painter_.rotate(-font_desc_.escapement / 10.0);
        painter_.drawText(0, ascent, s);
    } else {
        painter_.drawText(x, y + ascent, s);
    }
    painter_.restore();
}

void QtDeviceContext::text_extent(const char* latin1, int len, int* w, int* h) const {
    FontEntry& fe = font_entry();
    int width = 0;
    for (int i = 0; i < len; ++i)
        width += glyph(fe, static_cast<unsigned char>(latin1[i])).advance;
    if (w) *w = width;
    if (h) *h = fe.metrics->height();
}

void QtDeviceContext::text_metrics(int* average_width, int* height) const {
    const FontEntry& fe = font_entry();
    if (average_width) *average_width = fe.metrics->averageCharWidth();
    if (height) *height = fe.metrics->height();
}
