// The variable-star and deep-sky layer: block sections, variable stars and galaxies.
#include "catalogs/variable_layer.h"

#include "catalogs/block_files.h"
#include "catalogs/deep_sky_records.h"
#include "catalogs/deep_sky_symbols.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/projection.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/format.h"
#include "engine/core/heap.h"
#include "engine/core/markup_data.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

namespace {

// Walks the tiles that meet a chart's box and turns each record of their blocks into a list line,
// a candidate for the object under the cursor, or a drawn symbol with its label.
// draw_variable_and_deep_sky fetches the blocks, split_variable_block finds their sections, and
// handle_block passes the records on by kind. The star and galaxy handlers settle visibility
// before they unpack a position, then follow the list, pick or drawing pass set in the chart. The
// variable-type table is shared by all blocks and stays loaded until load_variable_types(1) drops
// it.
constexpr double ANGLE24 = 2.0 * kPi / 16777216.0;
constexpr int NEVER_DRAWN = 10000;    // magnitude of a variable without a drawable one
constexpr int UNKNOWN_GALAXY_MAG = 32700;
// Records handled between two calls of the abort callback: a section is polled before its 50th,
// 100th and so on, so a shorter section is not interrupted. The tile loop polls once per tile as
// well.
constexpr int ABORT_POLL = 50;

unsigned u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
int s16(const uint8_t* p) { return static_cast<int16_t>(u16(p)); }

// The variable-type table, loaded on first use.
struct VariableTypes {
    uint8_t entries[VARIABLE_TYPE_COUNT];
    bool loaded = false;
};

// A local static, built at the first call, so the table exists whichever caller comes first, the
// release callback at the end of the file included.
VariableTypes& variable_types() {
    static VariableTypes table;
    return table;
}

bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

// The record's position, or false when it lies off the chart. Data edition 6 blocks hold
// vectors, which are only converted for picking.
bool record_pixel(ChartState* chart, const uint8_t* bytes, double pos[2], int* x, int* y) {
    if (engine_state.data_edition == 6) {
        if (!pick_pass(chart)) return false;
        unpack_vector16(pos, bytes);
    } else {
        unpack_position24(pos, bytes);
    }
    if (sky_to_pixel(chart, pos, x, y) != 0) return false;
    // The right and lower edges count as on the chart: x may equal width_px and y may equal
    // height_px.
    return *x >= 0 && *x <= chart->width_px && *y >= 0 && *y <= chart->height_px;
}

// A galaxy's label beside its ellipse, with the gaps draw_galaxy_ellipse gave.
void queue_label_around(ChartState* chart, const char* text, int x, int y, int colour, const LabelGaps& gaps) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    // The slot preference belongs to the shared surface, so it is changed for this one label and
    // put back afterwards.
    const int preferred = s->preferred_label_slot;
    s->preferred_label_slot = 32;
    place_label_around(s, text, x, y, colour, gaps);
    s->preferred_label_slot = preferred;
}

void queue_label(ChartState* chart, const char* text, int x, int y, int colour, bool palette, int gap) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    const int preferred = s->preferred_label_slot;
    s->preferred_label_slot = 32;
    if (palette)
        place_label_palette(s, text, x, y, colour, gap, gap);
    else
        place_label(s, text, x, y, colour, gap, gap);
    s->preferred_label_slot = preferred;
}

void position_texts(const ChartState* chart, const double pos[2], char ra[64], char dec[64]) {
    format_ra(ra, pos[0] * 180.0 / kPi, chart->position_format, kArcsecToRad);
    format_angle(dec, pos[1] * 180.0 / kPi, chart->position_format, kArcsecToRad);
}

