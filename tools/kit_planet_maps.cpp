// Data kit: one body's surface map file ("vsop\planetNN.qwe") from an equirectangular image
// (Qt reads PNG and JPEG): the latitude-row layout tag, levels halving down to 32 rows
// (smallest first), a palette of 6-bit entries and one byte a pixel. Grey maps (the Moon)
// keep 256 grey levels as a ramp of the palette index.
//
// With rings=IMAGE (Saturn) the map ends with the ring profile: one byte per step from the
// inner to the outer edge (190 - brightness where there is ring matter, 255 in the gaps), two
// int32 zeros and the int32 profile length.
//
// usage: porla_kit_maps IMAGE OUTPUT.qwe [grey] [rings=IMAGE]
// The image has longitude 180 west at its left edge, east to the right and north at the top,
// which is the map file's own order.
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put_u16(std::vector<unsigned char>& out, int v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: porla_kit_maps IMAGE OUTPUT.qwe [grey]\n");
        return 2;
    }
    bool grey = false;
    const char* rings = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "grey") == 0) grey = true;
        if (std::strncmp(argv[i], "rings=", 6) == 0) rings = argv[i] + 6;
    }
    QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull() || source.width() < 4 || source.height() < 4) {
        std::fprintf(stderr, "porla_kit_maps: cannot read %s\n", argv[1]);
        return 1;
    }
    // Levels: the source at up to 2048 rows, then halved while 32 rows or more remain.
    std::vector<QImage> levels;
    QImage level = source.convertToFormat(QImage::Format_RGB32);
    if (level.height() > 2048) level = level.scaled(4096, 2048, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    while (level.height() >= 32 && level.width() >= 64) {
        levels.insert(levels.begin(), level);
        level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (levels.empty()) levels.push_back(level);
    // One palette for every level, from the largest.
    QVector<QRgb> table;
    if (grey) {
        for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
    } else {
        table = levels.back().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).colorTable();
        while (table.size() < 256) table.push_back(qRgb(0, 0, 0));
    }
    std::vector<unsigned char> out;
    put_u16(out, 0);
    put_u16(out, 1);  // tag 1: rows evenly spaced in latitude
    put_u16(out, 1);
    put_u16(out, 0);
    put_u16(out, static_cast<int>(levels.size()));
    for (const QImage& l : levels) {
        put_u16(out, l.width());
        put_u16(out, l.height());
    }
    for (int i = 0; i < 256; ++i) {
        const QRgb c = table[i];
        out.push_back(static_cast<unsigned char>(qRed(c) >> 2));
        out.push_back(static_cast<unsigned char>(qGreen(c) >> 2));
        out.push_back(static_cast<unsigned char>(qBlue(c) >> 2));
    }
    for (const QImage& l : levels) {
        const QImage indexed = grey ? l.convertToFormat(QImage::Format_Grayscale8)
                                    : l.convertToFormat(QImage::Format_Indexed8, table, Qt::DiffuseDither);
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar* row = indexed.constScanLine(y);
            out.insert(out.end(), row, row + indexed.width());
        }
    }
    if (rings) {
        const QImage ring = QImage(QString::fromLocal8Bit(rings)).convertToFormat(QImage::Format_ARGB32);
        if (ring.isNull() || ring.width() < 2) {
            std::fprintf(stderr, "porla_kit_maps: cannot read %s\n", rings);
            return 1;
        }
        for (int x = 0; x < ring.width(); ++x) {
            const QRgb c = ring.pixel(x, 0);
            const double opacity = qAlpha(c) / 255.0, light = qGray(c) / 255.0;
            const int brightness = static_cast<int>(190 * light * opacity + 0.5);
            out.push_back(static_cast<unsigned char>(opacity < 0.05 ? 255 : 190 - brightness));
        }
        for (int v : {0, 0, ring.width()})
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFF));
    }
    const std::string path = argv[2], scratch = path + ".tmp";
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok || std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::remove(scratch.c_str());
        return 1;
    }
    return 0;
}
