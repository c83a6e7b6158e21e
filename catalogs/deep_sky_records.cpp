// Deep-sky object records: designations from type codes, the class rules that show and label
// them, and their drawing, picking and list lines.
#include "catalogs/deep_sky_records.h"

#include "catalogs/deep_sky_symbols.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/format.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

// Positions are stored as 24-bit fractions of a turn, so one step is about 0.077 arc seconds and
// raw 0x800000 is half a turn.
constexpr double ANGLE24 = 2.0 * kPi / 16777216.0;
constexpr double HUNDREDTH_ARCMIN = 2.9088820866572157e-6;

// NGC number of Messier object m at index m - 1 (0: the object has no NGC number). M24 is
// given as NGC 6603, the cluster inside the star cloud, as charts have long done.
constexpr int16_t MESSIER_NGC[110] = {
    1952, 7089, 5272, 6121, 5904, 6405, 6475, 6523, 6333, 6254, 6705, 6218, 6205, 6402, 7078,
    6611, 6618, 6613, 6273, 6514, 6531, 6656, 6494, 6603, 0,    6694, 6853, 6626, 6913, 7099,
    224,  221,  598,  1039, 2168, 1960, 2099, 1912, 7092, 0,    2287, 1976, 1982, 2632, 0,
    2437, 2422, 2548, 4472, 2323, 5194, 7654, 5024, 6715, 6809, 6779, 6720, 4579, 4621, 4649,
    4303, 6266, 5055, 4826, 3623, 3627, 2682, 4590, 6637, 6681, 6838, 6981, 6994, 628,  6864,
    650,  1068, 2068, 1904, 6093, 3031, 3034, 5236, 4374, 4382, 4406, 4486, 4501, 4552, 4569,
    4548, 6341, 2447, 4736, 3351, 3368, 3587, 4192, 4254, 4321, 5457, 5866, 581,  4594, 3379,
    4258, 6171, 3556, 3992, 205};

// IC 4725, the open cluster that has no NGC number, is Messier 25.
constexpr int M25_IC = 4725;

// Catalogue names of the type-245 records, by the high nibble of byte 11.
constexpr const char* CATALOGUE_NAMES[15] = {"NGC", "IC", "vdB", "S",  "LBN",  "LDN", "DG", "Ced",
                                             "GN",  "BBWo", "HH", "PGC", "RCW", "MESS", "PK"};

// Symbols of types 10..15, and of the k of types 31..118.
constexpr int SYMBOLS_10_15[6] = {DSO_GALAXY,         DSO_OPEN_CLUSTER,     DSO_GLOBULAR_CLUSTER,
                                  DSO_DIFFUSE_NEBULA, DSO_PLANETARY_NEBULA, DSO_CLUSTER_WITH_NEBULA};
// k is (type - 31) % 11. Where the entry is DSO_NO_SYMBOL the decoder leaves the number word
// unread, so those records get no NGC or IC number.
constexpr int SYMBOLS_BY_K[11] = {DSO_NO_SYMBOL,      DSO_GALAXY,           DSO_DIFFUSE_NEBULA,
                                  DSO_PLANETARY_NEBULA, DSO_OPEN_CLUSTER,   DSO_GLOBULAR_CLUSTER,
                                  DSO_DIFFUSE_NEBULA, DSO_NO_SYMBOL,        DSO_NO_SYMBOL,
                                  DSO_NO_SYMBOL,      DSO_NO_SYMBOL};
// One letter for each block of 11 types from 31 on: 31..41 have the blank (no suffix), 42..52 have
// A, and 108..118 have S.
constexpr char SUFFIX_LETTERS[] = " ABCDEFS";

// NGC or IC from a number word: below 10000 NGC, else IC plus 10000.
void numbers_from_word(int w, DeepSkyObject* o) {
    // Word 0 leaves both numbers 0, and so does 10000, since it becomes IC 0; zero means "no
    // number" everywhere below.
    if (w < 10000)
        o->ngc = w;
    else
        o->ic = w - 10000;
}

