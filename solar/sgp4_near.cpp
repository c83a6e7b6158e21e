// The program's own SGP4 model: secular gravity and drag, then the shared last stage. A
// deep-space set that reaches it (no deep-space library) gets the near-earth treatment.
#include <cstring>

#include "solar/satellite_model.h"
#include "solar/sgp4_common.h"

namespace {

struct NearRecord {
    sgp4::Core core;
    int valid;
    int padding;
};
static_assert(sizeof(NearRecord) <= sizeof(SatelliteModelState::work));

NearRecord* near_record(SatelliteModelState* state) {
    return reinterpret_cast<NearRecord*>(state->work);
}

} // namespace

void sgp4_init(SatelliteModelState* state, const TleElements& elements) {
    std::memset(state->work, 0, sizeof state->work);
    NearRecord* r = near_record(state);
    r->valid = sgp4::init_core(elements, r->core, false) ? 1 : 0;
}

int sgp4_propagate(double minutes, const TleElements& elements, SatelliteModelState* state,
                   double position[3], double velocity[3]) {
    const NearRecord* r = near_record(state);
    for (int i = 0; i < 3; ++i)
        position[i] = velocity[i] = 0.0;
    if (!r->valid) return -3;
    const sgp4::Core& c = r->core;
    sgp4::Mean m;
    sgp4::secular(elements, c, minutes, m);
    double am = 0.0;
    const int status = sgp4::apply_drag(c, m, &am);
    if (status != 0) return status;
    // The inclination is the epoch's: its sine and cosine are those of initialisation.
    const sgp4::Periodic p{m.em,    m.inclm,  m.argpm,  m.nodem,  m.mm,    c.con41,
                           c.x1mth2, c.x7thm1, c.xlcof, c.aycof, c.sinio, c.cosio};
    return sgp4::finish(p, am, m.nm, position, velocity);
}
