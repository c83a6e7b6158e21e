// The image lists: reading and checking list lines, opening each image (user files, files on
// the first data root, and tiles expanded on demand by the outside decompressor), the outline
// and the pick of an image, converting its rows strip by strip, the tile lists of the field
// and the restacking of overlapping images. Relies on the projection, the surface's lines and
// rows, the pick tests, the data-path rules and platform/process.
#include "catalogs/image_lists.h"

#include "catalogs/fits_rows.h"
#include "catalogs/sky_tiling.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/object_kind.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

// Draws or picks the sky images named in text lists. Each line is parsed into four projected
// corners, a value range and a pixel layout; draw_image then opens the file, expanding a packed
// tile if needed, and passes it strip by strip through convert_rows to the chart. The same path
// serves the pick pass, which opens no image and only tests corners. Lists live in the working
// folder, so tile lists are fetched there before they are read. List order is drawing order, which
// is why restacking rewrites the file.
constexpr int kTileKeyAt = 91, kTileKeyLength = 11;

FILE* open_in_working_folder(const char* name, const char* mode) {
    return open_path(name, mode);
}

// One eight-character corner number ending at `end` (exclusive) with its point at `point`:
// a digit just before the point, four digits after it, and nothing but blanks, a sign and
// digits before. False when the field fails; else its value.
bool read_corner_number(const char* line, size_t length, int start, int point, double* out) {
    const int end = start + 8;
    // The length is checked before any column is read, so a short line fails instead of being read
    // past its end.
    if (length < static_cast<size_t>(end)) return false;
    if (line[point] != '.' || !std::isdigit(static_cast<unsigned char>(line[point - 1]))) return false;
    for (int i = point + 1; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    bool sign = false, digits = false;
    for (int i = start; i < point; ++i) {
        const char c = line[i];
        if (c == ' ') {
            // Blanks may only lead: "  1.2500" passes, while a blank after a sign or digit means
            // the columns have slipped.
            if (sign || digits) return false;
        } else if (c == '-' || c == '+') {
            if (sign || digits) return false;
            sign = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else {
            return false;
        }
    }
    // The field is copied out so that strtod stops at its end. The last corner number ends at
    // column 74, and a digit in column 75 would otherwise be read as part of it.
    char field[9];
    std::memcpy(field, line + start, 8);
    field[8] = 0;
    *out = std::strtod(field, nullptr);
    return true;
}

// A setting that is absent, not a number, zero or negative gives the default.
int min_image_size() {
    const int n = std::atoi(get_config("MIN_IMG_SIZE"));
    return n > 0 ? n : kImageMinSizeDefault;
}

bool picking(const ChartState* chart) { return !drawing_pass(chart); }

// Copies as much of text as fits, always terminated.
void copy_bounded(char* out, size_t size, const char* text) {
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Fills the chart's found object from one corner of the image. The text field gets two strings in
// a row, the file name without its folders and then the list name, each with its own zero; the
// second is cut or left out when room runs short. draw_image has already ordered low and high when
// it calls this, so a range written in reverse is reported in ascending order.
void fill_found_image(ChartState* chart, const ImageLine& image, const char* line, int index,
                      const char* list_name, int corner) {
    FoundObject& f = chart->found;
    f.kind = kKindImage;
    f.ra = image.sky[corner][0];
    f.dec = image.sky[corner][1];
    std::memset(f.text, 0, sizeof f.text);
    const char* name = line + image.name_at;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    copy_bounded(f.text, sizeof f.text, name);
    const size_t used = std::strlen(f.text) + 1;
    if (used < sizeof f.text) copy_bounded(f.text + used, sizeof f.text - used, list_name);
    f.number = static_cast<int>(image.high);
    f.detail = static_cast<unsigned char>(line[0]);
    f.extra[0] = image.width;
    f.extra[1] = image.height;
    f.extra[2] = index;
    f.extra[3] = static_cast<int>(image.low);
}

// Bytes of one file row of a pixel type; 0 for types read sequentially or not read at all.
long row_bytes(int type, int width) {
    switch (type) {
    case IMAGE_U16_LE:
    case IMAGE_U16_BE: return 2L * width;
    case IMAGE_U8: return width;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gives 18 & ~3 = 16,
    // width 4 gives exactly 12.
    case IMAGE_BGR24: return ((static_cast<long>(width) + 1) * 3) & ~3L;
    case IMAGE_F32_BE:
    case IMAGE_I32_BE: return 4L * width;
    default: return 0;
    }
}

// The two ranges rely on the numeric order of the pixel type constants. A new type placed between
// them or after the last one ends up as a bare outline.
bool drawable_type(int type) {
    return (type >= IMAGE_U16_LE && type <= IMAGE_U16_DELTA) || (type >= IMAGE_BGR24 && type <= IMAGE_FITS_LIBRARY);
}

// Where an image's rows come from: the open file read by offset, or the FITS library.
struct RowSource {
    FILE* file = nullptr;
    FitsRows* fits = nullptr;
};

// Whether a FITS header at the start of the file asks for the top bit of 16-bit values to be
// flipped (BZERO 32768: unsigned values stored as signed ones).
bool fits_flips_top_bit(FILE* f) {
    char card[81] = {};
    if (std::fread(card, 1, 80, f) != 80 || std::strncmp(card, "SIMPLE  =", 9) != 0) return false;
    bool flip = false;
    for (int n = 0; n < 500 && std::fread(card, 1, 80, f) == 80; ++n) {
        if (std::strncmp(card, "END ", 4) == 0) break;
        if (std::strncmp(card, "BZERO   =", 9) == 0) {
            card[80] = 0;
            const double v = std::strtod(card + 9, nullptr);
            // A small window is used because the card's text is parsed as a floating-point number.
            flip = v > 32767.9 && v < 32768.1;
        }
    }
    return flip;
}

// The tile name "%02lx%06lx.fit" of a "#plate:offset,size" list name, with plate, offset and
// size; false when the numbers are out of range.
bool tile_name(const char* text, char name[16], long* plate, long* offset, long* size) {
    if (std::sscanf(text, "#%ld:%ld,%ld", plate, offset, size) != 3) return false;
    if (*plate < 0 || *plate > 0xFF || *offset < 0 || *offset / 1024 > 0xFFFFFF || *size <= 0 ||
        *size > (1L << 30))
        return false;
    std::snprintf(name, 16, "%02lx%06lx.fit", *plate, *offset / 1024);
    return true;
}

bool g_decompressor_fetched = false;
const KeptState kept_state("image decompressor", KeptState::Memory, [] { g_decompressor_fetched = false; });

// Expands a tile from its packed file with the outside decompressor; the open tile or null.
FILE* expand_tile(const char* name, long plate, long offset, long size) {
    if (!g_decompressor_fetched) {
        // Set before the fetches, so a failed fetch is not repeated for every tile.
        g_decompressor_fetched = true;
        fetch_to_local("utils\\hdecomp.exe");
        fetch_to_local("images\\hdecomp.exe");
    }
    char packed[32];
    // The plate is decimal here but hexadecimal in the tile name: plate 12 reads "imgda012.lmp"
    // and writes a tile starting with 0c.
    std::snprintf(packed, sizeof packed, "images\\imgda%03ld.lmp", plate);
    FILE* in = open_data_file(packed, "rb");
    if (!in) return nullptr;
    FILE* out = open_for_write("z.nam");
    bool ok = out && std::fseek(in, offset, SEEK_SET) == 0;
    std::vector<char> piece(8192);
    for (long left = size; ok && left > 0;) {
        const size_t want = static_cast<size_t>(std::min<long>(left, 8192));
        const size_t got = std::fread(piece.data(), 1, want, in);
        ok = got == want && std::fwrite(piece.data(), 1, got, out) == got;
        left -= static_cast<long>(got);
    }
    std::fclose(in);
    // Closing flushes the last buffered bytes, so an error here means "z.nam" is incomplete and
    // must not reach the decompressor.
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) return nullptr;
    std::string stem(name, 8);
    std::string program = resolve_path("hdecomp.exe").string();
    std::error_code ec;
    // Without a copy in the working folder the bare program name is passed on instead of a path.
    if (!std::filesystem::exists(resolve_path("hdecomp.exe"), ec)) program = "hdecomp";
    std::vector<std::string> argv{program};
    const char* debug = get_config("HDECOMP_DEBUG");
    if (debug && *debug) {
        argv.push_back("-d");
        argv.push_back(debug);
    }
    argv.insert(argv.end(), {"-n", stem, "z.nam"});
    SpawnOptions options;
    // The tile is opened right after the program returns, so its end has to be waited for.
    options.wait = true;
    options.quiet = true;
    // "z.nam" and the tile stem are passed as bare names and must resolve in the working folder.
    options.folder = working_folder().string();
    if (spawn_program(argv, options).status != 0) return nullptr;
    return open_in_working_folder(name, "rb");
}

// Reads and converts rows row0 .. row1 - 1 into `out`; false when the file ends early.
bool convert_rows(const RowSource& source, int type, int width, int row0, int row1, bool flip,
                  const ImageLine& image, std::vector<unsigned char>& file_row, std::vector<uint16_t>& values,
                  std::vector<double>& physical, unsigned char* out) {
    if (type == IMAGE_FITS_LIBRARY) {
        if (!read_fits_rows(source.fits, row0, row1, physical.data())) return false;
        for (size_t i = 0, n = static_cast<size_t>(row1 - row0) * width; i < n; ++i)
            out[i] = stretch_double(physical[i], image.low, image.high);
        return true;
    }
    FILE* f = source.file;
    // The 16-bit types cannot exceed 0..65535, so the wanted range is cut to that before it
    // becomes integer.
    const int lo = static_cast<int>(std::max(image.low, 0.0));
    const int hi = static_cast<int>(std::min(image.high, 65535.0));
    // Flipping the top bit equals adding 32768 modulo 65536: the stored word 0x8000, -32768 when
    // signed, becomes 0, and 0 becomes 32768.
    const unsigned flip_bit = flip ? 0x8000u : 0u;
    for (int r = row0; r < row1; ++r) {
        if (type == IMAGE_U16_DELTA) {
            if (read_delta_row(values.data(), file_row.data(), width, f) != 0) return false;
            for (int i = 0; i < width; ++i) *out++ = stretch_16(values[i] ^ flip_bit, lo, hi);
            continue;
        }
        // file_row was sized to exactly one row with its padding, so each read ends at the start
        // of the next row.
        const size_t n = file_row.size();
        if (std::fread(file_row.data(), 1, n, f) != n) return false;
        const unsigned char* p = file_row.data();
        switch (type) {
        case IMAGE_U16_LE:
            for (int i = 0; i < width; ++i) *out++ = stretch_16((p[2 * i] | (p[2 * i + 1] << 8)) ^ flip_bit, lo, hi);
            break;
        case IMAGE_U16_BE:
            for (int i = 0; i < width; ++i) *out++ = stretch_16(((p[2 * i] << 8) | p[2 * i + 1]) ^ flip_bit, lo, hi);
            break;
        // Bytes are copied as they are; the line's low and high have no effect on this type.
        case IMAGE_U8: std::memcpy(out, p, static_cast<size_t>(width)); out += width; break;
        case IMAGE_BGR24:
            for (int i = 0; i < width; ++i, out += 3) {
                // The file stores blue first and the strip wants red first; the row's padding
                // bytes are left unread.
                out[0] = p[3 * i + 2];
                out[1] = p[3 * i + 1];
                out[2] = p[3 * i];
            }
            break;
        case IMAGE_F32_BE:
            for (int i = 0; i < width; ++i) {
                // The value is assembled by shifts and copied into a float, which gives the right
                // number whatever the machine's byte order and avoids an aliased pointer.
                const uint32_t bits = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
                                      (uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3];
                float v;
                std::memcpy(&v, &bits, 4);
                *out++ = stretch_float(v, image.low, image.high);
            }
            break;
        case IMAGE_I32_BE:
            for (int i = 0; i < width; ++i) {
                const uint32_t bits = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
                                      (uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3];
                *out++ = stretch_int32(static_cast<int32_t>(bits), image.low, image.high);
            }
            break;
        default: return false;
        }
    }
    return true;
}

void draw_outline(ChartState* chart, const ImageLine& image) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    // Corners 0 and 1 share one edge and 2 and 3 the opposite one. Going 0, 1, 3, 2 follows the
    // border, where plain order would cross the image diagonally.
    static const int order[5] = {0, 1, 3, 2, 0};
    surface_moveto(s, static_cast<int>(image.corners[0][0]), static_cast<int>(image.corners[0][1]));
    for (int i = 1; i < 5; ++i)
        surface_lineto(s, static_cast<int>(image.corners[order[i]][0]), static_cast<int>(image.corners[order[i]][1]));
}

// A chart without a callback cannot be interrupted.
bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

// The strips of an open image (step 9 and on of the drawing); the file stays open.
void draw_image_strips(ChartState* chart, const ImageLine& image, const RowSource& source, int channel,
                       bool negative, bool flip) {
    const int w = image.width, h = image.height, type = image.pixel_type;
    // An image wider than the strip budget still gets one row at a time; a step of 0 would keep
    // the loop from advancing.
    const int step = std::max(1, kImageStripPixels / w);
    const int bytes = channel == 1 ? 3 : 1;
    std::vector<unsigned char> strip(static_cast<size_t>(w) * step * bytes);
    std::vector<unsigned char> row(static_cast<size_t>(std::max(chart->width_px, 0)) * 4 + 16);
    std::vector<unsigned char> file_row(type == IMAGE_U16_DELTA ? delta_row_work_size(w)
                                                                : static_cast<size_t>(row_bytes(type, w)));
    std::vector<uint16_t> values(type == IMAGE_U16_DELTA ? static_cast<size_t>(w) : 0);
    std::vector<double> physical(type == IMAGE_FITS_LIBRARY ? static_cast<size_t>(w) * step : 0);
    // The FITS library source has no file to seek in, so the seeks are limited to the other types.
    const bool by_offset = type != IMAGE_FITS_LIBRARY;
    if (by_offset && std::fseek(source.file, image.data_offset, SEEK_SET) != 0) return;
    for (int row0 = 0; row0 < h; row0 += step) {
        // The last strip may be shorter: 250 rows in steps of 100 give 100, 100 and 50.
        const int row1 = std::min(row0 + step, h);
        double c[4][2];
        // The strip's corners lie on the two sides of the image, between corners 2 and 0 and
        // between 3 and 1. Neighbouring strips compute their shared edge from the same row number,
        // so they meet without a gap.
        interpolate_corner(c[0], image.corners[2], image.corners[0], row0, h);
        interpolate_corner(c[1], image.corners[3], image.corners[1], row0, h);
        interpolate_corner(c[2], image.corners[2], image.corners[0], row1, h);
        interpolate_corner(c[3], image.corners[3], image.corners[1], row1, h);
        const bool visible = outcode_points(chart, &c[0][0], 4) == 15;
        // Delta rows have no fixed size, so the start of a later row is known only by decoding
        // those before it. Strips outside the chart are therefore converted too, just not drawn;
        // for the other types they are skipped.
        if (visible || type == IMAGE_U16_DELTA) {
            if (by_offset && type != IMAGE_U16_DELTA &&
                std::fseek(source.file, image.data_offset + row_bytes(type, w) * static_cast<long>(row0), SEEK_SET) != 0)
                return;
            if (!convert_rows(source, type, w, row0, row1, flip, image, file_row, values, physical, strip.data()))
                return;
            // Inverting comes after the stretch and works on display bytes, so 10 becomes 245 in
            // every channel.
            if (negative)
                for (size_t i = 0, n = static_cast<size_t>(row1 - row0) * w * bytes; i < n; ++i)
                    strip[i] = static_cast<unsigned char>(~strip[i]);
            if (visible) draw_image_rows(chart, c, strip.data(), w, row1 - row0, row.data(), channel);
        }
        if (aborted(chart)) return;
    }
}

} // namespace

