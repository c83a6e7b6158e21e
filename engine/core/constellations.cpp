// The constellation abbreviation table and the look-up of an abbreviation's number.
#include "engine/core/constellations.h"
#include "platform/ascii_case.h"

#include <cctype>

namespace {

// In the alphabetical order of the Latin names; the position is the constellation number.
constexpr char kTable[] =
    "AndAntApsAqrAqlAraAriAurBooCaeCamCncCVnCMaCMiCapCarCasCenCepCetChaCirColComCrACrBCrvCrt"
    "CruCygDelDorDraEquEriForGemGruHerHorHyaHyiIndLacLeoLMiLepLibLupLynLyrMenMicMonMusNorOct"
    "OphOriPavPegPerPhePicPscPsAPupPyxRetSgeSgrScoSclSctSerSexTauTelTriTrATucUMaUMiVelVirVol"
    "Vul";
static_assert(sizeof kTable == 3 * kConstellationCount + 1, "88 abbreviations of 3 letters");

// Cuts the run-together table into cells of four bytes at compile time. The entries of kTable have
// no terminator of their own, so a pointer into it would read on into the next abbreviation; a
// cell ends in a zero.
struct Entries {
    char text[kConstellationCount][4];
    constexpr Entries() : text{} {
        for (int i = 0; i < kConstellationCount; ++i) {
            for (int k = 0; k < 3; ++k)
                text[i][k] = kTable[3 * i + k];
            text[i][3] = 0;
        }
    }
};
constexpr Entries kEntries;

int lower(char c) {
    return ascii_tolower(static_cast<unsigned char>(c));
}

} // namespace

const char* constellation_table() {
    return kTable;
}

const char* constellation_abbreviation(int n) {
    if (n < 0 || n >= kConstellationCount) return nullptr;
    return kEntries.text[n];
}

int constellation_index(const char* text) {
    // The tests run left to right and stop at the first zero, so a text shorter than three
    // characters is not read past its end.
    if (!text || !text[0] || !text[1] || !text[2]) return -1;
    for (int i = 0; i < kConstellationCount; ++i) {
        const char* abbr = kTable + 3 * i;
        // Only three characters are compared and the rest of the text is ignored: "AND" and
        // "Andromeda" both give 0.
        if (lower(abbr[0]) == lower(text[0]) && lower(abbr[1]) == lower(text[1]) &&
            lower(abbr[2]) == lower(text[2]))
            return i;
    }
    return -1;
}
