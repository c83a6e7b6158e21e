// Record decoding of the user catalogues. Nothing is allocated per record: fields are read
// where they stand in the record; only a number the library must convert is copied out, into a
// fixed buffer on the stack.
#include "catalogs/tdf_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/chart/projection.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

static void precess_tdf_position(double position[2], double epoch);

static int tdf_magnitude_band(const char* text, int* length);

namespace {

constexpr int kFieldText = 256;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// In every locale only these are digits; the library's test is a call per character.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field read where it stands in the record: the characters [p, end), width characters from
// its start, ending early at the record's end (and after 255). at() is the character at q, or
// 0 at the field's end.
struct FieldSpan {
    const char* p;
    const char* end;
    char at(const char* q) const { return q < end ? *q : 0; }
    void skip_blanks() {
        while (p < end && is_blank(*p))
            ++p;
    }
};

FieldSpan field_span(const char* record, int length, int start, int width) {
    if (start < 0 || start >= length) return {record, record};
    int n = width < length - start ? width : length - start;
    if (n > kFieldText - 1) n = kFieldText - 1;
    return {record + start, record + start + n};
}

// The plain decimal in [p, end) ("-12.345", up to 15 digits), as strtod reads it: the digits
// and the power of ten are both exact doubles, and one division rounds as the library's
// conversion does. False for anything else (exponents, hexadecimal, infinities, blanks before
// it, long numbers), which the library reads.
bool plain_number(const char* p, const char* end, double* value) {
    static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    uint64_t digits = 0;
    int count = 0, after_point = -1;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            if (after_point >= 0) ++after_point;
        } else if (c == '.' && after_point < 0) {
            after_point = 0;
        } else {
            break;
        }
    }
    // A letter after the digits may carry on the number (an exponent, "0x"); in the C locale
    // only ASCII letters do.
    const unsigned char stop = p < end ? static_cast<unsigned char>(*p) : 0;
    if (count == 0 || count > 15 || ((stop | 0x20) >= 'a' && (stop | 0x20) <= 'z')) return false;
    const double v = static_cast<double>(digits) / kTens[after_point > 0 ? after_point : 0];
    *value = negative ? -v : v;
    return true;
}

// The number at the start of [p, end), as read_tdf_number reads it copied out.
double field_number(const char* p, const char* end) {
    double value = 0.0;
    if (plain_number(p, end, &value)) return value;
    char text[kFieldText];
    const size_t n = std::min(static_cast<size_t>(end - p), static_cast<size_t>(kFieldText - 1));
    std::memcpy(text, p, n);
    text[n] = 0;
    return std::strtod(text, nullptr);
}

const char* skip_blanks(const char* p) {
    while (is_blank(*p))
        ++p;
    return p;
}

double scaled(double value, int decimals) {
    for (int i = 0; i < decimals; ++i)
        value /= 10.0;
    return value;
}

bool starts_number(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }

// The value of a photometry entry's columns (1-based start), with the implied decimals.
double photometry_value(const char* record, int length, int start, int width, int decimals) {
    const FieldSpan field = field_span(record, length, start - 1, width);
    return scaled(field_number(field.p, field.end), decimals);
}

void read_photometry(const TdfDefinition& def, const char* record, int length, TdfRecord* out) {
    const char* p = tdf_text(def, def.photometry);
    double* bands = out->bands;
    while (p && *p) {
        p = skip_blanks(p);
        if (!*p) break;
        int l1 = 0, l2 = 0;
        int b1 = tdf_magnitude_band(p, &l1);
        if (b1 < 0) break;
        p += l1;
        int b2 = -1;
        if (*p && *p != ':') {
            ++p; // the separator of a colour
            b2 = tdf_magnitude_band(p, &l2);
            if (b2 < 0) break;
            p += l2;
        }
        if (*p != ':') break;
        int start = 0, width = 0;
        if (std::sscanf(p + 1, "%d,%d", &start, &width) != 2) break;
        while (*p && !is_blank(*p))
            ++p;
        double v = photometry_value(record, length, start, width, def.units[6]);
        if (v == 0.0 || v >= 45.0) continue;
        if (b2 < 0) {
            bands[b1] = bands[b1] != 0.0 ? 0.5 * (bands[b1] + v) : v;
        } else if (bands[b2] != 0.0) {
            bands[b1] = bands[b2] + v;
        } else if (bands[b1] != 0.0) {
            bands[b2] = bands[b1] - v;
        }
    }
    if (bands[TDF_BAND_V] == 0.0 && bands[TDF_BAND_B] != 0.0 && bands[TDF_BAND_R] != 0.0)
        bands[TDF_BAND_V] = 0.375 * bands[TDF_BAND_B] + 0.625 * bands[TDF_BAND_R];
}

