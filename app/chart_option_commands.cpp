// The handlers of the option dialogs and panels.
#include "app/chart_option_commands.h"

#include <QDialog>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "app/position_dialog.h"
#include "app/menu_bar.h"
#include "app/porla8_view.h"
#include "app/toolbar_dialog.h"
#include "app/window_state.h"
#include "engine/chart/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/core/debug_log.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/planet_maps.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

long rounded(double v) {
    return long(std::floor(v + 0.5));
}

void message(int text) {
    const char* t = api_text(text);
    show_message_box(t && *t ? t : "?", "PORLA", MB_OK_ONLY);
}

int get(int slot, int n) {
    return api_get_param_int(slot, n);
}

void set(int slot, int n, long v) {
    api_set_param_int(slot, n, int32_t(v));
}

// A bit of an integer parameter set or cleared.
void set_bit(int slot, int n, unsigned bit, bool on) {
    const unsigned w = unsigned(get(slot, n));
    set(slot, n, long(int32_t(on ? (w | bit) : (w & ~bit))));
}

bool bit_of(int slot, int n, unsigned bit) {
    return (unsigned(get(slot, n)) & bit) != 0;
}

// Element i of the colour table (parameter 140 and the ten words that follow it).
int* colour_element(int slot, int i) {
    ChartState* c = chart_at(slot);
    if (!c || i < 0 || i >= 20) return nullptr;
    return i < 10 ? &c->colours_1[i] : &c->colours_2[i - 10];
}

double* doubles(int slot, int n) {
    return static_cast<double*>(api_param_address(slot, n));
}

// ---- display options ----

int edit_star_display(QWidget* parent, int slot) {
    CStarDispDlg d(parent);
    d.mask_a = unsigned(get(slot, 22));
    d.mask_b = unsigned(get(slot, 23));
    d.check_137 = get(slot, 16) != 0;
    d.check_138 = get(slot, 17) != 0;
    d.values[0] = get(slot, 62) * 0.1;
    d.values[1] = get(slot, 26) * 0.01;
    d.values[2] = get(slot, 27) * 0.01;
    d.values[3] = get(slot, 25) * 0.1;
    d.values[4] = get(slot, 6) * 0.1;
    d.values[5] = get(slot, 121);
    d.saturation = unsigned(std::max(0, std::min(100, get(slot, 158))));
    d.rings = unsigned(std::max(0, std::min(50, get(slot, 172))));
    d.check_287 = bit_of(slot, 24, 1);
    for (int i = 0; i < 3; ++i)
        if (int* c = colour_element(slot, 8 + i)) d.colours[i] = *c;
    d.band = get(slot, 157);
    d.hide_287 = engine_state.data_edition > 8 && bit_of(slot, 38, 0x1000);
    const bool checks[3] = {d.check_137, d.check_138, d.check_287};
    const unsigned saturation = d.saturation, rings = d.rings;
    current_help_key = "@StarDispDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, 22, long(int32_t(d.mask_a)));
    set(slot, 23, long(int32_t(d.mask_b)));
    // The switches may hold other values than 0 and 1: an untouched one keeps its value.
    if (d.check_137 != checks[0]) set(slot, 16, d.check_137);
    if (d.check_138 != checks[1]) set(slot, 17, d.check_138);
    set(slot, 62, rounded(d.values[0] * 10));
    set(slot, 26, rounded(d.values[1] * 100));
    set(slot, 27, rounded(d.values[2] * 100));
    set(slot, 25, rounded(d.values[3] * 10));
    set(slot, 6, rounded(d.values[4] * 10));
    set(slot, 121, long(d.values[5]));
    if (d.saturation != saturation) set(slot, 158, d.saturation);
    if (d.check_287 != checks[2]) api_xor_param(slot, 24, 1);
    if (d.rings != rings) set(slot, 172, d.rings);
    for (int i = 0; i < 3; ++i)
        if (int* c = colour_element(slot, 8 + i)) *c = d.colours[i];
    set(slot, 157, d.band);
    return 1;
}

