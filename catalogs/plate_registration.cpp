// Registering FITS images on the sky and looking after the survey images. The header is read
// with cfitsio and handed to wcslib whole (wcspih), so that every world-coordinate form it
// knows (CD, PC, CDELT with CROTA, SIP, TPV and the DSS plate polynomials) places the image;
// the four outer corners and the centre come from wcsp2s and are precessed to J2000 when the
// header's equinox is another. Display levels are sampled from the pixels.
#include "catalogs/plate_registration.h"

#include "catalogs/fits_header_check.h"
#include "catalogs/fits_rows.h"
#include "catalogs/image_lists.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"

#include <fitsio.h>
#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

constexpr int kLevelSamples = 913;

// Image-list type code of a BITPIX read by byte offset; the library reads 64-bit values.
int pixel_type_of(int bitpix) {
    switch (bitpix) {
    case 8: return IMAGE_U8;
    case 16: return IMAGE_U16_BE;
    case 32: return IMAGE_I32_BE;
    case -32: return IMAGE_F32_BE;
    default: return IMAGE_FITS_LIBRARY;
    }
}

// Whether the file is stored as FITS itself: the library opens gzip and other compressed
// files too, whose bytes cannot be read by offset.
bool plain_fits_file(const char* path) {
    FILE* f = open_regular_file(path, "rb");
    if (!f) return false;
    char magic[9] = {};
    const bool plain = std::fread(magic, 1, 9, f) == 9 && std::memcmp(magic, "SIMPLE  =", 9) == 0;
    std::fclose(f);
    return plain;
}

// Low and high levels at the 10 and 99 per cent points of 913 pixels spread over the image
// (physical values, BLANK and NaN pixels left out).
void sample_levels(fitsfile* f, long long w, long long h, double* low, double* high) {
    std::vector<double> samples;
    samples.reserve(kLevelSamples);
    for (int i = 0; i < kLevelSamples; ++i) {
        // In 128 bits: w x h alone may hold 62 of them.
        const long long at = static_cast<long long>(static_cast<__int128>(i) * w * h / kLevelSamples);
        LONGLONG first[2] = {at % w + 1, at / w + 1};
        double value = 0, nan = std::nan("");
        int any = 0, status = 0;
        if (fits_read_pixll(f, TDOUBLE, first, 1, &nan, &value, &any, &status) == 0 && std::isfinite(value))
            samples.push_back(value);
    }
    if (samples.empty()) {
        *low = 0;
        *high = 1;
        return;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    *low = samples[91 * n / kLevelSamples];
    *high = samples[903 * n / kLevelSamples];
}

// A level in ten characters that still reads back as the same number.
std::string level_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10.3f", v);
    if (std::strlen(buf) > 10) std::snprintf(buf, sizeof buf, "%10.3e", v);
    return buf;
}

bool extraction_name(const std::string& name) {
    if (name.size() != 8 || name.compare(4, 4, ".fit") != 0) return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'a' && name[i] <= 'z')) return false;
    return true;
}

} // namespace

int register_fits_image(const char* path, PlateRegistration* out) {
    *out = PlateRegistration{};
    fitsfile* f = nullptr;
    int status = 0;
    // Our own reading of the headers first: the library is not trusted with every header.
    std::string refused;
    if (!path || !check_fits_file(path, &refused)) {
        debug_log("FITS file %s refused: %s\n", path ? path : "", refused.c_str());
        return -1;
    }
    // The disk-file form: a name is only ever a file name, never cfitsio's filter syntax.
    if (fits_open_diskfile(&f, path, READONLY, &status) != 0) return -1;
    // The first unit with an image: a tile-compressed image stands in an extension after an
    // empty primary unit.
    bool tile_compressed = false;
    const int hdu = first_image_unit(path, &tile_compressed);
    int type = 0;
    if (hdu > 1) fits_movabs_hdu(f, hdu, &type, &status);
    int bitpix = 0, naxis = 0;
    long axes[3] = {0, 0, 0};
    fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
    char* header = nullptr;
    int keys = 0;
    // A compressed image's header as that of the image itself.
    fits_convert_hdr2str(f, 1, nullptr, 0, &header, &keys, &status);
    LONGLONG head_at = 0, data_at = 0, end_at = 0;
    fits_get_hduaddrll(f, &head_at, &data_at, &end_at, &status);
    if (status != 0 || hdu < 1 || naxis < 2 || axes[0] <= 0 || axes[1] <= 0) {
        status = 0;
        if (header) fits_free_memory(header, &status);
        status = 0;
        fits_close_file(f, &status);
        return -2;
    }
    int rejected = 0, count = 0;
    wcsprm* wcs = nullptr;
    const int parsed = wcspih(header, keys, WCSHDR_all, 0, &rejected, &count, &wcs);
    int result = -2;
    if (parsed == 0 && count > 0 && wcsset(wcs) == 0 && wcs->lng >= 0 && wcs->lat >= 0 && wcs->naxis >= 2) {
        const double w = static_cast<double>(axes[0]), h = static_cast<double>(axes[1]);
        // Outer pixel edges: FITS pixel centres are whole numbers from 1.
        const double pixels[5][2] = {{0.5, h + 0.5}, {w + 0.5, h + 0.5}, {0.5, 0.5}, {w + 0.5, 0.5},
                                     {(w + 1) / 2, (h + 1) / 2}};
        const int n = wcs->naxis;
        std::vector<double> pix(5 * n, 1.0), img(5 * n), world(5 * n), phi(5), theta(5);
        std::vector<int> stat(5);
        for (int i = 0; i < 5; ++i) {
            pix[i * n] = pixels[i][0];
            pix[i * n + 1] = pixels[i][1];
        }
        if (wcsp2s(wcs, 5, n, pix.data(), img.data(), phi.data(), theta.data(), world.data(), stat.data()) == 0) {
            const bool fk4 = std::strncmp(wcs->radesys, "FK4", 3) == 0;
            const double equinox = undefined(wcs->equinox) ? (fk4 ? 1950.0 : 2000.0) : wcs->equinox;
            for (int i = 0; i < 5; ++i) {
                double p[2] = {-world[i * n + wcs->lng] * kDegToRad, world[i * n + wcs->lat] * kDegToRad};
                if (equinox != 2000.0) precess_position(p, p, equinox, 2000.0);
                double ra = std::fmod(-p[0], 2 * kPi);
                if (ra < 0) ra += 2 * kPi;
                double* to = i < 4 ? out->corners[i] : out->centre;
                to[0] = ra;
                to[1] = p[1];
            }
            out->width = static_cast<int>(axes[0]);
            out->height = static_cast<int>(axes[1]);
            out->bitpix = bitpix;
            out->pixel_type = pixel_type_of(bitpix);
            out->data_offset = data_at;
            if (hdu > 1 || tile_compressed || !plain_fits_file(path)) out->pixel_type = IMAGE_FITS_LIBRARY;
            // The library finds the image by its unit, not by a byte offset.
            if (out->pixel_type == IMAGE_FITS_LIBRARY) out->data_offset = hdu;
            if (bitpix != 8) sample_levels(f, axes[0], axes[1], &out->low, &out->high);
            result = 0;
        }
    }
    wcsvfree(&count, &wcs);
    status = 0;
    fits_free_memory(header, &status);
    status = 0;
    fits_close_file(f, &status);
    return result;
}

