// The registry of kept-state resets (see kept_state.h).
#include "engine/core/kept_state.h"

#include <vector>

namespace {

struct Registration {
    const char* owner;
    KeptState::Phase phase;
    void (*reset)();
};

// Built on first use: registrations run while the program's statics are made, in no order
// between files.
std::vector<Registration>& registry() {
    static std::vector<Registration> all;
    return all;
}

} // namespace

KeptState::KeptState(const char* owner, Phase phase, void (*reset)()) {
    registry().push_back({owner, phase, reset});
}

void reset_kept_state(KeptState::Phase phase) {
    for (const Registration& r : registry())
        if (r.phase == phase && r.reset) r.reset();
}
