// The chart-settings writer: every line in its fixed order and layout (the key words pad the
// values to column 12; a few lines end with the next line's leading line break, which the
// reader does not mind). The text is built in memory and goes to the file through a scratch
// file that is flushed, checked and renamed over the old one, so that an interrupted or
// failed write never leaves a half-written chart behind.
//
// Conventions: angles in the chart are radians and are written in degrees (site longitude
// stays negated, west positive); colour words go out as their 32-bit value in hex.
#include "engine/drive/chart_settings.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "engine/drive/engine_startup.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "platform/paths.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// The build stamp of line 998: the one readers of these files know the format by.
constexpr const char* kBuildDate = "Aug 29 2012";

struct Text {
    std::string s;
    void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n > 0) s.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
    }
    // The long runs of plain numbers ("%d " and "%x "), without a format to parse each time.
    void number(long long v, int base, const char* before, const char* after) {
        char buffer[24];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v, base);
        s += before;
        s.append(buffer, size_t(r.ptr - buffer));
        s += after;
    }
};

unsigned hex(int v) {
    return static_cast<unsigned>(v);
}

// A text field as one bounded C string (fields are fixed arrays that may lack a terminator).
std::string field_text(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The epoch letter is one character of the line; a letter never set is written as a blank
// (the reader takes a blank back as "none") so that no NUL byte reaches the file.
char epoch_char(int letter) {
    return letter > ' ' && letter < 127 ? char(letter) : ' ';
}

} // namespace

std::string chart_settings_file_name(const char* file_name) {
    std::string name = file_name ? file_name : "";
    size_t part = name.find_last_of("\\/");
    size_t start = part == std::string::npos ? 0 : part + 1;
    if (name.find('.', start) == std::string::npos) name += ".mar";
    return name;
}

std::string back_history_file_name(int n) {
    return "cache\\prev" + std::to_string(n) + ".mar";
}

