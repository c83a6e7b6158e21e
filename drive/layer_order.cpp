// The layer table (see layer_order.h): one row per layer or step of the redraw, in the order
// of drawing, with the small function that draws it.
#include "drive/layer_order.h"

#include <cstring>
#include <iterator>

#include "catalogs/gsc_layer.h"
#include "catalogs/image_lists.h"
#include "catalogs/nebula_outlines.h"
#include "catalogs/tdf_layer.h"
#include "catalogs/tycho_layer.h"
#include "catalogs/ucac3_layer.h"
#include "catalogs/usno_a_layer.h"
#include "catalogs/variable_layer.h"
#include "drive/back_history.h"
#include "drive/redraw.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/object_kind.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "layers/decorations.h"
#include "layers/geography.h"
#include "layers/grids.h"
#include "layers/horizon.h"
#include "layers/legend.h"
#include "solar/asteroid_layer.h"
#include "solar/comet_layer.h"
#include "solar/eclipses.h"
#include "solar/planet_discs.h"
#include "solar/satellite_layer.h"

namespace {

using Stage = LayerStage;

// Bits 0..1 of class word n: the class is shown.
bool class_shown(const ChartState* chart, int n) { return (chart->class_bits[n] & 3) != 0; }

// The windows lie in layer_width_windows as low, high pairs, and both ends count as inside. With
// the chart defaults 19, 181, 0, 20, 0, 20, 0, 19, a field width of 19.5 is inside windows 0 and 1
// but outside window 3. A width of exactly 19 is inside all four.
bool width_in_window(const ChartState* chart, int window) {
    const double low = chart->layer_width_windows[2 * window];
    const double high = chart->layer_width_windows[2 * window + 1];
    return low <= chart->field_width && chart->field_width <= high;
}

// A chart without a callback cannot be aborted; the null test must come first.
bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

// Output to a PostScript file does not count as the screen, even with output kind 0, nor does a
// chart without a surface.
bool on_screen(const DrawSurface* surface) { return surface && surface->output_kind == 0 && !surface->ps_file; }

// ---- the fixed sky -----------------------------------------------------------------------

bool daylight_shown(const LayerRun& r) { return r.chart->surface && r.chart->surface->display_mode == 4; }
void draw_daylight(LayerRun& r) { draw_horizon(r.chart, 0); }

// The ground has three places in the table, picked by the text of the setting: empty draws it here
// at the bottom, "1" over the grids, "2" after the queued labels. Another text matches none of the
// three tests, so no row draws the ground.
bool ground_under_everything(const LayerRun& r) { return !r.ground[0]; }
bool ground_over_grids(const LayerRun& r) { return std::strcmp(r.ground, "1") == 0; }
void draw_ground(LayerRun& r) { draw_horizon(r.chart, 1); }

// The row is limited to the first pass, so a wrap pass does not reset what the first one found.
// The sub-kind is cleared after start_pick_pass, so -1 stands whatever that call leaves there.
void start_pick(LayerRun& r) {
    start_pick_pass(r.chart);
    r.chart->found.sub_kind = -1;
}

// One switch serves both outline rows; their width windows tell them apart. With the default
// windows 0 and 3, the Milky Way takes part from width 19 to 181 and the bright nebulae from 0 to
// 19.
bool shading_shown(const LayerRun& r) { return (r.chart->deep_sky_bits & kDeepSkyShading) != 0; }
void draw_milky_way(LayerRun& r) { draw_nebula_outlines(r.chart, 1); }
void draw_bright_nebulae(LayerRun& r) { draw_nebula_outlines(r.chart, 0); }

bool images_shown(const LayerRun& r) { return (r.chart->catalogue_bits & kCatalogueImageTiles) != 0; }
void draw_tiles(LayerRun& r) { draw_image_tiles(r.chart, r.box_lo, r.box_hi); }
void draw_image_lists(LayerRun& r) {
    draw_image_list(r.chart, "realsky.dat", 0);
    draw_image_list(r.chart, "images.dat", 0);
}

// The flag set here is cleared by draw_tdf_catalogues. That row runs in every pass and on every
// chart and does not ask for an abort, so the flag cannot outlast it when the table is run in
// order. Keep the two rows in this order.
void draw_eclipse(LayerRun& r) {
    draw_eclipse_path(r.chart);
    // The abort test answers 0 from here to the user catalogues.
    r.chart->eclipse_path_active = 1;
}

void pick_earth_point(LayerRun& r) {
    ChartState* c = r.chart;
    // The cursor's y is turned over, since the two sides count height from opposite edges: on a
    // chart 600 pixels high, cursor y 100 becomes 500. The kind found so far stays when pick_point
    // answers 0.
    if (pick_point(c, c->found.cursor_x, c->height_px - c->found.cursor_y)) c->found.kind = kKindEarthPoint;
}

void draw_coordinate_grids(LayerRun& r) { draw_grids(r.chart, r.box_lo, r.box_hi); }
// Done in the first pass of a draw only, so key bits set in that pass are still there after a wrap
// pass.
void clear_legend_keys(LayerRun& r) { r.chart->key_bits = 0; }
// Must stay ahead of the star rows, because draw_faint_stars tests zoom_layer_flags.
void zoom_flags(LayerRun& r) { set_zoom_layer_flags(r.chart); }
void chart_axes(LayerRun& r) { fixed_frame_matrix(r.chart); }

// Ends the stretch that draw_eclipse began: the flag is cleared only after the catalogues are
// drawn, so the abort test is live again for the star layers that follow.
void draw_tdf_catalogues(LayerRun& r) {
    draw_user_catalogues(r.chart, "*.tdf");
    r.chart->eclipse_path_active = 0;
}

void draw_earth_geography(LayerRun& r) {
    const double zoom = r.chart->zoom_level;
    // Below zoom 4 the last argument is 5, from 4 to 5 inclusive it is 10, and above 5 it is 36;
    // zoom 4.5 gives 10.
    draw_geography(r.chart, r.box_lo, r.box_hi, zoom < 4 ? 5 : zoom > 5 ? 36 : 10);
}

void draw_overlays(LayerRun& r) { draw_overlay_list(r.chart, "overlays.nam"); }
bool shadow_cone_shown(const LayerRun& r) { return (r.chart->misc_bits & kMiscShadowCone) != 0; }
void draw_cone(LayerRun& r) { draw_shadow_cone(r.chart); }
void aberration_vector(LayerRun& r) { prepare_parallax_vector(r.chart); }

// GSC and UCAC3: the UCAC3 depth follows the faint limit; UCAC3 counts as drawn when the
// user catalogues' extracts placed stars or the UCAC3 layer drew them.
bool faint_stars_wanted(const LayerRun& r) {
    // The limit is kept in tenths, so 110 means 11.0. The GSC bit is needed even for UCAC3: with
    // only the UCAC3 bit set, this row does not run at all.
    return r.chart->faint_limit_x10 >= 110 && (r.chart->catalogue_bits & kCatalogueGsc);
}
// Tries UCAC3 first, then draws GSC where UCAC3 gave nothing or where both are wanted. The outcome
// goes into r.faint_done, which decides whether the Tycho row runs.
void draw_faint_stars(LayerRun& r) {
    ChartState* chart = r.chart;
    DrawSurface* surface = chart->surface;
    // A limit of 12.5 (125) gives depth 2, 13.0 to 14.4 gives 1, and 14.5 or fainter gives 0.
    const int depth = chart->faint_limit_x10 < 130 ? 2 : chart->faint_limit_x10 < 145 ? 1 : 0;
    // When the extracts have placed stars, the test stops there and draw_ucac3_stars is not
    // called, so the same region is not drawn from both. The user catalogues row must therefore
    // come earlier.
    const bool ucac3 = extract_star_count() != 0 ||
                       ((chart->catalogue_bits & kCatalogueUcac3) && draw_ucac3_stars(chart, depth) == 1);
    // With UCAC3 drawn, GSC is added only in a drawing pass with flag 0x1000 set. Otherwise this
    // block is skipped and faint_done keeps its earlier value.
    if (!ucac3 || (drawing_pass(chart) && (chart->zoom_layer_flags & 0x1000))) {
        // The surface's star colour is set to 0 for the GSC call alone and put back afterwards. A
        // return added in between would leave the later layers with the changed setting.
        const int star_colour = surface ? surface->star_colour : 0;
        if (surface) surface->star_colour = 0;
        // Only a result of 0 counts as done; any other result leaves the field to Tycho. The last
        // argument tells the GSC layer whether UCAC3 has already drawn.
        r.faint_done = draw_gsc_stars(chart, r.lo, r.hi, ucac3 ? 1 : 0) == 0;
        if (surface) surface->star_colour = star_colour;
    }
}

// Depends on what draw_faint_stars left in the run, so it must be asked after that row has
// finished, not for the whole table beforehand.
bool tycho_wanted(const LayerRun& r) { return !r.faint_done; }
void draw_tycho_levels(LayerRun& r) {
    // The levels follow the order next_tycho_level gives, not necessarily one by one. A level
    // outside 0 to 4 ends the loop, as does a draw that returns 0.
    for (int level = first_tycho_level(r.chart->faint_limit_x10); level >= 0 && level < 5;
         level = next_tycho_level(level)) {
        if (draw_tycho_stars(r.chart, r.lo, r.hi, level) == 0) break;
    }
}

// An open list file brings this layer in whatever the faint limit; without one the limit must be
// 11.0 or fainter.
bool usno_a_wanted(const LayerRun& r) { return r.chart->list_file || r.chart->faint_limit_x10 >= 110; }
void draw_usno_a(LayerRun& r) { draw_usno_a_stars(r.chart); }

// Zoomed in, the large file; when one of its blocks is missing, the small file.
void draw_variables_and_deep_sky(LayerRun& r) {
    // The comparison is strict: with the default small_var_width of 7.0, a field of 6.9 counts as
    // zoomed in and one of 7.0 does not.
    const bool zoomed_in = r.chart->field_width < r.chart->small_var_width;
    // The second test keeps a -3 from the small file from starting the same call again.
    if (draw_variable_and_deep_sky(r.chart, r.lo, r.hi, zoomed_in) == -3 && zoomed_in)
        draw_variable_and_deep_sky(r.chart, r.lo, r.hi, false);
}

// ---- the moving objects ------------------------------------------------------------------

// The animation steps: each layer redraws its objects at the stepped time in exclusive-or,
// which erases the old picture. When the planets cannot step, the chart keeps its old time,
// and the layers after them step to it.

bool planets_shown(const LayerRun& r) { return class_shown(r.chart, 4); }
// Full draws place the moving objects at bodies_jd, while the asteroid, comet and satellite steps
// below go by chart_jd.
void draw_bodies(LayerRun& r) { draw_planets(r.chart, r.chart->bodies_jd, r.clock_xor ? 1 : 0); }
// Must run before the other step functions, which read chart_jd: on failure it is set back here,
// and they then use the old time as their target.
void step_bodies(LayerRun& r) {
    if (animate_planets(r.chart, r.step_to_jd) != 0) r.chart->chart_jd = r.step_from_jd;
}

bool asteroids_shown(const LayerRun& r) { return class_shown(r.chart, 8); }
void draw_asteroid_layer(LayerRun& r) { draw_asteroids(r.chart, r.chart->bodies_jd, 0); }
void step_asteroid_layer(LayerRun& r) { draw_asteroids(r.chart, r.chart->chart_jd, 1); }

// Three classes can bring this row in, two of them shared: 8 also governs the asteroids and 14 the
// satellites. Clearing class 10 alone does not keep the row out.
bool comets_shown(const LayerRun& r) {
    return class_shown(r.chart, 8) || class_shown(r.chart, 10) || class_shown(r.chart, 14);
}
void draw_comet_layer(LayerRun& r) { draw_comets(r.chart, r.chart->bodies_jd, 0); }
// The first call erases the comets at the old time, the second draws them at the new one. If the
// planets could not step, both times are equal and the second call puts back what the first
// removed.
void step_comet_layer(LayerRun& r) {
    draw_comets(r.chart, r.step_from_jd, 1);
    draw_comets(r.chart, r.chart->chart_jd, 1);
}

bool satellites_shown(const LayerRun& r) { return class_shown(r.chart, 14); }
void draw_satellite_layer(LayerRun& r) { draw_satellites(r.chart, r.chart->tle_file_name, r.chart->bodies_jd, 0.0); }
// The surface is switched to exclusive-or before the draw, so that the old picture is erased, not
// painted over. The last argument carries the old time, where the full draw passes 0.0.
void step_satellite_layer(LayerRun& r) {
    if (DrawSurface* surface = r.chart->surface) {
        set_xor_mode(surface, 1);
        set_text_background(surface, 1);
    }
    draw_satellites(r.chart, r.chart->tle_file_name, r.chart->chart_jd, r.step_from_jd);
}

// ---- over everything ---------------------------------------------------------------------

void draw_chart_decorations(LayerRun& r) { draw_decorations(r.chart); }

// A print or a PostScript file adds no entry to the back-history, and the row's pass mask keeps
// picks and listings out too.
bool history_wanted(const LayerRun& r) { return on_screen(r.chart->surface); }
void store_history(LayerRun& r) { store_back_history_state(r.chart, r.own_faint_limit); }

bool has_surface(const LayerRun& r) { return r.chart->surface != nullptr; }
// Stands after all sky layers and the decorations, so labels they queued are placed together, and
// before "ground on top", which can then cover them.
void flush_labels(LayerRun& r) { place_label(r.chart->surface, nullptr, 0, 0, -1, 0, 0); }

// Read again here: a layer of this redraw may have set the key.
bool ground_on_top(const LayerRun&) { return std::strcmp(get_config("GROUND_DRAWING"), "2") == 0; }

bool legend_shown(const LayerRun& r) { return (r.chart->feature_bits & kFeatureLegend) != 0; }
void draw_chart_legend(LayerRun& r) { draw_legend(r.chart, nullptr, -1.0); }

// Sets of passes for the table below; row_takes_part tests them against the bit of the running
// pass.
constexpr unsigned kEveryPass = in_passes(Pass::kDraw, Pass::kPick, Pass::kList);
constexpr unsigned kDrawOnly = in_passes(Pass::kDraw);
constexpr unsigned kPickOnly = in_passes(Pass::kPick);
constexpr unsigned kPickOrList = in_passes(Pass::kPick, Pass::kList);

// clang-format off
constexpr LayerRow kLayers[] = {
//   name                        stage          passes          charts         first  after  abort  xor    window wanted                  draw                          step
    {"daylight sky",             Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  false, false, false, -1, daylight_shown,          draw_daylight,                nullptr},
    {"ground",                   Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  false, false, false, -1, ground_under_everything, draw_ground,                  nullptr},
    {"pick start",               Stage::FixedSky, kPickOrList,    kOnEveryChart, true,  false, false, false, -1, nullptr,                 start_pick,                   nullptr},
    {"Milky Way",                Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  false, false, false,  0, shading_shown,           draw_milky_way,               nullptr},
    {"bright-nebula outlines",   Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  false, false, false,  3, shading_shown,           draw_bright_nebulae,          nullptr},
    {"image tiles",              Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  false, false, false,  1, images_shown,            draw_tiles,                   nullptr},
    {"image lists",              Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  false, false, false,  1, images_shown,            draw_image_lists,             nullptr},
    {"eclipse path",             Stage::FixedSky, kDrawOnly,      kOnEarthMap,   true,  false, false, false, -1, nullptr,                 draw_eclipse,                 nullptr},
    {"Earth point",              Stage::FixedSky, kPickOnly,      kOnEarthMap,   true,  false, false, false, -1, nullptr,                 pick_earth_point,             nullptr},
    {"coordinate grids",         Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  true,  false, false, -1, nullptr,                 draw_coordinate_grids,        nullptr},
    {"ground over the grids",    Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  true,  false, false, -1, ground_over_grids,       draw_ground,                  nullptr},
    {"legend keys cleared",      Stage::FixedSky, kDrawOnly,      kOnEveryChart, true,  true,  false, false, -1, nullptr,                 clear_legend_keys,            nullptr},
    {"zoom layer flags",         Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  true,  false, false, -1, nullptr,                 zoom_flags,                   nullptr},
    {"chart axes",               Stage::FixedSky, kEveryPass,     kOnEveryChart, true,  true,  false, false, -1, nullptr,                 chart_axes,                   nullptr},
    {"user catalogues",          Stage::FixedSky, kEveryPass,     kOnEveryChart, false, true,  false, false, -1, nullptr,                 draw_tdf_catalogues,          nullptr},
    {"geography",                Stage::FixedSky, kEveryPass,     kOnEarthMap,   false, true,  false, false, -1, nullptr,                 draw_earth_geography,         nullptr},
    {"overlays",                 Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  true,  false, false, -1, nullptr,                 draw_overlays,                nullptr},
    {"Earth's shadow cone",      Stage::FixedSky, kEveryPass,     kOnSkyChart,   true,  true,  false, false, -1, shadow_cone_shown,       draw_cone,                    nullptr},
    {"aberration vector",        Stage::FixedSky, kEveryPass,     kOnSkyChart,   false, true,  false, false, -1, nullptr,                 aberration_vector,            nullptr},
    {"GSC and UCAC3",            Stage::FixedSky, kEveryPass,     kOnSkyChart,   false, true,  true,  false, -1, faint_stars_wanted,      draw_faint_stars,             nullptr},
    {"Tycho",                    Stage::FixedSky, kEveryPass,     kOnSkyChart,   false, true,  true,  false, -1, tycho_wanted,            draw_tycho_levels,            nullptr},
    {"USNO-A",                   Stage::FixedSky, kEveryPass,     kOnSkyChart,   false, true,  true,  false, -1, usno_a_wanted,           draw_usno_a,                  nullptr},
    {"variables and deep sky",   Stage::FixedSky, kEveryPass,     kOnSkyChart,   false, true,  true,  false, -1, nullptr,                 draw_variables_and_deep_sky,  nullptr},
    {"planets",                  Stage::Moving,   kEveryPass,     kOnSkyChart,   false, false, true,  false, -1, planets_shown,           draw_bodies,                  step_bodies},
    {"asteroids",                Stage::Moving,   kEveryPass,     kOnSkyChart,   false, false, true,  true,  -1, asteroids_shown,         draw_asteroid_layer,          step_asteroid_layer},
    {"comets",                   Stage::Moving,   kEveryPass,     kOnSkyChart,   false, false, true,  true,  -1, comets_shown,            draw_comet_layer,             step_comet_layer},
    {"artificial satellites",    Stage::Moving,   kEveryPass,     kOnSkyChart,   false, false, true,  true,  -1, satellites_shown,        draw_satellite_layer,         step_satellite_layer},
    {"decorations",              Stage::Finish,   kEveryPass,     kOnEveryChart, false, false, false, false, -1, nullptr,                 draw_chart_decorations,       nullptr},
    {"back-history",             Stage::Finish,   kDrawOnly,      kOnEveryChart, false, false, false, false, -1, history_wanted,          store_history,                nullptr},
    {"queued labels",            Stage::Finish,   kEveryPass,     kOnEveryChart, false, false, false, false, -1, has_surface,             flush_labels,                 nullptr},
    {"ground on top",            Stage::Finish,   kEveryPass,     kOnEveryChart, false, false, false, false, -1, ground_on_top,           draw_ground,                  nullptr},
    {"legend",                   Stage::Finish,   kDrawOnly,      kOnEveryChart, false, false, false, false, -1, legend_shown,            draw_chart_legend,            nullptr},
};
// clang-format on

} // namespace

