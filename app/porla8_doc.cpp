// The document's start-up: chart creation, the start-up settings, the data check, the chart
// time and its running clock, the command line, the palette and the hotkey table.
#include "app/porla8_doc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/core/data_files.h"
#include "engine/core/hotkeys.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "engine/chart/params.h"
#include "platform/ui.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

int startup_status = 1;

namespace {
// A chart time further than this from the clock after the command line was asked for.
constexpr double kGivenTimeDays = 60.0 / 86400.0;

// The chart opens on the present with its clock running (clock mode holding near now). A
// horizon-frame chart keeps the direction in which it looked against the horizon, so a chart
// saved on the zenith opens on today's zenith; any other chart keeps its right ascension and
// declination. Times are Julian dates (UT).
void open_on_the_present(int slot) {
    api_set_param_int(slot, kParamClockBits, api_get_param_int(slot, kParamClockBits) | (kClockMode | kClockHoldNow));
    if (api_get_param_int(slot, kParamFrame) == 1) {
        // The time step of a chart that follows its horizon position (-2) carries the centre
        // from the saved time to the clock's.
        const int followed = api_get_param_int(slot, kParamFollowedObject);
        api_set_param_int(slot, kParamFollowedObject, -2);
        api_time_step(slot);
        api_set_param_int(slot, kParamFollowedObject, followed);
    }
    api_set_param_double(slot, kParamChartJd, api_clock_jd(slot));
}

// Where the installed data tree was looked for, and how to name another.
std::string installed_tree_lines() {
    std::string text;
    const char* given = std::getenv("PORLA8_DATA");
    if (given && *given) {
        text += "The installed data tree is the one PORLA8_DATA names: " + std::string(given) + "\n";
    } else {
        text += "The installed data tree was looked for in:\n";
        for (const std::filesystem::path& tree : installed_data_folders()) text += "  " + tree.string() + "\n";
        text += "Set PORLA8_DATA to the folder of the installed data tree to name another.\n";
    }
    return text;
}

// The one message of a start without a file it cannot run without: the file's name and every
// folder it was looked for in. Its words cannot come from the texts table, which may be the
// file missing or not reachable yet.
std::string missing_file_message(const std::string& name, const std::vector<std::string>& folders) {
    std::string text = "porla8 cannot start: " + name + " is missing or cannot be read.\nIt was looked for in:\n";
    for (const std::string& folder : folders) text += "  " + folder + "\n";
    return text + installed_tree_lines();
}

// The texts table and the folders the local-copy rule looks in for it.
std::string missing_texts_message() {
    const std::string name = text_table_path();
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    std::vector<std::string> folders = {(working_folder() / relative).parent_path().string()};
    const std::string folder = relative.substr(0, relative.rfind('/'));
    std::string root;
    for (int i = 0; data_root(root, i) == 0; ++i) {
        if (root.empty()) continue;
        for (char& c : root)
            if (c == '\\') c = '/';
        if (root.back() != '/') root += '/';
        folders.push_back(root + folder);
    }
    return missing_file_message("its texts table " + name, folders);
}

// A working folder that is no folder (PORLA8_HOME naming a file) or that could not be made.
std::string unusable_folder_message() {
    const std::string folder = working_folder().string();
    std::error_code ec;
    const bool there = std::filesystem::exists(folder, ec);
    std::string text = "porla8 cannot start: its working folder " + folder +
                       (there ? " is not a folder.\n" : " cannot be created.\n");
    text += "Set PORLA8_HOME to a folder porla8 may keep its files in.\n";
    return text;
}

// Shown in a box and on standard error: whoever started porla8 from a shell or a script
// sees why it ended.
void say_cannot_start(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    show_message_box(message, "PORLA", MB_OK_ONLY | MB_ICON_ERROR);
}

std::string text_or(int number, const char* fallback) {
    const char* t = api_text(number);
    return t && *t ? t : fallback;
}
} // namespace

CPorla8Doc::CPorla8Doc() : chart_slot_(api_create_chart()) {}

int CPorla8Doc::OnNewDocument(const char* command_line) {
    const int slot = chart_slot_;
    // The message names the file that is really missing: the working folder, the start-up
    // settings or the comet elements that the engine's start-up looked for, or the texts.
    std::error_code ec;
    if (!std::filesystem::is_directory(working_folder(), ec)) {
        startup_status = -4;
        say_cannot_start(unusable_folder_message());
        return 0;
    }
    if (slot < 0 && !startup_miss().file.empty()) {
        startup_status = -1;
        say_cannot_start(missing_file_message(startup_miss().file, startup_miss().folders));
        return 0;
    }
    if (!text_table_loads()) {
        startup_status = -4;
        say_cannot_start(missing_texts_message());
        return 0;
    }
    int status = 0;
    if (slot < 0)
        status = -1;
    else if (api_load_settings(slot, "startup") != 0)
        status = -2;
    else if (!(api_get_param_int(slot, kParamStartupFlags) & 1) && !(probe_data_sets() & 1))
        status = -3;
    startup_status = status;
    if (status != 0) {
        std::string message =
            text_or(407, "porla8 cannot start: the chart, its start-up settings or its data "
                         "could not be had.\n") +
            text_or(408, "Check the data paths of the start-up settings.");
        show_message_box(message, "PORLA", MB_OK_ONLY | MB_ICON_ERROR);
        return 0;
    }
    const double settings_jd = api_get_param_double(slot, kParamChartJd);
    const int clock_bits = api_get_param_int(slot, kParamClockBits);
    const bool on_the_present = api_get_param_int(slot, kParamEarthMap) == 0;
    if (on_the_present) open_on_the_present(slot);
    // The text alternative the window state kept is the one the engine's texts use too.
    if (window_state.text_alternative == 0 || window_state.text_alternative == 1)
        engine_state.language_number =
            (engine_state.language_number & ~1) | window_state.text_alternative;
    run_command_line(slot, command_line, settings_jd);
    // A time from the command line ("-t", "-m") stands still where it was put.
    if (on_the_present &&
        std::fabs(api_get_param_double(slot, kParamChartJd) - api_clock_jd(slot)) > kGivenTimeDays)
        api_set_param_int(slot, kParamClockBits,
                          (api_get_param_int(slot, kParamClockBits) & ~(kClockMode | kClockHoldNow)) | (clock_bits & (kClockMode | kClockHoldNow)));
    api_reload_palette(slot);
    load_hotkeys(); // one document per run: the table stays loaded until engine shutdown
    return 1;
}