// Unpacks o->e by the catalogue in the high nibble of byte 11; the low nibble is a detail that
// only PK prints. The caller must have filled o->e. Setting ngc or ic at the end makes the decoder
// replace the text written here with the common NGC, IC or Messier name.
void type_245_name(const uint8_t* r, DeepSkyObject* o) {
    const int catalogue = r[11] >> 4;
    const int detail = r[11] & 15;
    const unsigned e = static_cast<unsigned>(o->e);
    char* out = o->designation;
    const size_t size = sizeof o->designation;
    if (catalogue > 14) {  // 15 names no catalogue: the number alone
        std::snprintf(out, size, "%u", e);
        return;
    }
    const char* name = CATALOGUE_NAMES[catalogue];
    // Thousands carry the letter and the rest the number: 2055 gives "Ced 55b", as 96 + 2 is 'b'.
    if (catalogue == 7 && e > 1000) {  // Ced: a letter after the number
        std::snprintf(out, size, "%s %u%c", name, e % 1000, static_cast<char>(96 + e / 1000));
    } else if (catalogue == 8) {  // GN: hours.minutes.tenths.section
        if (e < 14400)
            std::snprintf(out, size, "%s %02u.%02u.%1u", name, (e / 600) % 24, (e / 10) % 60, e % 10);
        else
            std::snprintf(out, size, "%s %02u.%02u.%1u.%02u", name, (e / 600) % 24, (e / 10) % 60, e % 10,
                          e / 14400);
    } else if (catalogue == 14) {  // PK: longitude, sign, latitude, detail
        // Longitude is the remainder by 360 and latitude the quotient; 32400 = 90 * 360 marks
        // where the negative latitudes start. 33005 gives "PK245-1": 33005 / 360 is 91, and 91 %
        // 90 is 1.
        int n = std::snprintf(out, size, "PK%u%c%u", e % 360, e < 32400 ? '+' : '-', (e / 360) % 90);
        if (detail && n > 0) std::snprintf(out + n, size - static_cast<size_t>(n), ".%u", detail);
    } else {
        std::snprintf(out, size, "%s %u", name, e);
    }
    if (catalogue == 0) o->ngc = o->e;
    if (catalogue == 1) o->ic = o->e;
}

}  // namespace

// Returns 0 both for m outside 1..110 and for a Messier object without an NGC number.
int messier_ngc_number(int m) { return m >= 1 && m <= 110 ? MESSIER_NGC[m - 1] : 0; }

int messier_number_of_ngc(int ngc) {
    // Without this test a 0 would match the zero entries, and the loop would return 45, the last
    // of them.
    if (ngc <= 0) return 0;  // the empty entries match nothing
    int found = 0;
    for (int m = 1; m <= 110; ++m)
        if (MESSIER_NGC[m - 1] == ngc) found = m;
    return found;
}

// Formats come from the text table, and a directive that does not fit the int argument would be
// undefined behaviour. So the format is used only if it holds exactly one bare "%d"; "%s", "%5d",
// two directives or a null format all give the plain number.
char* format_one_number(char* out, size_t size, const char* format, int value) {
    int directives = 0;
    bool plain_d = true;
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') continue;
        // Both characters of "%%" are skipped, otherwise the second one in "%%d" would count as a
        // directive.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++directives;
        // A lone '%' at the end of the text also lands here: p[1] is then the terminator, which is
        // not 'd'.
        if (p[1] != 'd') plain_d = false;
    }
    if (format && directives == 1 && plain_d)
        std::snprintf(out, size, format, value);
    else
        std::snprintf(out, size, "%d", value);
    return out;
}

