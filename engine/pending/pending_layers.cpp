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
