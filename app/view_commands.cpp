// The view's own commands that the dispatcher runs after its tables: window and menu
// switches, chart output to PostScript, BMP and AVI files, help topics and information pages,
// table requests, the time zones, following an object, marks and user objects, the text
// command, and the file choosers that hand a file to the engine.
#include <QApplication>
#include <QMenuBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/avi_writer.h"
#include "app/chart_option_dialogs.h"
#include "app/dialog_toolkit.h"
#include "app/font_choice.h"
#include "app/help_viewer.h"
#include "app/main_frame.h"
#include "app/menu_bar.h"
#include "app/porla8_view.h"
#include "app/user_objects_dialog.h"
#include "app/view_command_numbers.h"
#include "app/window_state.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/object_kind.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/installer.h"
#include "engine/core/list_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/remarks_output.h"
#include "info/tables.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "platform/ascii_case.h"

namespace {
// A failing command leaves one of these text numbers in *message_id and returns 0. The PostScript
// one is also looked up here with api_text when the system's cause can be added to it.
constexpr int kTextCannotRun = 1970;
constexpr int kTextCannotOpen = 1040;
constexpr int kTextBmpNotWritten = 3463; // "The BMP image could not be written ..."
constexpr int kTextPostScriptNotWritten = 994;
constexpr int kTextNoEventTables = 3201;

void message_text(const std::string& text) {
    show_message_box(text, "PORLA", MB_OK_ONLY);
}

// Works in place. Tabs are not counted as blanks and stay; a string of nothing but blanks ends
// empty.
void cut_blanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

// Characters `from` .. `to` - 1 (from 0) of a line, trailing blanks and the line end cut.
std::string columns(const std::string& line, size_t from, size_t to) {
    // A line that stops before `from` gives an empty string, and `to` is clipped to the line's
    // length. Columns 6 to 16 of a 10-character line therefore take the 4 characters 6 to 9.
    if (line.size() <= from) return {};
    std::string s = line.substr(from, std::min(to, line.size()) - from);
    cut_blanks(s);
    return s;
}


// The fixed list of table commands whose text is their place in it.
constexpr int kFixedTables[] = {kViewTablePlanetArrangement, kViewTablePlanetsAndSatellites,
                                kViewTableConstellations,    kViewTableStarNames,
                                kViewTableNearbyStars,       kViewTableGlobularClusters,
                                kViewTableDeepSkyNames,      kViewTableMoreDeepSkyNames,
                                kViewTableMessier,           kViewTableAddedMinorBodies,
                                kViewTableSatelliteElements};

// Turns a missing key into "", so callers can test the first character or print the value without
// a null check.
const char* config_or_empty(const char* key) {
    const char* v = get_config(key);
    return v ? v : "";
}

} // namespace

// The last mark stepped to, shared with the rest of the program; "next mark" advances it before it
// reads the entry.
extern int current_mark_index;

// "!OBJ1" is the page shown after an information or table request, so the request has to be
// written first. The result is what show_help left in `closed`, or 0 if it left nothing there.
int CPorla8View::ShowInfoPage(double from_jd) {
    int closed = 0;
    show_help("!OBJ1", chart_slot(), &closed, from_jd);
    return closed;
}

int CPorla8View::ShowHelpTopic(const char* topic) {
    int closed = 0;
    show_help(topic, chart_slot(), &closed);
    return closed;
}

