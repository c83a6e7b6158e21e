// Look-ups of the observer's site by a typed place, over the user's location lists, the ZIP
// and observatory lists, the country list with the gazetteer, and the city lists.
#include "layers/location_lookup.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/data_files.h"
#include "engine/core/language_files.h"
#include "layers/places.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/constants.h"

// Turns a typed place into a latitude and a longitude in degrees, longitude positive to the west,
// with a display name. Each public finder covers one kind of list: it reads fixed-column text
// lines, takes the first match and writes the coordinates only on a hit, except that the gazetteer
// scan weighs all its hits by importance. Names are compared through the letter folding below, so
// case and accents do not matter. The finders share no state and may be called in any order, but
// their return codes differ: zero is success for the user's lists and "not found" for several
// others.
static bool same_place_name(const char* a, const char* b);

namespace {

constexpr int kLineSize = 100; // lines of at most 99 characters

// Plain lower-case letters of Latin-1 0xC0..0xFF.
const char kLatin1Fold[65] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
                             "aaaaaaaceeeeiiiidnooooo/ouuuuyty";

// A null name is accepted, so callers can pass their own optional argument straight through.
// Otherwise the buffer must hold kLocationNameMax + 1 bytes; longer text is cut.
void set_name(char* name, const std::string& text) {
    if (!name) return;
    std::snprintf(name, kLocationNameMax + 1, "%s", text.c_str());
}

std::string trimmed(std::string s) {
    // Only the end is trimmed; leading blanks stay and take part in later comparisons.
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// The text without trailing blanks and commas.
std::string without_trailing_separators(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == ','))
        s.pop_back();
    return s;
}

std::string column_text(const char* line, size_t column) {
    // The length test comes first because a short line may end before the column, and line +
    // column would then point past its terminator.
    return std::strlen(line) > column ? trimmed(line + column) : std::string();
}

// `suffix` ends `text` (case and accents aside).
bool ends_with_name(const std::string& text, const std::string& suffix) {
    // Lengths are compared in bytes, which works because folding maps one character to one
    // character. No word boundary is required: "New Jersey" ends with "Jersey", a case
    // find_country_place handles with a second scan.
    if (suffix.empty() || suffix.size() > text.size()) return false;
    return same_place_name(text.c_str() + (text.size() - suffix.size()), suffix.c_str());
}

// Each letter that follows a letter lowered (the first character upper-cased when asked).
std::string title_case(std::string s, bool upper_first) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (i == 0 && upper_first) s[i] = static_cast<char>(ascii_toupper(c));
        // The test looks at the character before, so a letter after a blank or an apostrophe keeps
        // its case: "NEW YORK" becomes "New York" and "O'FALLON" becomes "O'Fallon".
        if (i > 0 && std::isalpha(static_cast<unsigned char>(s[i - 1])) && std::isalpha(c))
            s[i] = static_cast<char>(ascii_tolower(c));
    }
    return s;
}

bool read_line(char* buf, FILE* f) {
    return read_trimmed_line(buf, kLineSize, f) != nullptr;
}

// "%lf %lf %lf" degrees, minutes, seconds after the hemisphere letter; false unless at
// least the degrees parse.
bool parse_dms_line(const char* line, double* value) {
    double d = 0, m = 0, s = 0;
    // Minutes and seconds keep their zeros when missing, so "N51 30" gives 51.5. The hemisphere
    // letter is skipped here and the caller applies the sign. Callers check that letter first, so
    // line + 1 stays inside the text.
    if (std::sscanf(line + 1, "%lf %lf %lf", &d, &m, &s) < 1) return false;
    *value = d + m / 60.0 + s / 3600.0;
    return true;
}

