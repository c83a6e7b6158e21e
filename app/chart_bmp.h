// Rendered charts as Windows device-independent bitmaps: BMP files written with the old
// headers (14-byte file header, 40-byte information header, palette, rows bottom first), and
// packed DIB blocks (header, palette, pixels) handed to the movie writer.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

// Writes `bitmap` to `path` (a program path, mapped under the working folder). The bit depth
// is the image's: 32 (RGB32), 24 (RGB888), 16 (RGB555/RGB16, written as 24-bit with each 5-bit
// channel shifted up), 8 and 1 (indexed, with their palette). The file goes through a scratch
// file renamed over the old one; false when it could not be written (nothing is then left).
bool write_chart_bmp(const QImage& bitmap, const char* path);

// Bytes of one DIB row of `bits` per pixel: rows are padded to 4 bytes.
inline int dib_row_size(int bits, int width) {
    return ((bits * width + 31) / 32) * 4;
}

// A packed DIB of `bitmap` at `bits` per pixel (1, 4, 8: a palette of 2^bits entries; 16:
// 5-5-5; 24; 32): the 40-byte header (size 40, width, height, 1 plane, bits, uncompressed,
// image size, 0 and 0 pixels per metre, colours used = palette entries, 0 important), the
// palette (blue, green, red, 0), then the rows bottom first. Empty when `bits` is none of
// those or the image is empty.
std::vector<uint8_t> make_dib(const QImage& bitmap, int bits);
