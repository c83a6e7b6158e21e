// Decoding of one user-catalogue record by its definition's column table and units: position
// (converted to J2000), magnitude, sizes, photometry bands and proper motion.
//
// Positions are engine pairs: the first element 2 pi minus the true right ascension (on
// geographic catalogues the east longitude), radians. Sizes radians (diameters); the
// position angle degrees as read; proper motions radians per year in the engine RA sense.
#pragma once

#include "catalogs/tdf_definitions.h"

constexpr int kTdfBandCount = 10;

enum TdfBand : int {
    TDF_BAND_V = 0, TDF_BAND_B, TDF_BAND_VT, TDF_BAND_BT, TDF_BAND_U,
    TDF_BAND_R, TDF_BAND_I, TDF_BAND_J, TDF_BAND_H, TDF_BAND_K,
};

struct TdfRecord {
    double ra, dec;
    double size;
    double mag;
    double size2;
    double pa;
    double bands[kTdfBandCount]; // 0 = unknown
    double pm_ra, pm_dec;
};

// Decodes one record (trailing blanks removed) into out; the name (at most 255 characters)
// goes to name when it is not null. band: the band asked for as the magnitude, or -1 to skip
// the photometry; jd: the date proper motion is carried to, 0 for none. Sets the
// definition's last_ra and last_dec (the catalogue's frame). 0, or -1 when rejected.
int parse_tdf_record(TdfDefinition* def, const char* text, TdfRecord* out, char* name, int band, double jd);
// The same for a record whose length (strlen of text) the caller already has.
int parse_tdf_record(TdfDefinition* def, const char* text, int length, TdfRecord* out, char* name, int band,
                     double jd);

// The number at the start of a field's text, exactly as strtod(text, nullptr) reads it in the
// C locale (the common short decimals without the library's general conversion).
double read_tdf_number(const char* text);
