// The engine-wide state that start-up fills and keeps until shutdown: the data roots, the
// language, the time format, the body table and the asteroid counts. Every room reads it;
// only engine start-up and the settings reader write it.
#pragma once

#include <cstdint>

constexpr int kBodyCount = 173;

// What start-up keeps until shutdown.
struct EngineState {
    char data_paths[512];    // data roots joined by ';', each ending in '\'; empty = not started
    int language_number;     // the integer after the letter on settings line 51
    int video_mode;          // settings line 57, -1 unset
    uint32_t comet_checksum; // settings line 65 ("%lx")
    int time_format;         // settings line 19
    void* body_table;        // kBodyCount body records, zero-filled
    long asteroid_total;     // from "asteroid\astnum" or the size of "asteroid\astorb"
    long asteroid_numbered;
    long asteroid_count_3;
    long asteroid_count_4;
    int data_edition;
    bool data_edition_known; // read from "asteroid\astnum" or told by its asteroid counts
    long mpcorb_total; // counts of the converted MPCORB set in use
    long mpcorb_numbered;
    int map_high_chars; // the language letter is none of "acjklmuq"
};
extern EngineState engine_state;

// Engine-wide values that settings lines carry for modules that keep them process-wide
// (the asteroid layer, the telescope protocols and the planet drawing); those modules read
// them here, the settings reader writes them.
struct SettingsEngineValues {
    long asteroid_number_limit = 1000000000; // line 41, fourth value
    int lx200_precision = 0;                 // line 49, fourth value
    int skycomm_baud_rate = 2400;            // line 49, fifth value
    uint8_t body_styles[kBodyCount] = {};           // line 76: drawing-style byte of bodies 0..172
};
SettingsEngineValues& settings_engine_values();
