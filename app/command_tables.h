// The command dispatcher's tables: prompt-and-find (T1), pick from a list (T2), prompt first
// (T3) and toggles of engine-parameter bits (T4), in the order the dispatcher tries them, and
// the numbers whose handlers are not part of this build yet.
#pragma once

#include <cstdint>

// T1: the user types a designation, looked up in catalogue `code` (-1 free text). The answer
// is kept under "DLG_<prompt + 4000>".
struct PromptFindRow {
    int16_t command;
    int code;
    int prompt;
};
extern const PromptFindRow kPromptFindTable[31];

// T2: a list file to pick from (entries from `column`, `width` characters); `code` the
// catalogue of the chosen name (-1: no find).
struct ListPickRow {
    int16_t command;
    int code;
    int title;
    int column;
    int width;
    const char* list; // base name; the file is list + ".nam"
};
extern const ListPickRow kListPickTable[11];

// T3: the answer of `prompt` becomes the command's text; kept under "DLG_<prompt + 2000>",
// except in row 0.
struct PromptFirstRow {
    int command;
    int prompt;
};
extern const PromptFirstRow kPromptFirstTable[31];

// T4: rows 0..4 cycle three states over parameters 22 and 23, the others exclusive-or `mask`
// into `param`. `menu_text` is the engine's menu item number of the label (-1 none).
struct ToggleRow {
    int command;
    int param;
    uint32_t mask;
    int menu_text;
};
extern const ToggleRow kToggleTable[12];
constexpr int kThreeStateRows = 5;

// The one three-state step of a T4 row 0..4 on the words of parameters 22 and 23: bit clear in
// 22 -> set in both; set in both -> cleared in 23; set in 22 only -> cleared in 22, set in 23.
void three_state_step(uint32_t mask, uint32_t* p22, uint32_t* p23);

