// The redraw driver: the frame and projection of a pass, then the rows of the layer table
// (drive/layer_order.h) stage by stage, and the bookkeeping around them.
#include "drive/redraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "drive/layer_order.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/chart/tile_projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/heap.h"
#include "engine/core/remarks_file.h"
#include "engine/core/time_zone.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/palette.h"
#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"
#include "layers/legend.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"

static int draw_layers(ChartState* chart);

namespace {

bool on_screen(const DrawSurface* surface) {
    return surface && surface->output_kind == 0 && !surface->ps_file;
}

// Frame set-up of every pass: the north angle, the projection's rotation or second rotation
// for the chart's frame and epoch, mirror, integer zoom and the Earth map's mode. A pick or
// list pass sets them up too, from the chart as it stands, so that it never tests objects
// against the frame of whatever was drawn last; only a drawing pass records its centre.
void prepare_frame(ChartState* chart, bool drawing) {
    Projection& p = chart->projection;
    const double epoch_year = chart_epoch_year(chart);
    if (drawing) {
        chart->drawn_centre[0] = p.centre_ra;
        chart->drawn_centre[1] = p.centre_dec;
    }
    chart->bodies_jd = chart->rise_set_jd = chart->chart_jd;
    chart->north_angle = 0.0;
    p.rotation = 0.0;
    set_second_rotation(&p, nullptr);

    const int frame = chart->frame;
    const bool needed = !((frame == 0 && epoch_year == 2000.0) || (frame != 0 && chart->earth_map) ||
                          (frame == 1 && chart->geocentric));
    if (needed) {
        // The frame's pole in equatorial J2000 terms, and its position angle from the centre.
        const double pole[2] = {0.0, kPi / 2};
        double pole_j2000[2] = {0.0, kPi / 2};
        if (frame == 0)
            precess_position(pole_j2000, pole, epoch_year, 2000.0);
        else
            convert_frame(chart, pole_j2000, pole, -1 - frame);
        const double centre[2] = {p.centre_ra, p.centre_dec};
        double angle = 0.0;
        const double separation = angular_separation(centre, pole_j2000, &angle);
        chart->north_angle = separation < 1e-6 ? 0.0 : angle;
        if (is_azimuthal_type(p.type)) {
            p.rotation = chart->north_angle;
        } else {
            double m[3][3];
            switch (frame) {
            case 0: precession_matrix(m, 2000.0, epoch_year); break;
            case 1:
                horizon_matrix(chart, chart->chart_jd, m);
                invert_rotation_matrix(m);
                break;
            case 2: ecliptic_matrix(m, chart->chart_jd); break;
            case 3: std::memcpy(m, grid_frame3_matrix(), sizeof m); break;
            default: std::memcpy(m, grid_frame4_matrix(), sizeof m); break;
            }
            set_second_rotation(&p, m);
        }
    }
    p.rotation += chart->user_rotation;
    chart->north_angle += chart->user_rotation;
    p.mirrored = (chart->flip_bits & kFlipMirrored) ? 1 : 0;
    if (!chart->zoom_freeze) chart->integer_zoom = static_cast<int>(chart->zoom_level + 0.5);
    p.linear_scale = 0.0;
    if (chart->earth_map && chart->integer_zoom == 1) {
        p.rotation = 0.0;
        const double w = chart->width_px, h = chart->height_px;
        p.linear_scale = (w > 0 && h / w > 0.6) ? kTwoPi / w : (h > 0 ? 3.7699111843077517 / h : 0.0);
    }
}

// Runs the rows of one stage that take part in this pass; false when the fixed sky ended at
// a row that needs the layers after shading and the chart has them switched off.
bool run_stage(LayerStage stage, LayerRun& run) {
    for (const LayerRow& row : layer_order()) {
        if (row.stage != stage) continue;
        if (row.after_shading && !(run.chart->catalogue_bits & kCatalogueLayersAfterShading)) return false;
        if (!row_takes_part(row, run)) continue;
        DrawSurface* surface = run.chart->surface;
        const bool xor_mode = row.xor_in_clock_mode && run.clock_xor && surface;
        if (xor_mode) set_xor_mode(surface, 1);
        row.draw(run);
        if (xor_mode) set_xor_mode(surface, 0);
        if (stage == LayerStage::Moving) compact_memory();
    }
    return true;
}

// Draws the layers once more with the centre shifted by a full turn; everything the
// shifted pass changes is discarded except what it found and counted.
void draw_shifted_pass(ChartState* chart, double shift) {
    auto* saved = static_cast<ChartState*>(MUST_FMALLOC(sizeof(ChartState)));
    if (!saved) return;
    std::memcpy(saved, chart, sizeof(ChartState));
    chart->projection.centre_ra += shift;
    chart->wrap_pass = 1;
    draw_layers(chart);
    saved->found = chart->found;
    saved->pick_best = chart->pick_best;
    saved->list_counter = chart->list_counter;
    // Blocks the chart owns may have been made or replaced during the shifted pass (the
    // common-name text, satellite magnitudes, eclipse elements, captions): the chart keeps the
    // ones alive now, so nothing is freed twice or lost.
    saved->tycho_cache = chart->tycho_cache;
    saved->satellite_magnitudes = chart->satellite_magnitudes;
    saved->drawn_comets = chart->drawn_comets;
    saved->drawn_asteroids = chart->drawn_asteroids;
    saved->besselian = chart->besselian;
    saved->surface = chart->surface;
    std::memcpy(saved->caption_lines, chart->caption_lines, sizeof saved->caption_lines);
    saved->tle_file_name = chart->tle_file_name;
    saved->list_file = chart->list_file;
    std::memcpy(chart, saved, sizeof(ChartState));
    if (chart->projection.chart_matrix) chart->projection.chart_matrix = chart->projection.chart_matrix_copy;
    TRACKED_FREE(saved);
}

// The centre's RA into 0..2 pi.
void normalise_centre(Projection& p) {
    p.centre_ra = std::fmod(p.centre_ra, kTwoPi);
    if (p.centre_ra < 0) p.centre_ra += kTwoPi;
}

}  // namespace

