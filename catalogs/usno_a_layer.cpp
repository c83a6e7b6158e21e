// The USNO-A and SA star layer.
#include "catalogs/usno_a_layer.h"

#include "catalogs/tycho_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

// Draws, lists or picks the stars of four catalogues that share one 12-byte record layout.
// draw_usno_a_stars first reads the extract file, then, for each catalogue, the zone files that
// overlap the chart's box, seeking into each through an RA index. draw_usno_a_zone decodes the
// records and gives each star its running number; handle_star filters by box and magnitude, then
// lists, picks or draws it. The number encodes catalogue, zone and record, so usno_a_name can
// rebuild a name from it alone. find_usno_a2_star goes the other way and reads one record
// directly.
static int usno_blue_magnitude(int32_t packed);

static int usno_red_magnitude(int32_t packed);

static bool usno_quality_flag(int32_t packed);

static int usno_field_number(int32_t packed);

namespace {

constexpr double CENTIARCSEC_TO_RAD = kArcsecToRad * 1e-2;
constexpr int32_t ZONE_SPD_SPAN = 2700000;  // 7.5 degrees in 0.01 arcsec
constexpr int RECORDS_PER_READ = 300;

// The number ranges join without overlap because each base is the previous base plus 24 zone
// spans: 24 * 50000000 = 1200000000, and 2400000000 + 24 * 4000000 = 2496000000. usno_a_name
// repeats these values and must change together with the table. The bins cover the full circle
// plus one: 90000 is a quarter degree, so 1440 + 1 bins.
struct Catalogue {
    const char* name;
    uint32_t base;
    uint32_t zone_span;
    int32_t bin_width;    // RA index bins, 0.01 arcsec
    int bins_per_zone;
};
constexpr Catalogue CATALOGUES[] = {
    {"A1", 0u, 50000000u, 90000, 1441},
    {"A2", 1200000000u, 50000000u, 90000, 1441},
    {"SA1", 2400000000u, 4000000u, 720000, 181},
    {"SA2", 2496000000u, 4000000u, 720000, 181},
};

struct FieldBox {
    int32_t ra_min, ra_max, spd_min, spd_max;
};

// The projection's sky box (whose RA runs the other way) in 0.01 arcsec.
FieldBox field_box_centiarcsec(const ChartState* chart) {
    // Engine RA is minus the right ascension, so the box's maximum gives the catalogue minimum and
    // the reverse. Spd counts from the south pole: dec -30 degrees becomes 60 * 360000 = 21600000.
    const Projection& p = chart->projection;
    FieldBox b;
    b.ra_min = static_cast<int32_t>((360.0 - p.box_ra_max * kRadToDeg) * 360000.0);
    b.ra_max = static_cast<int32_t>((360.0 - p.box_ra_min * kRadToDeg) * 360000.0);
    b.spd_min = static_cast<int32_t>((90.0 + p.box_dec_min * kRadToDeg) * 360000.0);
    b.spd_max = static_cast<int32_t>((90.0 + p.box_dec_max * kRadToDeg) * 360000.0);
    return b;
}

// Zone files are big-endian, while the extract and the index are little-endian. The top byte is
// widened to unsigned before the shift so that it cannot overflow a signed int.
int32_t read_be32(const uint8_t* b) {
    return static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
}
int32_t read_le32(const uint8_t* b) {
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

bool valid_magnitude(int m) { return m >= 2 && m <= 998; }

// The magnitude drawn (0.1 mag) by the star magnitude mode (engine parameter 157).
int chosen_magnitude(int mode, int r, int b) {
    const bool rv = valid_magnitude(r), bv = valid_magnitude(b);
    // Weighted mean of red and blue, rounded by the + 4: r = 132 and b = 148 give (660 + 444 + 4)
    // / 8 = 138. It stays 0 unless both are valid, and handle_star drops a 0, so mode 2 shows only
    // stars with both magnitudes.
    const int vc = rv && bv ? (5 * r + 3 * b + 4) / 8 : 0;
    switch (mode) {
    case 1: return bv ? b : r;
    case 2: return rv && bv ? vc + (b - vc) / 10 : vc;
    case 3: return rv && bv ? b + (b - vc) / 4 : b;
    case 4:
    case 5:
    case 6:
        // With r = 132, b = 148 and mean 138, mode 4 gives 148 + 50 / 4 - 3 = 157 and mode 6 gives
        // 276 - 148 = 128. When one magnitude is invalid, modes 4 to 6 fall back to the other.
        if (rv && bv && mode == 4) return b + 5 * (b - vc) / 4 - 3;
        if (rv && bv && mode == 6) return 2 * vc - b;
        if (!rv && mode != 5) return b;
        return rv ? r : b;
    default:
        if (rv && bv) return vc;
        return rv ? r : b;
    }
}

// A catalogue key's value: an optional leading magnitude, then folders separated by ";".
struct CatalogueKey {
    bool has_magnitude = false;
    double magnitude = 0.0;
    std::vector<std::string> folders;
};

// Splits at each ";" and trims the fields. Only the first field can be the magnitude, and only if
// strtod consumes all of it: "18.5;D:\stars" gives 18.5 and one folder, while a folder such as
// "2mass" stays a folder. A null or empty value gives no folders, so the catalogue is skipped.
CatalogueKey parse_catalogue_key(const char* value) {
    CatalogueKey key;
    std::string text = value ? value : "";
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string field = text.substr(start, end - start);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.pop_back();
        while (!field.empty() && field.front() == ' ') field.erase(0, 1);
        if (first && !field.empty()) {
            char* rest = nullptr;
            const double m = std::strtod(field.c_str(), &rest);
            if (rest && *rest == 0) {
                key.has_magnitude = true;
                key.magnitude = m;
                field.clear();
            }
        }
        if (!field.empty()) key.folders.push_back(field);
        first = false;
        start = end + 1;
    }
    return key;
}

// An empty folder leaves the bare name; a separator is added only where the folder does not
// already end in one.
std::string in_folder(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

// Makes the header appear once however many stars are listed. The function registered below clears
// it, after which the next listed star writes a header again.
bool header_written = false;
const KeptState kept_state("USNO-A list header", KeptState::Memory, [] { header_written = false; });

void list_star(ChartState* chart, const double pos[2], int r, int b, int vc, int32_t packed) {
    write_faint_star_list_header(chart->list_file);
    char ra_text[64], dec_text[64];
    format_ra(ra_text, pos[0] * kRadToDeg, chart->position_format, kArcsecToRad);
    format_angle(dec_text, pos[1] * kRadToDeg, chart->position_format, kArcsecToRad);
    std::fprintf(chart->list_file, "%-14s %-14s %2d.%1d%c%2d.%1d %2d.%1d %c %3ld\n", ra_text, dec_text,
                 r / 10, r % 10, usno_quality_flag(packed) ? '?' : ' ', b / 10, b % 10, vc / 10, vc % 10,
                 packed <= 0 ? '*' : ' ', static_cast<long>(usno_field_number(packed)));
    ++chart->list_counter;
}

// One record of the layer.
void handle_star(ChartState* chart, const FieldBox& box, int mode, int limit, uint32_t number,
                 const UsnoARecord& rec) {
    // The bounds are exclusive. The test is needed here because a zone is entered at the start of
    // an RA bin, before the box, and neither the zone nor the extract is limited to the box in
    // spd.
    if (!(rec.ra > box.ra_min && rec.ra < box.ra_max && rec.spd > box.spd_min && rec.spd < box.spd_max))
        return;
    const int r = usno_red_magnitude(rec.packed), b = usno_blue_magnitude(rec.packed);
    const int m = chosen_magnitude(mode, r, b);
    // limit is the faint end and bright_limit the bright end, both in 0.1 mag. The tests for m > 1
    // and 999 remove unusable values that chosen_magnitude can pass through when neither magnitude
    // is valid.
    if (!(m <= limit && m > 1 && m > chart->bright_limit && m != 999)) return;
    const bool both = valid_magnitude(r) && valid_magnitude(b);
    const int vc = both ? (5 * r + 3 * b + 4) / 8 : 0;
    // Back to engine coordinates in radians: RA is reversed again, and spd 32400000 (90 degrees)
    // becomes dec 0.
    const double pos[2] = {2 * kPi - rec.ra * CENTIARCSEC_TO_RAD, rec.spd * CENTIARCSEC_TO_RAD - kPi / 2};
    if (chart->list_file) {
        list_star(chart, pos, r, b, vc, rec.packed);
        return;
    }
    double plane[2];
    project_point(&chart->projection, plane, pos);
    const int x = clamp_coord(plane[0]);
    // Projected y grows upwards and screen rows grow downwards, hence the flip.
    const int y = chart->height_px - clamp_coord(plane[1]);
    if (pick_pass(chart)) {
        if (!pick_point(chart, x, y)) return;
        FoundObject& f = chart->found;
        f.magnitude = vc;
        f.kind = kKindUsnoA;
        f.extra[0] = b;
        f.extra[1] = usno_field_number(rec.packed);
        f.extra[2] = r;
        f.ids[0] = static_cast<int>(number);  // read back as unsigned: numbers pass 2^31
        usno_a_name(f.text, number);
        f.ra = pos[0];
        f.dec = pos[1];
        return;
    }
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    int colour = 15;
    // Colour by blue minus red, in steps of two from 16 to 74: a difference of 16 gives 48. Stars
    // lacking one magnitude, and surfaces with two colours or fewer, keep 15.
    if (surface->colour_count > 2 && both) colour = 16 + 2 * std::min(std::max(b - r, 0), 29);
    const int radius = draw_star_dot(surface, x, y, chart->faint_limit_x10 - m, colour);
    if (chart->mag_text != 0 && m < chart->mag_text && m > upper_mag_text_limit(chart)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m);
        // The preferred slot belongs to the shared surface, so it is put back after this label to
        // leave later labels unaffected.
        const int preferred = surface->preferred_label_slot;
        surface->preferred_label_slot = 32;
        place_label(surface, text, x, y, chart->colour_words_more[0], radius, radius);
        surface->preferred_label_slot = preferred;
    }
}

}  // namespace