// Table requests: the object kind becomes "table request" with the table's number and its
// two arguments, and the tables generator writes the information page.
static int show_table_request(CPorla8View* view, int slot, int command, const char* given) {
    // A null argument counts as empty text. For the fixed tables this text is replaced, whatever
    // the caller gave.
    std::string text = given ? given : "";
    const int* fixed = std::find(std::begin(kFixedTables), std::end(kFixedTables), command);
    const bool in_fixed = fixed != std::end(kFixedTables);
    if (in_fixed) {
        // The place is counted from 1, so the order of kFixedTables is part of the request:
        // kViewTableMessier, at index 8, becomes "9". Counting from 1 also keeps the first table
        // from being dropped by the zero test below.
        text = std::to_string(fixed - kFixedTables + 1);
    } else if (command == kViewTableClassLimit) {
        // The limit comes from entry 10 of the class settings, in tenths, and counts only if bit 1
        // of that entry's flags is set; otherwise 999 stands in. Values under 140 are raised: 85
        // gives "14.0", 999 gives "99.9". The command then changes to kViewTableBrighterThan, so
        // the code below handles it like a limit typed by the user.
        const int* bits = static_cast<const int*>(api_param_address(slot, kParamClassBits));
        const int* values = static_cast<const int*>(api_param_address(slot, kParamClassFaintLimits));
        int b = (bits && values && (bits[10] & 2)) ? values[10] : 999;
        b = std::max(b, 140);
        char t[32];
        std::snprintf(t, sizeof t, "%d.%d", b / 10, b % 10);
        text = t;
        command = kViewTableBrighterThan;
    }
    // Empty text, text that is no number, and zero all end the request before any parameter is
    // touched. "0.5" passes, because only its whole part is zero.
    if (std::atoi(text.c_str()) == 0 && std::atof(text.c_str()) == 0.0) return 0;
    api_set_param_int(slot, kParamFoundKind, 10011);
    // The table's number: 10 for the whole fixed list, 1 to 8 for the commands from
    // kViewTableMoonDays (2058) to kViewTableRedSpotTransits (2065), and 9 for
    // kViewTableSolarEclipses (2301). The arithmetic relies on those command numbers staying
    // consecutive.
    api_set_param_int(slot, kParamFoundSubKind,
                      in_fixed                            ? 10
                      : command < kViewTableSolarEclipses ? command - kViewTableMoonDays + 1
                                                          : command - kViewTableSolarEclipses + 9);
    int* args = static_cast<int*>(api_param_address(slot, kParamFoundExtra));
    const double number = std::atof(text.c_str());
    if (args) {
        if (command == kViewTableLunarEclipses || command == kViewTableSolarEclipses) {
            // The number goes over in twentieths, rounded to the nearest: 2001.45 becomes 40029.
            args[0] = int(std::lround(number * 20));
            args[1] = 0;
        } else if (command == kViewTableBrighterThan || command == kViewTableDatedObjects) {
            // The number goes over in tenths, and a closing '*' sets the second argument to 1. For
            // dated objects a number after the last comma takes its place: "12.5,3" gives 125 and
            // 3, since atof stops at the comma.
            args[0] = int(number * 10);
            args[1] = !text.empty() && text.back() == '*' ? 1 : 0;
            if (command == kViewTableDatedObjects) {
                const size_t comma = text.rfind(',');
                if (comma != std::string::npos) args[1] = std::atoi(text.c_str() + comma + 1);
            }
        } else {
            args[0] = std::atoi(text.c_str());
            args[1] = 0;
        }
    }
    // The wait cursor covers only the writing of the page. It is taken off before the page opens,
    // and a result other than 1 opens none.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int written = api_write_object_info(slot);
    QApplication::restoreOverrideCursor();
    return written == 1 ? view->ShowInfoPage() : 0;
}

