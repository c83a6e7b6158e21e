// The dispatcher's tables, as data; the dispatcher (command_dispatch.cpp) walks them.
#include "app/command_tables.h"

#include <algorithm>
#include <iterator>

#include "engine/chart/param_numbers.h"

// Commands above 32767 are kept as their 16-bit values, as the table compare reads them.
const PromptFindRow kPromptFindTable[31] = {
    {42, 4096, 101},   {43, 4097, 102},   {44, 4098, 605},   {53, 4150, 1139},
    {45, 4099, 607},   {2476, 4100, 98},  {23, 4101, 100},   {24, 4102, 593},
    {30, 4103, 106},   {46, 4104, 104},   {49, 4105, 606},   {48, 4106, 103},
    {51, 4107, 794},   {52, 4149, 946},   {62, 4108, 621},   {63, 4109, 622},
    {64, 4110, 623},   {65, 4111, 624},   {66, 4112, 625},   {70, 4113, 783},
    {61, 4130, 620},   {71, 4114, 1137},  {67, 4131, 626},   {68, 4132, 627},
    {80, 4133, 640},   {81, 4134, 641},   {82, 4135, 642},   {83, 4136, 643},
    {84, 4137, 644},   {86, 4138, 626},   {2019, -1, 1121},
};

// The casts wrap as 65534 - 65536 = -2, so a command number must be narrowed to 16 bits before it
// is compared with a row.
const ListPickRow kListPickTable[11] = {
    {2417, 4145, 901, 27, 32, "z"},
    {50, 4146, 906, 4, 30, "double"},
    {26, 4147, 910, 1, 24, "openclus"},
    {41, -1, 905, 22, 20, "constell"},
    {1, -1, 904, 15, 30, "z"},
    {int16_t(-2), -1, 903, 13, 30, "overlays"},    // 65534
    {6, -1, 913, 15, 30, "overlays"},
    {int16_t(-32767), -1, 902, 15, 32, "marks"},   // 32769
    {int16_t(-32765), -1, 914, 15, 32, "z"},       // 32771
    {8047, 4143, 909, 22, 24, "common2"},
    {2420, 4144, 905, 22, 20, "constell"},
};

// Here the command is a full int, so 32770 stands unwrapped. The row for command 5 has to stay
// first, since row 0 is the one whose answer is not kept. Rows with the same prompt share one kept
// answer: 2059 and 2060 both use 1082, hence "DLG_3082".
const PromptFirstRow kPromptFirstTable[31] = {
    {5, 822},     {32770, 33},  {2, 823},     {3, 824},     {101, 646},   {102, 647},
    {103, 139},   {123, 141},   {124, 860},   {125, 861},   {181, 214},   {107, 27},
    {2008, 30},   {2032, 1025}, {2037, 180},  {2596, 180},  {2051, 1034}, {2053, 29},
    {2058, 1081}, {2059, 1082}, {2060, 1082}, {2061, 1083}, {2062, 1084}, {2063, 1085},
    {2064, 1081}, {2065, 1081}, {2120, 1191}, {2126, 981},  {2301, 1083}, {2357, 1391},
    {2363, 1406},
};

// The first five rows must stay in front, because kThreeStateRows picks them out by position.
// Command 143 also works on kParamFeatureBits, but as row 5 it is a plain exclusive-or.
const ToggleRow kToggleTable[12] = {
    {128, kParamFeatureBits, 0x8, 62},
    {126, kParamFeatureBits, 0x10, 60},
    {127, kParamFeatureBits, 0x20, 61},
    {129, kParamFeatureBits, 0x800, 69},
    {130, kParamFeatureBits, 0x1000, 70},
    {143, kParamFeatureBits, 0x4, 66},
    {172, kParamMiscBits, 0x1, -1},
    {121, kParamColourScheme, 0x1, 135},
    {122, kParamStarOutline, 0x1, 134},
    {182, kParamClockBits, 0x1, 3021},
    {186, kParamClockBits, 0x2, 3022},
    {2027, kParamWholeZoomLevels, 0x1, -1},
};

// With mask 0x8 and both words 0, successive calls give (8, 8), (8, 0), (0, 8) and then (8, 8)
// again. While the bit is clear in p22 its state in p23 does not matter, and bits outside the mask
// are left alone.
void three_state_step(uint32_t mask, uint32_t* p22, uint32_t* p23) {
    if (!(*p22 & mask)) {
        *p22 |= mask;
        *p23 |= mask;
    } else if (*p23 & mask) {
        *p23 &= ~mask;
    } else {
        *p22 &= ~mask;
        *p23 |= mask;
    }
}