// Reads bytes 0..12 of a record: RA, dec, the words e and w, size, magnitude or catalogue detail,
// type. The type decides what e and w mean. Each branch sets a symbol and either a designation or
// an NGC/IC number; the steps after the chain then turn numbers into the final name, so they must
// stay last.
void decode_deep_sky_record(const ChartState* chart, const uint8_t* r, DeepSkyObject* o) {
    *o = DeepSkyObject{};
    const uint32_t ra = r[0] | (r[1] << 8) | (static_cast<uint32_t>(r[2]) << 16);
    const uint32_t dec = r[3] | (r[4] << 8) | (static_cast<uint32_t>(r[5]) << 16);
    o->position[0] = ra * ANGLE24;
    // Declination is stored with half a turn added, so raw 0x800000 is the equator and 0xC00000
    // the north pole.
    o->position[1] = dec * ANGLE24 - kPi;
    o->e = r[6] | (r[7] << 8);
    o->w = r[8] | (r[9] << 8);
    o->type = r[12];
    // The factor 10 brings the size to hundredths of an arc minute, the unit in which the handler
    // works out the radius.
    o->size = decode_size_nibble(r[10]) * 10;
    const int t = o->type, e = o->e, w = o->w;
    char* d = o->designation;
    const size_t size = sizeof o->designation;
    if (t == 1) {
        std::snprintf(d, size, "S %d", e);
        o->symbol = DSO_DIFFUSE_NEBULA;
    } else if (t == 2) {
        // Without a second number the parenthesis would only show a 0.
        if (w)
            std::snprintf(d, size, "LDN %d (%d)", e, w);
        else
            std::snprintf(d, size, "LDN %d", e);
        o->symbol = DSO_DARK_NEBULA;
    } else if (t == 3) {
        // w is split into ranges: 1..9999 is an S number, above 30000 a DG number, and between
        // them NGC and IC numbers. For w = 17000 the LBN name is written first, then ngc becomes
        // 7000 and its name replaces it.
        if (w >= 1 && w <= 9999)
            std::snprintf(d, size, "S %d", w);
        else if (w > 30000)
            std::snprintf(d, size, "DG %d", w - 30000);
        else
            std::snprintf(d, size, "LBN %d", e);
        if (w > 10000 && w <= 20000) o->ngc = w - 10000;
        if (w > 20000 && w <= 30000) o->ic = w - 20000;
        o->symbol = DSO_DIFFUSE_NEBULA;
    } else if (t == 4) {
        // w packs longitude * 100 + latitude, while e gives the sign and the last digit. w = 3657
        // with e = 24000 gives "PK 036-57.2".
        std::snprintf(d, size, "PK %03d%c%2d.%1d", w / 100, e > 20000 ? '-' : '+', w % 100, (e / 2000) % 10);
        o->symbol = DSO_PLANETARY_NEBULA;
    } else if (t == 5) {
        std::snprintf(d, size, "SNR %d", e);
        o->symbol = DSO_PLANETARY_NEBULA;
    } else if (t == 6) {
        std::snprintf(d, size, "REF %d", e);
        o->symbol = DSO_DIFFUSE_NEBULA;
    } else if (t == 7 || t == 9) {
        std::snprintf(d, size, "A %d", e);
        o->symbol = DSO_GALAXY_CLUSTER;
    } else if (t == 8) {
        std::snprintf(d, size, "Zw %d", e);
        o->symbol = DSO_GALAXY_CLUSTER;
    } else if (t == 30) {
        // The ten-thousands of w choose the list: 20005 is "Palomar 5". Below 20000 only a number
        // is set, and the name is made after the chain.
        if (w >= 20000 && w < 30000) std::snprintf(d, size, "Palomar %d", w % 10000);
        if (w >= 30000) std::snprintf(d, size, "Terzan %d", w % 10000);
        if (w >= 1 && w <= 9999) o->ngc = w;
        if (w >= 10000 && w <= 19999) o->ic = w - 10000;
        o->symbol = DSO_GLOBULAR_CLUSTER;
    } else if (t == 244) {
        // Longitude is kept in tenths of a degree plus one, which leaves w = 0 free to say that e
        // is an NGC or IC word instead. w = 1201 with e = 20098 gives "PK 120.0-09.8".
        if (w != 0)
            std::snprintf(d, size, "PK %03d.%d%c%02d.%d", (w - 1) / 10, (w - 1) % 10, e >= 20000 ? '-' : '+',
                          (e / 10) % 100, e % 10);
        else
            numbers_from_word(e, o);
        o->symbol = DSO_PLANETARY_NEBULA;
    } else if (t == 245) {
        type_245_name(r, o);
        o->symbol = DSO_DIFFUSE_NEBULA;
        // With shading on, records carrying this bit get no symbol, but they can still be listed,
        // picked and labelled.
        o->suppressed = (r[11] & 8) && (chart->deep_sky_bits & kDeepSkyShading);
    } else if (t >= 10 && t <= 15) {
        o->symbol = SYMBOLS_10_15[t - 10];
        numbers_from_word(w, o);
    } else if ((t >= 16 && t <= 29) || (t >= 119 && t <= 179)) {
        o->symbol = DSO_UNKNOWN;
        numbers_from_word(w, o);
    } else if (t >= 31 && t <= 118) {
        // The remainder picks the symbol and the quotient the suffix: type 57 is 26 past 31, so k
        // = 4 (open cluster) and block 2 (suffix B).
        const int k = (t - 31) % 11;
        o->symbol = SYMBOLS_BY_K[k];
        if (o->symbol != DSO_NO_SYMBOL) {
            // After the remainder, 1..7840 are NGC numbers and larger values are IC numbers plus
            // 7840: 8064 is IC 224, and 20000 becomes 6772, an NGC number.
            const int v = w % 13228;
            if (v > 7840)
                o->ic = v - 7840;
            else
                o->ngc = v == 6766 ? 6884 : v;
            const char letter = SUFFIX_LETTERS[(t - 31) / 11];
            o->suffix = letter == ' ' ? 0 : letter;
            // In these types bytes 6 and 7 hold the shape of the outline, not a number; both zero
            // means there is none and the plain symbol is drawn.
            o->ellipse = r[6] != 0 || r[7] != 0;
        }
    } else if (t == 181) {
        o->ngc = w;
        o->symbol = DSO_OPEN_CLUSTER;
    } else if (t == 182) {
        o->ic = w;
        o->symbol = DSO_OPEN_CLUSTER;
    } else if (t == 180 || t >= 183) {
        // The text index follows the type. Types 181 and 182 would reach 493 and 494, the NGC and
        // IC formats used below, which is why they set a number instead.
        format_one_number(d, size, get_text_string(t + 312), w);
        o->symbol = DSO_OPEN_CLUSTER;
    }
    // Overrides the symbol from any branch, so it has to follow the whole chain.
    if (o->ngc == 2299) o->symbol = DSO_OPEN_CLUSTER;

    // The NGC, IC or Messier name replaces the catalogue's when the object has one.
    if (o->ic == M25_IC && !o->suffix) {
        // A suffix keeps an object from taking the Messier name, so a lettered companion of a
        // Messier object stays under its own NGC or IC number.
        o->messier = 25;
    } else if (o->ngc && !o->suffix) {
        o->messier = messier_number_of_ngc(o->ngc);
    }
    if (o->messier) {
        std::snprintf(d, size, "M %d", o->messier);
    } else if (o->ic || o->ngc) {
        const bool ic = o->ic != 0;
        const char* format = get_text_string(ic ? 494 : 493);
        char name[sizeof o->designation];
        format_one_number(name, sizeof name, format ? format : (ic ? "IC %d" : "NGC %d"), ic ? o->ic : o->ngc);
        std::snprintf(d, size, "%s", name);
    }
    // The letter is added only now because the name above overwrites the buffer. It is dropped
    // when there is no room for it and the terminator.
    if (o->suffix && !o->messier) {
        const size_t n = std::strlen(d);
        if (n + 1 < size) {
            d[n] = o->suffix;
            d[n + 1] = 0;
        }
    }
}

