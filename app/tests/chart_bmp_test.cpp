// BMP files of rendered charts: the file and information headers byte by byte for each bit
// depth (32, 24, 16 written as 24, 8 with its 256-entry palette, 1), the rows bottom first,
// the pixels read back by Qt's own BMP reader, and a failed write that leaves nothing.
#include <QImage>

#include "platform/scratch_file.h"
#include "platform/testing/file_size_limit.h"
#include "app/chart_bmp.h"
#include "app/tests/shell_fixture.h"
#include "engine/draw/palette.h"

namespace {

using ChartBmp = ShellFolderTest;

// A small picture whose corners differ: top-left red, top-right green, bottom-left blue.
QImage corners(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(w - 1, 0, qRgb(0, 255, 0));
    image.setPixel(0, h - 1, qRgb(0, 0, 255));
    return image;
}

TEST_F(ChartBmp, HeadersForEveryDepth) {
    struct Case {
        QImage::Format format;
        int written_bits;
        int palette_entries;
    } cases[] = {
        {QImage::Format_RGB32, 32, 0},     {QImage::Format_RGB888, 24, 0},
        {QImage::Format_RGB555, 24, 0}, // 16-bit bitmaps are written as 24-bit
        {QImage::Format_Indexed8, 8, 256}, {QImage::Format_Mono, 1, 2},
    };
    const int w = 13, h = 7; // odd width: rows are padded
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written_bits);
        QImage image = corners(w, h).convertToFormat(c.format);
        ASSERT_TRUE(write_chart_bmp(image, "t.bmp"));
        const std::string f = read_bytes(folder / "t.bmp");
        const uint32_t row = ((c.written_bits * w + 31) / 32) * 4;
        const uint32_t offset = 54 + 4 * c.palette_entries;
        ASSERT_EQ(f.size(), row * h + offset);
        EXPECT_EQ(f.substr(0, 2), "BM");
        EXPECT_EQ(le32_at(f, 2), row * h + offset); // file size
        EXPECT_EQ(le32_at(f, 6), 0u);               // two reserved words
        EXPECT_EQ(le32_at(f, 10), offset);          // pixel offset
        EXPECT_EQ(le32_at(f, 14), 40u);             // information header
        EXPECT_EQ(le32_at(f, 18), uint32_t(w));
        EXPECT_EQ(le32_at(f, 22), uint32_t(h)); // positive: bottom row first
        EXPECT_EQ(le16_at(f, 26), 1);
        EXPECT_EQ(le16_at(f, 28), c.written_bits);
        EXPECT_EQ(le32_at(f, 30), 0u); // uncompressed
        EXPECT_EQ(le32_at(f, 34), row * h);

        QImage back(QString::fromStdString((folder / "t.bmp").string()));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), QSize(w, h));
        if (c.written_bits >= 8) {
            EXPECT_EQ(QColor(back.pixel(0, 0)).red(),
                      248 + (c.format == QImage::Format_RGB555 ? 0 : 7));
            EXPECT_GT(QColor(back.pixel(w - 1, 0)).green(), 200);
            EXPECT_GT(QColor(back.pixel(0, h - 1)).blue(), 200);
        }
    }
}

TEST_F(ChartBmp, SixteenBitPixelsAreWidenedWithTheirLowBitsClear) {
    QImage image(4, 1, QImage::Format_RGB555);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(8, 16, 200));
    image.setPixel(2, 0, qRgb(0, 0, 0));
    image.setPixel(3, 0, qRgb(128, 64, 32));
    ASSERT_TRUE(write_chart_bmp(image, "w.bmp"));
    const std::string f = read_bytes(folder / "w.bmp");
    ASSERT_EQ(f.size(), 54u + 12u);
    const uint8_t want[12] = {0xF8, 0xF8, 0xF8, 200 & 0xF8, 16, 8, 0, 0, 0, 32, 64, 128};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(uint8_t(f[54 + i]), want[i]) << i;
}

TEST_F(ChartBmp, AnEightBitBitmapHasTheFullPaletteAndOffset1078) {
    QImage image = corners(100, 50).convertToFormat(QImage::Format_Indexed8);
    ASSERT_TRUE(write_chart_bmp(image, "p.bmp"));
    const std::string f = read_bytes(folder / "p.bmp");
    EXPECT_EQ(le32_at(f, 10), 1078u);
    EXPECT_EQ(f.size(), 1078u + 100u * 50u);
}

TEST_F(ChartBmp, AFailedWriteLeavesTheOldFileAndNoScratch) {
    write_bytes(folder / "keep.bmp", "old");
    {
        const FileSizeLimit full_disc;
        EXPECT_FALSE(write_chart_bmp(corners(8, 8), "keep.bmp"));
    }
    EXPECT_EQ(read_bytes(folder / "keep.bmp"), "old");
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(is_scratch_name(e.path().filename().string())) << e.path();
    EXPECT_FALSE(write_chart_bmp(QImage(), "empty.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.bmp"));
}

TEST(MakeDib, PackedBlocks) {
    QImage image = corners(5, 3);
    std::vector<uint8_t> dib = make_dib(image, 24);
    ASSERT_EQ(dib.size(), 40u + 16u * 3u);
    std::string d(dib.begin(), dib.end());
    EXPECT_EQ(le32_at(d, 0), 40u);
    EXPECT_EQ(le16_at(d, 14), 24);
    EXPECT_EQ(le32_at(d, 20), 48u);
    // Bottom row first: the blue corner opens the pixels, blue byte first.
    EXPECT_EQ(uint8_t(d[40]), 255);
    EXPECT_EQ(uint8_t(d[42]), 0);
    std::vector<uint8_t> eight = make_dib(image, 8);
    EXPECT_EQ(eight.size(), 40u + 1024u + 8u * 3u);
    EXPECT_EQ(le32_at(std::string(eight.begin(), eight.end()), 32), 256u); // colours used
    EXPECT_TRUE(make_dib(image, 7).empty());
    EXPECT_TRUE(make_dib(QImage(), 24).empty());
}

} // namespace
