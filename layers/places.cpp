// Place names of the Earth map: reading and merging the gazetteer with the current
// language's correction file, the places of a box, and the queued place labels.
#include "layers/places.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/list_sort.h"
#include "engine/core/markup_data.h"
#include "engine/chart/projection.h"
#include "engine/core/text_lines.h"
#include "engine/core/texts.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

// Turns fixed-column gazetteer lines into places and hands them to a visitor, merging the main
// file with an optional correction file on the way. Box queries put a filter in front of the
// caller's visitor. The chart's own visitor then lists, queues or picks each place, depending on
// the pass. Queued places live in one file-level list and arena, which drawing sorts by
// importance, draws and releases. The merge compares only the current line of each file, so both
// must be sorted by longitude key and then by code.
constexpr int kCodeCount = 10000; // codes are at most four digits

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// Does no checking of its own: callers test the characters with digits() first.
int number_of(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A stream of usable lines of one file: comment lines and lines that do not parse skipped.
struct LineStream {
    // A null file behaves like an empty one, which is how a missing correction file or a
    // switched-off gazetteer drops out of the merge. The line, place and key are valid only while
    // has is true.
    FILE* f = nullptr;
    char line[kGazetteerLineMax] = {};
    GazetteerPlace place{};
    long key = 0;
    bool has = false;

    void next() {
        has = false;
        while (f && read_cut_line(line, sizeof line, f, LineTail::Spaces)) {
            if (line[0] == '#') continue;
            if (parse_gazetteer_line(line, &place) != 0) continue;
            key = gazetteer_longitude_key(line);
            has = true;
            return;
        }
    }
};

// The commands at the head of a correction file; the stream is left at its first other line.
struct Corrections {
    bool ignore_gazetteer = false;
    std::vector<bool> ignored_code = std::vector<bool>(kCodeCount, false);
};

// Reads ahead until the first line that is not a '#' line, remembering the position after each
// command line. Going back there lets the stream deliver that first line as a place.
void read_correction_commands(FILE* f, Corrections* c) {
    if (!f) return;
    char line[kGazetteerLineMax];
    long at = std::ftell(f);
    while (read_cut_line(line, sizeof line, f, LineTail::Spaces)) {
        if (line[0] != '#') break;
        at = std::ftell(f);
        if (std::strncmp(line, "# Ignore GEONAMES", 17) == 0) {
            c->ignore_gazetteer = true;
        } else if (std::strncmp(line, "# Ignore code #", 15) == 0) {
            const long code = std::strtol(line + 15, nullptr, 10);
            // 99 is a group code: it marks 0 to 98 as ignored. Other numbers mark just themselves.
            if (code == 99) {
                for (int k = 0; k < 99; ++k)
                    c->ignored_code[k] = true;
            } else if (code >= 0 && code < kCodeCount) {
                c->ignored_code[static_cast<size_t>(code)] = true;
            }
        }
    }
    std::fseek(f, at, SEEK_SET);
}

// The queued places and the arena of 2000-byte blocks they live in.
StackallArena* g_place_arena = nullptr;
// Newest entry first; the entries belong to the arena, so the list must be dropped whenever the
// arena is freed.
QueuedPlace* g_places = nullptr;
int g_place_count = 0;

void free_places() {
    stackall_free(g_place_arena);
    g_place_arena = nullptr;
    g_places = nullptr;
    g_place_count = 0;
}

// The name starts at column 21 and is cut to kPlaceNameMax characters; out needs one byte more for
// the terminator.
void copy_name(char* out, const char* line) {
    const size_t n = std::strlen(line);
    const char* name = n > 21 ? line + 21 : "";
    std::strncpy(out, name, kPlaceNameMax);
    out[kPlaceNameMax] = 0;
}

// Carries the caller's visitor and context through scan_gazetteer, which knows nothing of boxes.
struct BoxScan {
    const int* lo;
    const int* hi;
    int max_importance;
    GazetteerVisitor visit;
    void* context;
};

// Hidden places are dropped here and not in scan_gazetteer, so a direct visitor of the scan still
// sees them. A higher importance number means a lesser place, and places exactly on the box edge
// are left out.
int visit_in_box(void* context, const char* line, const GazetteerPlace& p) {
    const BoxScan& s = *static_cast<BoxScan*>(context);
    if (p.hidden || p.importance > s.max_importance) return 0;
    if (!(p.ra_units > s.lo[0] && p.ra_units < s.hi[0] && p.lat_units > s.lo[1] &&
          p.lat_units < s.hi[1]))
        return 0;
    return s.visit(s.context, line, p);
}

// The chart position of a place: (east longitude, latitude) in radians.
void place_position(const GazetteerPlace& p, double pos[2]) {
    // ra_units counts hundred-thousandths of a degree to the west; the sign change makes it east
    // longitude.
    pos[0] = -p.ra_units * 1e-5 * kDegToRad;
    pos[1] = p.lat_units * 1e-5 * kDegToRad;
}

struct PlacePass {
    ChartState* chart;
};

// Returns 0 in every case, so the scan goes on to the end of the files, even after a pick.
int visit_place_on_chart(void* context, const char* line, const GazetteerPlace& p) {
    ChartState* chart = static_cast<PlacePass*>(context)->chart;
    double pos[2];
    place_position(p, pos);
    int x = 0, y = 0;
    if (sky_to_pixel(chart, pos, &x, &y) != 0 || chart->projection.wrapped) return 0;
    if (x < 0 || y < 0 || x >= chart->width_px || y >= chart->height_px) return 0;
    // Listing comes before drawing and picking: while a list file is open, places are neither
    // queued nor picked.
    if (chart->list_file) {
        if (chart->list_kind < 0) return 0;
        // East longitude in -180..180 and latitude, degrees; the link holds the west
        // longitude, which is the Earth map's RA.
        double lon = std::remainder(-p.ra_units * 1e-5, 360.0);
        const double lat = p.lat_units * 1e-5;
        // A place at west longitude 350 is listed as 10 east, and its link gets 720 - 10 = 710,
        // reduced to 350. Starting from 720 keeps the value positive for fmod.
        if (chart->list_kind != 0)
            std::fprintf(chart->list_file, "%9.3lf%8.3lf %s\n", lon, lat, markup_data(p.name).c_str());
        else
            std::fprintf(chart->list_file, "^%8.3lf%8.3lf %s//gr%.3lf,%.3lf^\n", lon, lat, markup_data(p.name).c_str(),
                         std::fmod(720.0 - lon, 360.0), lat);
        ++chart->list_counter;
    } else if (drawing_pass(chart)) {
        collect_place(line, x, y, 0);
        // Limits the queue. Sorting is done per batch, so beyond 2000 places the order of
        // importance holds only within each batch.
        if (g_place_count >= 2000) draw_collected_places(chart);
    } else if (pick_point(chart, x, y)) {
        FoundObject& f = chart->found;
        f.kind = kKindPlace;
        f.ra = pos[0];
        f.dec = pos[1];
        // Stores the whole gazetteer line, not just the name, cut to the size of the buffer.
        std::strncpy(f.text, line, sizeof f.text - 1);
        f.text[sizeof f.text - 1] = 0;
    }
    return 0;
}

} // namespace

