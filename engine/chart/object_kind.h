// The object kinds: the code in FoundObject::kind that says what a pick pass, a search or a
// table command found, and so which fields of the pick block carry what. The layer that finds
// an object writes its code; the information texts and the pick description read it back.
//
// FoundObject fields by their plain names (engine/chart/chart_state.h):
//   ids[0..3]      the cross numbers: SAO (stars), PGC (galaxies) or IC (deep sky); PPM
//                  (stars) or NGC (deep sky); HD; HIP
//   extra[0..3]    the second number, the class, the variable code, the second variable code
//   tag_bytes[0..3] the code word: byte 0 is the catalogue code byte of a variable star; the
//                  whole word is the SAO number for a negative kind
//   text           the name area: a name, or for some kinds a catalogue record
// detail is -1 after a plain pick, then the layer's own code (8 asteroid, comet forms, 14
// satellite, 4 body or planet feature, an overlay letter for images).
#pragma once

enum ObjectKind : int {
    kKindNothing = 0,        // action 2900 cleared the pick; no text
    kKindGscStar = 1,        // number: star in region; extra[0]: region
    kKindNgcIc = 9998,       // only through engine parameter 64; number: NGC, or 10000 + IC
    kKindBody = 10000,       // Sun, Moon, planet or planetary satellite; number: body number
    kKindOveItem = 10001,    // constellation overlay item; no information text
    kKindVariable = 10002,   // number; tag_bytes[0]: 'Z' for NSV, else the GCVS constellation code
    kKindGalaxy = 10003,     // ids[0]: PGC number
    kKindAsteroid = 10004,   // number: asteroid number or list index; sub_kind 8
    kKindDeepSky = 10005,    // extra[1]: class; number; extra[0]; ids[0], ids[1]: IC and NGC
    kKindUovItem = 10006,    // user overlay item; sub_kind: item type; no information text
    kKindComet = 10007,      // detail: 8 an asteroid in comet form, 15 a space probe, else a comet
    kKindUserObject = 10008, // user-catalogue object; record data
    kKindImage = 10009,      // text: the image file's path
    kKindUsnoA = 10010,      // USNO-A star; record data
    kKindTable = 10011,      // table request: sub_kind the table kind, extra[0..1] its arguments
    kKindTycho = 10012,      // ids: SAO, PPM, HD, HIP; number: HR; extra[0], extra[1]: GSC
                             // region and number; extra[2], extra[3]: variable codes (negative:
                             // minus the NSV number; positive: GCVS code); text: Tycho record
    kKindSatellite = 10013,  // artificial satellite; detail 14
    kKindEarthPoint = 10014, // a point of the Earth map (the cursor point itself)
    kKindFeature = 10015,    // planet surface feature; number: planet; detail 4
    kKindMarking = 10016,    // chart marking; number: marking kind 0..11
    kKindGeoFeature = 10017, // Earth-map geographic feature: tile, location and type
    kKindPlace = 10018,      // place on the Earth map: two name texts
    kKindOutline = 10019,    // nebula outline
    kKindUcac3 = 10020,      // UCAC3 star; record data
    kKindBrightStar = 20000, // only through engine parameter 64; number: HR number
    kKindSkySummary = 20001, // sky summary of the chart's time and place (command 2003)
    // Any negative code: an SAO star set through engine parameter 64, its number in the code
    // word (tag_bytes[0..3]).
};

// What the information text of a kind is, for the dispatcher and for the texts that list kinds.
enum class RemarksOf : int {
    None,         // the remarks file is written empty
    Catalogue,    // a catalogue producer (stars, deep sky, bodies, small bodies...)
    Image,        // the image file's header
    Marking,      // the marking's help topic
    Feature,      // the planet feature's line of its feature file
    Table,        // the tables generator; never suppressed as a repeat
    SkySummary,   // the sky summary; never suppressed as a repeat
};

struct ObjectKindEntry {
    int code;
    const char* name; // what the object is, in the developer's words (not shown to users)
    RemarksOf remarks;
};

inline constexpr ObjectKindEntry kObjectKindTable[] = {
    {kKindNothing, "nothing", RemarksOf::None},
    {kKindGscStar, "GSC star", RemarksOf::Catalogue},
    {kKindNgcIc, "NGC or IC object", RemarksOf::Catalogue},
    {kKindBody, "Sun, Moon, planet or planetary satellite", RemarksOf::Catalogue},
    {kKindOveItem, "constellation overlay item", RemarksOf::None},
    {kKindVariable, "variable star", RemarksOf::Catalogue},
    {kKindGalaxy, "galaxy", RemarksOf::Catalogue},
    {kKindAsteroid, "asteroid", RemarksOf::Catalogue},
    {kKindDeepSky, "other deep-sky object", RemarksOf::Catalogue},
    {kKindUovItem, "user overlay item", RemarksOf::None},
    {kKindComet, "comet or space probe", RemarksOf::Catalogue},
    {kKindUserObject, "user-catalogue object", RemarksOf::Catalogue},
    {kKindImage, "image", RemarksOf::Image},
    {kKindUsnoA, "USNO-A star", RemarksOf::Catalogue},
    {kKindTable, "table request", RemarksOf::Table},
    {kKindTycho, "Tycho star", RemarksOf::Catalogue},
    {kKindSatellite, "artificial satellite", RemarksOf::Catalogue},
    {kKindEarthPoint, "point of the Earth map", RemarksOf::None},
    {kKindFeature, "planet surface feature", RemarksOf::Feature},
    {kKindMarking, "chart marking", RemarksOf::Marking},
    {kKindGeoFeature, "Earth-map geographic feature", RemarksOf::None},
    {kKindPlace, "place on the Earth map", RemarksOf::None},
    {kKindOutline, "nebula outline", RemarksOf::None},
    {kKindUcac3, "UCAC3 star", RemarksOf::Catalogue},
    {kKindBrightStar, "Bright Star", RemarksOf::Catalogue},
    {kKindSkySummary, "sky summary", RemarksOf::SkySummary},
};

inline constexpr ObjectKindEntry kSaoKindEntry = {-1, "SAO star", RemarksOf::Catalogue};

// The table entry of a code: negative codes are SAO stars; an unknown code gives nullptr.
inline constexpr const ObjectKindEntry* object_kind_entry(int code) {
    if (code < 0) return &kSaoKindEntry;
    for (const ObjectKindEntry& e : kObjectKindTable)
        if (e.code == code) return &e;
    return nullptr;
}

// The overlay items whose pick has no sky object of its own: the description reads the sky
// position of the found pixel, and rise and set are not computed for them.
inline constexpr bool is_overlay_kind(int code) {
    return code == kKindOveItem || code == kKindUovItem;
}

// The code of `followed_object` (engine parameter 89) that keeps a found object at the
// centre while time steps: a body n is n + 1, the current asteroid or comet -1, the current
// artificial satellite 999; 0 for a kind that cannot be followed.
inline constexpr int follow_code_of(int kind, int number) {
    if (kind == kKindBody) return number + 1;
    if (kind == kKindAsteroid || kind == kKindComet) return -1;
    if (kind == kKindSatellite) return 999;
    return 0;
}