void handle_variable_star(ChartState* chart, const uint8_t* r, const uint8_t* types, bool extended) {
    // Byte 8 holds the constellation counted from 1, or 'Z' for an NSV star. 'Z' is 90, above the
    // 88 constellations, so the two cannot be confused.
    const bool nsv = r[8] == 'Z';
    int m = 0, colour = 15;
    if (nsv) {
        m = r[10];
    } else {
        const int t = types[r[9]];
        colour = t / 16;
        // Places the typical magnitude between r[11] (place 0) and r[10] (place 9). With r[11] =
        // 80, r[10] = 110 and place 3 it is 80 + 30 * 3 / 9 = 90, magnitude 9.0.
        m = (t % 16 == VARIABLE_TYPE_UNKNOWN) ? NEVER_DRAWN : r[11] + (r[10] - r[11]) * (t % 16) / 9;
    }
    const int object_class = nsv ? 6 : 5;
    const ClassDecision c = class_decision(chart, object_class, m);
    // In a list pass list_kind serves as the faint limit, in 0.1 mag like m.
    const int faint = list_pass(chart) ? chart->list_kind : chart->faint_limit_x10;
    // NEVER_DRAWN is tested by itself because a list limit could be set at or above it.
    if (!c.shown || m == NEVER_DRAWN || m > faint || m < chart->bright_limit) return;
    double pos[2];
    int x = 0, y = 0;
    if (!record_pixel(chart, r, pos, &x, &y)) return;
    const int number = s16(r + 6);

    char name[24];
    if (nsv) {
        // Blocks without the extension flag have NSV numbers above 10360 shown one lower: a stored
        // 10500 reads NSV10499. Extended blocks show the stored number.
        std::snprintf(name, sizeof name, "NSV%d", number > 10360 && !extended ? number - 1 : number);
    } else {
        variable_star_designation(name, number);
    }
    if (list_pass(chart)) {
        const char* abbreviation = nsv ? "" : constellation_abbreviation(r[8] - 1);
        char full[40];
        std::snprintf(full, sizeof full, "%s%s%s", name, abbreviation && abbreviation[0] ? " " : "",
                      abbreviation ? abbreviation : "");
        char ra[64], dec[64];
        position_texts(chart, pos, ra, dec);
        // Designations are data: through the mark-up filter, in the link text and its target.
        std::fprintf(chart->list_file, "^%s//gg%s^ %-14s %-14s %2d.%1d %2d.%1d %d\n", markup_data(full).c_str(),
                     markup_target_data(full).c_str(), ra, dec,
                     r[11] / 10, r[11] % 10, r[10] / 10, r[10] % 10, kKindVariable);
        ++chart->list_counter;
        return;
    }
    if (pick_pass(chart)) {
        // The variable is drawn over its own star of the star layers, which was tested first:
        // at the same distance the variable wins (distances are whole pixels, so half a pixel
        // decides only ties).
        // On the cursor's pixel its star holds the cursor and ranks by its magnitude; the
        // variable ranks there as half a magnitude brighter than its brightest (its star's
        // magnitude lies about its range), so it comes before its star but not before
        // everything: a bright nebula that holds the cursor still comes first (M 42 before
        // theta1 Ori A at its centre).
        const int cursor_row = chart->height_px - chart->found.cursor_y;
        const int pixels = pixel_distance(x - chart->found.cursor_x, cursor_row - y);
        // In whole magnitudes, unlike m: bytes 65 and 90 give 6.5 - 0.5 = 6.0.
        const double brightest = std::min(r[10], r[11]) / 10.0 - 0.5;
        if (pixels == 0 ? !pick_star_point(chart, x, y, brightest) : !pick_distance(chart, pixels - 0.5, x, y)) return;
        FoundObject& f = chart->found;
        f.number = number;
        f.magnitude = r[10];
        f.ra = pos[0];
        f.dec = pos[1];
        std::memset(f.tag_bytes, 0, sizeof f.tag_bytes);
        // Keeps the constellation number or the 'Z' mark, which with the number identifies the
        // star.
        f.tag_bytes[0] = r[8];
        f.sub_kind = 0;
        f.kind = kKindVariable;
        f.detail = object_class;
        f.extra[0] = r[11];
        f.extra[1] = r[9];
        std::memset(f.text, 0, sizeof f.text);
        return;
    }
    int radius = 0;
    // The dot's size follows from how far the star lies above the faint limit: limit 90 and m = 65
    // pass 25. The returned radius then serves as the label's gap, which stays 0 when no dot is
    // drawn.
    if (m != 0 && chart->surface) radius = draw_star_dot(chart->surface, x, y, chart->faint_limit_x10 - m, 0xFF00 + colour);
    if (c.labelled) queue_label(chart, name, x, y, 15, true, radius);
}