int edit_legend(QWidget* parent, int slot) {
    CLegendDlg d(slot, parent);
    d.bits = unsigned(get(slot, 39));
    d.shown = bit_of(slot, 22, 0x4000);
    const int layout = get(slot, 83);
    d.layout_a = layout & 1;
    d.layout_c = (layout >> 1) & 3;
    d.layout_b = layout >> 3;
    auto** lines = static_cast<char**>(api_param_address(slot, 174));
    const int count = param_info(174).count;
    for (int i = 0; lines && i < count; ++i)
        if (lines[i]) {
            if (!d.caption.isEmpty()) d.caption += "\r\r\n";
            d.caption += QString::fromLatin1(lines[i]);
        }
    const bool shown = d.shown;
    current_help_key = "@LegendDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, 39, long(int32_t(d.bits)));
    set(slot, 83, (d.layout_a & 1) | (d.layout_c & 3) << 1 | long(d.layout_b) << 3);
    if (d.shown != shown) api_xor_param(slot, 22, 0x4000);
    api_add_caption(slot, nullptr);
    const QByteArray text = d.caption.toLatin1();
    debug_log("Caption out: '%s'\n", text.constData());
    const char* p = text.constData();
    while (*p) {
        const char* end = std::strchr(p, '\r');
        std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
        if (!line.empty()) api_add_caption(slot, line.c_str());
        if (!end) break;
        p = end;
        while (*p == '\r' || *p == '\n') ++p;
    }
    return 1;
}

int edit_inversion(QWidget* parent, int slot) {
    CInvDlg d(parent);
    d.mirror = get(slot, 54);
    d.inversion = get(slot, 59);
    const double radians = api_get_param_double(slot, 35);
    d.rotation = radians * 180 / kPi;
    const double shown = d.rotation;
    current_help_key = "@InvDlg";
    if (d.exec() != QDialog::Accepted) return 0;
    set(slot, 54, d.mirror);
    set(slot, 59, d.inversion);
    // Degrees and back do not give the same radians: an untouched rotation stays.
    if (d.rotation != shown) api_set_param_double(slot, 35, d.rotation * kPi / 180);
    return 1;
}

int edit_measurements(QWidget* parent, int slot) {
    CMeasurementsDlg d(slot, parent);
    current_help_key = "@MeasurementsDlg";
    d.exec();
    // Each box stored its settings when it was used.
    return 1;
}

int edit_margins(QWidget* parent, int slot) {
    CMarginsDlg d(parent);
    const double divisor = language_letter() == 'e' ? 100 : 40;
    auto* m = static_cast<int*>(api_param_address(slot, 73));
    if (!m) return 0;
    for (int i = 0; i < 4; ++i) d.margins[i] = m[i] / divisor;
    const int labels = get(slot, 120);
    for (int i = 0; i < 4; ++i) d.labels[i] = (labels >> i) & 1;
    if (d.exec() != QDialog::Accepted) return 0;
    for (int i = 0; i < 4; ++i) m[i] = int(rounded(d.margins[i] * divisor));
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= d.labels[i] << i;
    set(slot, 120, (labels & ~15) | bits);
    return bits != (labels & 15);
}

// The fingerprint of a map file: the exclusive-or of the 32-bit words of its first and last
// 8192 bytes and of its length, from all bits set; missing bytes of a short file count as 0.
unsigned map_fingerprint(FILE* f) {
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    unsigned x = 0xFFFFFFFFu;
    auto fold = [&](long from) {
        unsigned char b[8192] = {0};
        std::fseek(f, from < 0 ? 0 : from, SEEK_SET);
        const size_t got = std::fread(b, 1, sizeof b, f);
        (void)got;
        for (size_t i = 0; i < sizeof b; i += 4)
            x ^= unsigned(b[i]) | unsigned(b[i + 1]) << 8 | unsigned(b[i + 2]) << 16 |
                 unsigned(b[i + 3]) << 24;
    };
    fold(0);
    fold(length - 8192);
    return x ^ unsigned(length);
}

