// The table of chart-settings lines: number, key word and values of every line in the
// writer's order, and which lines have a reader or writer of their own.
//
// Conventions: as in chart_settings_lines.h (degrees in the file, radians in the chart).
#include "drive/chart_settings_lines.h"

#include <cstdint>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/palette.h"

namespace {

using FieldAt = void* (*)(const SettingsTarget&);

// Where a value lives: a member of the chart, of its surface, of the engine-wide settings
// values, or of the engine state.
#define CHART(member) [](const SettingsTarget& t) -> void* { return &t.chart->member; }
#define SURFACE(member) [](const SettingsTarget& t) -> void* { return &t.surface->member; }
#define ENGINE(member) [](const SettingsTarget& t) -> void* { return &t.engine->member; }
#define ENGINE_STATE(member) [](const SettingsTarget&) -> void* { return &engine_state.member; }

constexpr SettingsField I(FieldAt at, long long lo = INT_MIN, long long hi = INT_MAX) {
    return {F_INT, at, "%d", 1, lo, hi};
}
constexpr SettingsField U(FieldAt at) {
    return {F_UNSIGNED, at, "%u", 1, INT_MIN, UINT_MAX};
}
constexpr SettingsField X(FieldAt at) {
    return {F_HEX, at, "%x"};
}
constexpr SettingsField D(FieldAt at, double lo = -1e300, double hi = 1e300) {
    return {F_DOUBLE, at, "%lf", 1, INT_MIN, INT_MAX, lo, hi};
}
constexpr SettingsField R(FieldAt at) {
    return {F_DEGREES, at, "%lf"};
}
constexpr SettingsField S(FieldAt at) {
    return {F_INT16, at, "%d", 1, INT16_MIN, INT16_MAX};
}
constexpr SettingsField T(FieldAt at, int size) {
    return {F_TEXT, at, "%s", 1, 0, size};
}
// The field written in another form.
constexpr SettingsField as(SettingsField f, const char* format) {
    f.format = format;
    return f;
}
// `count` values of the field's kind one after the other.
constexpr SettingsField times(SettingsField f, int count) {
    f.count = count;
    return f;
}

const SettingsLine kLines[] = {
    {999, "name", {}, kBlankBetween, read_nothing, write_name},
    {998, "created", {}, kBlankBetween, read_nothing, write_created},
    {1, "ra", {R(CHART(projection.centre_ra))}},
    {2, "dec", {R(CHART(projection.centre_dec))}},
    {3, "level", {D(CHART(zoom_level))}, kBlankBetween, read_zoom_level},
    // Limits in tenths of a magnitude: no sky holds anything past +-100 magnitudes, and the
    // layers compare them in thousandths.
    {4, "mag0", {I(CHART(faint_limit_x10), -1000, 1000), I(CHART(zoom_keeps_limits))}},
    {5, "markings", {X(CHART(feature_bits))}, kBlankBetween, read_marking_word},
    {6, "automark", {X(CHART(automark_bits))}, kBlankBetween, read_marking_word},
    {11,
     "lat/lon",
     {R(CHART(site_longitude)), R(CHART(site_latitude)), I(CHART(geocentric))},
     kBlankBetween,
     read_site},
    {12, "zenith", {I(CHART(frame), 0, 4)}},
    {13, "strfmt", {I(CHART(position_format)), I(CHART(place_format))}},
    {14, "defepoch", {}, kBlankBetween, read_chart_epoch, write_chart_epoch},
    {15, "timezone", {as(D(CHART(zone_code)), "%.3lf")}},
    {16, "currtime", {as(D(CHART(chart_jd)), "%.9lf")}},
    {17,
     "zonename",
     {T(CHART(zone_name), sizeof(ChartState::zone_name))},
     kBlankBetween,
     read_zone_name},
    {51, "language", {}, kBlankBetween, read_nothing, write_language},
    {18, "drive", {}, kBlankBetween, read_nothing, write_data_roots},
    {19,
     "julian",
     {I(CHART(time_format)), I(CHART(second_time_format))},
     kBlankBetween,
     read_time_formats},
    {20,
     "home",
     {as(I(CHART(observer_body), 0, kBodyCount - 1), "%3d"),
      T(CHART(site_text), sizeof(ChartState::site_text))},
     kBlankBetween,
     read_home},
    {21, "inversn", {as(U(CHART(flip_bits)), "%d"), R(CHART(user_rotation))}},
    {22, "printer", {}, kBlankBetween, read_printer_line, write_printer},
    {24, "testflag", {X(CHART(catalogue_bits))}},
    {25, "Marking", {}, kBlankBetween, read_grid_line, write_grids},
    {26,
     "ap dia",
     {times(D(CHART(field_circle_diameters)), kFieldCircleCount)},
     kBlankBefore,
     read_field_circles,
     write_field_circles},
    {27, "mark2", {X(CHART(misc_bits))}},
    {28, "altitude", {as(D(CHART(site_height)), "%.2lf")}},
    {29, "mag rang", {I(SURFACE(star_size_count), 0, 1000)}, kBlankBetween, read_star_size_count},
    {30, "az convn", {I(CHART(azimuth_convention))}},
    {31, "margins", {times(I(CHART(margins)), 4)}},
    {33, "sizes", {times(I(CHART(zoom_widths)), kZoomLevelCount)}, kBlankAfter, read_zoom_widths},
    {34, "colors", {}, kBlankAfter, read_colour_words, write_colour_words},
    {35,
     "legend",
     {as(U(CHART(legend_bits)), "%d"), I(CHART(legend_layout)), I(CHART(edge_label_bits)),
      I(CHART(legend_unread_bits))}},
    {36, "caption", {}, kBlankBetween, read_caption, write_captions},
    {37,
     "Frame",
     {D(CHART(ccd_frame_position[0])), D(CHART(ccd_frame_position[1])), D(CHART(ccd_field_size[0])),
      D(CHART(ccd_field_size[1])), D(CHART(ccd_rotation)), I(CHART(ccd_frame_flags))}},
    {40, "view off", {times(D(CHART(view_offset)), 3)}, kBlankBetween, read_view_vector},
    {41,
     "ast a li",
     {U(CHART(asteroid_least_aphelion)), U(CHART(asteroid_most_perihelion)), as(I(CHART(mpcorb_epoch)), "%d")},
     kBlankBetween,
     read_asteroid_limits,
     write_asteroid_limits},
    {42, "lx200 pr", {I(CHART(com_port))}},
    {43, "track fr", {I(CHART(track_tick_rows)), I(CHART(track_label_rows))}},
    {44, "col spec", {I(CHART(colour_scheme))}},
    {45, "dpi, inv", {I(CHART(dpi_across)), I(CHART(dpi_down)), I(CHART(dpi_unread)), I(CHART(dpi_unread_next))}},
    {46, "data", {}, kBlankAfter, read_class_bits, write_class_bits},
    {47,
     "anim spd",
     {as(D(CHART(animation_step)), "%.13lf"), D(CHART(clock_tolerance)), D(CHART(eclipse_mark_minutes)),
      I(CHART(animation_unread)), I(CHART(ephemeris_rows)), I(CHART(track_points)),
      I(CHART(ephemeris_whole_step)), I(CHART(eclipse_marks_per_label))}},
    {48,
     "outlined",
     {I(SURFACE(star_outline)), as(U(CHART(deep_sky_bits)), "%d"), I(CHART(outline_shade_low)),
      I(CHART(outline_shade_high)), I(CHART(proper_motion_years)),
      I(CHART(star_colour_saturation), 0, kMostStarColourSaturation), I(SURFACE(star_rings))}},
    {49,
     "lx delay",
     {I(CHART(reply_wait_s)), I(CHART(command_delay_ms)), I(CHART(baud_rate)),
      I(ENGINE(lx200_precision)), I(ENGINE(skycomm_baud_rate))}},
    {50, "enc syst", {I(CHART(scope_type))}},
    {53, "curs rdt", {I(CHART(cursor_readout))}},
    {54,
     "starsize",
     {I(SURFACE(star_size_a), 0, INT_MAX / 10), I(SURFACE(star_size_b), 0, INT_MAX / 10)},
     kBlankBetween,
     read_star_sizes},
    {55, "mag text", {I(CHART(mag_text))}},
    {56,
     "ast labe",
     {I(CHART(asteroid_label_mode)), I(CHART(asteroid_label_unread)), I(CHART(earth_map)),
      I(CHART(asteroid_label_form)), I(CHART(map_detail))}},
    {57, "video", {I(ENGINE_STATE(video_mode))}, kBlankBetween, read_nothing},
    {58, "gsc ppm", {I(CHART(gsc_ppm))}},
    // The last two are engine-wide: read only on the first read after start-up.
    {59,
     "gal size",
     {U(CHART(symbol_size)), U(CHART(galaxy_minor_axis)), U(CHART(startup_flags)), U(CHART(galaxy_size_unread))},
     kBlankBetween,
     read_symbol_sizes},
    {61, "quickinf", {times(I(CHART(quickinfo)), 6)}, kBlankAfter},
    {62, "datacol", {}, kBlankBefore, read_class_colours, write_class_colours},
    {64, "line var", {as(D(CHART(motion_line_days)), "%.3lf"), as(D(CHART(track_days)), "%.3lf")}},
    {65, "cometcrc", {as(X(ENGINE_STATE(comet_checksum)), "%8x")}, kBlankBetween, read_nothing},
    {66,
     "color mo",
     {I(SURFACE(display_mode)), I(CHART(horizon_bits)), as(X(CHART(inverse_background)), "%06x"),
      as(X(CHART(background_colour)), "%06x"), as(X(CHART(horizon_colour)), "%06x")}},
    {67, "projecti", {I(CHART(projection.type), 1, kProjectionTypeCount)}},
    {68,
     "planets",
     {I(CHART(planet_bits)), I(CHART(eclipse_cell_divisor)), D(CHART(planet_meridian_spacing)),
      D(CHART(planet_parallel_spacing))}},
    {69, "TLE name", {}, kBlankBetween, read_tle_name, write_tle_name},
    {70, "encoders", {U(CHART(encoder_steps_axis1)), U(CHART(encoder_steps_axis2))}},
    {71,
     "ephemer",
     {X(CHART(ephemeris_bits)), I(CHART(ephemeris_sun_limit)), I(CHART(whole_zoom_levels))},
     kBlankBetween,
     read_ephemeris_line,
     write_ephemeris_line},
    {72, "ecl elem", {}, kBlankBetween, read_eclipse_line, write_eclipse_elements},
    {73,
     "temp/hum",
     {as(D(CHART(temperature)), "%.2lf"), D(CHART(humidity)), D(CHART(pressure)),
      I(CHART(image_index_low)), I(CHART(image_index_high)), I(CHART(refraction_on))}},
    {75, "panning", {D(CHART(pan_fraction)), D(CHART(small_var_width)), I(CHART(user_catalogue_band))}},
    {76, "pl maps", {}, kBlankAfter, read_nothing, write_body_styles},
    {77, "view vel", {times(D(CHART(view_velocity)), 3)}, kBlankBetween, read_view_vector},
    {78, "view acc", {times(D(CHART(view_acceleration)), 3), D(CHART(view_acceleration_extra))}},
    {79,
     "pl contr",
     {I(CHART(map_stretch_low)), I(CHART(map_stretch_high)), as(D(CHART(planet_contrast)), "%.2lf"),
      I(CHART(night_planet_percent))},
     kBlankBetween,
     read_planet_contrast},
    {80,
     "CCD2",
     {I(CHART(ccd_columns)), I(CHART(ccd_rows)), I(CHART(ccd_camera)), D(CHART(focal_length)),
      I(CHART(ccd_grid_columns)), I(CHART(ccd_grid_rows))}},
    {81,
     "disp lim",
     {as(times(D(CHART(layer_width_windows)), 8), "%.2lf")},
     kBlankBetween,
     read_layer_windows},
    {82, "ecl obj", {}, kBlankBetween, read_eclipse_object, write_eclipse_objects},
    {83, "data low", {times(S(CHART(class_low)), kClassCount)}, kBlankBetween, read_class_limits},
    {84, "data hi", {times(S(CHART(class_high)), kClassCount)}, kBlankBetween, read_class_limits},
    {85, "rgbs", {as(times(X(CHART(extra_rgbs)), 3), "%06x")}},
    {86, "cache", {I(CHART(image_cache_entries)), I(CHART(image_negative)), X(SURFACE(tint))}},
    // The help colours go out as colours alone (pen bits dropped) and come back as written.
    {87,
     "help rgb",
     {as(times(X(CHART(help_colours)), 6), "%06x")},
     kBlankBefore,
     nullptr,
     write_help_colours},
    {88, "ap rgbs", {}, kBlankBefore, read_circle_colours, write_circle_colours},
    {89,
     "timezo2",
     {D(CHART(second_zone_code)), T(CHART(second_zone_name), sizeof(ChartState::second_zone_name)),
      I(CHART(stored_position_body))},
     kBlankBetween,
     read_second_zone},
    {90, "stored", {}, kBlankBetween, read_stored_position, write_stored_position},
};

#undef CHART
#undef SURFACE
#undef ENGINE
#undef ENGINE_STATE

} // namespace

const SettingsLine* settings_lines_begin() {
    return kLines;
}

const SettingsLine* settings_lines_end() {
    return kLines + sizeof kLines / sizeof kLines[0];
}

const SettingsLine* find_settings_line(int number) {
    for (const SettingsLine& line : kLines)
        if (line.number == number) return &line;
    return nullptr;
}

int settings_field_count(const SettingsLine& line) {
    int n = 0;
    for (const SettingsField& f : line.fields)
        if (f.kind != F_NONE) n += f.count;
    return n;
}
