// FITS image rows through cfitsio. See fits_rows.h.
#include "catalogs/fits_rows.h"

#include "catalogs/fits_header_check.h"

#include <fitsio.h>

#include <cmath>
#include <string>

struct FitsRows {
    fitsfile* file = nullptr;
    int width = 0;
};

namespace {

void close_quietly(fitsfile* f) {
    int status = 0;
    if (f) fits_close_file(f, &status);
}

// The file opened at unit `hdu`, which must hold an image of two (or more) axes; null
// otherwise. The disk-file form: a name is only ever a file name, never cfitsio's filter
// syntax.
fitsfile* open_image_unit(const char* path, int hdu, long axes[2]) {
    fitsfile* f = nullptr;
    int status = 0;
    std::string refused;
    if (!path || hdu < 1 || !check_fits_file(path, &refused) ||
        fits_open_diskfile(&f, path, READONLY, &status) != 0)
        return nullptr;
    int type = 0, bitpix = 0, naxis = 0;
    long n[3] = {0, 0, 0};
    if (fits_movabs_hdu(f, hdu, &type, &status) != 0 || type != IMAGE_HDU ||
        fits_get_img_param(f, 3, &bitpix, &naxis, n, &status) != 0 || naxis < 2 || n[0] <= 0 || n[1] <= 0) {
        close_quietly(f);
        return nullptr;
    }
    axes[0] = n[0];
    axes[1] = n[1];
    return f;
}

} // namespace

FitsRows* open_fits_rows(const char* path, int hdu, int width, int height) {
    long axes[2];
    fitsfile* f = open_image_unit(path, hdu, axes);
    if (!f) return nullptr;
    if (axes[0] != width || axes[1] != height) {
        close_quietly(f);
        return nullptr;
    }
    return new FitsRows{f, width};
}

bool read_fits_rows(FitsRows* rows, int row0, int row1, double* values) {
    if (!rows || row1 <= row0) return false;
    LONGLONG first[2] = {1, static_cast<LONGLONG>(row0) + 1};
    const LONGLONG count = static_cast<LONGLONG>(rows->width) * (row1 - row0);
    double blank = std::nan("");
    int any = 0, status = 0;
    return fits_read_pixll(rows->file, TDOUBLE, first, count, &blank, values, &any, &status) == 0;
}

void close_fits_rows(FitsRows* rows) {
    if (!rows) return;
    close_quietly(rows->file);
    delete rows;
}

int first_image_unit(const char* path, bool* compressed) {
    *compressed = false;
    fitsfile* f = nullptr;
    int status = 0;
    std::string refused;
    if (!path || !check_fits_file(path, &refused) || fits_open_diskfile(&f, path, READONLY, &status) != 0) return -1;
    int units = 0;
    fits_get_num_hdus(f, &units, &status);
    int found = -1;
    for (int hdu = 1; hdu <= units && found < 0 && status == 0; ++hdu) {
        int type = 0, bitpix = 0, naxis = 0;
        long n[3] = {0, 0, 0};
        if (fits_movabs_hdu(f, hdu, &type, &status) != 0) break;
        if (type == IMAGE_HDU && fits_get_img_param(f, 3, &bitpix, &naxis, n, &status) == 0 && naxis >= 2 &&
            n[0] > 0 && n[1] > 0) {
            found = hdu;
            *compressed = fits_is_compressed_image(f, &status) != 0;
        }
    }
    close_quietly(f);
    return found;
}
