// The view's command dispatcher: every command number of menus, toolbar, hotkeys, dialogs and
// help links is tried against the prompt-and-find, list-pick, prompt-first and toggle tables
// and the two number ranges, then the shell's own handlers, then the engine's actions. A
// result of 1 redraws; a result above 1 is the number of a text shown in a message box.
#include <QMetaObject>
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/animation_commands.h"
#include "app/chart_option_commands.h"
#include "app/command_tables.h"
#include "app/dialog_toolkit.h"
#include "app/option_commands.h"
#include "app/porla8_view.h"
#include "app/telescope_commands.h"
#include "catalogs/overlay_lists.h"
#include "catalogs/star_names.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/object_kind.h"
#include "engine/chart/params.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/language_files.h"
#include "engine/core/list_files.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "info/object_search.h"
#include "solar/comet_layer.h"
#include "telescope/scope_commands.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

int command_parameter = 0;
int current_mark_index = 1;

namespace {
// A chart time further than a minute from the clock is a time of the user's choosing.
constexpr double kSetTimeDays = 60.0 / 86400.0;
constexpr int kTextCannotRun = 1970;
constexpr int kTextListMissing = 3200;
constexpr int kTextCometsOfThatName = 3617;
constexpr int kTextObjectsOfThatName = 3618;
constexpr int kFilePrint = 57607;
constexpr int kFilePrintPreview = 57609;

void message(int text_number) {
    const char* t = api_text(text_number);
    show_message_box(t && *t ? t : "This command is not available yet.", "PORLA", MB_OK_ONLY);
}

void message_text(const char* text) {
    show_message_box(text, "PORLA", MB_OK_ONLY);
}

// Text `text_number` with the file name in place of its "%s".
void message_naming(int text_number, const char* file) {
    const char* t = api_text(text_number);
    std::string shown = t && *t ? t : "%s is missing.";
    if (const size_t at = shown.find("%s"); at != std::string::npos) shown.replace(at, 2, file);
    message_text(shown.c_str());
}

// The column of a list's entries: the common names of a version 2 name list (its first
// line has the version at column 4) stand at column 50.
int list_column(const ListPickRow& row, const char* list_file) {
    if (row.command != 8047) return row.column;
    FILE* f = open_language_text(list_file, false);
    if (!f) return row.column;
    char first[96] = {0};
    const bool version2 = std::fgets(first, sizeof first, f) && std::strlen(first) > 4 && std::atoi(first + 4) == 2;
    std::fclose(f);
    return version2 ? 50 : row.column;
}

// A list pick needs its list: the working folder's, the data folders' or the language text.
bool list_is_installed(const char* file) {
    int count = 0;
    char** entries = api_load_name_list(file, 0, 1, &count);
    if (!entries) return false;
    TRACKED_FREE(entries);
    return true;
}

// The text with its trailing blanks cut.
void cut_trailing_blanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// A mark's settings file may be deleted only when it is a plain name in the working folder:
// the name comes from a list file that a user or a download may have written.
bool plain_file_name(const char* name) {
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < ' ')
            return false;
    return true;
}

// Where a horizon-frame chart looks: its centre against the horizon (azimuth, altitude,
// radians), and the observer and time that this holds for.
struct HorizonView {
    bool horizon_frame = false;
    double horizon[2] = {0, 0}, centre[2] = {0, 0};
    double site[3] = {0, 0, 0}, jd = 0;
    int home_body = 0;
};

HorizonView horizon_view(int slot) {
    HorizonView v;
    v.horizon_frame = api_get_param_int(slot, kParamFrame) == 1;
    if (!v.horizon_frame) return v;
    api_get_centre(slot, v.horizon, 2);
    api_get_centre(slot, v.centre, 0);
    v.site[0] = api_get_param_double(slot, kParamSiteLongitude);
    v.site[1] = api_get_param_double(slot, kParamSiteLatitude);
    v.site[2] = api_get_param_double(slot, kParamSiteHeight);
    v.jd = api_get_param_double(slot, kParamChartJd);
    v.home_body = api_get_param_int(slot, kParamObserverBody);
    return v;
}

// A horizon-frame chart keeps looking where it looked against the horizon when a command gave
// it a new place or time and left its centre alone: the zenith stays the new zenith, the
// south the new south. True when the centre was moved.
bool hold_horizon_view(int slot, const HorizonView& before) {
    if (!before.horizon_frame) return false;
    const HorizonView after = horizon_view(slot);
    if (!after.horizon_frame || after.centre[0] != before.centre[0] ||
        after.centre[1] != before.centre[1])
        return false;
    const bool moved = after.jd != before.jd || after.home_body != before.home_body ||
                       after.site[0] != before.site[0] || after.site[1] != before.site[1] ||
                       after.site[2] != before.site[2];
    if (!moved) return false;
    api_set_centre(slot, before.horizon, 2);
    return true;
}