// A value of fields 0..5 in hours (RA) or degrees (declination) by its unit code.
double apply_unit(int field, int code, double value, double* dec_sum) {
    if (code > 0) return scaled(value, code);
    switch (code) {
    case -1:
        return value * (field <= TDF_RA_S ? kRadToHour : kRadToDeg);
    case -2:
        return value / 15.0;
    case -3:
        if (field == TDF_RA_H) return value / 54000000.0;
        if (field >= TDF_DE_D) *dec_sum = -90.0;
        return value / 3600000.0;
    case -4:
        return field == TDF_RA_H ? value / 54000000.0 : value / 3600000.0;
    default:
        return value;
    }
}

} // namespace

double read_tdf_number(const char* text) {
    double value = 0.0;
    if (plain_number(text, text + std::strlen(text), &value)) return value;
    return std::strtod(text, nullptr);
}

// Band code of the band name at the text (V, B, VT, BT, U, R, I, J, H, K; "Ks" is K), its
// length in *length; -1 and length 0 when none stands there.
static int tdf_magnitude_band(const char* text, int* length) {
    static const char kLetters[] = "VBxxURIJHK";
    int code = -1;
    char c = text ? text[0] : 0;
    for (int i = 0; c && i < kTdfBandCount; ++i)
        if (kLetters[i] == c) code = i;
    if (code < 0) {
        if (length) *length = 0;
        return -1;
    }
    int n = 1;
    if (text[1] == 'T' || text[1] == 's') {
        n = 2;
        if (text[1] == 'T' && code == TDF_BAND_V) code = TDF_BAND_VT;
        if (text[1] == 'T' && code == TDF_BAND_B) code = TDF_BAND_BT;
    }
    if (length) *length = n;
    return code;
}

int parse_tdf_record(TdfDefinition* def, const char* record, TdfRecord* out, char* name, int band, double jd) {
    return parse_tdf_record(def, record, static_cast<int>(std::strlen(record)), out, name, band, jd);
}

