// Small texts of the pick description and measurements (see pick_texts.h).
#include "info/pick_texts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/kept_files.h"
#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_numbers.h"
#include "ephemkit/constants.h"

namespace {

// "%.12lf" of the value cut to `keep` characters, or at the end of its integer part when
// that is longer.
std::string cut_number(double value, int keep) {
    // Example: 12.3456789 with keep 6 is printed as "12.345678900000" and cut to "12.345". The
    // sign and the point count among the kept characters, and digits are dropped, not rounded.
    // 1234567.8 gives "1234567", because a cut inside the integer part would change the size of
    // the number.
    char text[64];
    std::snprintf(text, sizeof text, "%.12f", value);
    const char* dot = std::strchr(text, '.');
    const size_t whole = dot ? static_cast<size_t>(dot - text) : std::strlen(text);
    size_t n = static_cast<size_t>(keep);
    if (whole > n) n = whole;
    if (n < std::strlen(text)) text[n] = 0;
    return text;
}

// The three-letter abbreviations of the Greek letters, alpha to omega.
constexpr const char* kGreek[24] = {"alp", "bet", "gam", "del", "eps", "zet", "eta", "the",
                                    "iot", "kap", "lam", "mu",  "nu",  "xi",  "omi", "pi",
                                    "rho", "sig", "tau", "ups", "phi", "chi", "psi", "ome"};

} // namespace

// `angle` is the value printed, while `size` only selects which units appear, so a caller can keep
// one layout for several related angles.
void format_angle_text(char* out, size_t size_out, double angle, double size) {
    if (!out || size_out == 0) return;
    const char* prec = get_config("DISTANCE_PREC");
    // A missing or empty setting counts as 0, and the clamp keeps the texts between 6 and 15
    // characters long.
    int k = prec && *prec ? std::atoi(prec) : 0;
    if (k < 0) k = 0;
    if (k > 9) k = 9;
    const double degrees = angle * 180.0 / kPi;
    // All three texts have the same character budget, so larger units show more decimals:
    // 1.23456789 degrees with k = 0 gives "1.2345", "74.074" and "4444.4".
    const std::string d = cut_number(degrees, k + 6);
    const std::string m = cut_number(degrees * 60.0, k + 6);
    const std::string s = cut_number(degrees * 3600.0, k + 6);
    if (k == 0 && size >= 0.0872664625997164739)
        std::snprintf(out, size_out, "%s = %s'", d.c_str(), m.c_str());
    else if (k == 0 && size >= kPi / 180.0)
        std::snprintf(out, size_out, "%s = %s' = %s\"", d.c_str(), m.c_str(), s.c_str());
    else
        std::snprintf(out, size_out, "%s' = %s\"", m.c_str(), s.c_str());
}

void strip_dialog_markup(char* text) {
    if (!text) return;
    // Both replacements only shorten the text, so its present length with the terminator is room
    // enough.
    size_t size = std::strlen(text) + 1;
    replace_all(text, size, "&", "");
    // Carets mark text in pairs. With an odd count one has no partner and may be a real character,
    // so all of them stay: "^a^ &b" becomes "a b", but "x^2" is unchanged.
    int carets = 0;
    for (const char* p = text; *p; ++p) carets += *p == '^';
    if (carets % 2 == 0) replace_all(text, size, "^", "");
}

int measurement_kind_name(char* out, size_t size, int kind) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    int id = 0;
    // Kinds 0 to 6 lie on consecutive text numbers, 692 to 698; the others are mapped singly.
    if (kind >= 0 && kind <= 6) id = 692 + kind;
    else if (kind == 7) id = 944;
    else if (kind == 8) id = 80;
    else if (kind == 9) id = 1242;
    else if (kind == 10) id = 66;
    else if (kind == 11) id = 68;
    if (!id) return 0;
    copy_text_string(id, out, size);
    if (kind <= 6) {
        // Grid texts end in the four characters of their menu form.
        const size_t n = std::strlen(out);
        // The cut comes before the mark-up is removed, since the four characters are counted in
        // the raw text. A text of four characters or fewer becomes empty.
        out[n > 4 ? n - 4 : 0] = 0;
    }
    strip_dialog_markup(out);
    return id;
}