namespace {

void write_list_line(ChartState* chart, const DeepSkyObject& o, int magnitude) {
    FILE* out = chart->list_file;
    char name[sizeof o.designation];
    std::snprintf(name, sizeof name, "%s", o.designation);
    char ra_text[64], dec_text[64];
    format_ra(ra_text, o.position[0] * 180.0 / kPi, chart->position_format, kArcsecToRad);
    format_angle(dec_text, o.position[1] * 180.0 / kPi, chart->position_format, kArcsecToRad);
    std::fprintf(out, "^%s//gg%s^ %-14s %-14s", markup_data(name).c_str(), markup_target_data(name).c_str(), ra_text,
                 dec_text);
    // Magnitude is in tenths, 85 giving "  8.5"; an unknown one is written as five blanks, the
    // same width, so the kind number stays in its column.
    if (magnitude > 0 && magnitude < 32767 && o.type != 2)
        std::fprintf(out, " %2d.%1d", magnitude / 10, magnitude % 10);
    else
        std::fputs("     ", out);
    std::fprintf(out, " %d\n", kKindDeepSky);
    ++chart->list_counter;
}

}  // namespace

// Decodes one record, decides from the class settings whether it is shown and labelled, finds its
// pixel, and then lists, picks or draws it. The three passes share all the tests before them, so a
// hidden object can be neither listed nor picked.
void handle_deep_sky_record(ChartState* chart, const uint8_t* r) {
    DeepSkyObject o;
    decode_deep_sky_record(chart, r, &o);
    const int t = o.type;
    const int m = (r[11] == 0 || t == 2) ? 32767 : r[11];
    const int symbol_class = variable_class_code(o.symbol);
    bool shown = false, labelled = false;
    // Answers are only added up: an object in several classes appears, or gets its label, as soon
    // as one of them allows it.
    auto allow = [&](int object_class) {
        const ClassDecision c = class_decision(chart, object_class, m);
        shown |= c.shown;
        labelled |= c.labelled;
    };
    if (o.symbol != DSO_NO_SYMBOL && symbol_class > 0) allow(symbol_class);
    if (o.ngc || o.ic) allow(1);
    // A dark nebula has no magnitude to compare, so with the low two class bits equal to 2 it is
    // shown whatever class_decision said, and bit 4 alone adds the label.
    if (t == 2 && symbol_class >= 0 && (chart->class_bits[symbol_class] & 3) == 2) {
        shown = true;
        labelled |= (chart->class_bits[symbol_class] & 4) != 0;
    }
    const bool before_kind_rule = shown;
    const int word = symbol_class >= 0 ? chart->class_bits[symbol_class] : 0;
    // Types 7, 8 and 9 share one symbol and so one class word; its bits 8 and 16 switch type 8 and
    // types 7 and 9 separately.
    if (t == 8 && !(word & 8)) shown = false;
    if ((t == 7 || t == 9) && !(word & 16)) shown = false;
    if (o.messier) {
        shown = before_kind_rule;
        allow(0);
    }
    if (!shown) return;
    // Six zero bytes would decode to a declination of -180 degrees, which is no place in the sky,
    // so the record is passed over.
    if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0 && r[4] == 0 && r[5] == 0) return;
    int x = 0, y = 0;
    if (sky_to_pixel(chart, o.position, &x, &y) != 0) return;
    if (x < 0 || x > chart->width_px || y < 0 || y > chart->height_px) return;

    const double scale = std::fabs(chart->projection.scale);
    // Half the size in radians times pixels per radian, cut to whole pixels: size 1000 (10 arc
    // minutes) at scale 10000 gives 14.
    const int radius = static_cast<int>(o.size * scale * HUNDREDTH_ARCMIN / 2);
    if (list_pass(chart)) {
        write_list_line(chart, o, m);
        return;
    }
    if (pick_pass(chart)) {
        bool best = false;
        // A cursor inside the object's outline picks it before a star beside the cursor.
        // The record's magnitude in tenths (0 unknown; a dark nebula's byte is its opacity, a
        // type 245 record's its catalogue).
        const double magnitude = t != 2 && t != 245 && r[11] ? r[11] / 10.0 : 99.0;
        if (symbol_class == 3 || symbol_class == 13)
            best = pick_inside(chart, x, y, radius, true, magnitude);
        else if (symbol_class == 7 || symbol_class == 11 || symbol_class == 12)
            best = pick_inside(chart, x, y, radius, false, magnitude);
        else
            best = pick_point(chart, x, y);
        if (!best) return;
        FoundObject& f = chart->found;
        // The copy below brings no terminator, so the clearing supplies it and also removes the
        // rest of a longer earlier name.
        std::memset(f.text, 0, sizeof f.text);
        std::memcpy(f.text, o.designation, std::min(std::strlen(o.designation), size_t{DEEP_SKY_DESIGNATION_MAX}));
        f.magnitude = t == 2 ? 0 : r[11];
        f.sub_kind = t == 2 ? r[11] : 0;
        f.number = o.e;
        f.ra = o.position[0];
        f.dec = o.position[1];
        f.extra[0] = o.w;
        f.extra[1] = t;
        // Undoes the decoder's factor 10, so the found object holds tenths of an arc minute.
        f.extra[2] = o.size / 10;
        f.extra[3] = o.symbol;
        f.kind = kKindDeepSky;
        f.ids[0] = o.ic;
        f.ids[1] = o.ngc;
        f.ids[2] = 0;
        f.ids[3] = 0;
        f.detail = symbol_class;
        return;
    }
    // The old single gap: a label's box corner at (radius, radius) stood well off a large or
    // tilted outline; each slot now gets the gap that puts the box beside it.
    LabelGaps label_gaps;
    for (auto& g : label_gaps.gap)
        g[0] = g[1] = radius;
    if (o.ellipse) {
        label_gaps = draw_galaxy_ellipse(chart, x, y, o.size, 10 * decode_size_nibble(r[7]), r[6]);
        chart->key_bits |= kKeyGalaxyEllipse;
    } else if (!o.suppressed) {
        // Small objects are drawn at no less than half the standard symbol size: radius 2 with a
        // 12 pixel symbol becomes 6.
        const int r_px = std::max(radius, chart->symbol_size_px / 2);
        chart->key_bits |= static_cast<unsigned>(draw_deep_sky_symbol(chart, o.symbol, x, y, r_px));
        label_gaps = ellipse_label_gaps(r_px, 0, 256, std::min(r_px, chart->symbol_size_px / 2));
    }
    if (labelled && chart->surface) {
        DrawSurface* s = chart->surface;
        const int preferred = s->preferred_label_slot;
        // The preferred slot belongs to the surface and outlives this call, so it is put back once
        // the label is placed; otherwise later labels would inherit 32.
        s->preferred_label_slot = 32;
        place_label_around(s, o.designation, x, y, deep_sky_colour(chart, o.symbol), label_gaps);
        s->preferred_label_slot = preferred;
    }
}