// A time the user sets stands: when a command moved the chart time (Julian dates, UT) away
// from the present while the clock holds the chart near it, clock mode stops. The hold bit
// stays, so the clock command brings the chart back to the running present.
void stop_clock_at_a_set_time(int slot, double chart_jd_before) {
    const int clock_bits = api_get_param_int(slot, kParamClockBits);
    const double jd = api_get_param_double(slot, kParamChartJd);
    if ((clock_bits & (kClockMode | kClockHoldNow)) == (kClockMode | kClockHoldNow) && jd != chart_jd_before &&
        std::fabs(jd - api_clock_jd(slot)) > kSetTimeDays)
        api_set_param_int(slot, kParamClockBits, clock_bits & ~kClockMode);
}

} // namespace

void CPorla8View::PostCommand(int command) {
    QPointer<CPorla8View> target = this;
    QMetaObject::invokeMethod(
        this,
        [target, command] {
            if (target) target->OnCommand(command);
        },
        Qt::QueuedConnection);
}

int CPorla8View::OnCommand(int command, intptr_t lparam) {
    if (command == 2998) command_parameter = int(lparam);
    // The framework's own commands (printing) are the view's print handlers, not the
    // dispatcher's.
    if (command == kFilePrint) {
        OnFilePrint();
        return 1;
    }
    if (command == kFilePrintPreview) {
        OnFilePrintPreview();
        return 1;
    }
    DispatchCommand(command);
    return 1;
}

int CPorla8View::PromptAndApply(int code, int prompt) {
    char answer[256] = {0};
    if (prompt_text(answer, sizeof answer, prompt, prompt + 4000) != 0) return 0;
    double position[2] = {0, 0};
    const int slot = chart_slot();
    int found = api_find_object(slot, code, answer, position);
    if (found == kSearchAmbiguous && code == -1) {
        // Several objects' names begin with or hold the text: the user chooses which one;
        // cancelled, the chart stays as it was.
        const std::vector<std::string> names = names_matching(chart_at(slot), answer);
        const int choice = names.empty() ? -1 : choose_from_entries(kTextObjectsOfThatName, names);
        if (choice < 0 || choice >= int(names.size())) return 0;
        found = api_find_object(slot, -1, names[size_t(choice)].c_str(), position);
    }
    if (found == 0 && (code == -1 || code == 4103) && api_get_param_int(slot, kParamFoundKind) == kKindComet) {
        // A name that several comets share: the user chooses which one; cancelled, the chart
        // stays as it was.
        const std::vector<std::string> names = comets_named(chart_at(slot), answer, api_get_param_double(slot, kParamChartJd));
        if (names.size() > 1) {
            const int choice = choose_from_entries(kTextCometsOfThatName, names);
            if (choice < 0 || choice >= int(names.size())) return 0;
            if (api_find_object(slot, 4103, names[size_t(choice)].c_str(), position) != 0) {
                message(107);
                return 0;
            }
        }
    }
    if (found == 0) {
        api_set_centre(slot, position, 1);
        return 1;
    }
    int text = code == 4103 ? 107 : 99;
    if (code == 4106) {
        if (found == -4) text = 838;
        else if (found == -3) text = 837;
        else if (found == -2 || found == -1) text = 836;
    }
    message(text);
    return 0;
}