int parse_tdf_record(TdfDefinition* def, const char* record, int length, TdfRecord* out, char* name, int band,
                     double jd) {
    // Copied from a zero record: a plain clearing of the record's size is a string store,
    // whose start-up cost more than the rest of a short line's decoding.
    static const TdfRecord kNoRecord{};
    std::memcpy(out, &kNoRecord, sizeof *out);
    if (name) name[0] = 0;
    // A trailing blank seconds field is cut away with the record's trailing blanks; it is
    // read as 0 rather than taken for a short record.
    for (int f = TDF_RA_H; f <= TDF_DE_S; ++f)
        if (def->col_width[f] && def->col_start[f] > length && f != TDF_RA_S && f != TDF_DE_S) return -1;

    double ra_sign = 1.0, dec_sign = 1.0;
    double parts[6] = {};
    // Each field is read where it stands in the record, never copied out of it. One reading
    // for each field, in the fields' order: the same switch at run time, chosen by a jump for
    // every field of every record, cost more than reading the fields.
    const auto read_field = [&]<int f>() -> bool {
        if (!def->col_width[f]) return true;
        FieldSpan field = field_span(record, length, def->col_start[f], def->col_width[f]);
        field.skip_blanks();
        const char*& p = field.p;
        const char* const end = field.end;
        const char first = field.at(p);
        double v = 0.0;
        switch (f) {
        case TDF_RA_H: {
            if (!first) return false;
            if (def->is_geo) {
                if (first == '+' || first == 'E' || first == 'e') ++p;
                else if (first == '-' || first == 'W' || first == 'w') ra_sign = -1.0, ++p;
            } else if (!starts_number(first)) {
                return false;
            }
            const char* q = p;
            const char c = field.at(q);
            if (c == '+' || c == '-' || c == '.') ++q;
            if (!is_digit(field.at(q))) return false;
            parts[0] = field_number(p, end);
            break;
        }
        case TDF_RA_M:
        case TDF_RA_S:
        case TDF_DE_M:
        case TDF_DE_S:
            if (!first) {
                if (f == TDF_RA_S || f == TDF_DE_S) break;
                return false;
            }
            if (!def->is_geo && !starts_number(first)) return false;
            v = field_number(p, end);
            parts[f] = (f == TDF_RA_M || f == TDF_DE_M) ? v / 60.0 : v / 3600.0;
            break;
        case TDF_DE_D: {
            if (first == '+' || first == 'N' || first == 'n') ++p;
            else if (first == '-' || first == 'S' || first == 's') dec_sign = -1.0, ++p;
            field.skip_blanks();
            const char* q = field.at(p) == '.' ? p + 1 : p;
            if (!is_digit(field.at(q))) return false;
            parts[3] = field_number(p, end);
            break;
        }
        case TDF_SIZE:
            out->size = field_number(p, end);
            break;
        case TDF_SIZM:
            out->size += field_number(p, end) / 60.0;
            break;
        case TDF_SIZS:
            out->size += field_number(p, end) / 3600.0;
            break;
        case TDF_MAG:
            out->mag = scaled(field_number(p, end), def->units[6]);
            break;
        case TDF_TEXT:
            if (name) {
                int n = static_cast<int>(end - p);
                std::memcpy(name, p, static_cast<size_t>(n));
                while (n > 0 && is_blank(name[n - 1]))
                    --n;
                name[n] = 0;
                if (def->name_flags & 4) squeeze_spaces(name, name);
            }
            break;
        case TDF_SIZ2:
            v = field_number(p, end);
            if (def->flags & 2) out->size2 = v * out->size;
            else if (def->flags & 4) out->size2 = (1.0 - v) * out->size;
            else if (def->col_width[TDF_SIZM]) out->size2 = v / 60.0;
            else if (def->col_width[TDF_SIZS]) out->size2 = v / 3600.0;
            else out->size2 = v;
            break;
        case TDF_PA:
            out->pa = field_number(p, end);
            break;
        case TDF_DE_SIGN:
            if (first == '+' || first == 'N' || first == 'n') dec_sign = 1.0;
            else if (first == '-' || first == 'S' || first == 's') dec_sign = -1.0;
            break;
        case TDF_RA_SIGN:
            if (first == '+' || first == 'E' || first == 'e') ra_sign = 1.0;
            else if (first == '-' || first == 'W' || first == 'w') ra_sign = -1.0;
            break;
        case TDF_PM_RA:
            out->pm_ra = field_number(p, end) * def->pm_ra_unit;
            break;
        case TDF_PM_DE:
            out->pm_dec = field_number(p, end) * def->pm_de_unit;
            break;
        }
        return true;
    };
    const bool all_read = [&]<int... f>(std::integer_sequence<int, f...>) {
        return (read_field.template operator()<f>() && ...);
    }(std::make_integer_sequence<int, kTdfFieldCount>{});
    if (!all_read) return -1;

    double ra_sum = 0.0, dec_sum = 0.0;
    for (int f = TDF_RA_H; f <= TDF_DE_S; ++f) {
        if (!def->col_width[f]) continue;
        double value = apply_unit(f, def->units[f], parts[f], &dec_sum);
        if (f <= TDF_RA_S) ra_sum += value;
        else dec_sum += value;
    }
    ra_sum *= ra_sign;
    out->ra = def->is_geo ? wrap_angle(ra_sum * kPi / 180.0) : (24.0 - ra_sum) * kPi / 12.0;
    out->dec = dec_sum * kPi / 180.0 * dec_sign;

    if (out->pm_ra != 0.0) {
        double c = std::cos(out->dec);
        if (def->pm_mode == 2) {
            double p = out->pm_ra, a = out->pm_dec;
            out->pm_ra = c != 0.0 ? p * std::sin(a) / c : 0.0;
            out->pm_dec = p * std::cos(a);
        } else if (def->pm_mode == 1) {
            out->pm_ra *= 15.0;
        } else {
            out->pm_ra = c != 0.0 ? out->pm_ra / c : 0.0;
        }
        out->pm_ra *= kArcsecToRad;
        out->pm_dec *= kArcsecToRad;
    } else if (def->pm_mode != 2) {
        // A star moving along its meridian alone still moves.
        out->pm_dec *= kArcsecToRad;
    } else {
        out->pm_dec = 0.0;
    }
    if (jd != 0.0) {
        double t = (jd - kJ2000) * 0.0027378507871321013 - (def->pm_epoch - 2000.0);
        out->dec += t * out->pm_dec;
        out->ra -= t * out->pm_ra;
    }
    def->last_ra = out->ra;
    def->last_dec = out->dec;
    if (!def->is_geo && def->epoch != 2000.0) {
        double position[2] = {out->ra, out->dec};
        precess_tdf_position(position, def->epoch);
        out->ra = position[0];
        out->dec = position[1];
    }

    if (def->resize == -999.0) {
        // Decimal logarithms: the first of a diameter in 0.1 arc minute, the second of the
        // axis ratio.
        out->size = std::pow(10.0, out->size) / 600.0;
        out->size2 = out->size / std::pow(10.0, out->size2);
    } else if (def->resize != 0.0) {
        out->size *= def->resize;
        out->size2 *= def->resize;
    }
    out->size *= kPi / 180.0;
    out->size2 *= kPi / 180.0;
    if (out->size2 == 0.0) out->size2 = out->size;

    if (band != -1 && def->photometry >= 0) {
        read_photometry(*def, record, length, out);
        if (band >= 0 && band < kTdfBandCount && out->bands[band] != 0.0) out->mag = out->bands[band];
    }
    return 0;
}

// A catalogue position (engine pair) of the definition's epoch, or of the galactic frame for
// an epoch between -1.1 and 0.9, to J2000 in place.
static void precess_tdf_position(double position[2], double epoch) {
    if (epoch <= -1.1 || epoch >= 0.9) {
        precess_position(position, position, epoch, 2000.0);
        return;
    }
    double ra = 0.0, dec = 0.0;
    frame_to_equatorial(position[1], -position[0], &ra, &dec);
    position[0] = -ra;
    position[1] = dec;
}
