// The telescope commands. Telescope status codes above 0 are reported through
// report_scope_error; the port is engine parameter 48 and the mount type parameter 34.
#include "app/telescope_commands.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/scope_pad_dialog.h"
#include "app/scope_setup_dialog.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "engine/core/debug_log.h"
#include "platform/ui.h"
#include "telescope/lx200_text.h"
#include "telescope/scope_commands.h"
#include "telescope/scope_location.h"
#include "telescope/scope_pad.h"
#include "telescope/scope_types.h"
#include "telescope/time_service.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

int last_focus = 0;
QPointer<CScopePadDlg> pad_window;

void show_text(const std::string& text) {
    show_message_box(text, "PORLA", MB_OK_ONLY);
}

// Text `number` of the text table with `value` in place of its "%s" (the fallback when the
// table lacks it).
std::string text_with(int number, const char* fallback, const std::string& value) {
    const char* t = api_text(number);
    std::string shown = t && *t ? t : fallback;
    if (const size_t at = shown.find("%s"); at != std::string::npos) shown.replace(at, 2, value);
    return shown;
}

} // namespace

std::string scope_command_outcome(int result, const char* reply) {
    const std::string answer = reply ? reply : "";
    switch (result) {
    case 0:
        return answer.empty() ? text_with(3611, "The command was sent to the telescope.", "")
                              : text_with(3610, "The telescope answered: %s", answer);
    case -1:
        return text_with(3612, "The telescope's answer did not end in '#' in time; it sent: %s",
                         answer.empty() ? std::string("nothing") : answer);
    case -2:
        return text_with(3613, "No telescope port is open: choose the telescope and its port with Telescope set-up first.", "");
    default:
        return text_with(3614, "Not all of the command could be sent to the telescope: check the cable and the port.", "");
    }
}

namespace {

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

int send(int slot, const char* command) {
    return send_scope_command(chart_at(slot), command, nullptr, -1);
}

void close_pad() {
    if (!pad_window) return;
    keep_dialog_position(pad_window, 0, 0);
    pad_window->hide();
    pad_window->deleteLater();
    pad_window = nullptr;
}

// The answers of the LX200 to its status queries, one "label reply" line each, with the
// reply wait set to 3 seconds for them.
std::string lx200_status(int slot) {
    static const char* const kQueries[][2] = {
        {"Scope: ", ":GVP#"},      {"Firmware date: ", ":GVD#"}, {"Firmware time: ", ":GVT#"},
        {"Latitude: ", ":Gt#"},    {"Longitude: ", ":Gg#"},      {"UT-local: ", ":GG#"},
        {"Date: ", ":GC#"},        {"Time (local): ", ":GL#"}};
    const int kept_wait = api_get_param_int(slot, kParamReplyWait);
    api_set_param_int(slot, kParamReplyWait, 3);
    std::string lines;
    for (const auto& q : kQueries) {
        char reply[kScopeReplySize] = {0};
        std::string answer = "(No reply)";
        if (send_scope_command(chart_at(slot), q[1], reply, -1) == 0) {
            answer = reply;
            const size_t end = answer.find('#');
            if (end != std::string::npos) answer.erase(end);
            // The LX200 writes its degree sign as 0xDF.
            for (char& c : answer)
                if (static_cast<unsigned char>(c) == 0xDF) c = ' ';
        }
        lines += std::string(q[0]) + answer + "\n";
    }
    api_set_param_int(slot, kParamReplyWait, kept_wait);
    return lines;
}

} // namespace

CScopePadDlg* telescope_pad() {
    return pad_window;
}

const char* focus_command(int command, int* last) {
    const char* sent = nullptr;
    switch (command) {
    case 2369: sent = ":F-#"; break;
    case 2370: sent = ":FQ#"; break;
    case 2371: sent = ":F+#"; break;
    case 2372: sent = ":FF#"; break;
    case 2373: sent = ":FS#"; break;
    default: return nullptr;
    }
    if ((command == 2369 || command == 2371) && *last == command) {
        *last = 0;
        return ":FQ#";
    }
    *last = command;
    return sent;
}

int run_telescope_command(CPorla8View* view, int slot, int command, bool* handled) {
    *handled = true;
    const int port = api_get_param_int(slot, kParamComPort);
    const int type = api_get_param_int(slot, kParamScopeType);
    switch (command) {
    case 108: {
        const int redraw = telescope_setup(view, slot);
        if (redraw && view) view->UpdateScopeMenu();
        return redraw;
    }
    case 2132:
        if (pad_window) {
            close_pad();
        } else {
            pad_window = new CScopePadDlg(slot, view);
            pad_window->show();
        }
        return 0;
    case 2133:
        close_pad();
        return 0;
    case 2500: {
        char text[64];
        std::snprintf(text, sizeof text, "Modem:  rval %d", dial_time_service(port));
        show_text(text);
        return 0;
    }
    case 2708:
        show_text(lx200_status(slot));
        return 0;
    case 2010: {
        if (port == 0 || type < 0) return 0;
        double position[2] = {0, 0};
        int status;
        {
            WaitCursor wait;
            status = get_scope_loc(port, type, position);
        }
        if (status == 0) {
            api_set_centre(slot, position, 1);
            return 1;
        }
        if (status > 0) report_scope_error(status);
        return 0;
    }
    case 2011: {
        double centre[2];
        api_get_centre(slot, centre, 1);
        const int status = slew_scope_loc(port, type, centre);
        if (status > 0) report_scope_error(status);
        // The marker shows where a mount that can be read goes.
        if (status == 0 && (type == kScopeLx200 || type == kScopeSkyComm || type == kScopeBridge ||
                            type == kScopeNexStar))
            show_scope_marker(chart_at(slot));
        return 0;
    }
    case 2369:
    case 2370:
    case 2371:
    case 2372:
    case 2373:
        send(slot, focus_command(command, &last_focus));
        return 0;
    case 2421:
        api_xor_param(slot, kParamClockBits, 4);
        return 1;
    case 2422: {
        char out[64] = {0};
        api_lx200_time_commands(slot, out);
        debug_log("Commands are '%s', '%s',  and '%s'\n", out, out + 10, out + 23);
        send(slot, out);
        send(slot, out + 23);
        send(slot, out + 10);
        return 0;
    }
    case 2706: {
        char out[64] = {0};
        format_lx200_site(out, api_get_param_double(slot, kParamSiteLatitude) * kRadToDeg,
                          api_get_param_double(slot, kParamSiteLongitude) * kRadToDeg);
        debug_log("LX-200 lat/lon: Commands are '%s' and '%s'\n", out, out + 14);
        send(slot, out);
        send(slot, out + 14);
        return 0;
    }
    case 2501: {
        char answer[64] = {0};
        const char* kept = current_help_key;
        current_help_key = "@SkyCommBaud";
        const int asked = prompt_with_text(answer, sizeof answer, "Enter baud rate");
        current_help_key = kept;
        if (asked != 0) return 0;
        const int baud = std::atoi(answer);
        if (baud <= 0) return 0;
        set_skycomm_baud(baud);
        char text[80];
        std::snprintf(text, sizeof text, "SkyComm baud rate reset to %d", baud);
        show_text(text);
        return 0;
    }
    case 2709: {
        char typed[256] = {0};
        if (prompt_text(typed, sizeof typed, 166, 166) != 0) return 0;
        char reply[kScopeReplySize] = {0};
        const int result = send_scope_command(chart_at(slot), typed, reply, -1);
        show_text(scope_command_outcome(result, reply));
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}