// Steps of one list pick (table T2, row `row`); the redraw request is returned.
int CPorla8View::PickFromTable(int row_index) {
    const ListPickRow& row = kListPickTable[row_index];
    const int slot = chart_slot();
    const int command = uint16_t(row.command);
    char list_file[32];
    std::snprintf(list_file, sizeof list_file, "%s.nam", row.list);
    if (command == 2417 && api_list_comets(slot) < 1) {
        message(916);
        return 0;
    }
    if (command == 1 || command == 32771) {
        if (make_overlay_pick_list(command == 1 ? 1 : 0) != 0) return 0;
    }
    char help_key[16] = "@ListDlgA";
    help_key[8] = char('A' + row_index);
    current_help_key = help_key;
    char line[256] = {0};
    if (!list_is_installed(list_file)) {
        message_naming(kTextListMissing, list_file);
        current_help_key = nullptr;
        return 0;
    }
    int choice = pick_from_list(row.title, list_file, line, list_column(row, list_file), row.width);
    if ((command == 41 || command == 2420) && choice >= 0) {
        choice = -1;
        if (std::strlen(line) >= 46)
            for (int n = 0; n < 88; ++n)
                if (std::strncmp(line + 43, constellation_abbreviation(n), 3) == 0) {
                    choice = n;
                    break;
                }
    }
    current_help_key = nullptr;
    if (choice < 0) return 0;
    int redraw = 0;
    switch (command) {
    case 1: {
        if (choice == 0) {
            char name[256] = {0};
            if (prompt_text(name, sizeof name, 822, 0) != 0) return 0;
            api_do_action(slot, kActionNewOverlay, name);
        } else if (api_get_param_int(slot, kParamCurrentOverlay) != choice + 3) {
            api_set_param_int(slot, kParamCurrentOverlay, choice + 3);
        }
        // Drawing starts with no tool chosen in the overlay window.
        api_set_param_int(slot, kParamDrawingTool, 0);
        open_overlay_window(this, slot);
        return 1;
    }
    case 26: {
        char search[256];
        const size_t n = std::strlen(line);
        if (n > 30) {
            std::snprintf(search, sizeof search, "%s", line + 30);
            line[29] = 0;
            cut_trailing_blanks(line);
        } else {
            std::snprintf(search, sizeof search, "%s", n > 1 ? line + 1 : "");
        }
        if (line[0] == '!') {
            std::strncat(search, " 0", sizeof search - std::strlen(search) - 1);
        } else {
            char prompt[400];
            const char* t = api_text(870);
            std::snprintf(prompt, sizeof prompt, "%s %s", n > 1 ? line + 1 : "", t ? t : "");
            char answer[256] = {0};
            const char* kept = current_help_key;
            current_help_key = "@OpenClusNumDlg";
            const bool ok = prompt_with_text(answer, sizeof answer, prompt) == 0;
            current_help_key = kept;
            if (!ok) return 0;
            std::strncat(search, " ", sizeof search - std::strlen(search) - 1);
            std::strncat(search, answer, sizeof search - std::strlen(search) - 1);
        }
        std::snprintf(line, sizeof line, "%s", search);
        break;
    }
    case 41: {
        // The named stars of the chosen constellation.
        int count = 0;
        NamedStar** stars = list_constellation_stars(choice, &count);
        if (!stars) return 0;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.emplace_back(stars[i]->text, strnlen(stars[i]->text, 20));
        const char* kept = current_help_key;
        current_help_key = "@BayerFlDlg";
        const int star = choose_from_entries(918, names);
        current_help_key = kept;
        if (star >= 0 && star < count) {
            const double position[2] = {stars[star]->ra, stars[star]->dec};
            api_set_centre(slot, position, 1);
            redraw = 1;
        }
        TRACKED_FREE(stars);
        return redraw;
    }
    case 50: {
        char answer[256] = {0};
        if (prompt_text(answer, sizeof answer, 713, 0) != 0) return 0;
        if (std::strlen(line) < 3) std::strcat(line, "   ");
        std::snprintf(line + 3, sizeof line - 3, "%.252s", answer); // the line holds 255
        break;
    }
    case 32769: {
        char name[16] = {0};
        std::snprintf(name, sizeof name, "%.13s", line);
        cut_trailing_blanks(name);
        api_load_settings(slot, name);
        current_mark_index = choice;
        return 1;
    }
    case 32771: {
        char mark[64] = {0};
        // The name stands in columns 15 to 50; column 51 holds the list's end mark.
        std::snprintf(mark, sizeof mark, "%.36s", std::strlen(line) > 15 ? line + 15 : "");
        cut_trailing_blanks(mark);
        line[13] = 0;
        char question[400];
        const char* t = api_text(763);
        std::snprintf(question, sizeof question, "%s", t && *t ? t : "Delete the mark %s?");
        std::string asked = question;
        if (const size_t at = asked.find("%s"); at != std::string::npos)
            asked.replace(at, 2, mark);
        if (show_message_box(asked, "PORLA", MB_YES_NO | MB_ICON_QUESTION) != ANSWER_YES)
            return 0;
        char file[16] = {0};
        std::snprintf(file, sizeof file, "%.12s", line);
        cut_trailing_blanks(file);
        if (!plain_file_name(file)) {
            message(kTextCannotRun);
            return 0;
        }
        remove_path(file);
        rebuild_file_list(0);
        return 0;
    }
    case 65534:
        edit_overlay_list(line, choice, 13);
        return 1;
    default:
        break;
    }
    if (row.code != -1) {
        double position[2] = {0, 0};
        if (api_find_object(slot, row.code, line, position) == 0) {
            api_set_centre(slot, position, 1);
            redraw = 1;
        }
    }
    return redraw;
}

