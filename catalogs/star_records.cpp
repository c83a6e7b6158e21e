// Packed GSC and Tycho star records: decoders that never read past the bytes they are given,
// and the encoders the data builders use.
#include "catalogs/star_records.h"

#include "catalogs/star_codecs.h"

#include <cstdlib>
#include <bit>
#include <cstring>

// Turns packed GSC and Tycho bytes into star structs and back, each encoder writing its fields in
// the order the matching decoder reads them. GSC stars form a chain: the region header fills a
// GscRegionState, and each decoded or encoded star advances it, so a region's stars must be
// handled in file order from the first. Tycho records stand alone, but their layout depends on the
// edition passed in, which must be the same for writing and reading. Decoders return the bytes
// used, or 0 for a record that is cut short or, for Tycho, has an implausible motion.
static_assert(std::endian::native == std::endian::little, "the catalogue files are little-endian");

namespace {

// 360 degrees of right ascension in units of 1e-5 degree.
constexpr int32_t FULL_TURN = 36000000;

// A reader over one record's bytes. The checked form marks any read past the end as failed;
// the unchecked form is used only where the caller has made sure that the bytes are there.
template <bool Checked>
struct BasicByteCursor {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // Stays set once a read has failed. Later checked reads then return 0 without moving pos, so a
    // decoder can read a whole record and test this once at the end.
    bool failed = false;

    // Tests for n more bytes without consuming them. After one failure even a shorter read that
    // would fit is refused, so no later field is taken from the wrong place.
    bool has(size_t n) {
        if (!Checked) return true;
        if (failed || pos + n > size) failed = true;
        return !failed;
    }
    uint8_t u8() { return has(1) ? data[pos++] : 0; }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    // The files are little-endian, as is every machine this program runs on.
    int16_t s16() {
        if (!has(2)) return 0;
        int16_t v;
        // Fields follow each other at odd offsets, so the value is copied out instead of being
        // read through a cast pointer, which would need alignment.
        std::memcpy(&v, data + pos, 2);
        pos += 2;
        return v;
    }
    uint16_t u16() { return static_cast<uint16_t>(s16()); }
    uint32_t u24() {
        if (!has(3)) return 0;
        uint32_t v = data[pos] | (data[pos + 1] << 8) | (static_cast<uint32_t>(data[pos + 2]) << 16);
        pos += 3;
        return v;
    }
    uint32_t u32() {
        if (!has(4)) return 0;
        uint32_t v;
        std::memcpy(&v, data + pos, 4);
        pos += 4;
        return v;
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    void copy(void* out, size_t n) {
        if (!has(n)) return;
        std::memcpy(out, data + pos, n);
        pos += n;
    }
};
using ByteCursor = BasicByteCursor<true>;

// Appends to a buffer without knowing its size: the caller must provide room for the longest
// record its encoder can produce.
struct ByteWriter {
    uint8_t* out;
    size_t pos = 0;
    void u8(unsigned v) { out[pos++] = static_cast<uint8_t>(v); }
    void s16(int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u24(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
        u8((v >> 16) & 0xFF);
    }
    void s32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        u24(u);
        u8(u >> 24);
    }
    void bytes(const void* p, size_t n) {
        std::memcpy(out + pos, p, n);
        pos += n;
    }
};

// Adds or removes one turn at most, which is enough for a small step across 0h: -5 becomes
// 35999995.
int32_t wrap_ra(int32_t ra) {
    if (ra < 0) return ra + FULL_TURN;
    if (ra >= FULL_TURN) return ra - FULL_TURN;
    return ra;
}

// An error of the GSC record: one byte, or 255 and a 16-bit value.
int read_escaped_error(ByteCursor& c) {
    int v = c.u8();
    return v == 255 ? c.u16() : v;
}

// Values 0..254 take one byte; 255 and negative values need the escape. -3 is written as 255, 253,
// 255 and read back as 65533, which decode_gsc_star narrows to -3 again.
void write_escaped_error(ByteWriter& w, int v) {
    if (v >= 0 && v < 255) {
        w.u8(v);
    } else {
        w.u8(255);
        w.s16(v);
    }
}

uint32_t get_u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put_u32(uint8_t* p, uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

}  // namespace

void read_gsc_region_header(const uint8_t h[GSC_REGION_HEADER_BYTES], GscRegionState* out) {
    *out = GscRegionState{};
    out->base_ra = static_cast<int32_t>(get_u32(h + 40));
    out->base_dec = static_cast<int32_t>(get_u32(h + 44));
    out->previous_ra = static_cast<int32_t>(get_u32(h + 48));
    out->previous_dec = static_cast<int32_t>(get_u32(h + 52));
    out->block_length = static_cast<int32_t>(get_u32(h + 56));
    out->highest_number = static_cast<uint16_t>(h[64] | (h[65] << 8));
    // Star numbers are not stored in the records but counted, so starting from 0 makes the first
    // star number 1.
    out->previous_number = 0;
    out->error_base = static_cast<int16_t>(h[74] | (h[75] << 8));
    out->default_band = static_cast<int16_t>(h[76] | (h[77] << 8));
    std::memcpy(out->plates, h + 78, sizeof out->plates);
}

void write_gsc_region_header(const GscRegionState& s, uint8_t h[GSC_REGION_HEADER_BYTES]) {
    std::memset(h, 0, GSC_REGION_HEADER_BYTES);
    put_u32(h + 40, static_cast<uint32_t>(s.base_ra));
    put_u32(h + 44, static_cast<uint32_t>(s.base_dec));
    // The start position is written as the previous position, whatever previous_ra and
    // previous_dec hold. A state already advanced by encode_gsc_star therefore still yields a
    // header from which decoding can start.
    put_u32(h + 48, static_cast<uint32_t>(s.base_ra));
    put_u32(h + 52, static_cast<uint32_t>(s.base_dec));
    put_u32(h + 56, static_cast<uint32_t>(s.block_length));
    h[64] = s.highest_number & 0xFF;
    h[65] = s.highest_number >> 8;
    h[74] = static_cast<uint16_t>(s.error_base) & 0xFF;
    h[75] = static_cast<uint16_t>(s.error_base) >> 8;
    h[76] = static_cast<uint16_t>(s.default_band) & 0xFF;
    h[77] = static_cast<uint16_t>(s.default_band) >> 8;
    std::memcpy(h + 78, s.plates, sizeof s.plates);
}

// Reads a fixed head of 5 or 8 bytes whose small bit fields either hold a value or, with all bits
// set, say that it follows as extra bytes. On failure neither out nor region is changed.
size_t decode_gsc_star(GscStar* out, GscRegionState* region, const uint8_t* bytes,
                       size_t available) {
    ByteCursor c{bytes, available};
    if (!c.has(5)) return 0;
    const uint8_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3], b4 = bytes[4];
    // Marks a further entry for the star just before it: it keeps that star's number and stores
    // its position as a difference, which is why its head is three bytes shorter.
    const bool further = b0 & 0x10;
    if (!c.has(further ? 5 : 8)) return 0;
    c.pos = further ? 5 : 8;