int planet_display_dialog(QWidget* parent, int slot) {
    const int body = api_body_at_cursor(slot);
    if (body < 0 || body >= 173) return 0;
    ChartState* chart = chart_at(slot);
    if (!chart) return 0;
    CPlanetDispDlg d(parent);
    d.body = body;
    const unsigned char byte = planet_map_choice[body];
    const int variants = body == 10 ? 4 : 5;
    int listed = 0;
    for (int v = 0; v < variants; ++v) {
        planet_map_choice[body] = static_cast<unsigned char>((byte & 0xF0) | v);
        if (FILE* f = open_planet_map(body)) {
            d.variant[listed] = v;
            d.fingerprint[listed] = map_fingerprint(f);
            std::fclose(f);
            if ((byte & 15) == v) d.chosen = listed + 1;
            ++listed;
        }
    }
    planet_map_choice[body] = byte;
    for (int i = 0; i < 3; ++i) d.flags[i] = (byte >> (4 + i)) & 1;
    d.angles[0] = chart->planet_value_a;
    d.angles[1] = chart->planet_value_b;
    const int p84 = get(slot, 84);
    d.flags2[0] = p84 & 1;
    d.flags2[1] = (p84 >> 1) & 1;
    const int p150 = get(slot, 150);
    d.value_334 = p150;
    d.c1 = get(slot, 123);
    d.c2 = get(slot, 124);
    if (d.c1 == 0 && d.c2 == 0) d.c2 = 256;
    const double contrast = double(rounded(api_get_param_double(slot, 137)));
    d.moon_value = contrast;
    auto* rgbs = static_cast<int*>(api_param_address(slot, 66));
    for (int i = 0; i < 3 && rgbs; ++i) d.colours[i] = rgbs[i];
    const int c1 = d.c1, c2 = d.c2;
    const double angles[2] = {d.angles[0], d.angles[1]};
    const char* key = current_help_key;
    current_help_key = "planet display dialog";
    const int result = d.exec();
    current_help_key = key;
    if (result != QDialog::Accepted) return 0;
    int changed = 0;
    const int chosen_variant = d.chosen >= 1 && d.chosen <= listed ? d.variant[d.chosen - 1] : kNoMapKind;
    const unsigned char new_byte = static_cast<unsigned char>(
        (byte & 0x80) | chosen_variant | d.flags[0] << 4 | d.flags[1] << 5 | d.flags[2] << 6);
    if (new_byte != byte || d.angles[0] != angles[0] || d.angles[1] != angles[1] || d.c1 != c1 ||
        d.c2 != c2 || d.moon_value != contrast) {
        planet_map_choice[body] = new_byte;
        chart->planet_value_a = d.angles[0];
        chart->planet_value_b = d.angles[1];
        int low = d.c1, high = d.c2;
        if (low < 0) {
            high += low;
            low = 0;
        }
        set(slot, 123, low);
        set(slot, 124, high);
        api_set_param_double(slot, 137, d.moon_value);
        changed = 1;
    }
    const long v150 = rounded(d.value_334);
    if (v150 >= 0 && v150 <= 100 && v150 != p150) {
        set(slot, 150, v150);
        changed = 1;
    }
    const int new84 = (p84 & ~3) | d.flags2[0] | d.flags2[1] << 1;
    if (new84 != p84) {
        set(slot, 84, new84);
        changed = 1;
    }
    for (int i = 0; i < 3 && rgbs; ++i)
        if (rgbs[i] != d.colours[i]) {
            rgbs[i] = d.colours[i];
            changed = 1;
        }
    return changed;
}

int edit_image_display(QWidget* parent, int slot) {
    CImageDlg d(parent);
    d.images_shown = bit_of(slot, 38, 0x10);
    d.flag_502 = get(slot, 149) != 0;
    double* windows = doubles(slot, 132);
    if (!windows) return 0;
    d.window[0] = windows[2];
    d.window[1] = windows[3];
    const bool shown = d.images_shown, flag = d.flag_502;
    if (d.exec() != QDialog::Accepted) return 0;
    if (d.images_shown != shown) api_xor_param(slot, 38, 0x10);
    windows[2] = d.window[0];
    windows[3] = d.window[1];
    if (d.flag_502 != flag) set(slot, 149, d.flag_502);
    return 1;
}

int edit_position_format(QWidget* parent, int slot) {
    CRADecFmtDlg d(slot, parent);
    const int word = get(slot, 8);
    const int m = (word >> 6) & 0x13;
    d.mode = m == 0 ? 0 : (m & 0x10) ? 1 : m == 1 ? 2 : 3;
    d.precision = std::min(word & 3, 2);
    d.sign2 = (word >> 2) & 1;
    d.zero_fill = (word >> 3) & 1;
    const int p106 = get(slot, 106);
    d.latlon_style = std::min(p106 & 3, 2);
    d.angle_style = std::min((p106 >> 2) & 3, 2);
    d.units = (p106 >> 4) & 1;
    epoch_to_text(slot, &d.epoch_text, &d.epoch_choice);
    const QString epoch_shown = d.epoch_text;
    const int choice = d.epoch_choice;
    const int fields[3] = {d.latlon_style, d.angle_style, d.units};
    const int shown_word = d.format_word();
    current_help_key = "@RADecFmt";
    if (d.exec() != QDialog::Accepted) return 0;
    // The bits the dialog has no control for stay as they were.
    constexpr int owned = 0x400 | 0x80 | 0x40 | 0xF;
    if (d.format_word() != shown_word) set(slot, 8, (word & ~owned) | d.format_word());
    if (d.latlon_style != fields[0] || d.angle_style != fields[1] || d.units != fields[2])
        set(slot, 106, (p106 & ~0x1F) | d.latlon_style | d.angle_style << 2 | d.units << 4);
    if (d.epoch_choice != choice || d.epoch_text != epoch_shown)
        text_to_epoch(slot, d.epoch_text, d.epoch_choice);
    return 1;
}

