// Empty stand-ins for layers not written yet (see pending_layers.h). Each answers as its
// layer does when it has nothing to do: no drawing, nothing found, nothing written.
#include "engine/pending/pending_layers.h"

#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/heap.h"
#include "engine/core/time_zone.h"
#include "info/remarks_output.h"
#include "engine/chart/frames.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"

#include <algorithm>
#include <cmath>





// ---- catalogue remarks of the information texts ----
// Until the catalogue remarks land, each catalogue of a star says only that the star is in
// it, under its designation; the other producers print nothing.
namespace {
void catalogue_line(ChartState* chart, unsigned bit, const char* format, long n) {
    if (remarks_claim(chart, bit)) remarks_printf(format, n);
}
} // namespace
void print_gsc_remarks(ChartState*, int, long) {}
void print_ppm_remarks(ChartState* chart, long n) { catalogue_line(chart, kDonePpm, "PPM %ld\n", n); }
void print_sao_remarks(ChartState* chart, long n) { catalogue_line(chart, kDoneSao, "SAO %ld\n", n); }