// Reads records of consecutive lines: latitude, longitude, height with body, name, and a display
// name. Returns 0 with the outputs filled, or -1 at the end of the file with them untouched.
int search_location_file(FILE* f, const char* text, double* lat, double* lon, double* height,
                         int* body, char* name) {
    char line[kLineSize];
    bool have = read_line(line, f);
    // At the top of each pass, line holds a line not yet tested as a latitude. That is why the
    // longitude check below can continue without reading: the rejected line may itself begin the
    // next record.
    while (have) {
        double la = 0;
        if ((line[0] != 'N' && line[0] != 'S') || !parse_dms_line(line, &la)) {
            have = read_line(line, f);
            continue;
        }
        if (line[0] == 'S') la = -la;
        // The next line must be the longitude; any other line starts the search again.
        if (!(have = read_line(line, f))) break;
        double lo = 0;
        if ((line[0] != 'W' && line[0] != 'E') || !parse_dms_line(line, &lo)) continue;
        if (line[0] == 'E') lo = -lo;
        if (!(have = read_line(line, f))) break;
        double h = 0;
        int b = 3;
        // The first three characters are skipped. "46,4" after them gives height 46 and body 4,
        // "46" alone keeps body 3, and a line of three characters or fewer leaves height 0 and
        // body 3.
        if (std::strlen(line) > 3) std::sscanf(line + 3, "%lf,%d", &h, &b);
        if (!(have = read_line(line, f))) break;
        // The match is made on the name line only; the line after it is what the user sees. If
        // that one is empty, the matched name is shown instead.
        if (same_place_name(line, text)) {
            char display[kLineSize] = "";
            read_line(display, f);
            *lat = la;
            *lon = lo;
            if (height) *height = h;
            if (body) *body = b;
            set_name(name, display[0] ? display : line);
            return 0;
        }
        have = read_line(line, f);
    }
    return -1;
}

// The order of names is the order of preference. The caller closes the returned file.
FILE* open_first(const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (FILE* f = open_data_file(names[i], "rb")) return f;
    return nullptr;
}

FILE* open_country_list() {
    return open_language_text("country.nam");
}

// One line of the country list. The longitude is positive to the east here, so it must be negated
// before it leaves a finder.
struct Country {
    int number = 0;
    double lon = 0, lat = 0; // east longitude, latitude of its central point
    std::string name;
};

// Number at the start, longitude and latitude from column 3, name from column 17. A rejected line
// may already have overwritten part of *c, so use it only after true.
bool read_country(const char* line, Country* c) {
    if (std::strlen(line) <= 17 || std::sscanf(line, "%d", &c->number) != 1) return false;
    if (std::sscanf(line + 3, "%lf %lf", &c->lon, &c->lat) != 2) return false;
    c->name = column_text(line, 17);
    return !c->name.empty();
}

// Looks a number up by reading the list from its start; the result is empty when the list does not
// open or lacks the number.
std::string country_name(int number) {
    FILE* f = open_country_list();
    if (!f) return std::string();
    char line[kLineSize];
    std::string out;
    read_line(line, f); // the count
    Country c;
    while (read_line(line, f))
        if (read_country(line, &c) && c.number == number) {
            out = c.name;
            break;
        }
    std::fclose(f);
    return out;
}

// Query and result of one gazetteer scan, handed to the visitor as its context. The name and
// country are set before the scan; the other fields mean something only once found is true.
struct PlaceSearch {
    std::string name;
    int country = 0; // 0: any
    bool found = false;
    int importance = 0;
    double lat = 0, lon = 0;
    int code = 0;
    std::string found_name;
};

// Keeps the best hit so far in the context. It returns 0 on every path, even after a hit, because
// a later line may be more important.
int visit_place_search(void* context, const char* line, const GazetteerPlace& p) {
    PlaceSearch& s = *static_cast<PlaceSearch*>(context);
    if (!same_place_name(p.name, s.name.c_str())) return 0;
    if (s.country && p.code != s.country) return 0;
    // A smaller digit ranks higher, and a line without a digit counts as 10, behind all the
    // others. With a 3 already kept, another 3 is ignored and a 2 replaces it.
    const int importance = line[7] >= '0' && line[7] <= '9' ? line[7] - '0' : 10;
    if (s.found && importance >= s.importance) return 0; // the first one wins on ties
    s.found = true;
    s.importance = importance;
    // Degrees and minutes of the line; longitude counted positive to the west.
    s.lat = std::atoi(std::string(line + 1, 2).c_str()) +
            std::atoi(std::string(line + 4, 2).c_str()) / 60.0;
    // The sign is applied after the minutes are added: "-33" with "52" must give -33.8667, not -33
    // + 0.8667. It also keeps the sign of latitudes between 0 and -1 degree, where the degrees
    // alone are zero.
    if (line[0] == '-') s.lat = -s.lat;
    const double lon = std::atoi(std::string(line + 9, 3).c_str()) +
                       std::atoi(std::string(line + 13, 2).c_str()) / 60.0;
    s.lon = line[8] == '-' ? lon : -lon;
    s.code = p.code;
    s.found_name = p.name;
    return 0;
}

} // namespace