// Checks the sign and the digit columns before converting anything. On failure it returns -1 and
// leaves *place untouched, since the result is built in a local copy.
int parse_gazetteer_line(const char* line, GazetteerPlace* place) {
    if (!line || !place || std::strlen(line) < 21) return -1;
    if ((line[0] != '+' && line[0] != '-') || !digits(line + 1, 2) || !digits(line + 4, 2) ||
        !digits(line + 9, 3) || !digits(line + 13, 2))
        return -1;
    GazetteerPlace p{};
    // A minute counts as 1666 units, so +48 degrees 51 minutes gives 4800000 + 84966 = 4884966.
    p.lat_units = number_of(line + 1, 2) * 100000 + number_of(line + 4, 2) * 1666;
    if (line[0] == '-') p.lat_units = -p.lat_units;
    p.ra_units = number_of(line + 9, 3) * 100000 + number_of(line + 13, 2) * 1666;
    // '+' marks east longitude, which is turned into a westward count: 2 degrees 21 minutes east
    // is 234986 units and becomes 35765014.
    if (line[8] == '+') p.ra_units = 36000000 - p.ra_units;
    // A place without an importance digit is ranked 7.
    p.importance = line[7] >= '0' && line[7] <= '9' ? line[7] - '0' : 7;
    p.capital = line[3] == 's';
    // Characters other than digits are skipped, so a blank code field gives 0.
    for (int i = 17; i < 21; ++i)
        if (line[i] >= '0' && line[i] <= '9') p.code = p.code * 10 + (line[i] - '0');
    copy_name(p.name, line);
    p.hidden = line[17] == '9' || p.name[0] == '#';
    *place = p;
    return 0;
}

