// The information text of the deep-sky objects of the nebula and cluster catalogues: HII
// regions (Sharpless), dark (LDN) and bright (LBN) nebulae, planetary nebulae (PK), reflection
// nebulae (vdB), rich galaxy clusters (Abell), Zwicky clusters, globular and open clusters,
// and the nebulae of "nebulae\neb.dat" with their components.
//
// Catalogue records are fixed-column text; the columns read here (from 0) are given with
// each reader in the source. Every field reaches the remarks through the mark-up filter.
#pragma once

struct ChartState;

// object_class: the record class of the deep-sky layer (1 HII, 2 dark, 3 bright, 4 planetary,
// 6 reflection, 7 and 9 rich clusters, 8 Zwicky, 30 globular, above 180 open clusters), n its
// number in that catalogue. Bit 0x400 of remarks_done.
void print_dso_catalogue_remarks(ChartState* chart, int object_class, long n);
// name: "NGC 6720", "IC 418", "PK 063+13.1" or a Messier name "M 57". Bit 0x800.
void print_pn_remarks(ChartState* chart, const char* name);
// line: the line of "nebulae\neb.dat", counted from 1 (0: none). Bit 0x1000.
void print_nebula_remarks(ChartState* chart, long line);

// Whether a planetary-nebula line of "nebulae\pln\pk2" is the one of the name.
bool pk2_line_matches(const char* line, const char* name);