// Data installation: the components of "install.nam" that the data roots offer, switched on
// and off by single clicks in the list, installed from data root 0 by OK. 1 when the
// installed set changed.
static int run_data_installation(int slot, int* message_id) {
    // Both values are bit sets with one bit for each component. `working` starts as the installed
    // set and takes the clicks, so leaving the list early changes nothing.
    const unsigned installed = unsigned(api_get_param_int(slot, kParamStartupFlags));
    const unsigned available = unsigned(probe_data_sets());
    unsigned working = installed;
    std::string unused;
    // single_click_choice is shared by the program's lists. It is switched on just for this list
    // and put back on each way out, or other lists would start to close on a single click.
    const int kept_single_click = single_click_choice;
    for (;;) {
        // The list is written anew on each round so that it shows the clicks made so far.
        if (list_install_components(working, unused, available) != 0) {
            single_click_choice = kept_single_click;
            *message_id = kTextCannotOpen;
            return 0;
        }
        single_click_choice = 1;
        char line[256] = {0};
        const int r = pick_from_list(1447, "z.nam", line, 7, 42);
        single_click_choice = kept_single_click;
        // -2 leaves without installing. Any other negative result, or a choice not made by a
        // click, ends the loop and goes on to the installation.
        if (r == -2) return 0;
        if (r < 0 || !chosen_by_click) break; // OK
        // The clicked line starts with its component's bit number, and the exclusive-or switches
        // that component: a click on 3 turns working 1 into 9, and a second click turns it back
        // into 1. Numbers outside 0 to 31 are ignored, as shifting by them would be undefined.
        const int bit = std::atoi(line);
        if (bit >= 0 && bit < 32) working ^= 1u << bit;
    }
    if (working == installed) return 0;
    // A working set of 4 becomes 5; an empty set stays empty.
    if (working) working |= 1; // the basic set goes with any other
    std::string letters;
    // This second call is made for the letters, which install_files takes as its choice of
    // components. The mask is 255 here, not the set found on the data roots.
    list_install_components(working, letters, 255);
    const char* mode = config_or_empty("INSTALL");
    // With INSTALL starting with 'T' the letters are shown and nothing is copied or stored. With
    // 'I' the installation runs and its outcome is then reported in a box.
    if (*mode == 'T') {
        message_text(letters);
        return 0;
    }
    std::string source;
    data_root(source, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int result = install_files(source.c_str(), letters.c_str());
    QApplication::restoreOverrideCursor();
    if (*mode == 'I') {
        const char* t = api_text(result == 0 ? 3615 : 3616);
        message_text(t && *t ? t : (result == 0 ? "The chosen data sets are installed." : "Nothing was installed."));
    }
    api_set_param_int(slot, kParamStartupFlags, int(working));
    return 1;
}

// The view commands of window and menus.
int CPorla8View::RunWindowCommand(int command, const char* argument, int* message_id,
                                  bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewFullScreen: {
        if (!frame_) return 0;
        // The menu bar is hidden before the frame grows and shown again after it shrinks. The menu
        // is rebuilt on the way back only.
        if (!frame_->isFullScreen()) {
            frame_->menuBar()->hide();
            frame_->showFullScreen();
        } else {
            frame_->showNormal();
            frame_->menuBar()->show();
            RebuildMenu();
        }
        return 0;
    }
    case kViewDrawToScreen:
        window_state.draw_to_screen = window_state.draw_to_screen ? 0 : 1;
        return 0;
    case kActionCrossHair: {
        // The cross hair is drawn into the window's stored image, so that image has to exist
        // before the device context is made on it. update() then asks for a repaint from the
        // image.
        ensure_window_image();
        QtDeviceContext dc(&window_image_);
        api_toggle_crosshair(slot, &dc, 0);
        update();
        return 0;
    }
    case kViewOtherMenu: {
        // 'u' and '2' swap; the Earth-map menu ('g') has no partner and goes back to 'u'.
        char& letter = window_state.menu_file_name[7];
        letter = letter == 'u' ? '2' : 'u';
        RebuildMenu();
        return 0;
    }
    case kActionEarthMap:
    case kActionSkyChart:
    case kActionPreviousEclipse:
    case kActionNextEclipse:
    case kActionNextSolarEclipseMap: {
        // A result above 1 is a text number for the caller, 1 means the action took effect, and
        // anything else ends quietly.
        const int r = api_do_action(slot, command, argument);
        if (r > 1) {
            *message_id = r;
            return 0;
        }
        if (r == 1) {
            char& letter = window_state.menu_file_name[7];
            // The menu letter follows the chart: 'g' while the Earth map is on, 'u' otherwise. A
            // chart shown under menu '2' therefore goes back to 'u' here. The menu is rebuilt only
            // when the letter really changes.
            const char wanted = api_get_param_int(slot, kParamEarthMap) ? 'g' : 'u';
            if (letter != wanted) {
                letter = wanted;
                RebuildMenu();
            }
            return 1;
        }
        return 0;
    }
    case kActionLanguageD:
    case kActionLanguageF:
    case kActionLanguageI:
    case kActionLanguageS:
    case kActionLanguageE:
    case kActionLanguageA:
    case kActionLanguageB:
    case kActionLanguageC:
    case kActionLanguageRunFirst:
    case kActionLanguageRunFirst + 1:
    case kActionLanguageRunFirst + 2:
    case kActionLanguageRunFirst + 3:
    case kActionLanguageRunFirst + 4:
    case kActionLanguageRunFirst + 5:
    case kActionLanguageRunFirst + 6:
    case kActionLanguageRunFirst + 7:
    case kActionLanguageRunFirst + 8:
    case kActionLanguageRunFirst + 10:
    case kActionLanguageRunFirst + 11:
    case kActionLanguageRunFirst + 12:
    case kActionLanguageRunFirst + 13:
    case kActionLanguageRunFirst + 14:
    case kActionLanguageRunFirst + 15:
    case kActionLanguageRunLast:
    case kActionSecondLanguage: {
        // The menu is rebuilt and 1 returned even when the engine hands back a text number.
        const int r = api_do_action(slot, command, "");
        if (r > 1) *message_id = r;
        RebuildMenu();
        return 1;
    }
    case kViewScreenFont:
        return choose_screen_font(this);
    case kViewPrinterFont:
        return choose_printer_font(this);
    case kViewLargeButtons:
        // 3 minus the mode swaps 1 and 2. In any other mode the command does nothing.
        if (window_state.toolbar_mode == 1 || window_state.toolbar_mode == 2) {
            toolbar_bitmap(nullptr);
            window_state.toolbar_mode = uint8_t(3 - window_state.toolbar_mode);
            RebuildMenu();
        }
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of output.
int CPorla8View::RunOutputCommand(int command, const char*, int* message_id, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kActionWritePostScript: {
        // The help key is program-wide and names the topic for the dialog now open. It is put back
        // right after the dialog, before the empty-name return, so a cancelled choice does not
        // leave the wrong topic behind.
        const char* kept = current_help_key;
        current_help_key = "@PrintDlg";
        const std::string name = choose_file(false, "ps", "*.ps", nullptr);
        current_help_key = kept;
        if (name.empty()) return 0;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int r = api_write_postscript(slot, name.c_str());
        // The cause is fetched straight after the writing, before other calls can disturb it. With
        // a cause the box is shown here and *message_id is left alone; without one, only the text
        // number goes back.
        const int cause = rewrite_error();
        QApplication::restoreOverrideCursor();
        // Said once, with what stopped it (a full disc, a folder that takes no file).
        if (r != 0 && cause != 0) {
            const char* t = api_text(kTextPostScriptNotWritten);
            message_text(std::string(t && *t ? t : "The PostScript file could not be written.") + "\n" +
                         std::strerror(cause));
        } else if (r != 0) {
            *message_id = kTextPostScriptNotWritten;
        }
        return 0;
    }
    case kViewBmpImage: {
        // BMP_PATH serves twice: as the name suggested here, and as the starting name for
        // kViewNextBmpImage.
        const std::string name = choose_file(false, "bmp", "*.bmp", config_or_empty("BMP_PATH"));
        if (name.empty()) return 0;
        // A file that could not be written (a full disc) is said, and not remembered.
        if (!RenderChart(nullptr, 0, 0, name.c_str())) {
            *message_id = kTextBmpNotWritten;
            return 0;
        }
        set_config("BMP_PATH", name.c_str());
        return 0;
    }
    case kViewNextBmpImage: {
        char name[400];
        // The name is copied because its number is raised in place. Without an earlier BMP file
        // there is nothing to count on from, and the command ends.
        std::snprintf(name, sizeof name, "%s", config_or_empty("BMP_PATH"));
        if (!*name) return 0;
        // The later of the last backslash and the last slash marks the start of the file name, so
        // digits in a folder name are not counted up: for "run2/sky007.bmp" only "sky007.bmp" is
        // passed on. With neither separator the whole name is used.
        char* base = std::max(std::strrchr(name, '\\'), std::strrchr(name, '/'));
        bump_file_number(base ? base + 1 : name);
        if (!RenderChart(nullptr, 0, 0, name)) {
            *message_id = kTextBmpNotWritten;
            return 0;
        }
        // The raised name is stored only after the file was written, so a failed attempt is
        // repeated under the same number.
        set_config("BMP_PATH", name);
        return 0;
    }
    case kViewAviMovie: {
        // The command is a switch: with a recording under way it ends it, otherwise it starts one.
        // frame_sink, null when nothing is recorded, holds that state.
        if (frame_sink) {
            // Written only when every frame and the file's close were; a failure was said
            // when it happened.
            const bool written = frame_sink->Close() && frame_sink->frame_count() > 0;
            // This command made the writer and deletes it. The pointer is cleared before the
            // message appears, so the next call starts a new recording instead of using the
            // deleted one.
            delete frame_sink;
            frame_sink = nullptr;
            if (written) message_text(".AVI written");
            return 0;
        }
        const std::string name = choose_file(false, "avi", "*.avi", nullptr);
        if (name.empty()) return 0;
        frame_sink = new CAviWriter(name.c_str(), -1, -1);
        // Every rendering goes through a bitmap from now on, also after recording stops.
        window_state.draw_to_screen = 0;
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of help and information.
int CPorla8View::RunHelpCommand(int command, const char* argument, int* message_id, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewHelpContents: return ShowHelpTopic("main menu");
    case kViewHelpFirstSteps: return ShowHelpTopic("page 1");
    case kViewHelpIndex: return ShowHelpTopic("?1");
    case kViewHelpAbout: return ShowHelpTopic("porla");
    case kViewRecentPages: return ShowHelpTopic("recent");
    case kViewLastInfoPage: return ShowHelpTopic("!OBJ1");
    case kViewHelpOnPicked: {
        const int kind = api_get_param_int(slot, kParamFoundKind);
        // Chart figures have help topics instead of object data. Sub-kind 0 opens the topic named
        // by the picked text with "!" in front, 1 the "!conbou" topic, and the others the general
        // one. Kinds not caught here or by the outline test get an information page.
        if (kind == kKindOveItem) {
            const int sub = api_get_param_int(slot, kParamFoundSubKind);
            std::string topic = "constellation lines";
            if (sub == 0) {
                const char* name = static_cast<const char*>(api_param_address(slot, kParamFoundText));
                topic = std::string("!") + (name ? name : "");
            } else if (sub == 1) {
                topic = "!conbou";
            }
            return ShowHelpTopic(topic.c_str());
        }
        if (kind == kKindOutline) return ShowHelpTopic("isophotes");
        return api_write_object_info(slot) == 1 ? ShowInfoPage() : 0;
    }
    case kViewSkySummary: {
        // The summary is asked for by putting 20001 in place of the picked object's kind. The old
        // kind is put back before the page opens, so the user's pick survives the command.
        const int kind = api_get_param_int(slot, kParamFoundKind);
        api_set_param_int(slot, kParamFoundKind, 20001);
        const int written = api_write_object_info(slot);
        api_set_param_int(slot, kParamFoundKind, kind);
        return written == 1 ? ShowInfoPage() : 0;
    }
    case kActionListObjects:
    case kActionListMapObjects:
    case kActionListSurfaceFeatures:
    case kActionListSurfaceFeaturesCounted: {
        // The counted variant runs under the plain action's number with its argument unchanged. A
        // result of 1 or less, negative ones included, goes on to the page.
        const int r = api_do_action(
            slot,
            command == kActionListSurfaceFeaturesCounted ? kActionListSurfaceFeatures : command,
            argument);
        if (r > 1) {
            *message_id = r;
            return 0;
        }
        return ShowInfoPage();
    }
    case kActionFindSatellites: {
        // The results are read differently from those of the neighbouring actions: a negative one
        // gives text 1198, 0 returns 1 without a page, and any positive one opens the page, so a
        // value above 1 is no text number here.
        const int r = api_do_action(slot, kActionFindSatellites, argument);
        if (r < 0) {
            *message_id = 1198;
            return 0;
        }
        return r == 0 ? 1 : ShowInfoPage();
    }
    case kViewDistanceOfPicks: {
        const double* last = static_cast<const double*>(api_param_address(slot, kParamLastSelectionPosition));
        const double* selected =
            static_cast<const double*>(api_param_address(slot, kParamFoundPosition));
        // An exact 0 in either coordinate of the earlier selection is taken as no selection, and
        // the command ends without a message.
        if (!last || !selected || last[0] == 0.0 || last[1] == 0.0) return 0;
        char out[512] = {0};
        if (api_distance_text(slot, last, selected, out) != 0) return 0;
        std::string shown = out;
        // The distance in space is added only when it is positive. Below a million kilometres it
        // is given in km, above in AU: 0.002 AU shows as about 299,196 km, 0.01 AU as 0.010000 AU.
        const double au = api_separation(slot, api_get_param_double(slot, kParamChartJd));
        if (au > 0) {
            char d[96];
            const double km = au * kAuKm;
            if (km < 1000000.0) std::snprintf(d, sizeof d, "Distance %.1lf km\n", km);
            else std::snprintf(d, sizeof d, "Distance %.6lf AU", au);
            shown += d;
        }
        const char* kept = current_help_key;
        current_help_key = "@dist/PADlg";
        message_text(shown);
        current_help_key = kept;
        return 0;
    }
    case kViewTableMessier:
    case kViewTableConstellations:
    case kViewTableGlobularClusters:
    case kViewTableClassLimit:
    case kViewTablePlanetArrangement:
    case kViewTableStarNames:
    case kViewTableNearbyStars:
    case kViewTableDeepSkyNames:
    case kViewTableMoreDeepSkyNames:
    case kViewTablePlanetsAndSatellites:
    case kViewTableMoonDays:
    case kViewTableMoonPhases:
    case kViewTableLunarApsides:
    case kViewTableLunarEclipses:
    case kViewTableBrighterThan:
    case kViewTableDatedObjects:
    case kViewTableGalileanEvents:
    case kViewTableRedSpotTransits:
    case kViewTableSolarEclipses: case kViewTableAddedMinorBodies: case kViewTableSatelliteElements:
        return show_table_request(this, slot, command, argument);

    case kViewEventTables: {
        // Counting the tables comes before the list is offered; with none found the user gets a
        // text in place of an empty list.
        const int count = list_event_tables();
        if (count <= 0) {
            *message_id = kTextNoEventTables;
            return 0;
        }
        char line[256] = {0};
        if (pick_from_list(1405, "z.nam", line, 20, 40) < 0) return 0;
        // The list line is the table's file name, then its title from column 20.
        std::string name = line;
        // The name ends at the first blank or tab, or at the line's end if there is none. A line
        // that starts with a blank gives an empty name and ends the command.
        name = name.substr(0, name.find_first_of(" \t"));
        if (name.empty() || copy_text_to_remarks(name.c_str()) != 0) return 0;
        // A table of a century and more opens at the chart's date.
        return ShowInfoPage(api_get_param_double(slot, kParamChartJd));
    }
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of time zones, following.
int CPorla8View::RunZoneCommand(int command, const char*, int*, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    // Both zones use the same list and the same steps; only the two parameters written at the end
    // differ.
    case kViewTimeZone: case kViewSecondTimeZone: {
        const char* kept = current_help_key;
        current_help_key = "@TimeZoneDlg";
        char line[256] = {0};
        const int choice = pick_from_list(1403, "timezone.nam", line, 17, 80);
        current_help_key = kept;
        if (choice < 0) return 0;
        const std::string l = line;
        // -99999 means that no zone was given. It lasts only if the user gives up the prompt
        // below, and the test after it then leaves both parameters as they were.
        double zone = -99999;
        std::string name;
        // A line with text from column 6 is a named zone, its offset read from the line's start: "
        // 1.0 CET" gives zone 1 and the name "CET". With column 6 blank or absent the user types
        // the offset, and an answer that is no number reads as 0.
        if (l.size() > 6 && l[6] != ' ') {
            zone = std::atof(l.c_str());
            name = columns(l, 6, 16);
        } else {
            char answer[64] = {0};
            if (prompt_text(answer, sizeof answer, 166, 166) == 0) zone = std::atof(answer);
        }
        if (zone <= -99998) return 0;
        api_set_param_double(slot, command == kViewTimeZone ? kParamZoneCode : kParamSecondZoneCode, zone);
        // The name field holds 12 bytes with the closing zero, so the ten columns taken from the
        // list fit. A typed offset has no name, and the field is then emptied.
        if (char* field = static_cast<char*>(
                api_param_address(slot, command == kViewTimeZone ? kParamZoneName : kParamSecondZoneName)))
            std::snprintf(field, 12, "%s", name.c_str());
        return 1;
    }
    case kViewFollowPicked: {
        // The command is a switch: if something is followed it only stops, without turning to the
        // new pick. A second call then follows the picked object.
        if (api_get_param_int(slot, kParamFollowedObject) != 0) {
            api_set_param_int(slot, kParamFollowedObject, 0);
            return 0;
        }
        api_set_param_int(slot, kParamFollowedObject,
                          follow_code_of(api_get_param_int(slot, kParamFoundKind), api_get_param_int(slot, kParamFoundNumber)));
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of marks and user objects.
int CPorla8View::RunMarkCommand(int command, const char* argument, int* message_id, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewSaveMark: {
        // Building the string needs a non-null argument; RunViewCommand sees to that by turning
        // null into "".
        const std::string name = argument;
        if (name.empty()) return 0;
        bool exists = false;
        if (FILE* f = open_path("marks.nam", "rb")) {
            char line[181];
            while (!exists && std::fgets(line, sizeof line, f)) exists = columns(line, 15, 51) == name;
            std::fclose(f);
        }
        if (exists) {
            const char* t = api_text(1530);
            std::string q = t && *t ? t : "A mark named %s exists. Replace it?";
            // The name is put in by hand and the text is not used as a printf format, so a text
            // without %s is simply shown as it stands.
            if (const size_t at = q.find("%s"); at != std::string::npos) q.replace(at, 2, name);
            if (show_message_box(q, "PORLA", MB_YES_NO | MB_ICON_QUESTION) != ANSWER_YES) return 0;
        }
        // A mark of the same name keeps its entry and its file: the save replaces the file
        // through a scratch file, so a failed save leaves the old mark as it was.
        const int r = api_do_action(slot, kActionSaveMark, name.c_str());
        if (r > 1) *message_id = r;
        return 0;
    }
    case kViewNextMark: {
        FILE* f = open_path("marks.nam", "rb");
        if (!f) return 0;
        std::vector<std::string> lines;
        char line[181];
        while (std::fgets(line, sizeof line, f)) lines.emplace_back(line);
        std::fclose(f);
        // With 6 lines in the file the index runs 2, 3, 4, and 5 goes back to 2, reading lines[3],
        // lines[4], lines[5] and lines[3] again. A file of fewer than 4 lines fails the second
        // test too, and nothing is loaded.
        ++current_mark_index;
        // Entry i is line i + 2 (counted from 1); past the end the list starts again at 2.
        if (current_mark_index + 1 >= int(lines.size())) current_mark_index = 2;
        if (current_mark_index + 1 >= int(lines.size())) return 0;
        // Columns 0 to 12 hold the name of the mark's settings file; a blank field ends the
        // command, though the index has already moved on.
        const std::string file = columns(lines[size_t(current_mark_index + 1)], 0, 13);
        if (file.empty()) return 0;
        return api_load_settings(slot, file.c_str()) == 0 ? 1 : 0;
    }
    case kViewNextUserObject: {
        FILE* f = open_path("user_obj.nam", "rb");
        if (!f) return 0;
        char line[256];
        int count = 0;
        if (std::fgets(line, sizeof line, f)) count = std::atoi(line);
        std::vector<std::string> entries;
        while (std::fgets(line, sizeof line, f)) entries.emplace_back(line);
        std::fclose(f);
        // The first line states the count, but it is limited to the entry lines really read, so a
        // count that is too high cannot lead past the end of the vector.
        count = std::min(count, int(entries.size()));
        if (count <= 0) return 0;
        // From -1 (none) the first step gives entry 0, and after the last entry it starts again at
        // 0. An index left from a longer list is brought into range as well: 7 with 3 entries
        // gives 8 % 3 = 2.
        current_user_object = (current_user_object + 1) % count;
        const std::string& e = entries[size_t(current_user_object)];
        // The fields below are read at fixed columns up to 54 and beyond, so a shorter line would
        // be read past its end.
        if (e.size() < 57) return 0;
        const double h = std::atof(e.c_str() + 33), m = std::atof(e.c_str() + 36), s = std::atof(e.c_str() + 39);
        const double d = std::atof(e.c_str() + 48), dm = std::atof(e.c_str() + 51), ds = std::atof(e.c_str() + 54);
        // The sign is taken from its own column and applied to the whole sum. With "-00 30 00" the
        // degrees alone would lose it; this way the result is -0.5 degrees. A right ascension of
        // 6h 30m is 97.5 degrees, stored as -1.7017 radians because the position holds minus the
        // right ascension.
        const bool south = e[47] == 'S' || e[47] == '-';
        const double ra = (h + m / 60 + s / 3600) * kPi / 12;
        double dec = (std::fabs(d) + dm / 60 + ds / 3600) * kPi / 180;
        if (south) dec = -dec;
        const double position[2] = {-ra, dec};
        api_set_centre(slot, position, 1);
        return 1;
    }
    case kViewTickUserObject: {
        // The file is changed in place, so the star has to replace a blank and the line lengths
        // stay as they are. Binary mode keeps the offsets equal to byte positions.
        FILE* f = open_path("user_obj.nam", "r+b");
        if (!f) return 0;
        char line[256];
        long offset = 0;
        bool done = false;
        // Line -1 is the count line, which makes i the entry's index. `offset` holds the start of
        // the line just read, because it is updated only at the end of each round.
        for (int i = -1; !done && std::fgets(line, sizeof line, f); ++i) {
            if (i == current_user_object) {
                // The star goes on the first of two blanks in a row from column 3 on, so single
                // blanks inside a name are passed over. With "M 31" in columns 3 to 6 and blanks
                // after it, column 7 gets the star. The fseek is also what C requires between
                // reading and writing on one stream.
                for (size_t c = 3; line[c] && line[c + 1]; ++c)
                    if (line[c] == ' ' && line[c + 1] == ' ') {
                        std::fseek(f, offset + long(c), SEEK_SET);
                        std::fputc('*', f);
                        break;
                    }
                done = true;
            }
            offset = std::ftell(f);
        }
        std::fclose(f);
        return 0;
    }
    case kActionEraseTrails: {
        // Without a track file there is nothing to ask about, and the command ends before the
        // question.
        if (!path_exists("tracks.uov")) return 0;
        const char* t = api_text(1523);
        if (show_message_box(t && *t ? t : "Delete the tracks?", "PORLA", MB_YES_NO | MB_ICON_QUESTION) !=
            ANSWER_YES)
            return 0;
        remove_path("tracks.uov");
        return 1;
    }
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of the text command.
int CPorla8View::RunTextCommand(int command, const char* argument, int* message_id, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewTextCommand: {
        const std::string t = argument;
        if (t.empty()) return 0;
        // An assignment is looked for before the letter commands, so "a1=2" sets the key "a1" and
        // runs no action. The split is at the first '=', and further ones belong to the value.
        if (const size_t eq = t.find('='); eq != std::string::npos) {
            set_config(t.substr(0, eq).c_str(), t.substr(eq + 1).c_str());
            return 1;
        }
        const char c = char(ascii_tolower(static_cast<unsigned char>(t[0])));
        switch (c) {
        case 'a': {
            // "a120,M 31" runs engine action 120 with the argument "M 31"; without a comma the
            // argument is empty. The return is 1 whatever the action's result.
            const size_t comma = t.find(',');
            const int r = api_do_action(slot, std::atoi(t.c_str() + 1),
                                        comma == std::string::npos ? "" : t.c_str() + comma + 1);
            if (r > 1) *message_id = r;
            return 1;
        }
        case 'c':
            api_set_param_int(slot, kParamComPort, std::atoi(t.c_str() + 1));
            return 0;
        case 'd': {
            int n = 0;
            double v = 0;
            // Both parts have to be read: "d5,1.5" sets parameter 5 to 1.5, while "d5" alone
            // changes nothing and gives no message. The 'i' form below follows the same rule with
            // a whole number.
            if (std::sscanf(t.c_str() + 1, "%d,%lf", &n, &v) == 2) api_set_param_double(slot, n, v);
            return 0;
        }
        case 'i': {
            int n = 0, v = 0;
            if (std::sscanf(t.c_str() + 1, "%d,%d", &n, &v) == 2) api_set_param_int(slot, n, v);
            return 0;
        }
        case 'j':
            oem_conversion = !oem_conversion;
            return 0;
        // These letters are accepted and do nothing; without the cases they would fall to the
        // default and report kTextCannotRun.
        case 'p':
        case 's':
            return 0;
        default: {
            // A bit of the 32-bit catalogue word; any other number names nothing.
            char* end = nullptr;
            // `end` still at the start means there were no digits, which tells plain text from a
            // real 0. The exclusive-or switches the bit, so "5" flips the value 32 and a second
            // "5" flips it back. The unsigned 1u keeps the shift defined for bit 31.
            const long bit = std::strtol(t.c_str(), &end, 10);
            if (end == t.c_str() || bit < 0 || bit > 31) {
                *message_id = kTextCannotRun;
                return 0;
            }
            api_xor_param(slot, kParamCatalogueBits, int32_t(1u << bit));
            return 1;
        }
        }
    }
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of engine commands with a step of the view.
int CPorla8View::RunEngineStepCommand(int command, const char* argument, int* message_id,
                                      bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewSurveyImage:
        api_do_action(slot, kActionExtractImage, "");
        return 0;
    case kActionDeleteSurveyImages: {
        const char* t = api_text(1033);
        if (show_message_box(t && *t ? t : "Are you sure?", "PORLA", MB_YES_NO | MB_ICON_QUESTION) !=
            ANSWER_YES)
            return 0;
        const int r = api_do_action(slot, kActionDeleteSurveyImages, argument);
        if (r > 1) *message_id = r;
        return 1;
    }
    case kActionMergeComets: case kViewElementFile: {
        const std::string path = choose_file(true, "", "*.*", config_or_empty("MPC_PATH"));
        if (path.empty()) return 0;
        // The file is opened only to see that it can be read, first as a plain path and then
        // through the program's own lookup. It is closed again before the engine gets the path.
        FILE* f = open_regular_file(path, "rb");
        if (!f) f = open_path(path, "rb");
        if (!f) {
            *message_id = kTextCannotOpen;
            return 0;
        }
        std::fclose(f);
        const int r = api_do_action(slot, command, path.c_str());
        if (r > 1) *message_id = r;
        return 1;
    }
    case kActionTleFile: {
        // The element file now in use is offered as the suggestion. Only a result of 1 counts as a
        // change; a higher one is a text number and returns 0.
        const char* current = static_cast<const char*>(api_param_address(slot, kParamTleFileName));
        const std::string path = choose_file(true, "", "*.tle;*.txt", current);
        if (path.empty()) return 0;
        const int r = api_do_action(slot, kActionTleFile, path.c_str());
        if (r > 1) *message_id = r;
        return r == 1;
    }
    case kActionAddImage: {
        const std::string path = choose_file(true, "", "*.fit*", config_or_empty("DSS_PATH"));
        if (path.empty()) return 0;
        const int r = api_do_action(slot, kActionAddImage, path.c_str());
        if (r > 1) *message_id = r;
        return r == 1;
    }
    case kActionCompanionProgram: {
        const std::string path = choose_file(true, "", "*.*", config_or_empty("IMG_PATH"));
        if (path.empty()) return 0;
        // The path is remembered before the action runs, and that action's result is not looked
        // at.
        set_config("IMG_PATH", path.c_str());
        api_do_action(slot, kActionCompanionProgram, path.c_str());
        return 0;
    }
    case kViewInstallDataSets:
        return run_data_installation(slot, message_id);
    default:
        *handled = false;
        return 0;
    }
}

// The view commands of navigation.
int CPorla8View::RunNavigationCommand(int command, const char*, int*, bool* handled) {
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case kViewAzimuthAltitude:
    case kViewEclipticPosition:
    case kViewGalacticPosition:
    case kViewSupergalacticPosition: {
        // The number is the engine's frame for reading and setting the centre; the dialog counts
        // the same four from 0, hence frame - 2.
        const int frame = command == kViewAzimuthAltitude    ? 2
                          : command == kViewEclipticPosition ? 3
                          : command == kViewGalacticPosition ? 4
                                                             : 5;
        double centre[2] = {0, 0};
        api_get_centre(slot, centre, frame);
        // The horizon frame's longitude is minus the azimuth from the north through the
        // east; the dialog shows the azimuth as the pick box and the legend do: from the
        // north through the east, from the south with bit 0 of the azimuth setting.
        const bool horizon = command == kViewAzimuthAltitude;
        const bool turned = horizon && (api_get_param_int(slot, kParamAzimuthConvention) & 1) != 0;
        CAltAzDlg dialog(frame - 2, this);
        // A horizon centre of -pi/2 becomes 90 degrees, or 270 with the south setting. fmod keeps
        // the sign of its input, so negative results get another 360 to land in 0 to 360.
        double longitude = (horizon ? -centre[0] : centre[0]) * kRadToDeg;
        if (turned) longitude += 180.0;
        longitude = std::fmod(longitude, 360.0);
        if (longitude < 0) longitude += 360.0;
        dialog.first = longitude;
        dialog.second = centre[1] * kRadToDeg;
        char key[24];
        // The horizon form has a plain help key, the others add their command number, as in
        // "@AltAzDlg2029" for the ecliptic.
        std::snprintf(key, sizeof key,
                      command == kViewAzimuthAltitude ? "@AltAzDlg" : "@AltAzDlg%d", command);
        const char* kept = current_help_key;
        current_help_key = key;
        const bool ok = dialog.exec() == QDialog::Accepted;
        current_help_key = kept;
        if (!ok) return 0;
        // The steps above are undone in reverse order: 270 with the south setting gives 90 degrees
        // and then -pi/2 again. A half turn added on display and not taken off here would move the
        // chart at a plain OK.
        centre[0] = (dialog.first - (turned ? 180.0 : 0.0)) / kRadToDeg;
        if (horizon) centre[0] = -centre[0];
        centre[1] = dialog.second / kRadToDeg;
        api_set_centre(slot, centre, frame);
        return 1;
    }
    default:
        *handled = false;
        return 0;
    }
}

// Offers the command to each family in turn. A family sets *handled at its start and takes it back
// in its default branch, so the flag, not the result, says whether the command was known: 0 is
// also an ordinary result. If no family knows it, *handled is left false.
int CPorla8View::RunViewCommand(int command, const char* text, int* message_id, bool* handled) {
    const char* argument = text ? text : "";
    using Family = int (CPorla8View::*)(int, const char*, int*, bool*);
    // A new family needs the same signature and the same use of *handled. The first one to claim a
    // command ends the search, so a command listed in two families runs only in the earlier.
    static constexpr Family kFamilies[] = {
        &CPorla8View::RunWindowCommand,     &CPorla8View::RunOutputCommand,
        &CPorla8View::RunHelpCommand,       &CPorla8View::RunZoneCommand,
        &CPorla8View::RunMarkCommand,       &CPorla8View::RunTextCommand,
        &CPorla8View::RunEngineStepCommand, &CPorla8View::RunNavigationCommand};
    for (Family family : kFamilies) {
        const int r = (this->*family)(command, argument, message_id, handled);
        if (*handled) return r;
    }
    return 0;
}