// The parts of a packed value; magnitudes are valid when 2..998.
static int usno_red_magnitude(int32_t packed) { return static_cast<int>(std::abs(static_cast<int64_t>(packed)) % 1000); }
static int usno_blue_magnitude(int32_t packed) {
    return static_cast<int>(std::abs(static_cast<int64_t>(packed)) / 1000 % 1000);
}
static int usno_field_number(int32_t packed) {
    return static_cast<int>(std::abs(static_cast<int64_t>(packed)) / 1000000 % 1000);
}
// True when the quality digit Q is set (the magnitudes may be wrong).
static bool usno_quality_flag(int32_t packed) { return std::abs(static_cast<int64_t>(packed)) / 1000000000 % 10 != 0; }

void write_faint_star_list_header(FILE* list) {
    if (header_written || !list) return;
    header_written = true;
    if (const char* header = get_text_string(1326)) std::fprintf(list, "%s\n", header);
}

// Undoes the numbering: 1251234567 is in the second range, leaves 51234567, and so falls in zone 1
// with record 1234567, giving "A2_0075_01234567". The file number is 75 times the zone index.
// Names from the SA ranges are 17 characters, so out needs at least 18 bytes.
void usno_a_name(char* out, uint32_t number) {
    if (number >= 2400000000u) {
        const bool second = number >= 2496000000u;
        const uint32_t n = number - (second ? 2496000000u : 2400000000u);
        std::sprintf(out, "SA%d_%04u_%08u", second ? 2 : 1, 75u * (n / 4000000u), n % 4000000u);
        return;
    }
    const bool second = number >= 1200000000u;
    const uint32_t n = number - (second ? 1200000000u : 0u);
    std::sprintf(out, "A%d_%04u_%08u", second ? 2 : 1, 75u * (n / 50000000u), n % 50000000u);
}