// The span refers to a constant table that lives as long as the program, so callers may keep it.
// Run the rows in the order given: some hand results to later ones through the run and the chart,
// such as faint_done and eclipse_path_active.
std::span<const LayerRow> layer_order() { return kLayers; }

// Every condition must hold. The fixed properties of the row are compared first; the abort
// callback and the row's own test, which call further code, come last.
bool row_takes_part(const LayerRow& row, const LayerRun& run) {
    ChartState* chart = run.chart;
    if (!(row.passes & pass_bit(running_pass(chart)))) return false;
    if (!(row.charts & (chart->earth_map ? kOnEarthMap : kOnSkyChart))) return false;
    if (row.first_pass_only && chart->wrap_pass) return false;
    // Window 0 is a real window, so only a negative number means that the row has no width limit.
    if (row.width_window >= 0 && !width_in_window(chart, row.width_window)) return false;
    // Rows that do not ask still pass this test after an abort, among them the decorations and the
    // queued labels.
    if (row.asks_abort && aborted(chart)) return false;
    return !row.wanted || row.wanted(run);
}

// Only rows with a step function qualify, which are the four of the Moving stage. Pass, chart
// kind, width window and abort are not tested here, unlike in row_takes_part, so a caller cannot
// rely on this answer for them.
bool row_steps(const LayerRow& row, const LayerRun& run) { return row.step && (!row.wanted || row.wanted(run)); }
