// Loose matching of typed names over the alias list and the common star names; see
// name_matching.h.
#include "info/name_matching.h"

#include "catalogs/star_names.h"
#include "engine/core/data_files.h"
#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares names by reduced keys, in which case, blanks, tabs, hyphens and apostrophes do not
// count. Both searches read the alias file afresh on each call, so they share no state. The
// typed-name search adds the common star names, grades each name against the text and keeps the
// best grade reached. The reverse search goes from designations or a sky position back to an
// alias.
bool left_out(char c) { return c == ' ' || c == '\t' || c == '-' || c == '\''; }

char fold(char c) { return ascii_tolower(c); }

// A name's key and the positions in it where one of the name's words begins.
struct Keyed {
    std::string key;
    std::vector<size_t> word_starts;
};

// A word start is noted only when its first kept character arrives, so repeated blanks make no
// empty words and an apostrophe starts none. "Barnard's Star" gives the key "barnardsstar" with
// word starts 0 and 8.
Keyed keyed(const std::string& name) {
    Keyed k;
    bool at_word = true;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '-') {
            at_word = true;
            continue;
        }
        if (left_out(c)) continue;
        if (at_word) k.word_starts.push_back(k.key.size());
        at_word = false;
        k.key += fold(c);
    }
    return k;
}

// 1 the whole name, 2 the name begins with the text, 3 a word of the name begins the text
// (which runs on through the words after it); 0 no match.
int match_level(const Keyed& name, const std::string& text) {
    if (name.key == text) return 1;
    if (name.key.compare(0, text.size(), text) == 0) return 2;
    // Start 0 is passed over because the prefix test above has already covered it.
    for (const size_t at : name.word_starts)
        if (at > 0 && name.key.compare(at, text.size(), text) == 0) return 3;
    return 0;
}

// The alias lines "name<two or more blanks or a tab>target" of "text\objects.nam".
void read_aliases(std::vector<NameMatch>* out) {
    FILE* f = open_local_copy("text\\objects.nam", "rb");
    if (!f) return;
    char line[180];
    while (read_trimmed_line(line, sizeof line, f)) {
        const char* separator = line;
        // A single blank belongs to the name: "Black Eye  M 64" splits into "Black Eye" and "M
        // 64".
        for (; *separator; ++separator)
            if (*separator == '\t' || (separator[0] == ' ' && separator[1] == ' ')) break;
        if (!*separator) continue;
        const char* target = separator;
        while (*target == ' ' || *target == '\t') ++target;
        if (!*target) continue;
        out->push_back({std::string(line, static_cast<size_t>(separator - line)), target});
    }
    std::fclose(f);
}

}  // namespace

std::string loose_name_key(const char* text) { return keyed(text ? text : "").key; }

std::vector<NameMatch> match_typed_name(const char* typed) {
    std::vector<NameMatch> found;
    const std::string text = loose_name_key(typed);
    // An empty key would count as the beginning of every name.
    if (text.empty()) return found;
    std::vector<NameMatch> names;
    read_aliases(&names);
    // Aliases stand ahead of the star names, so an alias is the one kept when both lead to the
    // same target.
    for (const std::string& star : common_star_names()) names.push_back({star, star});
    // One worse than the weakest match, so the first match of any level is taken.
    int best = 4;
    std::vector<std::string> targets;
    for (const NameMatch& n : names) {
        const int level = match_level(keyed(n.name), text);
        if (level == 0 || level > best) continue;
        // A better level throws away all that was found before, including the targets already
        // seen, which may now be entered again.
        if (level < best) {
            best = level;
            found.clear();
            targets.clear();
        }
        std::string target = n.target;
        // Only case is evened out here, so "M 64" and "M64" remain two targets.
        for (char& c : target) c = fold(c);
        bool known = false;
        for (const std::string& t : targets) known = known || t == target;
        if (known) continue;
        targets.push_back(target);
        found.push_back(n);
    }
    return found;
}

std::string common_name_of_object(const std::vector<std::string>& designations, const double place[2],
                                  double radius) {
    std::vector<std::string> keys;
    for (const std::string& d : designations)
        if (!d.empty()) keys.push_back(loose_name_key(d.c_str()));
    std::vector<NameMatch> names;
    read_aliases(&names);
    // The whole list is tried by designation before any place is considered, so a designation wins
    // wherever it stands.
    for (const NameMatch& n : names) {
        const std::string target = loose_name_key(n.target.c_str());
        for (const std::string& k : keys)
            if (!k.empty() && target == k) return n.name;
    }
    // A place target: "hours, degrees".
    for (const NameMatch& n : names) {
        char* end = nullptr;
        const double h = std::strtod(n.target.c_str(), &end);
        // A place must start with a number followed directly by a comma, which passes over
        // designations such as "M 64".
        if (end == n.target.c_str() || *end != ',') continue;
        char* end2 = nullptr;
        const double d = std::strtod(end + 1, &end2);
        if (end2 == end + 1) continue;
        // Hours become degrees by 15 and the sign is turned for the engine pair: "6, 30" gives
        // -1.5708 and 0.5236 radians.
        const double target[2] = {-h * 15.0 * kDegToRad, d * kDegToRad};
        const double distance = angular_separation(place, target, nullptr);
        // The first place within the radius is taken, even if a later one is nearer.
        if (distance >= 0 && distance <= radius) return n.name;
    }
    return {};
}