int append_dss(const char* file_name, int flags, double centre[2], int low, int high) {
    if (!file_name) return -1;
    const std::string path = resolve_path(file_name).string();
    if (!std::filesystem::exists(path)) return -1;
    PlateRegistration r;
    const int got = register_fits_image(path.c_str(), &r);
    debug_log("In append_dss: %d\n", got);
    if (got != 0) return got;
    // A line end in the name would split the list line.
    if (std::strpbrk(file_name, "\r\n")) return -2;
    FILE* list = std::fopen(resolve_path("realsky.dat").c_str(), "ab");
    if (!list) return -2;
    std::fprintf(list, "%c", " rgb"[(flags >> 1) & 3]);
    for (int i = 0; i < 4; ++i)
        std::fprintf(list, "%8.4f %8.4f%c ", r.corners[i][0] / kDegToRad, r.corners[i][1] / kDegToRad,
                     i == 3 && (flags & 1) ? 'd' : ' ');
    const double lo = r.bitpix == 8 ? low : r.low, hi = r.bitpix == 8 ? high : r.high;
    std::fprintf(list, "%s %s  %5d %5d %9lld %d %s\n", level_text(lo).c_str(), level_text(hi).c_str(), r.width,
                 r.height, r.data_offset, r.pixel_type, file_name);
    const bool written = std::fclose(list) == 0;
    if (centre) {
        centre[0] = r.centre[0];
        centre[1] = r.centre[1];
    }
    return written ? 0 : -2;
}

int delete_dss_images() {
    FILE* in = open_path("realsky.dat", "rb");
    if (!in) return -1;
    std::vector<std::string> kept;
    char line[kImageLineMax + 2];
    while (read_trimmed_line(line, sizeof line, in)) {
        const size_t n = std::strlen(line);
        bool drop = false;
        if (n > 76 && line[0] != '#' && line[75] != 'd') {
            double lo, hi;
            int w, h, type, used = 0;
            long offset;
            if (std::sscanf(line + 75, "%lf %lf %d %d %ld %d%n", &lo, &hi, &w, &h, &offset, &type, &used) == 6) {
                const char* name = line + 75 + used;
                while (*name == ' ') ++name;
                // Only the extractor's own names, in the working folder itself.
                if (extraction_name(name)) {
                    std::error_code ec;
                    std::filesystem::remove(resolve_path(name), ec);
                    drop = true;
                }
            }
        }
        if (!drop) kept.emplace_back(line);
    }
    std::fclose(in);
    if (kept.empty()) {
        std::error_code ec;
        std::filesystem::remove(resolve_path("realsky.dat"), ec);
        return 0;
    }
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "realsky.dat");
    if (!out) return 0;
    for (const std::string& s : kept) std::fprintf(out, "%s\n", s.c_str());
    finish_rewrite(rewrite);
    return 0;
}

void next_image_name(char name[4]) {
    for (int i = 0; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && !std::isalpha(static_cast<unsigned char>(name[i])))
            name[i] = '0';
    int i = 3;
    while (i >= 0 && name[i] == 'z') name[i--] = '0';
    if (i < 0) return; // "zzzz" wraps round to "0000"
    name[i] = name[i] == '9' ? 'a' : static_cast<char>(name[i] + 1);
}

int dss_plate_south(const double position[2]) {
    const double ra = -position[0];
    return position[1] / kDegToRad < -14.5 + 0.8 * std::cos(ra) ? 1 : 0;
}
