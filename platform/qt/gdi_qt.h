// The Qt device context: the engine's DeviceContext (platform/gdi.h) drawn with QPainter on a
// QImage (Format_RGB32) or on any other paint device (a QPrinter). On an image the common
// primitives (width-one lines with their dash patterns, pixels, rows, fills, one-bit blits)
// write the pixels directly; the rest goes through QPainter. Colour words (red in the low
// byte) are swapped to Qt's 0xAARRGGBB here and nowhere else.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi.h"

// Makes sure a QGuiApplication exists (fonts need one); creates one for tools and tests.
void gdi_ensure_gui_application();

// A Format_RGB32 image of the size (at least 1 x 1), not filled. A large one lies in memory
// the kernel may back with 2 MB pages: an all-sky chart puts its star dots on rows all over
// the image, and with 4 KB pages nearly each of them missed the address cache.
QImage gdi_new_image(int width, int height);

// Qt colour of a colour word (red in the low byte), opaque.
inline QRgb gdi_qrgb(int rgb) {
    return 0xFF000000u | ((static_cast<unsigned>(rgb) & 0xFFu) << 16) |
           (static_cast<unsigned>(rgb) & 0xFF00u) | ((static_cast<unsigned>(rgb) >> 16) & 0xFFu);
}
// Colour word of a Qt colour.
inline int gdi_colour_word(QRgb q) {
    return static_cast<int>(((q >> 16) & 0xFFu) | (q & 0xFF00u) | ((q & 0xFFu) << 16));
}

class QtDeviceContext final : public DeviceContext {
  public:
    // An image of its own, filled black.
    QtDeviceContext(int width, int height);
    // Draws into the caller's image (converted to Format_RGB32 first when needed).
    explicit QtDeviceContext(QImage* image);
    // Draws on a printer or another paint device through QPainter only.
    explicit QtDeviceContext(QPaintDevice* device);
    ~QtDeviceContext() override;

    QImage& image() { return *image_; } // the image drawn on (image-backed contexts)
    QPainter& painter() { return painter_; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    int pixels_per_inch_y() const override;
    bool is_printer() const override { return !bits_; }

    GdiPen* select_pen(GdiPen* pen) override;
    GdiBrush* select_brush(GdiBrush* brush) override;
    int set_rop(int rop) override;
    void set_antialias(bool on) override;
    void set_clip_rect(int left, int top, int right, int bottom) override;
    void clear_clip() override;

    void move_to(int x, int y) override;
    void line_to(int x, int y) override;
    void polyline(const int (*points)[2], int count) override;
    void polygon(const int (*points)[2], int count) override;
    void fill_rect(int left, int top, int right, int bottom, const GdiBrush* brush) override;
    void pattern_fill(int x, int y, int w, int h, int op) override;

    void set_pixel(int x, int y, int rgb) override;
    void prefetch_pixel(int x, int y) const override {
        if (bits_ && static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(height_))
            __builtin_prefetch(bits_ + static_cast<size_t>(y) * stride_ + x, 1);
    }
    int get_pixel(int x, int y) const override;
    void set_rgb_row(int x, int y, int count, const uint8_t* rgb) override;
    void blit_mono(int x, int y, int w, int h, const uint8_t* bits, int stride, int rop) override;

    int set_text_colour(int rgb) override;
    int set_background_colour(int rgb) override;
    int set_background_transparent(bool transparent) override;
    const GdiFontDesc* select_font(const GdiFontDesc* font) override;
    bool can_make_font(const GdiFontDesc* font) const override;
    void current_face(char face[32]) const override;
    void text_out(int x, int y, const char* latin1, int len) override;
    void text_extent(const char* latin1, int len, int* w, int* h) const override;
    void text_metrics(int* average_width, int* height) const override;
    void flush() override {}

  private:
    // One character of a font as the inked pixels of its box, drawn once and then set from
    // the list (aliased text).
    struct GlyphMask {
        bool ready = false;
        int advance = 0;
        int x0 = 0, y0 = 0, w = 0, h = 0; // ink box relative to the pen position, cell top
        std::vector<std::pair<int16_t, int16_t>> cells; // inked (column, row) in the box, row by row
    };
    // The pixels a turned text inks, relative to its pen position, as aliased drawing on an
    // image sets them; keyed by angle and text.
    struct TurnedText {
        std::vector<std::pair<int16_t, int16_t>> ink;
    };
    // A character's glyph when the character is shaped alone: whether it is one glyph, and
    // which glyph of which face; blank when it has no outline and inks nothing upright (a
    // space), so that it inks nothing at any angle.
    struct AloneGlyph {
        bool ready = false;
        bool single = false;
        bool blank = false;
        quint32 index = 0;
        QRawFont face;
    };
    // Two characters shaped together: whether they are the two glyphs they are alone, on one
    // baseline, and how far the second's pen position lies from the first's (1/64 pixel,
    // kerning included).
    struct GlyphPair {
        bool ready = false;
        bool apart = false;
        int32_t step_x64 = 0;
    };
    // A text as laid out once: when every character is the glyph it is alone, at a pen
    // position of its own along the text (1/64 pixel, upright), a turned text is the union of
    // its characters, each drawn alone at its position and angle.
    struct TurnedLayout {
        bool by_glyph = false;
        std::vector<int32_t> pen_x64;
        std::vector<bool> blank;
    };
    // One character turned to an angle, anchored (kAnchoredGlyph) or at a pen position along
    // its text (1/64 pixel).
    static constexpr int32_t kAnchoredGlyph = INT32_MIN;
    struct TurnedGlyphKey {
        int escapement;
        int32_t pen_x64;
        unsigned char code;
        bool operator==(const TurnedGlyphKey&) const = default;
    };
    struct TurnedGlyphHash {
        size_t operator()(const TurnedGlyphKey& k) const {
            const uint64_t a = (static_cast<uint64_t>(static_cast<uint32_t>(k.escapement)) << 32) |
                               static_cast<uint32_t>(k.pen_x64);
            return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ k.code);
        }
    };
    struct FontEntry {
        GdiFontDesc desc;
        QFont font;
        std::string family; // the font's family in Latin-1, asked for before every turned text
        std::unique_ptr<QFontMetrics> metrics;
        GlyphMask glyphs[256];
        std::unordered_map<std::string, TurnedText> turned;
        AloneGlyph alone[256];
        std::unordered_map<uint16_t, GlyphPair> pairs;
        std::unordered_map<std::string, TurnedLayout> layouts;
        std::unordered_map<TurnedGlyphKey, TurnedText, TurnedGlyphHash> turned_glyphs;
    };