void handle_galaxy(ChartState* chart, const uint8_t* r, bool extended) {
    GalaxyRecord g;
    decode_galaxy_record(r, extended, &g);
    if (extended && g.number != 0 && g.number < 10000) return;  // drawn from the third section
    char name[32];
    galaxy_name(name, g);
    // An unknown magnitude is stored as 0, which would pass for a very bright object, so the class
    // test gets a very faint one instead. The list and the pick still use the stored 0.
    const int m = g.magnitude ? g.magnitude : UNKNOWN_GALAXY_MAG;
    bool shown = false, labelled = false;
    // A galaxy may belong to several classes, and one that allows it is enough. Showing and
    // labelling are collected separately, so one class may show it and another label it.
    auto allow = [&](int object_class) {
        const ClassDecision c = class_decision(chart, object_class, m);
        shown |= c.shown;
        labelled |= c.labelled;
    };
    allow(2);
    // Negative numbers pass this test too, so IC galaxies are in class 1 along with the NGC ones;
    // UGC galaxies, at 10000 and above, are not.
    if (g.number != 0 && g.number < 10000) allow(1);
    // Only the Messier form starts with 'M'; the other names start with a digit, IC, UGC, PGC or
    // LEDA.
    if (name[0] == 'M') allow(0);
    if (!shown) return;
    double pos[2];
    int x = 0, y = 0;
    // The position follows the 2-byte number here, whereas a variable-star record begins with it.
    if (!record_pixel(chart, r + 2, pos, &x, &y)) return;
    // Two galaxies whose catalogue axes are known to be swapped.
    if (g.pgc == 50063) g.major_code = g.minor_code;
    if (g.pgc == 5974) g.minor_code = g.major_code;
    const int major = decode_size_byte(g.major_code), minor = decode_size_byte(g.minor_code);

    if (list_pass(chart)) {
        char ra[64], dec[64];
        position_texts(chart, pos, ra, dec);
        // galaxy_name gives an NGC number as bare digits, so a leading digit is the sign that the
        // catalogue name has to be added.
        const char* prefix = name[0] >= '0' && name[0] <= '9' ? "NGC " : "";
        std::fprintf(chart->list_file, "^%s%s//gg%s%s^ %-14s %-14s", prefix, markup_data(name).c_str(), prefix,
                     markup_target_data(name).c_str(), ra, dec);
        // Both branches write five characters, which keeps the PGC column aligned.
        if (g.magnitude)
            std::fprintf(chart->list_file, " %2d.%1d", g.magnitude / 10, g.magnitude % 10);
        else
            std::fputs("     ", chart->list_file);
        std::fprintf(chart->list_file, " PGC %ld %d\n", g.pgc, kKindGalaxy);
        ++chart->list_counter;
        return;
    }
    if (pick_pass(chart)) {
        if (!pick_point(chart, x, y)) return;
        FoundObject& f = chart->found;
        std::memset(f.text, 0, sizeof f.text);
        std::snprintf(f.text, sizeof f.text, "%s%s", name[0] >= '0' && name[0] <= '9' ? "NGC " : "", name);
        f.magnitude = g.magnitude;
        f.number = g.number;
        f.ra = pos[0];
        f.dec = pos[1];
        f.sub_kind = 0;
        f.kind = kKindGalaxy;
        // The decoded sizes are handed over, not the record's size codes.
        f.extra[0] = major;
        f.extra[1] = minor;
        f.ids[0] = static_cast<int>(g.pgc);
        f.detail = 2;
        return;
    }
    // The label beside the ellipse's outline: with the half major axis as the gap of every
    // slot, the label of M 31 stood a degree and more off its tilted ellipse.
    const LabelGaps gaps = draw_galaxy_ellipse(chart, x, y, major, minor, g.angle_code);
    chart->key_bits |= kKeyGalaxyEllipse;
    if (labelled) {
        queue_label_around(chart, name, x, y, chart->class_colours[2], gaps);
    }
}

// Handles every record of one block; false when the redraw was aborted.
bool handle_block(ChartState* chart, const uint8_t* block, long length, int count, int tile) {
    VariableBlockSections b;
    if (!split_variable_block(block, length, count, &b)) {
        debug_log("variable block %d: its counts run past its %ld bytes\n", tile, length);
        // Sections found whole before the overrun are still handled. Returning true skips only
        // this block; false would end the whole tile loop.
        if (!b.variables && !b.galaxies) return true;
    }
    const uint8_t* types = load_variable_types(0);
    for (int i = 0; i < b.variables; ++i) {
        if (i % ABORT_POLL == ABORT_POLL - 1 && aborted(chart)) return false;
        handle_variable_star(chart, b.variable_records + VARIABLE_RECORD_BYTES * i, types, b.extended);
    }
    // The extra byte of extended records has to be in the stride, or every galaxy after the first
    // would be read from the wrong place.
    const int galaxy_bytes = b.extended ? GALAXY_RECORD_BYTES + 1 : GALAXY_RECORD_BYTES;
    for (int i = 0; i < b.galaxies; ++i) {
        if (i % ABORT_POLL == ABORT_POLL - 1 && aborted(chart)) return false;
        handle_galaxy(chart, b.galaxy_records + galaxy_bytes * i, b.extended);
    }
    for (int i = 0; i < b.objects; ++i) {
        if (i % ABORT_POLL == ABORT_POLL - 1 && aborted(chart)) return false;
        handle_deep_sky_record(chart, b.object_records + DEEP_SKY_RECORD_BYTES * i);
    }
    return true;
}

}  // namespace

