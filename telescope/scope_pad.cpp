// The slew pad.
#include "telescope/scope_pad.h"

#include <cstdio>

#include "engine/chart/chart_slots.h"
#include "engine/chart/frames.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/debug_log.h"
#include "engine/core/texts.h"
#include "platform/ui.h"
#include "telescope/alignment.h"
#include "telescope/digit_coded.h"
#include "telescope/encoder_box.h"
#include "telescope/nexstar_link.h"
#include "telescope/scope_commands.h"
#include "telescope/scope_location.h"
#include "telescope/scope_port.h"
#include "telescope/scope_program.h"
#include "telescope/scope_read.h"
#include "telescope/scope_types.h"
#include "engine/chart/param_numbers.h"

namespace {

void show_text(int number) {
    const char* text = text_string(number);
    show_message_box(text ? text : "", "PORLA", MB_OK_ONLY);
}

bool skycomm_now() {
    ChartState* chart = chart_at(0);
    return chart && get_param_int(chart, kParamScopeType) == kScopeSkyComm;
}

} // namespace

ScopePad::ScopePad(int slot) : slot_(slot) {
    const ScopeSettings s = scope_settings(chart_at(slot));
    port_ = s.port;
    type_ = s.scope_type;
}

void ScopePad::move(PadDirection d) {
    ChartState* chart = chart_at(slot_);
    if (type_ == kScopeNexStar) {
        const bool dec_axis = d == kPadNorth || d == kPadSouth;
        const int direction = d == kPadNorth || d == kPadWest ? 1 : -1;
        nexstar_axis_move(dec_axis ? 1 : 0, direction, rate_radio);
    } else if (type_ == kScopeLx200) {
        static const char* const kRates[4] = {":RS#", ":RM#", ":RC#", ":RG#"};
        static const char* const kMoves[4] = {":Mn#", ":Ms#", ":Mw#", ":Me#"};
        send_scope_command(chart, kRates[rate_radio < 0 ? 0 : rate_radio > 3 ? 3 : rate_radio],
                           nullptr, -1);
        send_scope_command(chart, kMoves[d], nullptr, -1);
        if (d == kPadNorth) north_south_ = 1;
        if (d == kPadSouth) north_south_ = -1;
        if (d == kPadEast) east_west_ = 1;
        if (d == kPadWest) east_west_ = -1;
    }
    if (skycomm_now()) {
        static const char* const kSkyComm[4] = {"u", "d", "r", "l"};
        send_skycomm_command(kSkyComm[d]);
    }
}

void ScopePad::stop() {
    ChartState* chart = chart_at(slot_);
    if (type_ == kScopeNexStar) {
        nexstar_axis_move(0, 2, rate_radio);
        nexstar_axis_move(1, 2, rate_radio);
    } else if (type_ == kScopeLx200) {
        send_scope_command(chart, ":Q#", nullptr, -1);
        if (north_south_ != 0) {
            send_scope_command(chart, ":Qn#", nullptr, -1);
            send_scope_command(chart, ":Qs#", nullptr, -1);
        }
        if (east_west_ != 0) {
            send_scope_command(chart, ":Qe#", nullptr, -1);
            send_scope_command(chart, ":Qw#", nullptr, -1);
        }
    }
    if (skycomm_now()) send_skycomm_command("U");
    north_south_ = east_west_ = 0;
}

int ScopePad::centre_on_mount() {
    double p[2];
    bool has_position = false;
    int status = read_telescope_position(chart_at(slot_), p, &has_position);
    if (status == 0 && !has_position) status = -1;
    if (status != 0) {
        if (!scope_boxes_suppressed()) show_message_box("Position unread", "PORLA", MB_OK_ONLY);
        debug_log("OnSlewPorla err %d\n", status);
        return status;
    }
    if (ChartState* chart = chart_at(slot_)) set_centre_from_frame(chart, p, 1);
    return 0;
}

void show_scope_marker(ChartState* chart) {
    if (chart) set_param_int(chart, kParamClockBits, get_param_int(chart, kParamClockBits) | static_cast<int>(kScopeDisplayMask));
}

int ScopePad::slew_to_centre() {
    double centre[2];
    if (centre_in_frame(chart_at(slot_), centre, 1) != 0) return -1;
    int status = 0;
    switch (type_) {
    case kScopeLx200:
    case kScopeSkyComm:
    case kScopeBridge:
        status = slew_scope_loc(port_, type_, centre);
        if (status > 0) report_scope_error(status);
        break;
    case kScopeTypedEncoders:
    case kScopeEncoderBox:
        if (ChartState* chart = chart_at(slot_))
            set_param_int(chart, kParamClockBits, get_param_int(chart, kParamClockBits) ^ static_cast<int>(kScopeDisplayMask));
        break;
    case kScopeProgram: {
        // The outside program takes its target in the epoch the program's slew uses.
        double target[2];
        if (!scope_target_in_epoch(centre, target)) {
            report_unusable_epoch("nothing was sent to the telescope.");
            status = -1;
            break;
        }
        // The pad's slew only hands the target over; the program is not started for it.
        status = chart_at(slot_) ? write_slew_file(chart_at(slot_), target, 1) : -1;
        break;
    }
    case kScopeDigitCoded:
        status = send_digit_coded_position(port_, centre);
        break;
    case kScopeNexStar: {
        const uint16_t v[2] = {turn_fraction16(-centre[0]), turn_fraction16(centre[1])};
        status = slew_nexstar_loc(port_, v);
        break;
    }
    default:
        status = -1;
    }
    // Types whose mount can be read show it moving there; the encoder types keep the switch
    // above, and the outside program and the send-only controller cannot be read.
    const bool readable = type_ == kScopeLx200 || type_ == kScopeSkyComm || type_ == kScopeBridge ||
                          type_ == kScopeNexStar;
    if (status == 0 && readable) show_scope_marker(chart_at(slot_));
    return status;
}

int ScopePad::align_on_centre() {
    double centre[2];
    if (centre_in_frame(chart_at(slot_), centre, 1) != 0) return -1;
    ChartState* chart = chart_at(slot_);
    int status = 0;
    switch (type_) {
    case kScopeTypedEncoders:
    case kScopeEncoderBox: {
        if (write_alignment_header(chart) < 0) return -1;
        int counts[2] = {0, 0};
        status = read_encoder_counts(chart, counts);
        if (status == 0) {
            guarded_by_engine_policy([&] { return add_alignment_star(chart, counts[0], counts[1]); });
            show_text(kScopeStarAdded);
        } else {
            if (status > 0) show_text(status);
            debug_log("ERROR!  Didn't get data: %d\n", status);
        }
        break;
    }
    case kScopeLx200:
        if (get_config("LX_200_SLEW")[0]) {
            status = send_scope_command(chart, ":CM#", nullptr, -1);
        } else {
            status = slew_scope_loc(port_, kLx200SetTarget, centre);
            if (status <= 0)
                status = send_scope_command(chart, ":CM#", nullptr, -1);
            else
                report_scope_error(status);
        }
        break;
    case kScopeSkyComm:
        status = slew_scope_loc(port_, kSkyCommSync, centre);
        if (status > 0) {
            show_text(status);
            debug_log("SC Err %d\n", status);
        }
        break;
    case kScopeBridge:
        status = slew_scope_loc(port_, kBridgeSync, centre);
        if (status > 0) {
            show_text(status);
            debug_log("ASCOM Err %d\n", status);
        }
        break;
    default:
        status = -1;
    }
    return status;
}