    void start(QPaintDevice* device);
    void sync_painter();
    void plot(int x, int y, QRgb q);
    void draw_thin_line(int x0, int y0, int x1, int y1);
    FontEntry& font_entry() const;
    const GlyphMask& glyph(FontEntry& fe, unsigned char c) const;
    const TurnedText& turned_text(FontEntry& fe, const char* latin1, int len) const;
    const AloneGlyph& alone_glyph(FontEntry& fe, unsigned char c) const;
    const GlyphPair& glyph_pair(FontEntry& fe, unsigned char first, unsigned char second) const;
    const TurnedLayout& turned_layout(FontEntry& fe, const char* latin1, int len) const;
    const TurnedText& turned_glyph(FontEntry& fe, unsigned char c, const QPointF* at_pen) const;
    QImage& turn_scratch(int size) const;
    QPainter& turn_painter(QImage& scratch, const FontEntry& fe, int dx, int dy) const;
    void clear_scratch_box(int col0, int col1, int row0, int row1) const;
    void take_scratch_ink(int col0, int col1, int row0, int row1, int dx, int dy, TurnedText& t) const;
    QString to_qstring(const char* latin1, int len) const;
    bool in_clip(int x, int y) const {
        return x >= clip_l_ && x < clip_r_ && y >= clip_t_ && y < clip_b_;
    }

    std::unique_ptr<QImage> own_image_;
    // The scratch image turned texts are drawn on, kept from one to the next and grown as a
    // text needs (only its top-left square of the text's size is used).
    mutable std::unique_ptr<QImage> turn_scratch_;
    // The painter kept open on the scratch image from one turned text to the next (it is
    // ended before the image is replaced, and goes before it).
    mutable std::unique_ptr<QPainter> turn_painter_;
    // One row of blank pixels to compare scratch rows with.
    mutable std::vector<uint32_t> blank_row_;
    QImage* image_ = nullptr;
    QPainter painter_;
    uint32_t* bits_ = nullptr; // image pixels, null on other devices
    int stride_ = 0;           // pixels per image row
    int width_ = 0, height_ = 0;

    GdiPen pen_{};
    GdiPen* pen_ptr_ = nullptr;
    GdiBrush brush_{};
    GdiBrush* brush_ptr_ = nullptr;
    static GdiBrush* stock_white_brush();
    int rop_ = GDI_ROP_COPY;
    bool antialias_ = false;
    int clip_l_ = 0, clip_t_ = 0, clip_r_ = 0, clip_b_ = 0;
    bool clipped_ = false;
    int cur_x_ = 0, cur_y_ = 0;
    int dash_index_ = 0, dash_left_ = 0; // dash phase of width-one pens, reset by move_to
    int text_rgb_ = 0, bk_rgb_ = 0xFFFFFF;
    bool bk_transparent_ = false;
    GdiFontDesc font_desc_{};
    const GdiFontDesc* font_ptr_ = nullptr;
    bool painter_dirty_ = true;
    mutable std::vector<std::unique_ptr<FontEntry>> fonts_; // recently used, newest last
};