// The block starts at the first variable record; its count comes separately. Each section's count
// and pointer are set only after its length has been checked, so a failed section keeps count 0
// and a null pointer.
bool split_variable_block(const uint8_t* block, long length, int variable_count, VariableBlockSections* out) {
    *out = VariableBlockSections{};
    long at = static_cast<long>(variable_count) * VARIABLE_RECORD_BYTES;
    if (variable_count < 0 || at > length) return false;
    out->variables = variable_count;
    out->variable_records = block;
    if (at + 2 > length) return true;  // a block may end after its variable stars
    unsigned word = u16(block + at);
    at += 2;
    int flag = 0;
    // A set top bit marks an extension word, and the real galaxy count follows it. Bytes 01 80 05
    // 00 give flag 1 and five 16-byte records; 05 00 alone means five 15-byte records. The word
    // 0x8000 has flag 0: the second word is still read, but the records stay at 15 bytes.
    if (word & 0x8000) {
        flag = static_cast<int>(word & 0x7FFF);
        if (at + 2 > length) return false;
        word = u16(block + at);
        at += 2;
    }
    out->extended = flag != 0;
    const long galaxy_bytes = out->extended ? GALAXY_RECORD_BYTES + 1 : GALAXY_RECORD_BYTES;
    if (at + galaxy_bytes * static_cast<long>(word) > length) return false;
    out->galaxies = static_cast<int>(word);
    out->galaxy_records = block + at;
    at += galaxy_bytes * static_cast<long>(word);
    // A block may also end after its galaxies, which leaves no other objects.
    if (at + 2 > length) return true;
    const unsigned objects = u16(block + at);
    at += 2;
    if (at + static_cast<long>(DEEP_SKY_RECORD_BYTES) * objects > length) return false;
    out->objects = static_cast<int>(objects);
    out->object_records = block + at;
    return true;
}

// Reverses pack_position24, but into radians and with the RA left negated. A dec word of 8388608
// gives 0 and one of 4194304 gives -pi / 2.
void unpack_position24(double out[2], const uint8_t b[6]) {
    const uint32_t ra = b[0] | (b[1] << 8) | (static_cast<uint32_t>(b[2]) << 16);
    const uint32_t dec = b[3] | (b[4] << 8) | (static_cast<uint32_t>(b[5]) << 16);
    out[0] = ra * ANGLE24;
    out[1] = dec * ANGLE24 - kPi;
}

void unpack_vector16(double out[2], const uint8_t b[6]) {
    const double x = s16(b) / 32767.0, y = s16(b + 2) / 32767.0, z = s16(b + 4) / 32767.0;
    const double r = std::sqrt(x * x + y * y + z * z);
    out[0] = -std::atan2(y, x);
    // The vector need not have unit length after its rounding to 16 bits, hence the division by r.
    // The clamp keeps asin from returning NaN when the quotient lands just past 1, and a zero
    // vector gives dec 0.
    out[1] = r > 0 ? std::asin(std::fmax(-1.0, std::fmin(1.0, z / r))) : 0.0;
}

const uint8_t* load_variable_types(int free_flag) {
    VariableTypes& v = variable_types();
    // Releasing only clears the flag, as the table is static storage; the next call reads the file
    // again into the same array.
    if (free_flag == 1) {
        v.loaded = false;
        return nullptr;
    }
    if (v.loaded) return v.entries;
    std::memset(v.entries, VARIABLE_TYPE_UNKNOWN, sizeof v.entries);
    // Set before the file is opened, so a missing file is looked for once and not again for each
    // block.
    v.loaded = true;
    FILE* f = open_local_copy("variable\\var_type.dat", "rb");
    if (!f) {
        // Without the file every GCVS star keeps the unknown type and is not drawn; NSV stars
        // carry their own magnitude and are drawn as usual.
        debug_log("variable\\var_type.dat not found: variable types unknown\n");
        return v.entries;
    }
    char line[128];
    // The line's position is the type number, so a line too short to use still advances t and
    // leaves its entry unknown.
    for (int t = 0; t < VARIABLE_TYPE_COUNT && std::fgets(line, sizeof line, f); ++t) {
        const size_t n = std::strlen(line);
        // The rest of an overlong line is read away here; otherwise the next fgets would take it
        // for another type and shift all that follow.
        if (n > 0 && line[n - 1] != '\n' && !std::feof(f)) {  // a line past 100 characters
            int ch;
            while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
            }
        }
        if (n < 10) continue;
        const char place = line[8];
        int low = VARIABLE_TYPE_UNKNOWN;
        if (place >= '0' && place <= '9') low = place - '0';
        // The character's code less one, modulo 16: 'A' (65) gives colour 0, 'B' 1 and 'P' (80)
        // 15.
        const int high = (static_cast<unsigned char>(line[9]) + 15) % 16;
        v.entries[t] = static_cast<uint8_t>((high << 4) | low);
    }
    std::fclose(f);
    return v.entries;
}