// Builds a signed sort key from the degree and minute columns, with column 12 counted as 0: 2
// degrees 21 minutes gives 2021, or -2021 with '-'. Keys therefore rise from west to east. A line
// too short for these columns gives 0.
long gazetteer_longitude_key(const char* line) {
    if (!line || std::strlen(line) < 15) return 0;
    long v = 0;
    for (int i = 9; i <= 14; ++i)
        v = v * 10 + (i == 12 ? 0 : (line[i] >= '0' && line[i] <= '9' ? line[i] - '0' : 0));
    return line[8] == '-' ? -v : v;
}

// The correction file of a language letter: "geo\" + letter + "geo_err.dat".
static void correction_file_name(char* out, int size, char letter) {
    std::snprintf(out, static_cast<size_t>(size), "geo\\%cgeo_err.dat", letter);
}

// Returns 1 when the visitor stopped the scan, 0 at the end and -1 without the gazetteer; a
// missing correction file is no error. The line passed to the visitor is the stream's buffer,
// overwritten by the next read, so a visitor must copy what it keeps.
int scan_gazetteer(GazetteerVisitor visit, void* context) {
    LineStream main_stream, fix_stream;
    main_stream.f = open_data_file("geo\\geonames.dat", "rb");
    if (!main_stream.f) return -1;
    char fix_name[32];
    correction_file_name(fix_name, sizeof fix_name, language_letter());
    fix_stream.f = open_data_file(fix_name, "rb");
    Corrections commands;
    read_correction_commands(fix_stream.f, &commands);
    // Closing the file and clearing the pointer leaves an empty main stream, so only correction
    // lines are visited.
    if (commands.ignore_gazetteer) {
        std::fclose(main_stream.f);
        main_stream.f = nullptr;
    }
    main_stream.next();
    fix_stream.next();
    int result = 0;
    while (main_stream.has || fix_stream.has) {
        bool take_fix = false, drop_main = false;
        if (!main_stream.has) {
            take_fix = true;
        } else if (fix_stream.has) {
            // The smaller key goes first, then the smaller code. If both agree, the correction
            // wins even when the names differ.
            if (fix_stream.key != main_stream.key)
                take_fix = fix_stream.key < main_stream.key;
            else if (fix_stream.place.code != main_stream.place.code)
                take_fix = fix_stream.place.code < main_stream.place.code;
            else
                take_fix = drop_main = true; // the correction replaces the gazetteer line
        }
        if (take_fix) {
            if (visit(context, fix_stream.line, fix_stream.place)) {
                result = 1;
                break;
            }
            fix_stream.next();
            // A replaced gazetteer line is passed over together with its correction; otherwise it
            // would be visited next.
            if (drop_main) main_stream.next();
        } else {
            const GazetteerPlace& p = main_stream.place;
            // Ignored codes apply to gazetteer lines only; a correction line with such a code is
            // still visited.
            if (!(p.code < kCodeCount && commands.ignored_code[p.code]) &&
                visit(context, main_stream.line, p)) {
                result = 1;
                break;
            }
            main_stream.next();
        }
    }
    if (main_stream.f) std::fclose(main_stream.f);
    if (fix_stream.f) std::fclose(fix_stream.f);
    return result;
}

