// Calls of the catalogue layers into modules of the information and solar-system code that
// are not part of this build yet. Each answers the way its caller treats "nothing known", so
// the layers work fully on what they have; the real modules replace these definitions.
#pragma once

// The Hipparcos record n of "hipp\hip_comp.rai" (451 bytes into record) and its position (engine
// pair) moved to the Julian date; 0, or the reader's error.
int lookup_hip_comp_record(int n, char* record, double position[2], double jd);

// The NGC/IC revision line of an object (id: NGC number, or 7840 + IC number) and component
// letter: 0 found, -2 not found, -1 no revision file.
int find_ngcic_revision(int id, int component, char* out_line);
