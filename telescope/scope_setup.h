// The telescope set-up's behaviour, for the set-up dialog of the shell: the form filled from
// the chart's settings, and the choice applied.
#pragma once

struct ScopeSetupForm {
    int port_radio = 0;     // 0..7 COM1..COM8, 8 "Other"
    int other_port = 0;     // the port number of "Other"
    unsigned resolution[2] = {0, 0};
    int type_radio = 0;     // 0 None, 1..9 scope types 0..8, 10 Astro-Physics
};
constexpr int kSetupOtherPort = 8;
constexpr int kSetupAstroPhysics = 10;

// The form for the chart's port, resolutions (engine parameters 91, 92) and scope type.
ScopeSetupForm scope_setup_form(int slot);

// Applies a confirmed form: talks to the device the type needs (encoder box resolutions,
// bridge driver chooser, send-only controller set-up), then on success stores scope type,
// port and resolutions, unloads the bridge unless the type is the bridge, and makes sure the
// alignment file has its header for the encoder types. The status: 0, or the failure (-1 the
// bridge chooser failed: the caller shows the help topic "scopebridge.dll"); nothing is
// stored on failure.
int apply_scope_setup(int slot, const ScopeSetupForm& form);

// Whether the port controls apply to the chosen type radio (not None, typed counts, the
// outside program or the bridge).
bool setup_uses_port(int type_radio);
