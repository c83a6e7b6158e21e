// The object search's deep-sky catalogues that are not in the deep-sky blocks: galaxies by
// their MCG, CGCG, Markarian and Hickson designations (through the galaxy identification file
// to a PGC number and its record), rich and Zwicky galaxy clusters, HII regions, LBN bright
// nebulae, PK planetary nebulae, reflection nebulae, Barnard dark nebulae, Abell planetary
// nebulae, and the positions of catalogue lines handed in by the tables.
//
// Positions come out as engine pairs (minus RA, dec) in radians of J2000; each catalogue's own
// equinox (B1950 and 1875 ones as Julian years) is precessed here. Results: 0 found; -1 not
// found, a number out of range, a text that does not read or a missing file; -2 a code this
// file does not answer.
#pragma once

// Catalogue codes of the search that this file answers.
enum DeepSkySearchCode {
    kSearchMcg = 4109,
    kSearchGalaxyFamily1 = 4110,
    kSearchCgcg = 4111,
    kSearchMarkarian = 4112,
    kSearchHickson = 4113,
    kSearchGalaxyFamily5 = 4114,
    kSearchRichCluster = 4131,
    kSearchZwicky = 4132,
    kSearchHii = 4133,
    kSearchLbn = 4134,
    kSearchPk = 4135,
    kSearchReflection = 4136,
    kSearchBarnard = 4137,
    kSearchAbellPn = 4138,
    kSearchCatalogueLine = 4139,
    kSearchCatalogueLine2 = 4140,
    kSearchShortCatalogueLine = 4141,
};

// The PGC number of a galaxy designation of family 0..5 of the identification file (MCG,
// family 1, CGCG, Markarian, Hickson, family 5); -1 when the text does not read or the file
// does not hold it.
long galaxy_designation_to_pgc(int family, const char* text);

// The object of a code 4109..4114 or 4131..4141. text is the text after the prefix as typed
// (the catalogue-line codes read its columns as they stand; the others skip leading blanks).
int find_deep_sky_catalogue_object(int code, const char* text, double out[2]);