std::string format_chart_settings(ChartState* c, const char* chart_name) {
    Text t;
    DrawSurface empty{};
    const DrawSurface& s = c->surface ? *c->surface : empty;
    const SettingsEngineValues& e = settings_engine_values();
    const double k = kDegreesPerRadian;

    if (chart_name) t.put("999 name    %s\n", chart_name);
    t.put("998 created %lf %d [%s]\n", clock_jd(), kChartSettingsVersion, kBuildDate);
    t.put("1  ra       %lf\n", c->projection.centre_ra * k);
    t.put("2  dec      %lf\n", c->projection.centre_dec * k);
    t.put("3  level    %lf\n", c->zoom_level);
    t.put("4  mag0     %d %d\n", c->faint_limit_x10, c->mag0_2);
    t.put("5  markings %x\n", c->feature_bits);
    t.put("6  automark %x\n", c->feature_bits_2);
    t.put("11 lat/lon  %lf %lf %d\n", c->site_longitude * k, c->site_latitude * k, c->geocentric);
    t.put("12 zenith   %d\n", c->frame);
    t.put("13 strfmt   %d %d\n", c->position_format, c->strfmt_2);
    t.put("14 defepoch %c%lf\n", epoch_char(c->epoch_letter), c->epoch);
    t.put("15 timezone %.3lf\n", c->zone_code);
    t.put("16 currtime %.9lf\n", c->chart_jd);
    t.put("17 zonename %s\n", field_text(c->zone_name, sizeof c->zone_name).c_str());
    t.put("51 language %c %d\n", language_letter(), engine_state.language_number);
    t.put("18 drive    %s\n", data_roots());
    t.put("19 julian   %d %d\n", c->time_format, c->second_time_format);
    t.put("20 home     %3d %s\n", c->observer_body,
          field_text(c->site_text, sizeof c->site_text).c_str());
    t.put("21 inversn  %d %lf\n", c->flip_bits, c->user_rotation * k);
    std::string printer = field_text(c->printer_name, sizeof c->printer_name);
    if (printer.empty() || static_cast<signed char>(printer[0]) <= 32) printer = "!";
    t.put("22 printer  %d %d %s %s %d %d\n", c->printer_1, c->printer_2, printer.c_str(),
          field_text(c->printer_port, sizeof c->printer_port).c_str(), c->printer_5, c->printer_6);
    t.put("24 testflag %x\n", c->catalogue_bits);
    for (int i = 0; i < kGridCount; ++i) {
        const GridSpec& g = c->grids[i];
        t.put("25 Marking  %d  %d %d %d %c%lf %lf %lf %06x %.2lf\n", i, g.auto_step, g.kind,
              g.system, epoch_char(g.epoch_code), g.epoch, g.ra_step, g.dec_step, hex(g.colour),
              g.pixel_spacing);
    }
    int circles =
        c->field_circle_count < kFieldCircleCount ? c->field_circle_count : kFieldCircleCount;
    if (circles > 0) {
        t.put("26 ap dia   ");
        for (int i = 0; i < circles; ++i)
            t.put(" %lf", c->field_circle_diameters[i]);
        t.put("\n");
    }
    t.put("27 mark2    %x\n", c->misc_bits);
    t.put("28 altitude %.2lf\n", c->site_height);
    t.put("29 mag rang %d\n", s.star_size_count);
    t.put("30 az convn %d\n", c->azimuth_convention);
    t.put("31 margins  %d %d %d %d\n", c->margins[0], c->margins[1], c->margins[2], c->margins[3]);
    t.put("33 sizes    ");
    for (int w : c->zoom_widths)
        t.number(w, 10, "", " ");
    t.put("\n");
    t.put("34 colors1  ");
    for (int w : c->colours_1)
        t.put("%06x ", hex(w));
    t.put("\n34 colors2  ");
    for (int w : c->colours_2)
        t.put("%06x ", hex(w));
    t.put("\n");
    t.put("35 legend   %d %d %d %d\n", c->legend_bits, c->legend_value_2, c->legend_value_3,
          c->legend_value_4);
    for (const char* line : c->caption_lines)
        if (line) t.put("36 caption  %s\n", line);
    t.put("37 Frame    %lf %lf %lf %lf %lf %d\n", c->ccd_frame_position[0],
          c->ccd_frame_position[1], c->ccd_field_size[0], c->ccd_field_size[1], c->ccd_rotation,
          c->ccd_frame_flags);
    t.put("40 view off %lf %lf %lf\n", c->view_offset[0], c->view_offset[1], c->view_offset[2]);
    t.put("41 ast a li %u %u %d %ld\n", c->asteroid_limit_a, c->asteroid_limit_b, c->mpcorb_epoch,
          e.asteroid_number_limit);
    t.put("42 lx200 pr %d\n", c->com_port);
    t.put("43 track fr %d %d\n", c->track_1, c->track_2);
    t.put("44 col spec %d\n", c->colour_scheme);
    t.put("45 dpi, inv %d %d %d %d\n", c->dpi_1, c->dpi_2, c->dpi_3, c->dpi_4);
    t.put("46 data     ");
    for (int i = 0; i < kClassCount; ++i) {
        t.number(c->class_bits[i], 10, "", " ");
        t.number(c->class_bits_2[i], 10, "", " ");
    }
    t.put("\n");
    t.put("47 anim spd %.13lf %lf %lf %d %d %d %d %d\n", c->animation_step, c->clock_tolerance,
          c->anim_value_3, c->anim_value_4, c->anim_value_5, c->anim_value_6, c->anim_value_7,
          c->anim_value_8);
    t.put("48 outlined %d %d %d %d %d %d %d\n", s.star_outline, c->deep_sky_bits,
          c->outline_shade_low, c->outline_shade_high, c->outlined_5, c->star_colour_saturation,
          s.star_rings);
    t.put("49 lx delay %d %d %d %d %d\n", c->reply_wait_s, c->command_delay_ms, c->baud_rate,
          e.lx200_precision, e.skycomm_baud_rate);
    t.put("50 enc syst %d\n", c->scope_type);
    t.put("53 curs rdt %d\n", c->cursor_readout);
    t.put("54 starsize %d %d\n", s.star_size_a, s.star_size_b);
    t.put("55 mag text %d\n", c->mag_text);
    t.put("56 ast labe %d %d %d %d %d\n", c->asteroid_label_1, c->asteroid_label_2, c->earth_map,
          c->asteroid_label_4, c->map_detail);
    t.put("57 video    %d\n", engine_state.video_mode);
    t.put("58 gsc ppm  %d\n", c->gsc_ppm);
    t.put("59 gal size %u %u %u %u\n", c->symbol_size, c->gal_size_2, hex(c->startup_flags),
          hex(c->gal_size_4));
    t.put("61 quickinf ");
    for (int q : c->quickinfo)
        t.number(q, 10, "", " ");
    t.put("\n62 datacol1 ");
    for (int w : c->class_colours_1)
        t.put(" %06x", hex(w));
    t.put("\n62 datacol2 ");
    for (int w : c->class_colours_2)
        t.put(" %06x", hex(w));
    t.put("\n64 line var %.3lf %.3lf\n", c->line_var_a, c->line_var_b);
    t.put("65 cometcrc %8x\n", engine_state.comet_checksum);
    t.put("66 color mo %d %d %06x %06x %06x\n", s.display_mode, c->colour_mode_2,
          hex(c->inverse_background), hex(c->background_colour), hex(c->horizon_colour));
    t.put("67 projecti %d\n", c->projection.type);
    t.put("68 planets  %d %d %lf %lf\n", c->planets_1, c->planets_2, c->planet_value_a,
          c->planet_value_b);
    if (c->tle_file_name && c->tle_file_name[0]) t.put("69 TLE name %s\n", c->tle_file_name);
    t.put("70 encoders %u %u\n", hex(c->encoder_resolution_1), hex(c->encoder_resolution_2));
    t.put("71 ephemer  %x %d %d %d\n", hex(c->ephemeris_bits), c->ephemeris_2, c->whole_zoom_levels,
          s.stored_setting & 2);
    const double* eclipse = reinterpret_cast<const double*>(c->besselian);
    if (eclipse) {
        for (int row = 0; row < 8; ++row) {
            t.put("72 ecl elem %d  ", row);
            for (int j = 0; j < 4; ++j)
                t.put("%13.8lf", eclipse[row * 4 + j]);
            t.put("\n");
        }
        t.put("72 ecl elem 8  %lf   %d\n", eclipse[32], c->eclipse_value);
    }
    t.put("73 temp/hum %.2lf %lf %lf %d %d %d\n", c->temperature, c->humidity, c->pressure,
          c->image_index_low, c->image_index_high, c->temp_hum_value_6);
    t.put("75 panning  %lf %lf %d\n", c->pan_fraction, c->small_var_width, c->panning_3);
    t.put("76 pl maps  ");
    for (uint8_t style : e.body_styles)
        t.number(style, 16, "", " ");
    t.put("\n");
    t.put("77 view vel %lf %lf %lf\n", c->view_velocity[0], c->view_velocity[1],
          c->view_velocity[2]);
    t.put("78 view acc %lf %lf %lf %lf\n", c->view_acceleration[0], c->view_acceleration[1],
          c->view_acceleration[2], c->view_acc_4);
    t.put("79 pl contr %d %d %.2lf %d\n", c->map_stretch_low, c->map_stretch_high,
          c->planet_contrast, c->planet_contrast_4);
    t.put("80 CCD2     %d %d %d %lf %d %d\n", c->ccd_value_1, c->ccd_value_2, c->ccd_value_3,
          c->focal_length, c->ccd_value_5, c->ccd_value_6);
    t.put("81 disp lim");
    for (double w : c->layer_width_windows)
        t.put(" %.2lf", w);
    t.put("\n");
    if (eclipse)
        for (int i = 0; i < 2; ++i)
            t.put("82 ecl obj  %d %d %d %lf %lf\n", i, c->selection_kind[i], c->selection_number[i],
                  c->selection_position[i][0], c->selection_position[i][1]);
    t.put("83 data low");
    for (int16_t v : c->class_low)
        t.number(v, 10, " ", "");
    t.put("\n84 data hi ");
    for (int16_t v : c->class_high)
        t.number(v, 10, " ", "");
    t.put("\n85 rgbs    ");
    for (int w : c->extra_rgbs)
        t.put(" %06x", hex(w));
    t.put("\n86 cache    %d %d %x\n", c->cache_value_1, c->cache_value_2, hex(s.tint));
    t.put("87 help rgb ");
    for (int w : c->help_colours)
        t.put(" %06x", hex(w) & 0xFFFFFFu);
    if (circles > 0) {
        t.put("\n88 ap rgbs  ");
        for (int i = 0; i < circles; ++i)
            t.put(" %07x", hex(c->field_circle_colours[i]));
    }
    t.put("\n89 timezo2  %lf %s %d\n", c->second_zone_code,
          field_text(c->second_zone_name, sizeof c->second_zone_name).c_str(),
          c->stored_position_body);
    std::string place = field_text(c->stored_position_name, sizeof c->stored_position_name);
    if (!place.empty())
        t.put("90 stored   %10.8lf %10.8lf %s", c->stored_position[0] * k,
              c->stored_position[1] * k, place.c_str());
    return t.s;
}

int write_chart_settings(ChartState* chart, const char* file_name, const char* chart_name) {
    if (!chart || !file_name || !*file_name) return 1;
    const std::string name = chart_settings_file_name(file_name);
    const std::string text = format_chart_settings(chart, chart_name);
    // Through a scratch file beside the file (or beside the file a link names), with the
    // old file's permissions.
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, name.c_str(), true);
    if (!f) return 1;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        abandon_rewrite(rewrite);
        debug_log("Could not write %s", name.c_str());
        return 1;
    }
    if (finish_rewrite(rewrite) != 0) return 1;
    return 0;
}
