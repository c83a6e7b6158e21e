// Rows of the FITS images that the image lists cannot read by byte offset (compressed files,
// tile-compressed images in an extension, 64-bit values), read through cfitsio as physical
// values (BSCALE and BZERO applied, BLANK pixels as NaN).
#pragma once

#include <cstddef>

struct FitsRows;

// Opens the image of header-data unit `hdu` (1 the primary) of the file; null when the file
// is not FITS, the unit holds no two-dimensional image or its size is not width x height.
FitsRows* open_fits_rows(const char* path, int hdu, int width, int height);
// Reads rows row0 .. row1 - 1 (from 0, the first stored) into `values` (width x rows
// doubles); false on a read failure.
bool read_fits_rows(FitsRows* rows, int row0, int row1, double* values);
void close_fits_rows(FitsRows* rows);

// The first header-data unit from 1 that holds a two-dimensional image (a tile-compressed one
// counts as an image), or -1; whether that image is tile-compressed goes to *compressed.
int first_image_unit(const char* path, bool* compressed);