// Latin-1 letter folded to its plain lower-case ASCII letter; other characters unchanged
// (ASCII letters lowered).
static char fold_letter(char c) {
    // Plain char may be signed; without the cast, accented letters could be negative and fail the
    // range tests and the table index.
    unsigned char u = static_cast<unsigned char>(c);
    // The place lists write the letters whose Latin-1 codes the program keeps for its own
    // glyphs with their DOS codes: those compare as their Latin-1 letters, as typed.
    if (u >= 0x80 && u < 0xA6) u = static_cast<unsigned char>(map_special_char(u));
    // 0xD7 and 0xF7 are the multiplication and division signs, not letters, so they stay as they
    // are. The letter 0xE9 (e acute) uses entry 0x29 and becomes 'e'.
    if (u >= 0xC0 && u != 0xD7 && u != 0xF7) return kLatin1Fold[u - 0xC0];
    return u < 0x80 ? static_cast<char>(ascii_tolower(u)) : c;
}

// Equal without regard to case and accents.
static bool same_place_name(const char* a, const char* b) {
    // A null pointer equals nothing, not even another null.
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (fold_letter(*a) != fold_letter(*b)) return false;
    // The loop stops when either text ends, so they are equal only if both ended: "Paris" does not
    // match "Parish".
    return *a == *b;
}

double dms_to_degrees(int v) {
    // The value packs degrees, minutes and seconds as decimal digits. 404530 is 30 + 45 * 60 + 40
    // * 3600 = 146730 seconds, times 1/3600 = 40.7583 degrees.
    return (v % 100 + ((v / 100) % 100) * 60 + (v / 10000) * 3600) * 0.0002777777777777778;
}

// rho cos phi' and rho sin phi' (geocentric, Earth radii) in; the geodetic latitude in
// radians (north positive) and the height in Earth radii out.
static void parallax_to_latitude_ratio(double rho_cos, double rho_sin, double* lat, double* height,
                                double axis_ratio) {
    // atan2 keeps the quadrant for the polar case rho_cos = 0, where the ratio has no value.
    const double c = axis_ratio;
    // This is the geocentric latitude. The height below is the distance from the centre minus an
    // approximate ellipsoid radius in that direction, which is 1 at the equator and the axis ratio
    // at the poles.
    const double u = std::atan2(rho_sin, rho_cos);
    const double su = std::sin(u), cu = std::cos(u);
    if (height)
        *height = std::sqrt(rho_cos * rho_cos + rho_sin * rho_sin) - (c * su * su + cu * cu);
    // Dividing the tangent of the geocentric latitude by the squared axis ratio gives the geodetic
    // one. At the pole rho_cos is 0 and the result is exactly a quarter turn.
    if (lat) *lat = std::atan2(rho_sin, rho_cos * c * c);
}

// The IAU 1976 ellipsoid: equatorial radius 6378140 m, flattening 1/298.257 (axis ratio
// 1 - f = 0.99664714...).
void parallax_to_latitude(double rho_cos, double rho_sin, double* lat, double* height) {
    double h = 0;
    parallax_to_latitude_ratio(rho_cos, rho_sin, lat, &h, 0.9966471416431749);
    if (height) *height = h * 6378140.0;
}

// Returns 0 on a hit and -1 otherwise. The lists are tried in order, the one for the current
// language first unless its letter is 'e', and the first hit wins. A list that does not open is
// skipped.
int find_user_location(const char* text, double* lat, double* lon, double* height, int* body,
                       char* name) {
    if (!text || !lat || !lon) return -1;
    std::string lists[3];
    int n = 0;
    const char letter = language_letter();
    if (letter != 'e') lists[n++] = std::string("geo\\") + letter + "xtraloc.txt";
    lists[n++] = "geo\\extraloc.txt";
    lists[n++] = "text\\user_loc.txt";
    for (int i = 0; i < n; ++i) {
        FILE* f = open_local_copy(lists[i].c_str(), "rb");
        if (!f) continue;
        const int r = search_location_file(f, text, lat, lon, height, body, name);
        std::fclose(f);
        if (r == 0) return 0;
    }
    return -1;
}