void prepare_chart_geometry(ChartState* chart) {
    // The centre is left as it was set: a pass turns it into 0..2 pi, a conversion need not.
    prepare_frame(chart, false);
    prepare_projection(&chart->projection);
}

void set_zoom_layer_flags(ChartState* chart) {
    struct Threshold {
        unsigned bits;
        int above;
    };
    static constexpr Threshold THRESHOLDS[] = {{0x20 | 0x10 | 0x2000, 2}, {0x100, 3}, {0x80, 5},
                                               {0x08 | 0x40 | 0x800, 7}, {0x1000, 9}};
    unsigned flags = 0;
    for (const auto& t : THRESHOLDS) {
        for (unsigned bit = 1; bit; bit <<= 1) {
            if (!(t.bits & bit) || !(chart->feature_bits & bit)) continue;
            if (!(chart->automark_bits & bit) || chart->integer_zoom > t.above) flags |= bit;
        }
    }
    chart->zoom_layer_flags = static_cast<int>(flags);
}

void fixed_frame_matrix(ChartState* chart) {
    const double ra = chart->projection.centre_ra, dec = chart->projection.centre_dec;
    double (*axes)[3] = chart->frame_axes;
    unit_vector_from_angles(ra, dec, axes[0]);
    unit_vector_from_angles(ra + kPi / 2, 0.0, axes[1]);
    unit_vector_from_angles(ra + kPi, kPi / 2 - dec, axes[2]);
    if (const double a = chart->north_angle; a != 0.0) {
        const double c = std::cos(a), s = std::sin(a);
        for (int k = 0; k < 3; ++k) {
            const double r1 = axes[1][k], r2 = axes[2][k];
            axes[1][k] = c * r1 + s * r2;
            axes[2][k] = c * r2 - s * r1;
        }
    }
    if (chart->flip_bits & kFlipMirrored)
        for (int k = 0; k < 3; ++k) axes[1][k] = -axes[1][k];
    for (int i = 0; i < 9; ++i) chart->axes_fixed[i] = static_cast<int16_t>(axes[i / 3][i % 3] * 32767.0);
}

static void choose_background(ChartState* chart) {
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    // The daylight sky colour follows the Sun only for an observer standing on the Earth.
    const bool on_earth = chart->observer_body == 3 && !chart->geocentric;
    const double sun_sine = (surface->display_mode & 4) && on_earth ? sun_altitude_sine(chart, chart->chart_jd) : -1.0;
    set_background_colours(surface, chart->inverse_background, chart->background_colour, on_earth, sun_sine);
}

