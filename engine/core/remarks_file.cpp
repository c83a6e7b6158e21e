// The change count of the remarks file and the put of a whole text into it (see
// remarks_file.h).
#include "engine/core/remarks_file.h"

namespace {
unsigned change_count = 0;
// The count right after the last put that wrote: another writer's change since makes the
// next put write again, whatever the file looks like.
unsigned count_after_put = 0;
}

void note_remarks_changed() {
    ++change_count;
}

unsigned remarks_change_count() {
    return change_count;
}

FILE* begin_remarks_put(RemarksPut& put) {
    if (change_count != count_after_put) forget_text_put(kRemarksFileName);
    // The file is the program's own page, read by this process right after the put: a new
    // object's text goes over the old one in place, which costs a write instead of a new file
    // and the release of the old one's blocks.
    return begin_text_put(put, kRemarksFileName, false, TextPutWay::kInPlaceOverOwnText);
}

int finish_remarks_put(RemarksPut& put) {
    const int result = finish_text_put(put);
    if (result == 0) {
        note_remarks_changed();
        count_after_put = change_count;
    }
    return result < 0 ? -1 : 0;
}

void forget_remarks_put() {
    forget_text_put(kRemarksFileName);
}