// Reads one list line into out and returns 0, or returns -1 and leaves out untouched. A corner
// that cannot be projected rejects the line just as a malformed column does.
int parse_image_line(ChartState* chart, ImageLine* out, const char* line) {
    const size_t length = std::strlen(line);
    if (length < 76) return -1;
    static const int blanks[] = {9, 19, 28, 38, 47, 57, 66};
    // These columns separate the corner numbers; a character in one of them shows that the line is
    // not laid out as expected.
    for (int c : blanks)
        if (line[c] != ' ') return -1;
    ImageLine image{};
    for (int k = 0; k < 4; ++k) {
        double ra = 0, dec = 0;
        if (!read_corner_number(line, length, 19 * k + 1, 19 * k + 4, &ra) ||
            !read_corner_number(line, length, 19 * k + 10, 19 * k + 13, &dec))
            return -1;
        image.sky[k][0] = -ra * kDegToRad;
        image.sky[k][1] = dec * kDegToRad;
        double plane[2];
        if (project_point(&chart->projection, plane, image.sky[k]) != 0) return -1;
        image.corners[k][0] = plane[0];
        // The projection's y grows upwards and the surface's downwards: on a chart 600 high, 100
        // becomes 500.
        image.corners[k][1] = chart->height_px - plane[1];
    }
    // A 'd' in column 75 is stepped over, since it would stop sscanf at the first number.
    const int from = line[75] == 'd' ? 76 : 75;
    int used = 0;
    // %n stores how far the scan got and is not counted in the 6; the file name is looked for from
    // there.
    if (std::sscanf(line + from, "%lf %lf %d %d %ld %d%n", &image.low, &image.high, &image.width,
                    &image.height, &image.data_offset, &image.pixel_type, &used) != 6)
        return -1;
    if (image.width <= 0 || image.height <= 0 || image.data_offset < 0) return -1;
    int at = from + used;
    while (line[at] == ' ' || line[at] == '\t') ++at;
    if (!line[at]) return -1;
    // Only an offset is kept, so the name has to be taken from the same line text that was parsed.
    image.name_at = at;
    *out = image;
    return 0;
}

