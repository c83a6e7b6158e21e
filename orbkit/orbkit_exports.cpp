// The entry points of liborbkit.so that porla8 binds at run time (by the names its ordinal
// table gives them): initialise a work record, propagate it.
#include "orbkit/deep_space.h"

extern "C" __attribute__((visibility("default"))) int deep_space_init(SatelliteModelState* state,
                                                                      const TleElements* elements) {
    deep_space_model_init(state, *elements);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int deep_space_propagate(double minutes,
                                                                           const TleElements* elements,
                                                                           SatelliteModelState* state,
                                                                           double position[3],
                                                                           double velocity[3]) {
    return deep_space_model_propagate(minutes, *elements, state, position, velocity);
}
