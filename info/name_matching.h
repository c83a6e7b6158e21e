// Loose matching of a typed name against the names the search knows (the aliases of
// "text\objects.nam" and the common star names of "common2.nam"), for names that are typed
// short or spelt otherwise: case, blanks, hyphens and apostrophes do not count; a whole name
// is taken before a name that begins with the text, and that before a name holding the text
// from the start of one of its words.
#pragma once

#include <string>
#include <vector>

// One name that a loose match gave, and the text the search takes for it.
struct NameMatch {
    std::string name;    // as the list writes it
    std::string target;  // a designation, a place "hours, degrees", or the name itself
};

// The matches of the best level that any name reaches, one per object (the first name of each
// target in list order); empty when no name matches or the text has nothing to compare.
std::vector<NameMatch> match_typed_name(const char* typed);

// The text reduced for comparing: ASCII letters in lower case, blanks, tabs, hyphens and
// apostrophes left out (the locale plays no part).
std::string loose_name_key(const char* text);

// The common name that "text\objects.nam" gives an object, for a pick that knows it only by
// a catalogue designation: the first name whose target is one of `designations` (compared as
// loose_name_key does), else the first whose target is a place "hours, degrees" within
// `radius` radians of `place` (an engine pair: minus RA, dec, radians, J2000). Empty when none
// names it.
std::string common_name_of_object(const std::vector<std::string>& designations, const double place[2],
                                  double radius);