// Returns 0 when the image was drawn, picked or skipped, and -2 when only its outline could be
// drawn. The skip tests come before the file is opened, so images outside the chart or too small
// cost no expansion and cannot be picked either.
int draw_image(ChartState* chart, const char* line, int index, const char* list_name) {
    ImageLine image;
    if (parse_image_line(chart, &image, line) != 0) return 0;
    if (outcode_points(chart, &image.corners[0][0], 4) != 15) return 0;
    const double least = min_image_size();
    // All three distances from corner 0 must reach the minimum: with a minimum of 20, an image of
    // 300 by 15 pixels is skipped for its short side.
    for (int k = 1; k < 4; ++k)
        if (std::hypot(image.corners[k][0] - image.corners[0][0], image.corners[k][1] - image.corners[0][1]) < least)
            return 0;
    DrawSurface* surface = chart->surface;
    int channel = 0;
    if (image.pixel_type == IMAGE_BGR24)
        channel = 1;
    else if (surface && surface->colour_count > 2)
        channel = line[0] == 'b' ? 2 : line[0] == 'g' ? 4 : line[0] == 'r' ? 6 : 0;

    std::string name = line + image.name_at;
    if (name[0] == '!') {
        std::string root;
        // The first three characters give way to the first data root, so "!:\a.fit" becomes the
        // root followed by "a.fit". The min keeps substr from throwing on a shorter name.
        if (data_root(root, 0) == 0) name = root + name.substr(std::min<size_t>(3, name.size()));
    }
    FILE* f = nullptr;
    FitsRows* fits = nullptr;
    if (!picking(chart)) {
        if (image.pixel_type == IMAGE_FITS_LIBRARY) {
            const std::string path = resolve_path(name).string();
            // For this type the field is not a byte offset but a number from 1 to 9999 handed to
            // open_fits_rows.
            if (image.data_offset >= 1 && image.data_offset <= 9999)
                fits = open_fits_rows(path.c_str(), static_cast<int>(image.data_offset), image.width, image.height);
        } else if (name[0] == '#') {
            char tile[16];
            long plate = 0, offset = 0, size = 0;
            if (tile_name(name.c_str(), tile, &plate, &offset, &size)) {
                // A tile expanded earlier is used again; the decompressor runs only when it is not
                // there.
                f = open_in_working_folder(tile, "rb");
                if (!f) f = expand_tile(tile, plate, offset, size);
                // Recorded only once the tile is open, because a new entry can push the oldest one
                // out and delete its file.
                if (f) update_image_cache(chart->image_cache_entries, tile);
            }
        } else {
            f = open_path(name, "rb");
        }
    }
    if (surface) set_palette_pen(surface, 15);
    bool negative = false;
    // A range written high to low asks for a negative. The ends are swapped so that the stretch
    // gets them in order: 9000 to 3000 becomes 3000 to 9000, inverted.
    if (image.low > image.high) {
        std::swap(image.low, image.high);
        negative = true;
    }
    // Each request toggles the flag, so two of them together give a positive again.
    negative ^= surface && (surface->display_mode & 1);
    negative ^= chart->image_negative != 0;

    if (picking(chart)) {
        static const int order[5] = {0, 1, 3, 2, 0};
        // Each accepted corner overwrites the found object, so the last one accepted stands.
        for (int k : order)
            if (pick_point(chart, static_cast<int>(image.corners[k][0]), static_cast<int>(image.corners[k][1])))
                fill_found_image(chart, image, line, index, list_name, k);
        return 0;
    }
    // A file that is missing or of a type that cannot be read still shows where it lies, by its
    // outline.
    if ((!f && !fits) || !drawable_type(image.pixel_type)) {
        draw_outline(chart, image);
        if (f) std::fclose(f);
        close_fits_rows(fits);
        return -2;
    }
    const bool flip = f && fits_flips_top_bit(f);
    draw_image_strips(chart, image, RowSource{f, fits}, channel, negative, flip);
    if (f) std::fclose(f);
    close_fits_rows(fits);
    return 0;
}

