// Survey and user FITS images placed on the sky: registering a FITS file by the world
// coordinates of its header (every header form wcslib reads, the DSS plate polynomials among
// them) into a line of the image list "realsky.dat", deleting the images the survey extractor
// made, and the four-character names of extracted images.
//
// Sky positions: true right ascension (0 .. 2 pi) and declination in radians, J2000, unless a
// routine says otherwise.
#pragma once

// The registered form of one FITS image.
struct PlateRegistration {
    double corners[4][2]; // corners 0, 1 on the last stored row, 2, 3 on the first (outer edges)
    double centre[2];
    int width, height;    // NAXIS1, NAXIS2
    int bitpix;
    int pixel_type;       // the image lists' type code (8: read through the FITS library)
    long long data_offset; // byte offset of the pixel data; for type 8 the header-data unit
    double low, high;     // display levels sampled from the pixels (physical values)
};

// 0 registered; -1 the file cannot be opened as FITS; -2 no usable world coordinates or no
// two-dimensional image. Compressed files, images in extensions and 64-bit values get the
// library's pixel type.
int register_fits_image(const char* path, PlateRegistration* out);

// Appends the list line of a FITS file to "realsky.dat". flags bit 0 writes the keep mark 'd';
// bits 1-2 the channel letter from " rgb". low and high are used for 8-bit images only. The
// centre (true RA, dec) goes to `centre` when it is not null. 0, -1 file not opened, -2 no
// usable solution or "realsky.dat" not writable.
int append_dss(const char* file_name, int flags, double centre[2], int low, int high);

// Deletes the extracted images listed in "realsky.dat" (only names of four base-36
// characters and ".fit" in the working folder, on lines without the keep mark) and their lines;
// lines with the keep mark stay. 0, or -1 when there is no list.
int delete_dss_images();

// Increments a four-character base-36 name in place ("00z9" -> "00za", "0azz" -> "0b00").
void next_image_name(char name[4]);
// 1 when the position (engine pair: minus RA, dec) lies on the southern plate set.
int dss_plate_south(const double position[2]);
