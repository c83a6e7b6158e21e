// The Earth map's place names: the gazetteer "geo\geonames.dat" merged with its correction
// file for the current language ("geo\<letter>geo_err.dat"), the places of a box, and the
// deferred list of place labels drawn most important first.
//
// Gazetteer lines (columns from 0): 0 latitude sign, 1-2 degrees, 3 's' capital / 'n',
// 4-5 minutes, 7 importance digit (0 most important; other characters count as 7), 8 '+' east,
// 9-11 longitude degrees, 12 '*', 13-14 minutes, 17-20 code (a '9' first: not drawn),
// 21- name ('#' first: not drawn). Lines are sorted by longitude key, then code.
#pragma once

#include <cstdio>

struct ChartState;

constexpr int kGazetteerLineMax = 180; // 179 characters and the terminator
constexpr int kPlaceNameMax = 100;     // longest name kept from a line

// One gazetteer line taken apart.
struct GazetteerPlace {
    int lat_units;  // latitude, 1e-5 degree (degrees x 100000 + minutes x 1666), north positive
    int ra_units;   // the Earth map's RA unit: the west longitude in 1e-5 degree, 0..36000000
    int importance; // 0..9
    int capital;    // 1 for a capital
    int code;       // the number of columns 17-20 (0 when blank)
    bool hidden;    // code starting with '9' or name starting with '#'
    char name[kPlaceNameMax + 1];
};

// Takes a line apart. 0, or -1 when it is too short or its position columns are not digits.
int parse_gazetteer_line(const char* line, GazetteerPlace* place);
// Longitude key of a line: columns 8-14 read as one signed number with column 12 as '0'.
long gazetteer_longitude_key(const char* line);

// Opens the gazetteer and the correction file of the current language and merges them: each
// line the merge takes, with the correction file's commands applied ("# Ignore GEONAMES",
// "# Ignore code #N"), is handed to `visit` until it returns non-zero. 0, 1 when stopped,
// -1 without a gazetteer (a correction file alone is not read then).
using GazetteerVisitor = int (*)(void* context, const char* line, const GazetteerPlace& place);
int scan_gazetteer(GazetteerVisitor visit, void* context);

// The places of the box (RA units and latitude strictly inside) with importance at most
// `max_importance`, that are not hidden, handed to `visit`. 0, 1 when stopped, -1 without a
// gazetteer.
int places_in_box(const int box_lo[2], const int box_hi[2], int max_importance,
                  GazetteerVisitor visit, void* context);

// Draws (drawing pass), picks (pick pass) or lists (list pass) the places of the box.
// 0, -1 without a gazetteer.
int draw_place_names(ChartState* chart, const int box_lo[2], const int box_hi[2]);

// Queues a place of a gazetteer line at a pixel for draw_collected_places. 0 (also when
// memory runs out: the place is then left out).
int collect_place(const char* line, int x, int y, int third);
// Labels the queued places, most important first, and marks those whose label found room.
void draw_collected_places(ChartState* chart);

// A queued place.
struct QueuedPlace {
    QueuedPlace* next;
    short x, y;
    int third;
    int key; // 2 x importance - 1 for a capital
    int capital;
    char name[kPlaceNameMax + 1];
};
// Sort key ascending, then names by byte value. Negative, 0, positive.
int compare_places(const QueuedPlace* a, const QueuedPlace* b);
