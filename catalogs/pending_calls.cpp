// Stand-ins until the information texts, the object search and the star
// names land: each gives its caller's "nothing known" answer.
#include "catalogs/pending_calls.h"



int find_ngcic_revision(int, int, char* out_line) {
    if (out_line) out_line[0] = 0;
    return -1;
}
