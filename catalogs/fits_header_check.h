// The header units of a FITS file, read by a small reader of our own before the FITS library
// sees the file: a header the library cannot be trusted with (it crashes on NAXIS of 500 or
// more) or sizes the file does not hold are refused here, with the reason.
#pragma once

#include <string>

// True when every header unit of the file (plain FITS, or gzip-compressed FITS) is sound and
// one of them holds an image of 2 or 3 axes whose sizes fit an int: SIMPLE or XTENSION first,
// BITPIX one of 8, 16, 32, 64, -32, -64, NAXIS 0..999 with each NAXISn a whole number, the
// data of every unit within the file (sizes multiplied in 64 bits with overflow checks), and
// CDELTn, CRVALn finite numbers where present. Otherwise false with the reason in `reason`.
bool check_fits_file(const char* path, std::string* reason);

// The same on the bytes of a file held in memory (the fuzz harness).
bool check_fits_bytes(const unsigned char* data, size_t size, std::string* reason);
