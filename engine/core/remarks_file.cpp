// The change count of the remarks file (see remarks_file.h).
#include "engine/core/remarks_file.h"

namespace {
unsigned change_count = 0;
}

void note_remarks_changed() {
    ++change_count;
}

unsigned remarks_change_count() {
    return change_count;
}
