// BMP files and packed DIB blocks of rendered charts (see chart_bmp.h).
#include "app/chart_bmp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/data_files.h"
#include "platform/paths.h"

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The 40-byte information header.
void fill_info_header(uint8_t* h, int width, int height, int bits, uint32_t image_size,
                      uint32_t colours_used) {
    std::memset(h, 0, 40);
    put32(h, 40);
    put32(h + 4, uint32_t(width));
    put32(h + 8, uint32_t(height)); // positive: rows are stored bottom first
    put16(h + 12, 1);
    put16(h + 14, uint32_t(bits));
    put32(h + 16, 0); // uncompressed
    put32(h + 20, image_size);
    put32(h + 32, colours_used);
}

// The image in the form its rows are read from: indexed for 1 to 8 bits, RGB555 for 16,
// RGB888 for 24, RGB32 for 32.
QImage source_for(const QImage& image, int bits) {
    switch (bits) {
    case 1:
        return image.format() == QImage::Format_Mono ? image
                                                     : image.convertToFormat(QImage::Format_Mono);
    case 4:
    case 8:
        return image.format() == QImage::Format_Indexed8
                   ? image
                   : image.convertToFormat(QImage::Format_Indexed8);
    case 16:
        return image.convertToFormat(QImage::Format_RGB555);
    case 24:
        return image.convertToFormat(QImage::Format_RGB888);
    case 32:
        return image.convertToFormat(QImage::Format_RGB32);
    default:
        return {};
    }
}

// Palette entries (blue, green, red, 0) of an indexed source: 2^bits of them.
void fill_palette(const QImage& source, int bits, uint8_t* out) {
    int entries = 1 << bits;
    std::memset(out, 0, size_t(4) * entries);
    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < entries && i < table.size(); ++i) {
        out[4 * i] = uint8_t(qBlue(table[i]));
        out[4 * i + 1] = uint8_t(qGreen(table[i]));
        out[4 * i + 2] = uint8_t(qRed(table[i]));
    }
}

// One row of the source, `bits` per pixel, into `out` (the padded row size, zero-filled).
void pack_row(const QImage& source, int y, int bits, uint8_t* out) {
    const int w = source.width();
    const uchar* line = source.constScanLine(y);
    switch (bits) {
    case 1:
        std::memcpy(out, line, size_t((w + 7) / 8)); // Qt's Mono is most significant bit first
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            out[x / 2] |= uint8_t((line[x] & 15) << (x % 2 ? 0 : 4));
        break;
    case 8:
        std::memcpy(out, line, size_t(w));
        break;
    case 16: // 5-5-5, little-endian
        std::memcpy(out, line, size_t(2) * w);
        break;
    case 24: // Qt's RGB888 is red first; a DIB stores blue first
        for (int x = 0; x < w; ++x) {
            out[3 * x] = line[3 * x + 2];
            out[3 * x + 1] = line[3 * x + 1];
            out[3 * x + 2] = line[3 * x];
        }
        break;
    case 32: {
        const QRgb* px = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < w; ++x) {
            out[4 * x] = uint8_t(qBlue(px[x]));
            out[4 * x + 1] = uint8_t(qGreen(px[x]));
            out[4 * x + 2] = uint8_t(qRed(px[x]));
            out[4 * x + 3] = 0;
        }
        break;
    }
    }
}

// A 16-bit 5-5-5 row widened in place, from the end backwards, to blue, green, red bytes
// whose low three bits are 0.
void widen_555_row(uint8_t* row, int width) {
    for (int x = width - 1; x >= 0; --x) {
        unsigned p = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
        row[3 * x] = uint8_t((p << 3) & 0xFF);
        row[3 * x + 1] = uint8_t((p >> 2) & 0xF8);
        row[3 * x + 2] = uint8_t((p >> 7) & 0xF8);
    }
}

int depth_of(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return 8;
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
    case QImage::Format_RGB444:
        return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 24;
    default:
        return 32;
    }
}

} // namespace

bool write_chart_bmp(const QImage& bitmap, const char* path) {
    if (bitmap.isNull() || !path || !*path) return false;
    const int bits = depth_of(bitmap);
    const int written_bits = bits == 16 ? 24 : bits; // a 16-bit bitmap is written as 24-bit
    const int entries = bits < 9 ? 1 << bits : 0;
    const int w = bitmap.width(), h = bitmap.height();
    const int row_size = dib_row_size(written_bits, w);
    const QImage source = source_for(bitmap, bits);

    const uint32_t offset = 54 + 4u * entries;
    uint8_t header[54 + 4 * 256];
    std::memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, uint32_t(row_size) * uint32_t(h) + offset);
    put32(header + 10, offset);
    fill_info_header(header + 14, w, h, written_bits, uint32_t(row_size) * uint32_t(h), 0);
    if (entries) fill_palette(source, bits, header + 54);

    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, path, true);
    if (!f) return false;
    bool ok = std::fwrite(header, 1, offset, f) == offset;
    // Room for a 16-bit row widened to 24 bits.
    std::vector<uint8_t> row(size_t(dib_row_size(written_bits, w)) + 4);
    for (int y = h - 1; ok && y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        pack_row(source, y, bits, row.data());
        if (bits == 16) widen_555_row(row.data(), w);
        ok = std::fwrite(row.data(), 1, size_t(row_size), f) == size_t(row_size);
    }
    if (!ok) {
        abandon_rewrite(rewrite);
        return false;
    }
    return finish_rewrite(rewrite) == 0;
}

std::vector<uint8_t> make_dib(const QImage& bitmap, int bits) {
    if (bitmap.isNull() ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return {};
    const int entries = bits < 9 ? 1 << bits : 0;
    const int w = bitmap.width(), h = bitmap.height();
    const size_t row_size = size_t(dib_row_size(bits, w));
    const size_t image_size = row_size * size_t(h);
    std::vector<uint8_t> dib(40 + 4 * size_t(entries) + image_size, 0);
    fill_info_header(dib.data(), w, h, bits, uint32_t(image_size), uint32_t(entries));
    QImage source = source_for(bitmap, bits == 4 ? 8 : bits);
    if (bits == 4) { // sixteen colours: Qt has no 4-bit format, so index into a 16-entry table
        source = bitmap.convertToFormat(QImage::Format_Indexed8, [] {
            QList<QRgb> table;
            for (int i = 0; i < 16; ++i)
                table.append(qRgb((i & 1) ? 255 : 0, (i & 2) ? 255 : 0, (i & 4) ? 255 : 0) &
                             ((i & 8) ? 0xFFFFFFFFu : 0xFF808080u));
            return table;
        }());
    }
    if (entries) fill_palette(source, bits, dib.data() + 40);
    uint8_t* out = dib.data() + 40 + 4 * size_t(entries);
    for (int y = h - 1; y >= 0; --y, out += row_size)
        pack_row(source, y, bits, out);
    return dib;
}