int places_in_box(const int box_lo[2], const int box_hi[2], int max_importance,
                  GazetteerVisitor visit, void* context) {
    if (!box_lo || !box_hi || !visit) return -1;
    BoxScan scan{box_lo, box_hi, max_importance, visit, context};
    return scan_gazetteer(visit_in_box, &scan);
}

int draw_place_names(ChartState* chart, const int box_lo[2], const int box_hi[2]) {
    if (!chart) return -1;
    PlacePass pass{chart};
    const int result =
        places_in_box(box_lo, box_hi, chart->map_detail, visit_place_on_chart, &pass);
    // Draws what is left in the queue after the last full batch and releases it, even if the scan
    // failed.
    draw_collected_places(chart);
    return result < 0 ? -1 : 0;
}

// Parses the line again and puts a copy in front of the queue. Returns 0 whether or not the place
// was queued.
int collect_place(const char* line, int x, int y, int third) {
    if (!line) return 0;
    GazetteerPlace p{};
    if (parse_gazetteer_line(line, &p) != 0) return 0;
    if (!g_place_arena) g_place_arena = stackall_create(2000);
    if (!g_place_arena) return 0;
    auto* q = static_cast<QueuedPlace*>(stackall_alloc(g_place_arena, sizeof(QueuedPlace)));
    if (!q) return 0;
    q->x = static_cast<short>(x);
    q->y = static_cast<short>(y);
    q->third = third;
    // Doubling leaves room for capitals just ahead of their equals: with importance 3 a capital
    // gets 5 and another town 6, while importance 2 gives 4 and still comes first.
    q->key = 2 * p.importance - p.capital;
    q->capital = p.capital;
    std::memcpy(q->name, p.name, sizeof q->name);
    q->next = g_places;
    g_places = q;
    ++g_place_count;
    return 0;
}

// Orders by key and then by name, with 0 only if both agree.
int compare_places(const QueuedPlace* a, const QueuedPlace* b) {
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    return std::strcmp(a->name, b->name) < 0 ? -1 : std::strcmp(a->name, b->name) > 0 ? 1 : 0;
}

// Empties the queue even without a chart or surface, so no entry survives into a later drawing.
void draw_collected_places(ChartState* chart) {
    DrawSurface* surface = chart ? chart->surface : nullptr;
    if (surface && g_places) {
        g_places = merge_sort_list(g_places, [](const QueuedPlace* a, const QueuedPlace* b) {
            return compare_places(a, b);
        });
        const char* city = get_config("CITY_SYM");
        const char* capital = get_config("CAPITAL_SYM");
        const bool own = city && city[0];
        for (QueuedPlace* q = g_places; q; q = q->next) {
            // Places come in order of importance, so the greater ones are offered their label
            // first. One whose label is refused gets no symbol either.
            if (!place_label_palette(surface, q->name, q->x, q->y, 15, 5, 5)) continue;
            const char* symbol = q->capital ? "c5;E0,0,5;" : "c5;E0,0,3;";
            // CITY_SYM switches both symbols: a capital falls back to it when CAPITAL_SYM is
            // empty, and CAPITAL_SYM alone has no effect.
            if (own) symbol = q->capital && capital && capital[0] ? capital : city;
            draw_symbol(chart, symbol, q->x, q->y, 0.0, 0.0, 0.0); // the chart's symbol size
        }
    }
    free_places();
}