// The catalogue is coded in the number's range: -342 gives "IC 342" and 10500 gives "UGC 500".
// Only 0..9999 reaches the Messier lookup.
char* deep_sky_number_text(char* out, int number, long pgc) {
    if (number < 0) {
        std::snprintf(out, 16, "IC %d", -number);
        return out;
    }
    if (number > 9999) {
        std::snprintf(out, 16, "UGC %d", number - 10000);
        return out;
    }
    int m = messier_number_of_ngc(number);
    // Three Messier numbers whose NGC galaxies are told apart by their PGC numbers.
    if ((m == 87 && pgc != 41361) || (m == 102 && pgc != 53933) || (m == 61 && pgc != 40001)) m = 0;
    if (m)
        std::snprintf(out, 16, "M%d", m);
    else
        std::snprintf(out, 16, "%d", number);
    return out;
}

void decode_galaxy_record(const uint8_t* r, bool extended, GalaxyRecord* g) {
    *g = GalaxyRecord{};
    g->number = s16(r);
    g->pgc = static_cast<long>(u16(r + 8));
    g->magnitude = r[10];
    g->major_code = r[11];
    g->minor_code = r[12];
    g->angle_code = r[13];
    // This byte packs two high bits of the PGC number and the suffix letter. For 35 the remainder
    // 2 adds 65536, reaching 30 adds 131072 and leaves 5, and 5 / 3 = 1 gives 'A'. Values 0 to 2
    // carry no suffix.
    int c = r[14];
    if (c % 3 == 2) g->pgc += 0x10000;
    if (c >= 30) {
        g->pgc += 0x20000;
        c -= 30;
    }
    if (c > 2) g->suffix = static_cast<char>(64 + c / 3);
    // The sixteenth byte counts steps of 262144, the next place above the two bits just added.
    if (extended) g->pgc += static_cast<long>(static_cast<int8_t>(r[15])) * 0x40000;
}

char* galaxy_name(char* out, const GalaxyRecord& g) {
    if (g.number != 0) {
        char number[16];
        if (g.suffix) {  // a suffixed NGC galaxy keeps its NGC number
            // Goes round deep_sky_number_text, which could turn the number into a Messier name
            // that the suffix does not belong to.
            if (g.number > 0 && g.number < 10000)
                std::snprintf(number, sizeof number, "%d", g.number);
            else
                deep_sky_number_text(number, g.number, g.pgc);
            std::snprintf(out, 32, "%s%c", number, g.suffix);
        } else {
            std::snprintf(out, 32, "%s", deep_sky_number_text(number, g.number, g.pgc));
        }
    } else {
        std::snprintf(out, 32, g.pgc <= 73197 ? "PGC %ld" : "LEDA %ld", g.pgc);
    }
    return out;
}

int draw_variable_and_deep_sky(ChartState* chart, SkyCorner lo, SkyCorner hi, bool zoomed_in) {
    const int bands = zoomed_in ? 18 : 10;
    const int total = equal_area_tile_total(bands);
    auto* numbers = static_cast<int32_t*>(TRACKED_ALLOC(sizeof(int32_t) * total));
    if (!numbers) return -1;
    const int count = equal_area_tiles(lo, hi, bands, numbers, nullptr);
    // From here -1 means that no tile met the box; a failed allocation above returns the same
    // value.
    int result = count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (aborted(chart)) break;
        int records = 0;
        long length = 0;
        const uint8_t* block = get_variable_block(zoomed_in ? 5 : 6, numbers[i], &records, &length);
        if (!block) {
            // Tiles handled before the missing block keep their effect on the chart, list or pick.
            result = -3;
            break;
        }
        // An aborted redraw ends the loop but still returns 0.
        if (!handle_block(chart, block, length, records, numbers[i])) break;
    }
    if (chart->surface) chart->surface->align = 0;
    TRACKED_FREE(numbers);
    return result;
}

namespace {
// Registers the type table with the kept state, so that it can be dropped from there and read
// afresh at the next use.
const KeptState kept_state("variable-star types", KeptState::Memory, [] { load_variable_types(1); });
} // namespace