// Handles the records of one open file from its position: extract 1 for "a10.dat" (16-byte
// little-endian records carrying their numbers), 0 for a zone file (numbers count up from
// first_number).
static void draw_usno_a_zone(ChartState* chart, FILE* file, int extract, uint32_t number) {
    const FieldBox box = field_box_centiarcsec(chart);
    // While a list is written, list_kind serves as the faint magnitude limit in place of the
    // chart's own.
    const int limit = chart->list_file ? chart->list_kind : chart->faint_limit_x10;
    const int mode = get_param_int(chart, kParamUserCatalogueBand);
    const size_t size = extract ? 16 : 12;
    uint8_t buffer[16 * RECORDS_PER_READ];
    size_t got;
    while ((got = std::fread(buffer, size, RECORDS_PER_READ, file)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const uint8_t* b = buffer + i * size;
            UsnoARecord rec;
            if (extract) {
                number = static_cast<uint32_t>(read_le32(b));
                rec = {read_le32(b + 4), read_le32(b + 8), read_le32(b + 12)};
            } else {
                // Incremented before use, so records count from 1: the record at index position 0
                // gets the zone's first number plus 1.
                ++number;
                rec = {read_be32(b), read_be32(b + 4), read_be32(b + 8)};
                if (rec.ra > box.ra_max) return;  // the zone is sorted by RA
            }
            handle_star(chart, box, mode, limit, number, rec);
        }
        // Checked once per block of up to 300 records, not per star.
        if (chart->abort_callback && chart->abort_callback(chart)) return;
    }
}

