// The animation commands.
#include "app/animation_commands.h"

#include <cmath>

#include "app/porla8_view.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

// The menu forms of the button codes.
int code_of_menu_command(int command) {
    switch (command) {
    case 2452: return 299;
    case 2453: return 297;
    case 2454: return 300;
    case 2455: return 296;
    case 2456: return 298;
    default: return command;
    }
}

} // namespace

// The clock-mode wish and step direction of a button code (296..300): *clock_on -1 keeps the
// mode; *direction +1 forward, -1 backward, 0 keeps the sign; *single one clock step.
static void animation_code(int code, int* clock_on, int* direction, bool* single) {
    *clock_on = -1;
    *direction = 0;
    *single = false;
    switch (code) {
    case 296: *clock_on = 1; *direction = -1; break;
    case 297: *clock_on = 0; *direction = -1; *single = true; break;
    case 298: *clock_on = 0; break;
    case 299: *clock_on = 0; *direction = 1; *single = true; break;
    case 300: *clock_on = 1; *direction = 1; break;
    default: break;
    }
}

int run_animation_command(CPorla8View* view, int slot, int command, const char* text,
                          bool* handled) {
    *handled = true;
    const int code = code_of_menu_command(command);
    switch (code) {
    case 181:
        return api_do_action(slot, kActionAnimationStep, text ? text : "") == 1 ? 1 : 0;
    case 294:
    case 187:
        return api_do_action(slot, kActionSlowerStep, "") == 1 ? 1 : 0;
    case 295:
        return api_do_action(slot, kActionFasterStep, "") == 1 ? 1 : 0;
    case 65535:
        // The animation panel is not part of this build: nothing to close.
        return 0;
    case 296:
    case 297:
    case 298:
    case 299:
    case 300: {
        int clock_on = -1, direction = 0;
        bool single = false;
        animation_code(code, &clock_on, &direction, &single);
        // Running or stepping goes by the step from the chart's own time: a hold on the
        // present would take the chart there instead (and the user's date with it).
        if (direction != 0)
            api_set_param_int(slot, kParamClockBits, api_get_param_int(slot, kParamClockBits) & ~int(kClockHoldNow));
        const bool running = (api_get_param_int(slot, kParamClockBits) & kClockMode) != 0;
        if (clock_on >= 0 && running != (clock_on == 1)) api_xor_param(slot, kParamClockBits, 1);
        const double step = api_get_param_double(slot, kParamAnimationStep);
        if ((direction < 0 && step > 0) || (direction > 0 && step < 0))
            api_set_param_double(slot, kParamAnimationStep, -step);
        if (single && view) {
            api_xor_param(slot, kParamClockBits, 1);
            const int kept = view->rendering;
            view->rendering = 0;
            view->OnClockTick();
            view->rendering = kept;
            api_xor_param(slot, kParamClockBits, 1);
        }
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}