    GscStar star{};
    int plate_field = b0 & 7;
    int error_field = (b0 >> 5) & 7;
    // Ten bits: b1 holds the low eight and b2 the top two. Magnitude 1234 is stored as 634, that
    // is 122 in b1 and 2 in b2.
    int magnitude_field = b1 | ((b2 & 3) << 8);
    int position_error_field = (b2 >> 3) & 7;

    // From here on the order of the statements is the order of the extra bytes: plate, class,
    // magnitude error, magnitude, band, position error, then position escape. encode_gsc_star has
    // to keep the same order.
    star.plate_index = static_cast<int16_t>(plate_field == 7 ? c.u8() : plate_field);
    star.star_class = static_cast<int16_t>((b0 & 8) ? c.u8() : 0);
    star.magnitude_error = static_cast<int16_t>(
        error_field == 7 ? read_escaped_error(c) : region->error_base + error_field);
    if (magnitude_field == 1023) {
        // The escaped magnitude has its high byte first, unlike the 16-bit error escapes.
        int high = c.u8();
        int low = c.u8();
        star.magnitude = static_cast<int16_t>((high << 8) | low);
    } else {
        star.magnitude = static_cast<int16_t>(magnitude_field + 600);
    }
    star.magnitude_band = static_cast<int16_t>((b2 & 4) ? c.u8() : region->default_band);
    star.position_error =
        static_cast<int16_t>(position_error_field == 7 ? read_escaped_error(c) : position_error_field);