// Draws the lines in file order, so later images lie over earlier ones. index counts comment and
// skipped lines too and thus remains the line's place in the file. With tile_flag the chart's own
// levels replace those of the line, and the order of the tile keys is checked on the way.
int draw_image_list(ChartState* chart, const char* list_name, int tile_flag) {
    FILE* f = open_in_working_folder(list_name, "rb");
    if (!f) return -1;
    char previous[kTileKeyLength + 1];
    // Filled with nines so that a first key made of digits does not count as out of order.
    std::memset(previous, '9', kTileKeyLength);
    previous[kTileKeyLength] = 0;
    bool out_of_order = false;
    char line[kImageLineMax + 2];
    for (int index = 0; read_trimmed_line(line, sizeof line, f); ++index) {
        if (line[0] != '#') {
            if (tile_flag) {
                const size_t n = std::strlen(line);
                // Tile lines too short to hold the whole key are passed over without being drawn.
                if (n >= static_cast<size_t>(kTileKeyAt + kTileKeyLength)) {
                    char levels[16];
                    // Two fields of six fill columns 76 to 87, where parse_image_line looks for
                    // low and high: 3000 and 12000 give "  3000 12000". The second needs a leading
                    // blank to stay apart from the first.
                    std::snprintf(levels, sizeof levels, "%6d%6d", chart->image_index_low, chart->image_index_high);
                    std::memcpy(line + 76, levels, 12);
                    line[88] = ' ';
                    // Keys should fall or repeat down the list, so one greater than its
                    // predecessor marks the list for sorting.
                    if (std::strncmp(line + kTileKeyAt, previous, kTileKeyLength) > 0) out_of_order = true;
                    std::memcpy(previous, line + kTileKeyAt, kTileKeyLength);
                    draw_image(chart, line, index, list_name);
                }
            } else {
                draw_image(chart, line, index, list_name);
            }
        }
        if (aborted(chart)) break;
    }
    std::fclose(f);
    if (!out_of_order) return 0;
    // Tile lists are kept in descending order of their keys; put a list that lost it right.
    f = open_in_working_folder(list_name, "rb");
    if (!f) return 0;
    // The lines are read again from the file because the loop above wrote the chart's levels into
    // its copies, and those must not be saved.
    std::vector<std::string> lines;
    while (read_trimmed_line(line, sizeof line, f)) lines.emplace_back(line);
    std::fclose(f);
    // Lines too short for a key get an empty one and go to the end in descending order.
    auto key = [](const std::string& s) { return s.size() > kTileKeyAt ? s.substr(kTileKeyAt) : std::string(); };
    // A stable sort keeps lines with equal keys in their present order, and with it which image
    // lies on top.
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) { return key(a) > key(b); });
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, list_name, true);
    if (!out) return 0;
    for (const std::string& s : lines) std::fprintf(out, "%s\n", s.c_str());
    finish_rewrite(rewrite);
    return 0;
}

