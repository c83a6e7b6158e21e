// Model choice and the binding of the deep-space library. The library is loaded at most once
// per run, from its installed absolute path; its two entry points are bound by ordinal on
// first use. Once it has proved missing or incomplete, every later set goes to the own model.
#include "solar/satellite_model.h"

#include <string>

#include "engine/core/debug_log.h"
#include "platform/dynlib.h"

namespace {

using DeepInit = int (*)(SatelliteModelState*, const TleElements*);
using DeepPropagate = int (*)(double, const TleElements*, SatelliteModelState*, double*, double*);

// The model index of the deep-space operations in the library is 3: init at 3 + 1, propagate
// at 3 + 6.
constexpr int kInitOrdinal = 4;
constexpr int kPropagateOrdinal = 9;
constexpr DynlibExport kOrbkitExports[] = {
    {kInitOrdinal, "deep_space_init"},
    {kPropagateOrdinal, "deep_space_propagate"},
};

struct OrbkitBinding {
    std::string path;
    std::string tried_path;
    bool load_tried = false;
    void* library = nullptr;
    bool init_looked_up = false;
    bool propagate_looked_up = false;
    DeepInit init = nullptr;
    DeepPropagate propagate = nullptr;
    bool failed = false;
};

OrbkitBinding& orbkit() {
    static OrbkitBinding binding;
    return binding;
}

void* orbkit_library() {
    OrbkitBinding& b = orbkit();
    if (!b.load_tried) {
        b.load_tried = true;
        b.tried_path = b.path.empty() ? dynlib_installed_path("liborbkit.so") : b.path;
        b.library = dynlib_open(b.tried_path.c_str());
    }
    return b.library;
}

// Said once per binding, when the first deep-space set finds the library missing or
// incomplete: the positions of such sets are then the near-earth model's, tens to hundreds of
// kilometres off.
void report_orbkit_failure(OrbkitBinding& b, int why) {
    if (b.failed) return;
    b.failed = true;
    debug_log("Deep-space satellite model %s: %s; deep-space sets (periods of 225 minutes or more) "
              "use the near-earth model\n",
              b.tried_path.c_str(), why == -2 ? "not found" : "lacks its entry points");
}

// 0 after the call, -1 when the export is missing, -2 when the library is missing.
int orbkit_init(SatelliteModelState* state, const TleElements& elements) {
    OrbkitBinding& b = orbkit();
    void* library = orbkit_library();
    if (!library) return -2;
    if (!b.init_looked_up) {
        b.init_looked_up = true;
        b.init = reinterpret_cast<DeepInit>(dynlib_symbol(library, kOrbkitExports, 2, kInitOrdinal));
    }
    if (!b.init) return -1;
    b.init(state, &elements);
    return 0;
}

int orbkit_propagate(double minutes, const TleElements& elements, SatelliteModelState* state,
                     double position[3], double velocity[3]) {
    OrbkitBinding& b = orbkit();
    void* library = orbkit_library();
    if (!library) {
        report_orbkit_failure(b, -2);
        return -2;
    }
    if (!b.propagate_looked_up) {
        b.propagate_looked_up = true;
        b.propagate = reinterpret_cast<DeepPropagate>(
            dynlib_symbol(library, kOrbkitExports, 2, kPropagateOrdinal));
    }
    if (!b.propagate) {
        report_orbkit_failure(b, -1);
        return -1;
    }
    return b.propagate(minutes, &elements, state, position, velocity);
}

} // namespace

void set_orbkit_path(const char* path) {
    OrbkitBinding& b = orbkit();
    // A library loaded before stays mapped: sets initialised by it may still be propagated.
    b = OrbkitBinding{};
    b.path = path ? path : "";
}

int orbkit_failed() {
    return orbkit().failed ? 1 : 0;
}

bool deep_space_model_missing(const TleElements& elements) {
    return is_deep_space(elements) == 1 && orbkit().failed;
}

void init_satellite_model(SatelliteModelState* state, const TleElements& elements) {
    OrbkitBinding& b = orbkit();
    state->model_marker = 0.0;
    // Sets that give no orbit never reach a model's divisions: the own model marks them.
    if (is_deep_space(elements) == 1 && !b.failed) {
        const int r = orbkit_init(state, elements);
        if (r == 0) {
            // A library without its propagate operation fails this set, and the own model
            // serves the sets initialised after that.
            state->model_marker = 1.0;
            return;
        }
        report_orbkit_failure(b, r);
    }
    sgp4_init(state, elements);
    state->model_marker = 0.0;
}

int propagate_satellite(double minutes, const TleElements& elements, SatelliteModelState* state,
                        double position[3], double velocity[3]) {
    if (state->model_marker > 0.5) {
        for (int i = 0; i < 3; ++i)
            position[i] = velocity[i] = 0.0;
        return orbkit_propagate(minutes, elements, state, position, velocity);
    }
    return sgp4_propagate(minutes, elements, state, position, velocity);
}