    int32_t ra, dec;
    if (further) {
        int ra_field = b3 | ((b2 >> 6) << 8);
        int32_t dra = ra_field - 512, ddec = b4 - 128;
        // The short differences are biased by 512 and 128 and cover -512..510 and -128..126.
        // Either field at its top value means that both differences follow in a longer form.
        if (ra_field == 1023 || b4 == 255) {
            int first = c.u8(), second = c.u8();
            dra = (first - 128) * 256 + second;
            // The bytes 255, 255 give 127 * 256 + 255 = 32767, which is reserved to say that two
            // 32-bit differences follow.
            if (dra != 32767) {
                int f2 = c.u8(), s2 = c.u8();
                ddec = (f2 - 128) * 256 + s2;
            } else {
                dra = c.s32();
                ddec = c.s32();
            }
        }
        ra = static_cast<int32_t>(static_cast<int64_t>(region->previous_ra) + dra);
        dec = region->previous_dec + ddec;
        star.number = region->previous_number;
        star.further = 1;
    } else {
        const uint8_t b5 = bytes[5], b6 = bytes[6], b7 = bytes[7];
        // The offset has 19 bits scattered over the head: b4, b3, the top bit of b5, then the top
        // two bits of b2. 200000 (30D40 hex) is stored as 40 and 0D hex, 1 and 1.
        int32_t dec_offset = b4 | (b3 << 8) | ((b5 >> 7) << 16) | ((b2 >> 6) << 17);
        int32_t ra_offset = b7 | (b6 << 8) | ((b5 & 0x7F) << 16);
        ra = region->base_ra + ra_offset;
        dec = region->base_dec + dec_offset;
        star.number = static_cast<uint16_t>(region->previous_number + 1);
        star.further = 0;
    }
    // One test covers all the reads above and comes before the region state is touched.
    if (c.failed) return 0;
    star.ra = wrap_ra(ra);
    star.dec = dec;
    // The one-byte escape can give an index beyond the twelve plates; the plate field then stays
    // zero.
    if (star.plate_index >= 0 && star.plate_index < 12)
        std::memcpy(star.plate, region->plates[star.plate_index], sizeof star.plate);