size_t format_star_designation(const uint8_t* tag, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    // A first byte of zero, a blank or a control character means that no constellation is stored.
    if (!tag || tag[0] < '!') return 0;
    // The abbreviation may fill all three bytes without a terminator, hence the bounded length.
    const std::string constellation(reinterpret_cast<const char*>(tag), strnlen(reinterpret_cast<const char*>(tag), 3));
    const int flamsteed = tag[4], greek = tag[5], superscript = tag[6];
    std::string text;
    // The Greek letter takes precedence and the Flamsteed number follows in brackets: letter 1,
    // superscript 2, number 5 and "Cen" give "alp2 Cen (fl. 5)". Without a valid letter the number
    // leads, as in "5 Cen".
    if (greek >= 1 && greek <= 24) {
        text = kGreek[greek - 1];
        if (superscript >= 1 && superscript <= 9) text += static_cast<char>('0' + superscript);
        text += " " + constellation;
        if (flamsteed) text += " (fl. " + std::to_string(flamsteed) + ")";
    } else if (flamsteed) {
        text = std::to_string(flamsteed) + " " + constellation;
    }
    if (!text.empty()) text += "\n";
    std::snprintf(out, size, "%s", text.c_str());
    // Measured on the buffer, because snprintf would return the untruncated length.
    return std::strlen(out);
}

// The caller owns the returned file and closes it.
FILE* open_var_type_file(char letter) {
    static const char* const kFile = "variable\\var_type.dat";
    FILE* f = nullptr;
    if (letter != 'e') {
        std::string name = kFile;
        const char* lang = letter == 'd' ? "deu" : letter == 'f' ? "fra" : letter == 'i' ? "ita" : letter == 's' ? "esp" : nullptr;
        // Searching for "var_" with its underscore passes over the "var" of the directory name:
        // 'd' gives "variable\deu_type.dat". A letter without a language code, such as 'x', gives
        // "variable\var_typx.dat".
        if (lang)
            name.replace(name.find("var_"), 3, lang);
        else
            name[name.find("type") + 3] = letter; // the 'e' of "type"
        f = open_kept_local_copy(name.c_str());
    }
    return f ? f : open_kept_local_copy(kFile);
}

bool asteroid_list_entry(ChartState* chart, long n, char* line, size_t line_size, char* name,
                         size_t name_size) {
    const bool standard = chart->mpcorb_epoch == 0;
    // Used only when the list has no entry: a number within the standard numbered range can still
    // be shown as "(n)", while otherwise the name is left empty.
    const bool numbered = n >= 1 && n <= engine_state.asteroid_numbered && standard;
    // n counts from 1, the list from 0.
    const char* entry = n >= 1 ? asteroid_name_list_entry(chart, n - 1) : nullptr;
    if (!entry) {
        if (line) std::snprintf(line, line_size, " 0.00  0.15 ");
        if (name) {
            if (numbered)
                std::snprintf(name, name_size, "(%ld)", n);
            else if (name_size)
                name[0] = 0;
        }
        return false;
    }
    if (line) std::snprintf(line, line_size, "%s", entry);
    const long number = set_record_number(chart, n - 1, entry);
    // The name is the 17-character designation field, without the number after it.
    const char* entry_name = std::strlen(entry) > 12 ? entry + 12 : "";
    // An entry of 12 characters or fewer has no name field and yields an empty name. The unsigned
    // comparison in the trimming below keeps accented Latin-1 letters, which would be negative as
    // signed char.
    std::string trimmed(entry_name, strnlen(entry_name, 17));
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 32) trimmed.pop_back();
    if (name) {
        if (number > 0)
            std::snprintf(name, name_size, "(%ld) %s", number, trimmed.c_str());
        else
            std::snprintf(name, name_size, "%s", trimmed.c_str());
    }
    return true;
}