int find_zip_location(const char* text, double* lat, double* lon, char* name) {
    // Returns 1 when found, 0 when the list lacks the code, -1 for text that is not five digits
    // and -2 when neither list opens.
    if (!text || !lat || !lon || std::strlen(text) != 5) return -1;
    for (int i = 0; i < 5; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    char line[kLineSize];
    // Once this list opens, its answer is final: a code missing from it returns 0 without a look
    // at zips5.txt.
    if (FILE* f = open_data_file("geo\\zips2.txt", "rb")) {
        int result = 0;
        while (read_line(line, f)) {
            // Code in columns 0 to 4, state in 5 and 6, city from 7 to the comma, then longitude
            // before latitude. "12345NYSCHENECTADY,73.9,42.8" gives longitude 73.9, latitude 42.8
            // and the name "Schenectady, NY 12345". The length test keeps line + 7 inside the
            // text.
            if (std::strncmp(line, text, 5) != 0 || std::strlen(line) < 8) continue;
            const char* comma = std::strchr(line + 7, ',');
            double lo = 0, la = 0;
            if (!comma || std::sscanf(comma + 1, "%lf,%lf", &lo, &la) != 2) continue;
            *lon = lo;
            *lat = la;
            set_name(
                name,
                title_case(std::string(line + 7, static_cast<size_t>(comma - (line + 7))), false) +
                    ", " + std::string(line + 5, 2) + " " + text);
            result = 1;
            break;
        }
        std::fclose(f);
        return result;
    }
    FILE* f = open_data_file("geo\\zips5.txt", "rb");
    if (!f) return -2;
    int result = 0;
    while (read_line(line, f)) {
        if (line[0] == '#' || std::strncmp(line, text, 5) != 0 || std::strlen(line) < 13) continue;
        double la = 0, lo = 0;
        // Here the latitude comes first, the reverse of zips2.txt.
        if (std::sscanf(line + 12, "%lf%lf", &la, &lo) != 2) continue;
        *lat = la;
        *lon = -lo; // the file counts east positive
        set_name(name, column_text(line, 48) + ",  " + std::string(line + 6, 2) + " " + text);
        result = 1;
        break;
    }
    std::fclose(f);
    return result;
}

int find_observatory_code(const char* text, double* lat, double* lon, double* height, char* name) {
    if (!text || !lat || !lon || std::strlen(text) != 3) return -1;
    // The code must be typed in capitals: lower-case letters lie above 'Z' and return -1.
    for (int i = 0; i < 3; ++i)
        if (text[i] < '0' || text[i] > 'Z') return -1;
    static const char* const kNames[] = {"text\\ObsCodes.html", "text\\ObsCodes.htm",
                                         "text\\stations.txt"};
    FILE* f = open_first(kNames, 3);
    // A missing list gives 0, the same result as an unknown code.
    if (!f) return 0;
    char line[kLineSize];
    int result = 0;
    while (read_line(line, f)) {
        // Decimal points in columns 7 and 14 mark a row with coordinates; headings, markup and
        // rows with blank coordinates fail this test.
        if (std::strlen(line) < 15 || std::strncmp(line, text, 3) != 0 || line[7] != '.' ||
            line[14] != '.')
            continue;
        // The number fields are not cut out first. As column 14 is a point, reading from column 3
        // can take in at most column 13 as one more decimal digit.
        const double east = std::atof(line + 3);
        const double rho_cos = std::atof(line + 13);
        const double rho_sin = std::strlen(line) > 21 ? std::atof(line + 21) : 0.0;
        *lon = -east;
        // East longitudes run up to 360, so 289.25 east becomes -289.25 and then 70.75 west, while
        // 10 east stays -10.
        if (*lon < -180.0) *lon += 360.0;
        double la = 0, h = 0;
        // With both values zero the conversion would return a height of minus one Earth radius, so
        // latitude and height stay 0 instead.
        if (rho_cos != 0.0 || rho_sin != 0.0) {
            parallax_to_latitude(rho_cos, rho_sin, &la, &h);
            la *= kRadToDeg;
        }
        *lat = la;
        if (height) *height = h;
        set_name(name, "(" + std::string(text) + ") " + column_text(line, 30));
        result = 1;
        break;
    }
    std::fclose(f);
    return result;
}

// Looks for a country name at the end of the text, then for the rest in the gazetteer within that
// country. Returns 1 when found; otherwise 0, or -1 if the country list did not open either.
int find_country_place(const char* text, double* lat, double* lon, char* name) {
    if (!text || !lat || !lon) return 0;
    std::string rest = trimmed(std::string(text).substr(0, kLocationNameMax));
    Country country;
    bool named = false;
    // After it is closed, list is only tested for null, to tell "not found" from "no country list"
    // in the return value.
    FILE* list = open_country_list();
    if (list) {
        char line[kLineSize];
        read_line(line, list); // the count
        Country c;
        while (read_line(line, list))
            if (read_country(line, &c) && ends_with_name(rest, c.name)) {
                country = c;
                named = true;
                break;
            }
        std::fclose(list);
    }
    if (named) {
        // "Paris, France" loses "France" and then the comma and blank, leaving "Paris". A country
        // name alone leaves nothing, and its central point is the answer.
        rest = without_trailing_separators(rest.substr(0, rest.size() - country.name.size()));
        if (rest.empty()) {
            *lat = country.lat;
            *lon = -country.lon;
            set_name(name, country.name);
            return 1;
        }
    }
    if (rest.empty()) return list ? 0 : -1;
    PlaceSearch search;
    search.name = rest;
    search.country = named ? country.number : 0;
    scan_gazetteer(visit_place_search, &search);
    if (!search.found && named) {
        // A place whose own name ends in a country's ("New Jersey" and "Jersey"): the whole
        // text in any country.
        search = PlaceSearch{};
        search.name = trimmed(std::string(text).substr(0, kLocationNameMax));
        // Clearing this makes the display name use the country of the place found, not the one
        // wrongly split off the text.
        named = false;
        scan_gazetteer(visit_place_search, &search);
    }
    if (!search.found) return list ? 0 : -1;
    *lat = search.lat;
    *lon = search.lon;
    std::string display = search.found_name;
    // Only a positive code is looked up; otherwise, or if the country has no name in the list, the
    // place name stands alone.
    if (search.code > 0) {
        const std::string cn = named ? country.name : country_name(search.code);
        if (!cn.empty()) display += ", " + cn;
    }
    set_name(name, display);
    return 1;
}

// Works in two steps: the region at the end of the text selects a city file from the list, then
// the city is sought in that file. Returns 1 when found, -2 when the list does not open, -1 in all
// other cases.
int find_city_location(const char* text, double* lat, double* lon, char* name) {
    if (!text || !lat || !lon) return -1;
    FILE* list = open_data_file("cities\\list.txt", "rb");
    if (!list) return -2;
    const std::string whole = trimmed(text);
    char line[kLineSize];
    std::string file, region;
    while (read_line(line, list)) {
        const std::string r = column_text(line, 51);
        // The region must be shorter than the whole text, so that something is left for the city.
        if (r.empty() || r.size() >= whole.size() || !ends_with_name(whole, r)) continue;
        char word[kLineSize] = "";
        if (std::strlen(line) <= 34 || std::sscanf(line + 34, "%99s", word) != 1) continue;
        file = word;
        region = r;
        break;
    }
    std::fclose(list);
    // The name is appended to the cities folder to form a path, so one containing ".." is refused.
    if (file.empty() || file.find("..") != std::string::npos) return -1;
    const std::string city =
        without_trailing_separators(whole.substr(0, whole.size() - region.size()));
    if (city.empty()) return -1;
    FILE* f = open_data_file(("cities\\" + file).c_str(), "rb");
    if (!f) return -1;
    std::string country_code;
    // The first line of a city file starts with its two-letter country code, needed below for the
    // region name. If it is missing, the city is still found, without that name.
    if (read_line(line, f))
        country_code = std::string(line, std::min<size_t>(2, std::strlen(line)));
    int result = -1;
    std::string region_code, found_city;
    while (read_line(line, f)) {
        // Latitude in columns 0 to 5 with its hemisphere in 6, longitude in 7 to 13 with its
        // hemisphere in 14, region code in 15 and 16, name from 19. "404530N0735900W" gives
        // 40.7583 and 73.9833.
        if (std::strlen(line) <= 19) continue;
        std::string n = line + 19;
        // Cuts a cross-reference, so that "Bombay: see Mumbai" is compared and shown as "Bombay".
        const size_t see = n.find(": see");
        if (see != std::string::npos) n = n.substr(0, see);
        n = trimmed(n);
        if (!same_place_name(n.c_str(), city.c_str())) continue;
        *lat = dms_to_degrees(std::atoi(std::string(line, 6).c_str()));
        if (line[6] == 'S') *lat = -*lat;
        *lon = dms_to_degrees(std::atoi(std::string(line + 7, 7).c_str()));
        if (line[14] == 'E') *lon = -*lon;
        region_code = std::string(line + 15, 2);
        found_city = n;
        result = 1;
        break;
    }
    std::fclose(f);
    if (result != 1) return -1;
    std::string region_name;
    // Keys here are the country code followed by the region code, with the name from column 5. The
    // file is optional: without it the display name has only city and region.
    if (FILE* adm = open_data_file("text\\adm1a.txt", "rb")) {
        char a[90];
        while (read_trimmed_line(a, sizeof a, adm))
            if (std::strlen(a) > 5 && country_code.size() == 2 &&
                std::strncmp(a, country_code.c_str(), 2) == 0 &&
                std::strncmp(a + 2, region_code.c_str(), 2) == 0) {
                region_name = trimmed(a + 5);
                break;
            }
        std::fclose(adm);
    }
    if (!region_name.empty())
        set_name(name, found_city + ", " + region_name + ", " + region);
    else
        set_name(name, found_city + ", " + region);
    return 1;
}

// Averages the coordinates of all ZIP entries of a city in a state. Returns how many there were, 0
// when nothing matches and -1 when the state list does not open.
int find_state_location(const char* text, double* lat, double* lon, char* name) {
    if (!text || !lat || !lon) return 0;
    const std::string whole = trimmed(text);
    const size_t blank = whole.rfind(' ');
    FILE* states = open_language_text("geo\\states.nam");
    if (!states) return -1;
    if (blank == std::string::npos || blank == 0) {
        std::fclose(states);
        return 0;
    }
    // First guess: the last word, which fits a two-letter code. A full state name replaces it
    // below: for "Buffalo New York" it changes from "York" to "New York", so the city becomes
    // "Buffalo".
    std::string state_part = whole.substr(blank + 1);
    std::string code, full_name;
    long first = -1, last = -1;
    char line[kLineSize];
    while (read_line(line, states)) {
        if (line[0] == '5' || std::strlen(line) < 2) continue;
        const std::string c(line, 2);
        const std::string full = column_text(line, 58);
        bool match = state_part.size() == 2 && same_place_name(state_part.c_str(), c.c_str());
        if (!match && std::strlen(line) > 58 && !full.empty() && full.size() < whole.size() &&
            ends_with_name(whole, full)) {
            match = true;
            state_part = whole.substr(whole.size() - full.size());
        }
        if (!match) continue;
        code = c;
        full_name = full;
        // Byte offsets of the state's first and last lines in zips2.txt. A missing one stays -1,
        // and that file is then not searched.
        first = std::strlen(line) > 2 ? std::atol(line + 2) : -1;
        last = std::strlen(line) > 10 ? std::atol(line + 10) : -1;
        break;
    }
    std::fclose(states);
    if (code.empty()) return 0;
    const std::string city =
        without_trailing_separators(whole.substr(0, whole.size() - state_part.size()));
    if (city.empty()) return 0;
    int count = 0;
    double sum_lat = 0, sum_lon = 0;
    if (FILE* f = open_data_file("geo\\zips2.txt", "rb")) {
        if (first >= 0 && last >= first && std::fseek(f, first, SEEK_SET) == 0) {
            // The position is tested before each read, so the line that starts exactly at last is
            // still included.
            while (std::ftell(f) <= last && read_line(line, f)) {
                if (std::strlen(line) < 8) continue;
                const char* comma = std::strchr(line + 7, ',');
                if (!comma ||
                    !same_place_name(
                        std::string(line + 7, static_cast<size_t>(comma - (line + 7))).c_str(),
                        city.c_str()))
                    continue;
                double lo = 0, la = 0;
                if (std::sscanf(comma + 1, "%lf,%lf", &lo, &la) != 2) continue;
                sum_lon += lo;
                sum_lat += la;
                ++count;
            }
        }
        std::fclose(f);
    } else if (FILE* f5 = open_data_file("geo\\zips5.txt", "rb")) {
        while (read_line(line, f5)) {
            // This list has no offsets, so the whole file is read and filtered by the state code
            // in columns 6 and 7.
            if (line[0] == '#' || std::strlen(line) <= 48 || code.compare(0, 2, line + 6, 2) != 0)
                continue;
            if (!same_place_name(column_text(line, 48).c_str(), city.c_str())) continue;
            double la = 0, lo = 0;
            if (std::sscanf(line + 12, "%lf%lf", &la, &lo) != 2) continue;
            sum_lat += la;
            // Subtracted because this file counts east as positive, while the sum counts west as
            // positive.
            sum_lon -= lo;
            ++count;
        }
        std::fclose(f5);
    }
    // Also prevents a division by zero in the averages.
    if (count == 0) return 0;
    *lat = sum_lat / count;
    *lon = sum_lon / count;
    set_name(name, title_case(city, true) + ", " + full_name);
    return count;
}
