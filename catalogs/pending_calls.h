// Calls of the catalogue layers into modules of the information and solar-system code that
// are not part of this build yet. Each answers the way its caller treats "nothing known", so
// the layers work fully on what they have; the real modules replace these definitions.
#pragma once


// The NGC/IC revision line of an object (id: NGC number, or 7840 + IC number) and component
// letter: 0 found, -2 not found, -1 no revision file.
int find_ngcic_revision(int id, int component, char* out_line);