// Draws the list of each tile that the box touches. A tile without a list is passed over, since
// the result of draw_image_list is ignored.
void draw_image_tiles(ChartState* chart, const int box_lo[2], const int box_hi[2]) {
    const int total = equal_area_tile_total(10);
    std::vector<int32_t> tiles(static_cast<size_t>(total));
    const int n = equal_area_tiles({box_lo[0], box_lo[1]}, {box_hi[0], box_hi[1]}, 10, tiles.data(), nullptr);
    for (int i = 0; i < n && i < total; ++i) {
        char fetch[32], list[32];
        std::snprintf(fetch, sizeof fetch, "images\\imgda%03d.idx", tiles[i]);
        std::snprintf(list, sizeof list, "imgda%03d.idx", tiles[i]);
        // The fetch must come first, because draw_image_list opens the list by its bare name in
        // the working folder.
        fetch_to_local(fetch);
        draw_image_list(chart, list, 1);
        if (aborted(chart)) return;
    }
}

// Moves the first line whose image shows on the chart to the end of the list, where it is drawn
// last. With A, B and C in the list and only A and C showing, the new order is B, C, A. Returns
// the number of showing images, or -1 without a list.
int cycle_stacked_images(ChartState* chart, const char* list_name) {
    FILE* in = open_in_working_folder(list_name, "rb");
    if (!in) return -1;
    std::vector<std::string> kept;
    std::string held;
    bool holding = false;
    int visible = 0;
    char line[kImageLineMax + 2];
    while (read_trimmed_line(line, sizeof line, in)) {
        bool shows = false;
        // The length test makes sure that column 75 exists before it is overwritten.
        if (line[0] != '#' && std::strlen(line) > 75) {
            // The keep mark does not matter here: read column 75 as a blank.
            std::string copy(line);
            copy[75] = ' ';
            ImageLine image;
            shows = parse_image_line(chart, &image, copy.c_str()) == 0 &&
                    outcode_points(chart, &image.corners[0][0], 4) == 15;
        }
        if (shows) ++visible;
        // Only the first showing line is held back; the others, comments included, keep their
        // order.
        if (shows && !holding) {
            held = line;
            holding = true;
        } else {
            kept.emplace_back(line);
        }
    }
    std::fclose(in);
    // With fewer than two images showing there is nothing to restack, and the file is left alone.
    if (visible < 2) return visible;
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, list_name);
    if (!out) return visible;
    for (const std::string& s : kept) std::fprintf(out, "%s\n", s.c_str());
    std::fprintf(out, "%s\n", held.c_str());
    finish_rewrite(rewrite);
    return visible;
}