static int draw_layers(ChartState* chart) {
    LayerRun run;
    run.chart = chart;
    run.ground = get_config("GROUND_DRAWING");
    Projection& p = chart->projection;
    prepare_projection(&p);
    // The sky box in 1e-5 degree with the true right ascension, lower values first.
    const double box_a[2] = {p.box_ra_min, p.box_dec_min};
    const double box_b[2] = {p.box_ra_max, p.box_dec_max};
    int a[2], b[2];
    radec_to_units(a, box_a);
    radec_to_units(b, box_b);
    run.lo = {std::min(a[0], b[0]), std::min(a[1], b[1])};
    run.hi = {std::max(a[0], b[0]), std::max(a[1], b[1])};
    run.box_lo[0] = run.lo.ra;
    run.box_lo[1] = run.lo.dec;
    run.box_hi[0] = run.hi.ra;
    run.box_hi[1] = run.hi.dec;

    DrawSurface* surface = chart->surface;
    if (surface) surface->star_colour = chart->colour_scheme != 0 && surface->colour_count != 2;
    if (!run_stage(LayerStage::FixedSky, run)) return 0;
    if (surface) surface->star_colour = 0;

    if (!chart->wrap_pass) {
        if (p.box_ra_max > kTwoPi - kArcsecToRad && p.centre_ra < kTwoPi + kArcsecToRad)
            draw_shifted_pass(chart, -kTwoPi);
        if (p.box_ra_min < kArcsecToRad && p.centre_ra >= -kArcsecToRad) draw_shifted_pass(chart, kTwoPi);
    }
    return 0;
}

int redraw_chart(ChartState* chart) {
    DrawSurface* surface = chart->surface;
    Projection& p = chart->projection;
    compact_memory();
    // The layers draw with the faint limit held to what the catalogues reach (tenths of a
    // magnitude); the chart keeps its own, and so does the back-history file written below.
    const int own_faint_limit = chart->faint_limit_x10;
    chart->faint_limit_x10 = drawn_faint_limit_x10(chart);
    chart->field_width = field_width_of_level(chart, chart->zoom_level);
    chart->bright_limit = get_config("BRIGHT_LIMIT")[0]
                              ? chart->faint_limit_x10 - (surface ? surface->star_size_count : 0)
                              : -1000;
    const bool drawing = drawing_pass(chart);
    if (drawing && surface) {
        build_star_sizes(surface);
        if (surface->ps_file)
            chart->symbol_size_px = static_cast<int>(chart->symbol_size * 6);
        else if (surface->output_kind == 1)
            chart->symbol_size_px = static_cast<int>(chart->symbol_size * std::max(chart->dpi_across, chart->dpi_down) / 100);
        else
            chart->symbol_size_px = static_cast<int>(chart->symbol_size);
        if ((chart->clock_bits & (kClockMode | kClockHoldNow)) == (kClockMode | kClockHoldNow)) chart->chart_jd = clock_jd();
        reserve_legend_rectangles(chart);
        load_palette(chart);
        choose_background(chart);
        surface->star_colour = chart->colour_scheme;
        set_pen_colour(surface, -2);
        surface->star_colour = 0;
        if (on_screen(surface)) fill_rect(surface, 0, 0, surface->width, surface->height, surface->background);
        if (!surface->ps_file && surface->dc) surface->dc->set_background_colour(surface->background);
    }
    normalise_centre(p);
    prepare_frame(chart, drawing);

    // The bodies are computed afresh for every redraw: a body's light time is taken from its
    // distance, and a distance left by an earlier draw (of another pass or moment) would
    // move the Moon's disc by a fraction of a pixel from one page to the next.
    forget_body_times();
    compute_all_bodies(chart, chart->bodies_jd);
    draw_layers(chart);
    compact_memory();

    LayerRun run;
    run.chart = chart;
    run.own_faint_limit = own_faint_limit;
    if (!chart->earth_map) {
        run.clock_xor = (chart->clock_bits & kClockMode) && chart->followed_object == 0;
        if (surface && on_screen(surface) && chart->followed_object == 0) surface->pass_bits = 3;
        run_stage(LayerStage::Moving, run);
        if (surface) surface->pass_bits = 0;
    }
    run_stage(LayerStage::Finish, run);
    if (surface) draw_text(surface, "", 0, 0, -1);
    if (drawing && surface) {
        set_pen_colour(surface, -1);
        free_star_sizes(surface);
        // Pixels still waiting in the batch are drawn, then the batch is given back.
        plot_pixel(surface, 0, 0, -1);
        plot_pixel(surface, 0, 0, -2);
    } else if (!chart->earth_map) {
        const double position[2] = {chart->found.ra, chart->found.dec};
        remember_selection(chart, chart->found.kind, chart->found.number, position);
    }
    build_tile_grid(nullptr, nullptr, &p);  // frees the fast-projection grid
    compact_memory();
    if (check_heap_counts() != 0) report_blocks();
    chart->faint_limit_x10 = own_faint_limit;
    return 0;
}

