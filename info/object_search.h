// Object search: a typed name or designation (aliases, body names, catalogue prefixes, Bayer
// and Flamsteed designations, common star names, Durchmusterung numbers, artificial
// satellites, horizon positions, free right ascension and declination), or a catalogue code
// with the text after its prefix, into a J2000 position; on a chart the object found becomes
// the chart's selection.
//
// Positions are engine pairs (minus the right ascension, declination) in radians, equator and
// equinox J2000. Results: 0 found; -1 not found or the number out of range; -2 a code without
// a case, or nothing matched the name; kSearchAmbiguous a name that several objects' names
// begin with or hold; other negative values come from the record readers.
#pragma once

#include "engine/chart/object_kind.h"
#include <string>
#include <vector>

struct ChartState;

// Catalogue codes of find_object_by_code.
enum SearchCode {
    kSearchHr = 4096,
    kSearchSao = 4097,
    kSearchPpm = 4098,
    kSearchHd = 4099,
    kSearchMessier = 4100,
    kSearchNgc = 4101,
    kSearchIc = 4102,
    kSearchMinorBody = 4103,
    kSearchTycho = 4104,
    kSearchNsv = 4105,
    kSearchGcvs = 4106,
    kSearchSupernova = 4107,
    kSearchUgc = 4108,
    kSearchPgc = 4130,
    kSearchBody = 4142,
    kSearchNegatedDegrees = 4144,
    kSearchDegrees = 4145,
    kSearchStarName = 4148,
    kSearchDurchmusterung = 4149,
    kSearchHipparcos = 4150,
};

// A search records what it found as the chart's selection by its ObjectKind (object_kind.h).

// The result of a name that leads to more than one object (names_matching lists them).
constexpr int kSearchAmbiguous = -7;

// Free text: 0 and the position in out when found, else the result of the last step tried.
// When no whole name, designation or place matches, a name the list writes otherwise (case,
// blanks, hyphens and apostrophes aside) or one that begins with or holds the text from a word
// on leads to its object when it is the only object so named; several give kSearchAmbiguous.
// chart may not be null.
int find_object_by_name(ChartState* chart, const char* text, double out[2]);
// The names among which a text that gave kSearchAmbiguous chooses, one per object.
std::vector<std::string> names_matching(ChartState* chart, const char* text);
// A catalogue code and the text after its prefix. Without out the position goes into the
// chart's projection centre; with a chart the object becomes its selection. chart may be null
// for the codes that need no chart time.
int find_object_by_code(ChartState* chart, int code, const char* text, double out[2]);

// The catalogue prefix the name search tries for text: its code and, in *rest, the text after
// it; 0 when none matches.
int match_search_prefix(const char* text, const char** rest);