int edit_trails(QWidget* parent, int slot) {
    if (api_make_ephemeris(slot, 0, 0) == -2) {
        message(25);
        return 0;
    }
    CTrailDlg d(parent);
    char step[kFormatTextSize];
    format_time_span(step, api_get_param_double(slot, 19) * 86400);
    d.step_text = QString::fromLatin1(step).trimmed();
    const int before = get(slot, 50), after = get(slot, 145);
    d.counts[0] = unsigned(std::abs(before));
    d.check_501 = before >= 0;
    d.counts[2] = unsigned(std::abs(after));
    d.check_502 = after >= 0;
    d.counts[1] = unsigned(std::max(0, get(slot, 142)));
    d.check_355 = get(slot, 166) != 0;
    if (int* c = colour_element(slot, 13)) d.colour = *c;
    const QString step_shown = d.step_text;
    const int p142 = get(slot, 142), p166 = get(slot, 166);
    const unsigned count_shown = d.counts[1];
    const bool flag_shown = d.check_355;
    current_help_key = "@TrailDlg";
    const int result = d.exec();
    if (result == 325) {
        remove_path("tracks.uov");
        return 1;
    }
    if (result != 1 && result != 324) return 0;
    set(slot, 50, d.check_501 ? long(d.counts[0]) : -long(d.counts[0]));
    set(slot, 145, d.check_502 ? long(d.counts[2]) : -long(d.counts[2]));
    if (d.counts[1] != count_shown) set(slot, 142, d.counts[1]);
    else set(slot, 142, p142);
    if (d.check_355 != flag_shown) set(slot, 166, d.check_355);
    else set(slot, 166, p166);
    if (int* c = colour_element(slot, 13)) *c = d.colour;
    // The step text is rounded: it is read back only when the user changed it.
    if (d.step_text != step_shown) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", d.step_text.toLatin1().constData());
        api_do_action(slot, 181, text);
    }
    if (result == 324 && api_make_ephemeris(slot, 0, get(slot, 142)) != 0) message(216);
    return 1;
}

int edit_toolbar(CPorla8View* view) {
    CToolbarDlg dialog(view);
    const int mode = window_state.toolbar_mode;
    dialog.show_toolbar = mode != 0;
    dialog.large_buttons = mode == 2;
    dialog.hover_tips = window_state.hover_text_mode != 0;
    dialog.title_length = window_state.menu_title_length;
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (dialog.large_buttons != (mode == 2)) toolbar_bitmap(nullptr);
    window_state.toolbar_mode = uint8_t(!dialog.show_toolbar ? 0 : dialog.large_buttons ? 2 : 1);
    // The title length shows 0 (titles not cut) as 99; left so, it stays 0.
    if (!(window_state.menu_title_length == 0 && dialog.title_length == 99))
        window_state.menu_title_length = uint8_t(dialog.title_length);
    // The mode is a switch: a set value other than 1 stays as it was.
    if (dialog.hover_tips != (window_state.hover_text_mode != 0))
        window_state.hover_text_mode = dialog.hover_tips ? 1 : 0;
    view->RebuildMenu();
    return 1;
}

} // namespace

int run_option_command(CPorla8View* view, int slot, int command, const char* text,
                       bool* handled) {
    (void)text;
    *handled = true;
    switch (command) {
    case 2308:
        return edit_toolbar(view);
    case 140:
        return edit_star_display(view, slot);
    case 144:
        return edit_legend(view, slot);
    case 146:
        return edit_inversion(view, slot);
    case 148:
        return edit_measurements(view, slot);
    case 2022:
        return edit_margins(view, slot);
    case 2318:
        return planet_display_dialog(view, slot);
    case 2379:
        return edit_image_display(view, slot);
    case 2509:
        return edit_position_format(view, slot);
    case 189:
        return edit_trails(view, slot);
    default:
        *handled = false;
        return 0;
    }
}