int draw_usno_a_stars(ChartState* chart) {
    if (FILE* extract = open_path("a10.dat", "rb")) {
        draw_usno_a_zone(chart, extract, 1, 0);
        std::fclose(extract);
    }
    const FieldBox box = field_box_centiarcsec(chart);
    for (const Catalogue& cat : CATALOGUES) {
        const std::string key_name = std::string(cat.name) + "_PATH";
        const CatalogueKey key = parse_catalogue_key(get_config(key_name.c_str()));
        // The catalogue is read only once the chart goes fainter than its key's magnitude: with
        // 18.5 the threshold is 185.5, so a limit of 185 skips it and 186 reads it.
        if (key.has_magnitude && chart->faint_limit_x10 < 10 * key.magnitude + 0.5) continue;
        bool done[24] = {};
        FILE* index = nullptr;
        bool index_tried = false;
        for (const std::string& folder : key.folders) {
            for (int i = 0; i < 24; ++i) {
                const int32_t start = i * ZONE_SPD_SPAN;
                // done is kept across folders, so a zone found in an earlier folder is not drawn
                // again from a later one.
                if (done[i] || !(start < box.spd_max && box.spd_min < start + ZONE_SPD_SPAN)) continue;
                char name[16];
                std::snprintf(name, sizeof name, "zone%04d.cat", 75 * i);
                FILE* zone = open_path(in_folder(folder, name), "rb");
                if (!zone) continue;
                done[i] = true;
                // The index is opened at most once per catalogue, and only after a zone file has
                // been found. If it does not open, that catalogue's zones are not drawn.
                if (!index_tried) {
                    const std::string index_name = std::string("realsky\\") + cat.name + "0.idx";
                    index = open_local_copy(index_name.c_str(), "rb");
                    index_tried = true;
                }
                uint8_t entry[4];
                // The index holds one row of bins per zone, 4 bytes each: zone 2, bin 5 of A2 is
                // at 4 * (5 + 1441 * 2) = 11548. The clamp keeps an RA outside the circle from
                // reading another zone's row.
                const int bin = std::clamp(box.ra_min / cat.bin_width, 0, cat.bins_per_zone - 1);
                const long at = 4L * (bin + static_cast<long>(cat.bins_per_zone) * i);
                if (index && std::fseek(index, at, SEEK_SET) == 0 && std::fread(entry, 1, 4, index) == 4) {
                    const int32_t position = read_le32(entry);
                    if (position >= 0 && std::fseek(zone, 12L * position, SEEK_SET) == 0)
                        draw_usno_a_zone(chart, zone, 0,
                                         cat.base + cat.zone_span * static_cast<uint32_t>(i) +
                                             static_cast<uint32_t>(position));
                }
                std::fclose(zone);
            }
        }
        if (index) std::fclose(index);
    }
    return 0;
}

// record counts from 1, as in the star numbers, hence the - 1 in the seek. zone_file is the number
// in the file name, up to 75 * 23 = 1725. A folder whose file does not open or is too short is
// passed over for the next one. out and raw are written only on success; raw may be null.
int find_usno_a2_star(int zone_file, int record, double out[2], UsnoARecord* raw) {
    if (record < 1 || zone_file < 0 || zone_file > 1725) return -1;
    const CatalogueKey key = parse_catalogue_key(get_config("A2_PATH"));
    char name[16];
    std::snprintf(name, sizeof name, "zone%04d.cat", zone_file);
    for (const std::string& folder : key.folders) {
        FILE* zone = open_path(in_folder(folder, name), "rb");
        if (!zone) continue;
        uint8_t b[12];
        const bool read = std::fseek(zone, 12L * (record - 1), SEEK_SET) == 0 && std::fread(b, 1, 12, zone) == 12;
        std::fclose(zone);
        if (!read) continue;
        const UsnoARecord rec{read_be32(b), read_be32(b + 4), read_be32(b + 8)};
        if (raw) *raw = rec;
        out[0] = 2 * kPi - rec.ra * CENTIARCSEC_TO_RAD;
        out[1] = rec.spd * CENTIARCSEC_TO_RAD - kPi / 2;
        return 0;
    }
    return -1;
}