    // The next entry is decoded relative to these, and the RA kept is the wrapped one, matching
    // what the encoder stores.
    region->previous_ra = star.ra;
    region->previous_dec = star.dec;
    region->previous_number = star.number;
    *out = star;
    return c.pos;
}

// Advances region just as decode_gsc_star does, so one state must serve a region's stars in order.
// out needs room for 26 bytes, the length of a further entry with all its escapes: 5 + 1 + 1 + 3 +
// 2 + 1 + 3 + 10.
size_t encode_gsc_star(const GscStar& star, GscRegionState* region, uint8_t* out) {
    ByteWriter w{out};
    uint8_t head[8] = {};
    const bool further = star.further != 0;

    int plate_field = (star.plate_index >= 0 && star.plate_index < 7) ? star.plate_index : 7;
    int error_value = star.magnitude_error - region->error_base;
    // The short field is relative to error_base, but the escape carries the error itself. With a
    // base of 20, an error of 23 is stored as 3, while 30 becomes field 7 and the byte 30.
    int error_field = (error_value >= 0 && error_value < 7) ? error_value : 7;
    int magnitude_field = (star.magnitude >= 600 && star.magnitude < 600 + 1023)
                              ? star.magnitude - 600 : 1023;
    int position_error_field =
        (star.position_error >= 0 && star.position_error < 7) ? star.position_error : 7;
    bool band_byte = star.magnitude_band != region->default_band;

    head[0] = static_cast<uint8_t>(plate_field | (star.star_class ? 8 : 0) | (further ? 0x10 : 0) |
                                   (error_field << 5));
    head[1] = magnitude_field & 0xFF;
    head[2] = static_cast<uint8_t>((magnitude_field >> 8) | (band_byte ? 4 : 0) |
                                   (position_error_field << 3));

    int32_t dra = 0, ddec = 0;
    bool escape = false;
    if (further) {
        dra = star.ra - region->previous_ra;
        // Takes the shorter way round across 0h. From 35999990 to 10 the raw difference is
        // -35999980, which becomes 20; the decoder's wrap_ra undoes the turn.
        if (dra > FULL_TURN / 2) dra -= FULL_TURN;
        if (dra < -FULL_TURN / 2) dra += FULL_TURN;
        ddec = star.dec - region->previous_dec;
        // The top codes 1023 and 255 are kept free as escape marks, so 510 and 126 are the largest
        // short differences.
        escape = !(dra + 512 >= 0 && dra + 512 < 1023 && ddec + 128 >= 0 && ddec + 128 < 255);
        int ra_field = escape ? 1023 : dra + 512;
        head[2] |= static_cast<uint8_t>((ra_field >> 8) << 6);
        head[3] = ra_field & 0xFF;
        head[4] = escape ? 255 : static_cast<uint8_t>(ddec + 128);
        w.bytes(head, 5);
    } else {
        int32_t ra_offset = star.ra - region->base_ra;
        // A region may straddle 0h: with base 35900000, a star at 100000 gets offset 200000.
        // Offsets must fit 23 bits in RA and 19 in dec, as higher bits are not stored.
        if (ra_offset < 0) ra_offset += FULL_TURN;
        int32_t dec_offset = star.dec - region->base_dec;
        head[2] |= static_cast<uint8_t>(((dec_offset >> 17) & 3) << 6);
        head[3] = (dec_offset >> 8) & 0xFF;
        head[4] = dec_offset & 0xFF;
        head[5] = static_cast<uint8_t>(((dec_offset >> 16) & 1) << 7 | ((ra_offset >> 16) & 0x7F));
        head[6] = (ra_offset >> 8) & 0xFF;
        head[7] = ra_offset & 0xFF;
        w.bytes(head, 8);
    }
    if (plate_field == 7) w.u8(star.plate_index);
    if (star.star_class) w.u8(star.star_class);
    if (error_field == 7) write_escaped_error(w, star.magnitude_error);
    if (magnitude_field == 1023) {
        w.u8((static_cast<uint16_t>(star.magnitude) >> 8) & 0xFF);
        w.u8(static_cast<uint16_t>(star.magnitude) & 0xFF);
    }
    if (band_byte) w.u8(star.magnitude_band);
    if (position_error_field == 7) write_escaped_error(w, star.position_error);
    if (further && escape) {
        // dra may not be 32767 here, because that pattern announces the 32-bit form; ddec has no
        // such mark and may use the full range. A dra of -300 is written as 126, 212, read as (126
        // - 128) * 256 + 212.
        bool small = dra >= -32768 && dra < 32767 && ddec >= -32768 && ddec <= 32767;
        if (small) {
            w.u8(((dra >> 8) + 128) & 0xFF);
            w.u8(dra & 0xFF);
            w.u8(((ddec >> 8) + 128) & 0xFF);
            w.u8(ddec & 0xFF);
        } else {
            w.u8(255);
            w.u8(255);
            w.s32(dra);
            w.s32(ddec);
        }
    }
    region->previous_ra = star.ra;
    region->previous_dec = star.dec;
    // star.number is not written or consulted: the count rises by one for each star that is not a
    // further entry, as it does in the decoder.
    region->previous_number = further ? region->previous_number
                                      : static_cast<uint16_t>(region->previous_number + 1);
    return w.pos;
}

namespace {

// A proper-motion value: int16 with a 32-bit escape for Hipparcos stars; a signed byte with
// 16- and 32-bit escapes for the others.
template <class Cursor>
int32_t read_motion_value(Cursor& c, bool hipparcos) {
    if (hipparcos) {
        int16_t v = c.s16();
        return v == 32767 ? c.s32() : v;
    }
    int8_t v = c.s8();
    if (v == 127) return c.s16();
    // Both values announce 32 bits on reading, though write_motion_value uses just -128. Plain
    // bytes therefore cover -126..126.
    if (v == -127 || v == -128) return c.s32();
    return v;
}

// Picks the shortest form that cannot be mistaken for an escape mark. For Hipparcos stars 32767
// itself needs the long form; for the others 200 becomes the byte 127 and a 16-bit 200.
void write_motion_value(ByteWriter& w, int32_t v, bool hipparcos) {
    if (hipparcos) {
        if (v >= -32768 && v < 32767) {
            w.s16(v);
        } else {
            w.s16(32767);
            w.s32(v);
        }
        return;
    }
    if (v >= -126 && v <= 126) {
        w.u8(static_cast<uint8_t>(static_cast<int8_t>(v)));
    } else if (v >= -32768 && v <= 32767) {
        w.u8(127);
        w.s16(v);
    } else {
        w.u8(static_cast<uint8_t>(-128));
        w.s32(v);
    }
}

// Subtracts 9% of the colour BT - VT, then a small stepwise correction. A zero magnitude counts as
// missing, and the other one is returned as it is. For bt 9800 and vt 9000 the colour is 800,
// giving 9000 - 72 - 5 = 8923.
int16_t visual_from_tycho(int bt, int vt) {
    if (bt == 0) return static_cast<int16_t>(vt);
    if (vt == 0) return static_cast<int16_t>(bt);
    int c = bt - vt;
    int v = vt - (9 * c) / 100;
    if (c < 100)
        v += (7 * (100 - c)) / 150;
    else if (c < 500)
        v -= (c - 100) / 80;
    else if (c < 1400)
        v -= 5;
    else
        v -= (c - 1400) / 40 + 5;
    return static_cast<int16_t>(v);
}

}  // namespace

// Takes the first code that decodes to at least the error, which works because decoded values rise
// with the code. Errors are thus rounded up: 33 becomes code 25, read back as 36. Anything above
// 960 is held at code 63.
int encode_log_error(int error) {
    for (int code = 0; code < 64; ++code)
        if (decode_log_error(code) >= error) return code;
    return 63;
}

namespace {

// The longest record without its name: 29 fixed bytes, component, PPM and HIP (9), four
// escaped motions (24), HD, the HR group, SAO and the spectral type (14).
constexpr size_t TYCHO_BYTES_BESIDES_NAME = 29 + 9 + 24 + 14;
// Returned by the unchecked pass to ask for a checked one; no record can be this long.
constexpr size_t TYCHO_RETRY_CHECKED = static_cast<size_t>(-1);

template <bool Checked>
size_t decode_tycho_impl(const uint8_t* bytes, size_t available, TychoStar* out, int edition) {
    BasicByteCursor<Checked> c{bytes, available};
    // Cleared by copying an empty record: a plain zero-fill became a slow string store here.
    static const TychoStar empty{};
    std::memcpy(out, &empty, sizeof empty);
    TychoStar& s = *out;
    // Kept in registers for the two stars below: compared through the record just written,
    // the two 16-bit stores were read back as one 32-bit load, which waits for both.
    const int16_t region = c.s16();
    const int16_t number = c.s16();
    s.region = region;
    s.number = number;
    // The meaning of this word depends on the edition: a magnitude, a magnitude in tens, or two
    // packed 6-bit error codes. It is resolved further down, once bt and vt have been read.
    int16_t word = c.s16();
    s.ra = c.u32();
    s.dec = c.u32();
    uint8_t flags = c.u8();
    if (edition >= 7) {
        s.parallax = c.s16();
        s.parallax_error = c.s16();
        s.ra_error = c.s16();
        s.dec_error = c.s16();
        s.bt = c.s16();
        s.vt = c.s16();
    }
    if (edition < 7) {
        s.magnitude = word;
    } else if (edition == 7) {
        s.magnitude = static_cast<int16_t>(word * 10);
    } else {
        s.bt_error = static_cast<int16_t>(decode_log_error((word >> 6) & 63));
        s.vt_error = static_cast<int16_t>(decode_log_error(word & 63));
        s.magnitude = visual_from_tycho(s.bt, s.vt);
    }
    if (edition >= 8) {
        s.epoch_ra = c.s8();
        s.epoch_dec = c.s8();
    } else {
        s.epoch_ra = s.epoch_dec = 91;
    }
    if (flags & TYCHO_HAS_COMPONENT) c.copy(s.component, 3);
    if (flags & TYCHO_HAS_PPM) s.ppm = static_cast<int32_t>(c.u24());
    bool name_follows = flags & TYCHO_HAS_NAME;
    if (flags & TYCHO_HAS_HIP) {
        uint32_t hip = c.u24();
        // The top bit of the HIP field is a second way to announce a name, besides the flag byte.
        // The number itself uses the low 20 bits.
        if (hip & 0x800000u) name_follows = true;
        s.hip = static_cast<int32_t>(hip & 0xFFFFFu);
    }
    if (name_follows) {
        // Zero-terminated; at most 14 characters are kept, the rest of a longer text is skipped.
        size_t n = 0;
        while (true) {
            // Tested in both cursor forms, since the text has no length limit. If the end comes
            // before the zero byte, the record is rejected by way of the checked pass.
            if (c.pos >= available) {
                c.failed = true;
                break;
            }
            uint8_t ch = c.data[c.pos++];
            if (ch == 0) break;
            if (n < sizeof s.name - 1) s.name[n++] = static_cast<char>(ch);
        }
        // A long name may have eaten the room the unchecked reads rely on.
        if (!Checked && available - c.pos < TYCHO_BYTES_BESIDES_NAME) return TYCHO_RETRY_CHECKED;
    }
    // The HIP number decides both the escape scheme and the unit of the motions, so it has to be
    // read before them.
    bool hipparcos = s.hip != 0;
    int values = edition >= 7 ? 4 : 2;
    int32_t motion[4] = {};
    for (int i = 0; i < values; ++i) motion[i] = read_motion_value(c, hipparcos);
    // In 64 bits: a damaged record's 32-bit escape times 100 must not overflow; a motion of
    // more than 100"/yr (ten times the fastest star's) marks the record as damaged.
    const int64_t scale = hipparcos ? 1 : 100;
    const int64_t pm_ra = motion[0] * scale, pm_dec = motion[1] * scale;
    if (std::llabs(pm_ra) > kMostTychoProperMotion || std::llabs(pm_dec) > kMostTychoProperMotion)
        return 0;
    s.pm_ra = static_cast<int32_t>(pm_ra);
    s.pm_dec = static_cast<int32_t>(pm_dec);
    // The errors are taken as stored, without the factor 100 applied to the motions; the encoder
    // writes them unscaled too.
    s.pm_ra_error = static_cast<int16_t>(motion[2]);
    s.pm_dec_error = static_cast<int16_t>(motion[3]);
    if (flags & TYCHO_HAS_HD) s.hd = static_cast<int32_t>(c.u24());
    if (flags & TYCHO_HAS_HR_BAYER) {
        s.hr = c.s16();
        s.flamsteed = c.u8();
        s.bayer = c.u8();
        s.bayer_superscript = c.u8();
        s.constellation = c.u8();
    }
    if (flags & TYCHO_HAS_SAO) s.sao = static_cast<int32_t>(c.u24());
    if (flags & TYCHO_HAS_SPECTRAL) {
        uint8_t b = c.u8();
        // Seven bits hold the first character; the eighth says whether a second byte follows.
        s.spectral[0] = static_cast<char>(b & 0x7F);
        if (b & 0x80) s.spectral[1] = static_cast<char>(c.u8());
    }
    // Unlike the GSC decoder, this one has already written to out, so after a 0 its contents must
    // not be used.
    if (c.failed) return 0;

    // Two stars whose identifications the catalogue lacks.
    if (region == 5619 && number == 1257) {
        // Set after the motions were read: a HIP number set earlier would have switched them to
        // the wrong escape scheme and scale.
        s.hip = 78727;
        s.bayer = 14;
        s.constellation = 73;
    } else if (region == 2520 && number == 2634) {
        s.hip = 55203;
        s.bayer = 14;
        s.constellation = 83;
        s.flamsteed = 53;
        if (s.component[0] == '1') {
            s.bayer_superscript = 1;
            s.hr = 4375;
            s.hd = 98231;
        } else {
            s.bayer_superscript = 2;
            s.hr = 4374;
            s.hd = 98230;
        }
    }
    return c.pos;
}

}  // namespace

// With 76 bytes at hand, a record without a name cannot run past the end, so the quick unchecked
// pass is used. Near the end of the data, or when a name leaves fewer than 76 bytes, the record is
// decoded from the start with checks.
size_t decode_tycho_record(const uint8_t* bytes, size_t available, TychoStar* out, int edition) {
    if (available >= TYCHO_BYTES_BESIDES_NAME) {
        size_t n = decode_tycho_impl<false>(bytes, available, out, edition);
        if (n != TYCHO_RETRY_CHECKED) return n;
    }
    return decode_tycho_impl<true>(bytes, available, out, edition);
}

// Optional fields are written when they are not zero or empty, so a decoder that clears its record
// first gets the same values back. out needs room for 91 bytes: the 76 besides the name, plus 14
// characters and their zero.
size_t encode_tycho_record(const TychoStar& s, int edition, uint8_t* out) {
    ByteWriter w{out};
    uint8_t flags = 0;
    if (s.component[0]) flags |= TYCHO_HAS_COMPONENT;
    if (s.ppm) flags |= TYCHO_HAS_PPM;
    if (s.hip) flags |= TYCHO_HAS_HIP;
    if (s.hd) flags |= TYCHO_HAS_HD;
    if (s.hr || s.flamsteed || s.bayer || s.bayer_superscript || s.constellation)
        flags |= TYCHO_HAS_HR_BAYER;
    if (s.sao) flags |= TYCHO_HAS_SAO;
    if (s.spectral[0]) flags |= TYCHO_HAS_SPECTRAL;
    if (s.name[0]) flags |= TYCHO_HAS_NAME;

    // Edition 7 rounds the magnitude to tens, so 12345 is stored as 1235 and read back as 12350.
    // From edition 8 on no magnitude is written, as the decoder derives it from bt and vt.
    int word;
    if (edition < 7)
        word = s.magnitude;
    else if (edition == 7)
        word = (s.magnitude >= 0 ? s.magnitude + 5 : s.magnitude - 5) / 10;
    else
        word = (encode_log_error(s.bt_error) << 6) | encode_log_error(s.vt_error);
    w.s16(s.region);
    w.s16(s.number);
    w.s16(word);
    w.s32(static_cast<int32_t>(s.ra));
    w.s32(static_cast<int32_t>(s.dec));
    w.u8(flags);
    if (edition >= 7) {
        w.s16(s.parallax);
        w.s16(s.parallax_error);
        w.s16(s.ra_error);
        w.s16(s.dec_error);
        w.s16(s.bt);
        w.s16(s.vt);
    }
    if (edition >= 8) {
        w.u8(static_cast<uint8_t>(static_cast<int8_t>(s.epoch_ra)));
        w.u8(static_cast<uint8_t>(static_cast<int8_t>(s.epoch_dec)));
    }
    if (flags & TYCHO_HAS_COMPONENT) w.bytes(s.component, 3);
    if (flags & TYCHO_HAS_PPM) w.u24(static_cast<uint32_t>(s.ppm));
    // The mask keeps the top bit clear, so a name is announced through the flag byte alone.
    if (flags & TYCHO_HAS_HIP) w.u24(static_cast<uint32_t>(s.hip) & 0xFFFFFu);
    if (flags & TYCHO_HAS_NAME) {
        size_t n = strnlen(s.name, sizeof s.name - 1);
        w.bytes(s.name, n);
        w.u8(0);
    }
    bool hipparcos = s.hip != 0;
    // Rounds half away from zero for stars without a HIP number: 1234 is stored as 12 and read
    // back as 1200, and -1250 is stored as -13. Hipparcos motions keep their full resolution.
    auto motion = [&](int32_t v) {
        return hipparcos ? v : (v >= 0 ? v + 50 : v - 50) / 100;  // others in whole mas/year
    };
    write_motion_value(w, motion(s.pm_ra), hipparcos);
    write_motion_value(w, motion(s.pm_dec), hipparcos);
    if (edition >= 7) {
        write_motion_value(w, s.pm_ra_error, hipparcos);
        write_motion_value(w, s.pm_dec_error, hipparcos);
    }
    if (flags & TYCHO_HAS_HD) w.u24(static_cast<uint32_t>(s.hd));
    if (flags & TYCHO_HAS_HR_BAYER) {
        w.s16(s.hr);
        w.u8(s.flamsteed);
        w.u8(s.bayer);
        w.u8(s.bayer_superscript);
        w.u8(s.constellation);
    }
    if (flags & TYCHO_HAS_SAO) w.u24(static_cast<uint32_t>(s.sao));
    if (flags & TYCHO_HAS_SPECTRAL) {
        w.u8((s.spectral[0] & 0x7F) | (s.spectral[1] ? 0x80 : 0));
        if (s.spectral[1]) w.u8(static_cast<uint8_t>(s.spectral[1]));
    }
    return w.pos;
}