int CPorla8View::DispatchCommand(int command, const char* initial_text) {
    rendering = 1;
    const int slot = chart_slot();
    const double chart_jd_before = api_get_param_double(slot, kParamChartJd);
    const HorizonView view_before = horizon_view(slot);
    int redraw = 0, message_id = 0;
    char text[256] = {0};
    if (initial_text) std::snprintf(text, sizeof text, "%s", initial_text);
    bool handled = false;

    // T1: prompt, find and centre.
    for (const PromptFindRow& row : kPromptFindTable)
        if (row.command == int16_t(command)) {
            redraw = PromptAndApply(row.code, row.prompt);
            handled = true;
        }
    // T2: pick from a list.
    if (!handled)
        for (int i = 0; i < int(std::size(kListPickTable)); ++i)
            if (kListPickTable[i].command == int16_t(command)) {
                redraw = PickFromTable(i);
                handled = true;
                break;
            }
    // T3: the prompt's answer becomes the text of the later stages.
    if (!handled)
        for (int i = 0; i < int(std::size(kPromptFirstTable)); ++i) {
            const PromptFirstRow& row = kPromptFirstTable[i];
            if (row.command != command) continue;
            if (prompt_text(text, sizeof text, row.prompt, i == 0 ? 0 : row.prompt + 2000) != 0) {
                text[0] = 0;
                handled = true;
            }
            break;
        }
    // T4: toggles.
    if (!handled)
        for (int i = 0; i < int(std::size(kToggleTable)); ++i) {
            const ToggleRow& row = kToggleTable[i];
            if (row.command != command) continue;
            redraw = (command == 186 || command == 2027) ? 0 : 1;
            if (i < kThreeStateRows) {
                uint32_t p22 = uint32_t(api_get_param_int(slot, kParamFeatureBits));
                uint32_t p23 = uint32_t(api_get_param_int(slot, kParamAutomarkBits));
                three_state_step(row.mask, &p22, &p23);
                api_set_param_int(slot, kParamFeatureBits, int32_t(p22));
                api_set_param_int(slot, kParamAutomarkBits, int32_t(p23));
            } else {
                api_xor_param(slot, row.param, int32_t(row.mask));
            }
            if (command == 186) refresh_animation_panel(slot);
            if (command == 186 && (api_get_param_int(slot, kParamClockBits) & kClockHoldNow)) {
                char answer[64] = {0};
                if (prompt_text(answer, sizeof answer, 1349, 1349) == 0)
                    api_set_param_double(slot, kParamClockTolerance, std::atof(answer));
            }
            handled = true;
            break;
        }
    // Marks by number: mark00.txt .. mark99.txt.
    if (!handled && command >= 9800 && command <= 9899) {
        char name[16];
        std::snprintf(name, sizeof name, "mark%02d.txt", command - 9800);
        if (api_load_settings(slot, name) == 0) redraw = 1;
        handled = true;
    }
    // Telescope commands from the command list.
    if (!handled && command >= 2710 && command <= 2785) {
        char reply[256] = {0};
        send_command_from_list(command - 2710, reply);
        if (reply[0]) message_text(reply);
        handled = true;
    }
    // The shell's own handlers.
    if (!handled) {
        switch (command) {
        case 2998:
        case 2999:
        case 9999:
            redraw = 1;
            handled = true;
            break;
        default:
            redraw = RunViewCommand(command, text, &message_id, &handled);
            if (!handled) redraw = run_dialog_command(this, slot, command, &handled);
            if (!handled) redraw = run_option_command(this, slot, command, text, &handled);
            if (!handled) redraw = run_animation_command(this, slot, command, text, &handled);
            if (!handled) redraw = run_telescope_command(this, slot, command, &handled);
        }
    }
    // Everything else is an action of the engine.
    if (!handled) {
        const int result = api_do_action(slot, command, text);
        if (result > 1) {
            message_id = result;
        } else if (result != 0) {
            // 1 asks for a redraw; a negative result says the action could not run on the
            // chart as it is, and the chart is drawn again in case it had begun.
            redraw = 1;
        }
    }

    stop_clock_at_a_set_time(slot, chart_jd_before);
    if (hold_horizon_view(slot, view_before)) redraw = 1;

    if (message_id == 1) redraw = 1;
    current_help_key = nullptr;
    if (redraw) Invalidate();
    if (message_id > 1) message(message_id);
    rendering = 0;
    return 0;
}
