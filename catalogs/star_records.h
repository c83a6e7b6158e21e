// The packed star records of the catalogue blocks, GSC and Tycho, their decoded forms and
// the encoders our data builders write them with. Nothing here opens a file: the block
// readers hand over the bytes.
//
// GSC positions are in 1e-5 degree (RA 0..35999999); Tycho positions in 1e-7 degree with the
// declination counted from the south pole (dec + 90 degrees).
#pragma once

#include <cstddef>
#include <cstdint>

// Decoded GSC star entry.
struct GscStar {
    int32_t ra;            // 1e-5 degree, 0..35999999
    int32_t dec;           // 1e-5 degree
    uint16_t number;       // star number within the region
    int16_t further;       // 1 for entries after a star's first
    int16_t position_error;   // 0.1 arcsec
    int16_t magnitude_error;  // 0.01 mag
    int16_t magnitude;        // 0.01 mag
    int16_t plate_index;
    int16_t magnitude_band;
    int16_t star_class;
    char plate[5];            // plate identifier, zero-padded
};

// The header of one GSC region block, read whole and kept as the decoder's state: the
// decoder moves the previous position and star number along as it reads.
struct GscRegionState {
    int32_t base_ra;        // 1e-5 degree
    int32_t base_dec;       // 1e-5 degree
    int32_t previous_ra;
    int32_t previous_dec;
    int32_t block_length;   // bytes, header included
    uint16_t highest_number;
    uint16_t previous_number;
    int16_t error_base;     // 0.01 mag
    int16_t default_band;
    char plates[12][5];
};

constexpr size_t GSC_REGION_HEADER_BYTES = 138;
// Reads the 138-byte region header (little-endian) into a state; the previous star number
// starts at 0 and the previous position at the base.
void read_gsc_region_header(const uint8_t header[GSC_REGION_HEADER_BYTES], GscRegionState* out);
void write_gsc_region_header(const GscRegionState& state, uint8_t header[GSC_REGION_HEADER_BYTES]);

// Decodes one record at `bytes` (at most `available` bytes may be read) into `out`, updating
// the region state. Returns the record length, or 0 when the record would run past the
// bytes available (the state is then left as it was).
size_t decode_gsc_star(GscStar* out, GscRegionState* region, const uint8_t* bytes,
                       size_t available);
// Encodes an entry relative to the region state (updating it as the decoder would) into
// `out`, which must hold 32 bytes. Returns the record length.
size_t encode_gsc_star(const GscStar& star, GscRegionState* region, uint8_t* out);

// Decoded Tycho star.
struct TychoStar {
    int16_t region;         // TYC region, a GSC small region 1..9537
    int16_t number;         // TYC star number
    int16_t magnitude;      // visual magnitude, 0.001 mag
    uint32_t ra;            // 1e-7 degree
    uint32_t dec;           // (dec + 90 degrees) in 1e-7 degree
    int32_t ppm, hip, hd, sao;   // 0 = none
    int32_t pm_ra;          // 0.01 mas/year, already multiplied by cos dec
    int32_t pm_dec;         // 0.01 mas/year
    uint8_t flamsteed;      // 0 = none
    char component[3];      // first character: the TYC component digit
    uint8_t constellation;  // 1-based in the constellation table; 0 = none
    uint8_t bayer;          // 1 = alpha .. 24 = omega; 0 = none
    uint8_t bayer_superscript;
    char spectral[3];       // class letter, subclass character, terminator
    char name[15];          // zero-terminated designation text
    int16_t hr;
    int16_t parallax, parallax_error;        // milliarcseconds
    int16_t pm_ra_error, pm_dec_error;       // as stored
    int16_t ra_error, dec_error;             // as stored
    int16_t bt, vt;                          // 0.001 mag; 0 = none
    int16_t bt_error, vt_error;              // 0.001 mag
    int16_t epoch_ra, epoch_dec;             // years - 1900
};

// Flag byte bits of the packed record.
enum TychoFlags : uint8_t {
    TYCHO_HAS_COMPONENT = 0x01,
    TYCHO_HAS_PPM = 0x02,
    TYCHO_HAS_HIP = 0x04,
    TYCHO_HAS_HD = 0x08,
    TYCHO_HAS_HR_BAYER = 0x10,
    TYCHO_HAS_SAO = 0x20,
    TYCHO_HAS_SPECTRAL = 0x40,
    TYCHO_HAS_NAME = 0x80,
};

// The largest proper motion a Tycho record may hold, 0.01 mas/yr (100"/yr); a record with a
// larger one is taken as damaged.
constexpr int64_t kMostTychoProperMotion = 10000000;

// The longest packed Tycho record.
constexpr size_t TYCHO_RECORD_MAX_BYTES = 96;

// Decodes one record of the given data edition (6..9). Returns the record length, or 0 when
// the record would run past `available` bytes.
size_t decode_tycho_record(const uint8_t* bytes, size_t available, TychoStar* out,
                           int data_edition);
// Encodes a star as the decoder of that edition reads it back; `out` must hold
// TYCHO_RECORD_MAX_BYTES. For edition 8 and later the magnitude word carries the log codes
// of the BT and VT errors and the magnitude is derived from BT and VT, as the decoder does.
size_t encode_tycho_record(const TychoStar& star, int data_edition, uint8_t* out);
// The smallest 6-bit log code that decodes to at least `error` (0.001 mag).
int encode_log_error(int error);
