// The telescope set-up.
#include "telescope/scope_setup.h"

#include "engine/chart/chart_slots.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "telescope/alignment.h"
#include "telescope/bridge_binding.h"
#include "telescope/digit_coded.h"
#include "telescope/encoder_box.h"
#include "telescope/scope_types.h"

// Fills the set-up form from a chart's parameters and puts a confirmed form into effect. The type
// radio is the scope type plus one, so None (-1) is radio 0, while Astro-Physics has radio 10 but
// is stored as type 0 with IS_AP set. Applying runs the device step first and stores the
// parameters only once it has succeeded. An empty chart slot gives a default form, or -1 when
// applying.
ScopeSetupForm scope_setup_form(int slot) {
    ScopeSetupForm form;
    ChartState* chart = chart_at(slot);
    if (!chart) return form;
    const int port = get_param_int(chart, kParamComPort);
    // Port 12 is capped to 9 and lands on radio 8, "Other"; port 3 gives radio 2; port 0 gives -1,
    // which the next line raises to 0.
    int radio = (port > 9 ? 9 : port) - 1;
    form.port_radio = radio < 0 ? 0 : radio;
    form.other_port = port;
    form.resolution[0] = static_cast<unsigned>(get_param_int(chart, kParamEncoderStepsAxis1));
    form.resolution[1] = static_cast<unsigned>(get_param_int(chart, kParamEncoderStepsAxis2));
    const int type = get_param_int(chart, kParamScopeType);
    form.type_radio = type + 1;
    if (type == kScopeLx200 && get_config("IS_AP")[0]) form.type_radio = kSetupAstroPhysics;
    return form;
}

bool setup_uses_port(int type_radio) {
    const int type = type_radio - 1;
    return type != kScopeNone && type != kScopeTypedEncoders && type != kScopeProgram &&
           type != kScopeBridge;
}

int apply_scope_setup(int slot, const ScopeSetupForm& form) {
    ChartState* chart = chart_at(slot);
    if (!chart) return -1;
    const bool astro_physics = form.type_radio == kSetupAstroPhysics;
    const int type = astro_physics ? kScopeLx200 : form.type_radio - 1;
    int port = 0;
    // None stores port 0. Otherwise radio 2 means port 3, and "Other" takes the typed number.
    if (type != kScopeNone)
        port = form.port_radio == kSetupOtherPort ? form.other_port : form.port_radio + 1;
    const int r1 = static_cast<int>(form.resolution[0]), r2 = static_cast<int>(form.resolution[1]);

    int status = 0;
    switch (type) {
    case kScopeLx200:
        // Written for both LX200 radios, so choosing the plain one clears an earlier Astro-Physics
        // choice.
        set_config("IS_AP", astro_physics ? "Y" : "");
        break;
    case kScopeEncoderBox:
        status = set_encoder_resolution(port, r1, r2);
        break;
    case kScopeBridge:
        status = configure_scope_bridge() == 0 ? 0 : -1;
        break;
    case kScopeDigitCoded:
        status = send_digit_coded_position(port, nullptr);
        break;
    default:
        break;
    }
    if (status != 0) return status;
    set_param_int(chart, kParamScopeType, type);
    set_param_int(chart, kParamComPort, port);
    set_param_int(chart, kParamEncoderStepsAxis1, r1);
    set_param_int(chart, kParamEncoderStepsAxis2, r2);
    if (type != kScopeBridge) unload_scope_bridge();
    if (type == kScopeTypedEncoders || type == kScopeEncoderBox) write_alignment_header(chart);
    return 0;
}
