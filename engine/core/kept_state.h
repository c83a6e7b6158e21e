// State that modules keep from one redraw to the next (a cache, a file held open, a table
// read once, a counter), and its reset when the engine shuts down. A module that keeps such
// state registers, beside the state, the routine that returns it to what a fresh process
// starts with:
//
//     const KeptState kept_state("tycho layer", KeptState::Memory, forget_tycho_state);
//
// engine_shutdown runs every registered reset, so a new start at another site, date or data
// root begins from nothing of the run before, and nobody keeps a list of them by hand.
#pragma once

class KeptState {
  public:
    // When a reset runs within the shutdown. Files: what still writes or deletes files of the
    // working folder. Caches: the engine's block cache, before the stores whose blocks it
    // holds let go. Memory: every other module's state (the chart given to the shutdown is
    // freed just before). Roots: the configuration store, the data roots and the engine-wide
    // state, which the others may still read while they let go.
    enum Phase { Files, Caches, Memory, Roots };

    // Registers reset for the phase; owner names the module (in a debugger's view of the
    // registry).
    KeptState(const char* owner, Phase phase, void (*reset)());
};

// Runs the resets registered for the phase, in the order of their registration.
void reset_kept_state(KeptState::Phase phase);