int list_objects_run(ChartState* chart, int list_kind, int count_flag) {
    // The list replaces "remarks.txt" only when all of it was written (a full disc leaves
    // the old list and answers -1).
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, "remarks.txt");
    if (!f) return -1;
    chart->list_file = f;
    bool ok = !count_flag || std::fputs("00000\n", f) >= 0;
    chart->list_counter = 0;
    chart->list_kind = list_kind;
    chart->pass_mode = Pass::kPick;
    redraw_chart(chart);
    chart->pass_mode = Pass::kDraw;
    chart->list_file = nullptr;
    if (count_flag)
        ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fprintf(f, "%05d", chart->list_counter) == 5;
    if (!ok) {
        abandon_rewrite(rewrite);
        report_write_failure("remarks.txt", rewrite_error());
        return -1;
    }
    const int written = finish_rewrite(rewrite);
    // The object texts written before are no longer in the file.
    if (written == 0) note_remarks_changed();
    else report_write_failure("remarks.txt", rewrite_error());
    return written;
}

int write_postscript(ChartState* chart, const char* file_name) {
    DrawSurface* surface = chart->surface;
    if (!surface) return -1;
    // The page replaces the file only when all of it was written.
    // A page that cannot be written is said by the caller, with its own text.
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, file_name, true);
    if (!out) return -1;
    const bool landscape = chart->height_px < chart->width_px;
    // What the page changes on the surface and chart, to be put back afterwards.
    const int glyph_w = surface->glyph_width, glyph_h = surface->glyph_height;
    const int char_w = surface->char_width, char_h = surface->char_height;
    const int colours = surface->colour_count, direct = surface->rgb_direct;
    const int width = chart->width_px, height = chart->height_px;
    surface->char_width = 60;
    surface->char_height = 100;
    surface->glyph_width = 60;
    surface->glyph_height = 100;

    int page_w = (900 - chart->margins[2] - chart->margins[0]) * 6;
    int page_h = (1150 - chart->margins[1] - chart->margins[3]) * 6;
    if (landscape) {
        page_w += 1500;
        page_h -= 1500;
    }
    set_chart_size(chart, page_w, page_h);

    if (FILE* header = open_local_copy("text\\header.ps", "!rb")) {
        char line[100];
        bool past_begin = false;
        while (read_trimmed_line(line, sizeof line, header)) {
            if (!past_begin && std::strncmp(line, "BEGIN", 5) == 0) {
                std::fprintf(out, "/xclip %d def\n/yclip %d def\n", chart->width_px, chart->height_px);
                std::fprintf(out, "/xoff %d def\n/yoff %d def\n", chart->margins[0] * 6 - 300,
                             chart->margins[3] * 6 - 300);
                past_begin = true;
                continue;
            }
            // A landscape page is a page turned on the paper (its width and height swapped by
            // the prologue): the box of its marks is the portrait box with x and y swapped.
            int box[4];
            if (landscape && std::strncmp(line, "%%BoundingBox:", 14) == 0 &&
                std::sscanf(line + 14, "%d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4) {
                std::fprintf(out, "%%%%BoundingBox: %d %d %d %d\n", box[1], box[0], box[3], box[2]);
                continue;
            }
            std::fprintf(out, "%s\n", line);
        }
        std::fclose(header);
        if (!past_begin) {
            std::fprintf(out, "/xclip %d def\n/yclip %d def\n", chart->width_px, chart->height_px);
            std::fprintf(out, "/xoff %d def\n/yoff %d def\n", chart->margins[0] * 6 - 300, chart->margins[3] * 6 - 300);
        }
    } else {
        std::fprintf(out, "/xclip %d def\n/yclip %d def\n", chart->width_px, chart->height_px);
        std::fprintf(out, "/xoff %d def\n/yoff %d def\n", chart->margins[0] * 6 - 300, chart->margins[3] * 6 - 300);
    }
    surface->ps_file = out;
    std::fputs(landscape ? "landscape\n" : "portrait\n", out);
    surface->font_class = 1;
    surface->output_kind = 1;
    if (surface->display_mode == 1 || (surface->display_mode & 4)) {
        surface->colour_count = 256;
        surface->rgb_direct = 1;
    } else {
        surface->colour_count = 2;
        surface->rgb_direct = 0;
    }
    redraw_chart(chart);
    surface->output_kind = 0;
    surface->font_class = 0;
    surface->ps_file = nullptr;
    std::fputs("stroke\nshowpage\n", out);
    const int written = finish_rewrite(rewrite);

    set_chart_size(chart, width, height);
    // The projection holds the page's geometry until the next pass: put the chart's own back.
    prepare_chart_geometry(chart);
    surface->glyph_width = glyph_w;
    surface->glyph_height = glyph_h;
    surface->char_width = char_w;
    surface->char_height = char_h;
    surface->colour_count = colours;
    surface->rgb_direct = direct;
    choose_background(chart);
    return written;
}
