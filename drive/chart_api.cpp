// The chart API entry points: slot check, allocation policy, device-context binding, abort
// reset, pen and font bracketing around each engine operation.
#include "drive/chart_api.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "commands/actions.h"
#include "drive/animation.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "layers/decorations.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/chart/frames.h"
#include "layers/grids.h"
#include "engine/core/heap.h"
#include "commands/help_links.h"
#include "layers/horizon.h"
#include "layers/legend.h"
#include "commands/menu_texts.h"
#include "engine/core/name_lists.h"
#include "engine/chart/params.h"
#include "catalogs/user_overlays.h"
#include "solar/closest_approach.h"
#include "info/ephemeris_generator.h"
#include "solar/comet_layer.h"
#include "solar/satellite_lists.h"
#include "solar/planet_discs.h"
#include "solar/orbit_elements.h"
#include "solar/satellite_state.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "info/distance_text.h"
#include "info/object_search.h"
#include "info/object_remarks.h"
#include "info/pick_description.h"
#include "platform/gdi.h"
#include "solar/body_table.h"
#include "telescope/alignment.h"
#include "telescope/lx200_text.h"
#include "telescope/scope_program.h"
#include "telescope/scope_read.h"
#include "engine/chart/chart_bits.h"

namespace {

// Puts a set of entry points that name a chart by its slot number in front of the engine. A slot
// is looked up with chart_at, and a slot without a chart yields a failure value. EntryScope then
// prepares the surface, allocation handler and abort latch and undoes its marks at the end, while
// served_or turns a failed allocation into the failure value. redraw_guard is the state shared
// between calls: api_redraw raises it through RedrawGuard, a second api_redraw is refused while it
// is up, and the coordinate conversions then leave the chart geometry alone.
bool redraw_guard = false;

// The marks are separate bits joined with |. Those for the context, pen and fonts act on the
// chart's surface and do nothing on a chart without one; MARK_N and MARK_A work either way.
enum EntryMarks : unsigned {
    MARK_N = 1,  // engine allocation policy for the call
    MARK_D = 2,  // the caller's device context is bound for the call
    MARK_C = 4,  // no device context: cleared before the work
    MARK_A = 8,  // abort latch reset
    MARK_P = 16, // default pen before, saved pen after
    MARK_F = 32, // text fonts released after
};

// Brackets one entry point's work by its marks; the destructor undoes on every path.
class EntryScope {
  public:
    // The context is bound before the default pen is selected, so the pen is set with the caller's
    // context already on the surface. The destructor goes in the opposite order for the same
    // reason.
    EntryScope(ChartState* chart, unsigned marks, DeviceContext* dc = nullptr)
        : chart_(chart), marks_(marks) {
        // The handler is global to the program, so the one in force is kept and put back at the
        // end. A nested scope then hands back to the outer scope's handler.
        if (marks & MARK_N) previous_handler_ = std::set_new_handler(engine_new_handler);
        DrawSurface* s = chart->surface;
        if (s && (marks & MARK_D)) s->dc = dc;
        if (s && (marks & MARK_C)) s->dc = nullptr;
        if (marks & MARK_A) abort_requested(nullptr);
        if (s && (marks & MARK_P)) set_palette_pen(s, COLOUR_DEFAULT_PEN);
    }
    // Pen and fonts are dealt with while the context is still bound; unbinding first would leave
    // both calls without it. The surface is read from the chart again, so one that the work
    // replaced or dropped is seen as it now is. The context ends as null, not as the value it had
    // before the call.
    ~EntryScope() {
        DrawSurface* s = chart_->surface;
        if (s && (marks_ & MARK_P)) set_palette_pen(s, COLOUR_RESTORE_PEN);
        if (s && (marks_ & MARK_F)) draw_text(s, "", 0, 0, -1);
        if (s && (marks_ & MARK_D)) s->dc = nullptr;
        if (marks_ & MARK_N) std::set_new_handler(previous_handler_);
    }
    // A copy would run the destructor's steps a second time, so copying is ruled out.
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

  private:
    ChartState* chart_;
    unsigned marks_;
    std::new_handler previous_handler_ = nullptr;
};

// Runs the work of an entry point under the engine's allocation policy: an allocation that
// cannot be served ends the call with the entry point's failure value instead of the
// program. The work's own scope has undone its marks by the time the failure is returned.
template <class Failure, class Work>
auto served_or(Failure failure, Work&& work) -> decltype(work()) {
    // Only std::bad_alloc becomes the failure value; another exception passes on to the caller.
    // The return type is taken from the work, which is why nullptr can serve as the failure of a
    // call that returns char**.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

// Sets a value for the length of a call and puts the old one back however the call ends.
template <class T>
class Restore {
  public:
    // The old value is saved in the initialiser list, before the body overwrites it. The object
    // keeps a reference, so the place must outlive it.
    Restore(T& place, T value) : place_(place), saved_(place) { place_ = value; }
    ~Restore() { place_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    T& place_;
    T saved_;
};

// Holds the redraw guard for the length of one redraw, whichever way it ends.
class RedrawGuard {
  public:
    // The end sets the guard to false, not to an earlier value, so two of these must not be
    // nested. api_redraw keeps to that by refusing to start while the guard is up.
    RedrawGuard() { redraw_guard = true; }
    ~RedrawGuard() { redraw_guard = false; }
    RedrawGuard(const RedrawGuard&) = delete;
    RedrawGuard& operator=(const RedrawGuard&) = delete;
};

// Copies at most `limit` characters of a caller's text (null = empty).
std::string bounded_copy(const char* text, size_t limit) {
    // strnlen stops at the limit, so the caller's text is not read beyond it. With a limit of 259,
    // a text of 300 characters comes back as its first 259.
    if (!text) return std::string();
    size_t n = strnlen(text, limit);
    return std::string(text, n);
}

// Font size for a text height: 0 below 12, 2 from 24 on, else 1.
int font_size_for_height(int text_height) {
    // Heights 11, 12, 23 and 24 give sizes 0, 1, 1 and 2.
    if (text_height < 12) return 0;
    if (text_height >= 24) return 2;
    return 1;
}

// Font class of the surface for an API font size.
int font_class_of_size(int size) {
    // Sizes 0, 1 and 2 become classes 0, 2 and 3; class 1 does not come out of this.
    return size == 0 ? 0 : size + 1;
}

// A negative size means choose by the surface's character height, and a size above 2 counts as 2.
// The result is 0 in all cases, also when the font could not be loaded, so the caller cannot tell
// from it whether the font changed.
int set_font_size(ChartState* c, int size) {
    DrawSurface* s = c->surface;
    if (!s) return 0;
    if (size < 0) size = font_size_for_height(s->char_height);
    if (size > 2) size = 2;
    int wanted_class = font_class_of_size(size);
    // api_redraw comes through here at each redraw, so a font that already fits is kept instead of
    // being loaded again.
    if (s->bitmap_font && s->font_class == wanted_class) return 0;
    // A writable array, because its third letter is replaced: size 0 loads "bitfont", sizes 1 and
    // 2 both load "bigfont". Those two differ in the font class and the glyph cell set below.
    char name[] = "bizfont";
    name[2] = size == 0 ? 't' : 'g';
    uint8_t* font = load_bitmap_font(name);
    if (!font) return 0; // keep the font we have
    // The old font is freed after the new one has loaded, so a failed load leaves the surface with
    // a usable font.
    free_bitmap_font(s->bitmap_font);
    s->bitmap_font = font;
    s->font_class = wanted_class;
    // The cell doubles with each size: 8 by 16 for size 0, 16 by 32 for size 1 and 32 by 64 for
    // size 2.
    s->glyph_width = 8 << size;
    s->glyph_height = 16 << size;
    return 0;
}

} // namespace

bool redraw_in_progress() {
    return redraw_guard;
}

// ---- lifecycle --------------------------------------------------------------------------

int api_load_settings(int slot, const char* file_name) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        // A null file name reaches the reader as an empty text.
        std::string name = bounded_copy(file_name, 259);
        return read_chart_settings(c, name.c_str());
    });
}

int api_save_settings(int slot, const char* file_name, const char* chart_name) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        std::string name = bounded_copy(file_name, 259);
        std::string title = bounded_copy(chart_name, 259);
        // A null chart name is passed on as null and not as an empty text, so the writer can tell
        // "no name given" from "an empty name".
        return write_chart_settings(c, name.c_str(), chart_name ? title.c_str() : nullptr);
    });
}

// ---- drawing ----------------------------------------------------------------------------

int api_redraw(int slot, DeviceContext* dc) {
    ChartState* c = chart_at(slot);
    // A redraw asked for while one is running, for instance from code the redraw itself calls, is
    // turned away here before the scope could rebind the surface's context.
    if (!c || redraw_guard) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_A, dc);
        RedrawGuard guard;
        if (c->surface) draw_text(c->surface, "", 0, 0, -2);
        // The font is fitted to the current character height before drawing, which replaces a size
        // chosen earlier through api_set_font_size.
        set_font_size(c, -1);
        return redraw_chart(c);
    });
}

// A negative size selects by character height. The choice holds until the next api_redraw or
// api_add_drawing, as both choose the size again.
int api_set_font_size(int slot, int size) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        return set_font_size(c, size);
    });
}

// Gives -1 when the legend feature is switched off or the chart has no surface, so a caller must
// not read -1 as a drawing error alone.
int api_draw_legend(int slot, DeviceContext* dc, const double position[2], double level) {
    ChartState* c = chart_at(slot);
    if (!c || !(c->feature_bits & kFeatureLegend) || !c->surface) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_F, dc);
        DrawSurface* s = c->surface;
        if (dc) dc->set_background_colour(s->background);
        // Text is made opaque for the legend, so that it is drawn with the background colour set
        // just above. The chart's own setting returns when the call ends, even through a failed
        // allocation.
        Restore<int> transparent(s->text_transparent, 0);
        draw_legend(c, position, level);
        return 0;
    });
}

int api_draw_text(int slot, DeviceContext* dc, const char* text, int x, int y, int colour,
                  int background_mode) {
    ChartState* c = chart_at(slot);
    if (!c || !c->surface) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_F, dc);
        DrawSurface* s = c->surface;
        // The text is cut at 179 characters, and a null text is drawn as an empty one.
        std::string t = bounded_copy(text, 179);
        // The surface counts as output kind 2 for this one text and gets its own kind back
        // afterwards. The text background, by contrast, is set to 0 after the drawing, whatever it
        // was before.
        Restore<int> kind(s->output_kind, 2);
        set_text_background(s, background_mode);
        draw_text(s, t.c_str(), x, y, colour);
        set_text_background(s, 0);
        return 0;
    });
}

int api_draw_text_palette(int slot, DeviceContext* dc, const char* text, int x, int y,
                          int palette_index, int background_mode) {
    if (!chart_at(slot)) return -1;
    // An index below 0, or at kPaletteSize and above, draws in colour 0 and is not treated as an
    // error.
    int colour =
        (palette_index >= 0 && palette_index < kPaletteSize) ? palette_entries()[palette_index] : 0;
    return api_draw_text(slot, dc, text, x, y, colour, background_mode);
}

int api_animate_step(int slot, DeviceContext* dc) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_A | MARK_P | MARK_F, dc);
        // The step's result is dropped, so 0 also comes back when clock mode is off or the step
        // stayed below the clock tolerance and nothing was drawn.
        animate_step(c);
        return 0;
    });
}

int api_draw_ccd_frames(int slot, DeviceContext* dc) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_A | MARK_P, dc);
        draw_ccd_frames(c);
        return 0;
    });
}

int api_toggle_crosshair(int slot, DeviceContext* dc, int draw_only) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_A | MARK_P, dc);
        // The feature bit is flipped before the drawing call. With draw_only the bit stays as it
        // is and the last argument is -2 in place of -1, which tells the drawing code which case
        // it has.
        if (!draw_only) c->feature_bits ^= kFeatureCrossHair;
        draw_crosshair(c, -1, draw_only ? -2 : -1);
        return 0;
    });
}

int api_draw_scope_marker(int slot, DeviceContext* dc, int mode) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    EntryScope scope(c, MARK_D | MARK_A | MARK_P, dc);
    return draw_scope_marker(c, mode);
}

int api_add_drawing(int slot, const short points[4], const char* text, DeviceContext* dc) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_D | MARK_A | MARK_P | MARK_F, dc);
        // The current overlay's list entry names its file in its first 12 characters.
        c->current_overlay_file[0] = 0;
        char** list = nullptr;
        int count = 0;
        list = load_name_list("overlays.nam", 0, 12, &count);
        if (list) {
            // The index is checked against the list as loaded now. With no list, or an index
            // outside it, the file name stays empty as cleared above.
            if (c->current_overlay >= 0 && c->current_overlay < count) {
                strncpy(c->current_overlay_file, list[c->current_overlay], 12);
                // strncpy writes no end mark when the entry fills all 12 characters, so it is set
                // by hand; the field needs room for 13.
                c->current_overlay_file[12] = 0;
            }
            // The name has been copied out by now. One free releases the whole list, so no pointer
            // into it may be kept.
            TRACKED_FREE(list);
        }
        set_font_size(c, -1);
        if (c->surface) draw_text(c->surface, "", 0, 0, -2);
        int pts[4] = {points[0], points[1], points[2], points[3]};
        add_user_drawing(c, pts, text);
        return 0;
    });
}

int api_write_postscript(int slot, const char* file_name) {
    ChartState* c = chart_at(slot);
    if (!c) return 0;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_C | MARK_A);
        std::string name = bounded_copy(file_name, 259);
        return write_postscript(c, name.c_str());
    });
}

int api_reload_palette(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    load_palette(c);
    return 0;
}

// ---- coordinates, view and time ---------------------------------------------------------

// Pixel y from the top = height - chart-plane y.
// Both conversions answer for the chart as it stands, also when it changed (a new centre,
// level or size, a page written) since it was last drawn; inside a redraw the pass's own
// geometry stands.
int api_sky_to_screen(int slot, double out_pixel[2], const double position[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    if (!redraw_guard) prepare_chart_geometry(c);
    int status = project_point(&c->projection, out_pixel, position);
    // With a height of 600, a chart-plane y of 200 becomes pixel y 400. The flip is made whatever
    // the status is, so the caller must look at the status before using the pixel.
    out_pixel[1] = c->height_px - out_pixel[1];
    return status;
}

int api_screen_to_sky(int slot, double out_position[2], const double pixel[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    if (!redraw_guard) prepare_chart_geometry(c);
    // The reverse of the flip in api_sky_to_screen: pixel y 400 at height 600 goes back to plane y
    // 200.
    const double plane[2] = {pixel[0], c->height_px - pixel[1]};
    return unproject_point(&c->projection, out_position, plane);
}

// Frame 0: a pixel (x, y from the top). Frames 1..5: an engine position (minus RA, dec in
// radians) in that frame, turned into the chart's input frame, which the centre is kept in.
int api_set_centre(int slot, const double position[2], int frame) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    if (frame != 0) return set_centre_from_frame(c, position, frame);
    double centre[2] = {position[0], position[1]};
    // The pixel is read against the centre the chart has now; the centre must not be changed until
    // this conversion is done.
    const int status = api_screen_to_sky(slot, centre, position);
    c->projection.centre_ra = centre[0];
    c->projection.centre_dec = centre[1];
    return status;
}

// Mode 0: the centre as kept (chart input frame); 1..5: converted into that frame.
int api_get_centre(int slot, double out_position[2], int mode) {
    return centre_in_frame(chart_at(slot), out_position, mode);
}

double api_zoom_box(int slot, const int box[4], int out_box[4]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    return zoom_box_level(c, box, out_box);
}

int api_set_zoom_level(int slot, double level, int mode) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return set_zoom_level(c, level, mode);
}

int api_legend_item_at(int slot, int x, int y, int out_rect[4]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    EntryScope scope(c, MARK_C);
    // legend_item_at gets a rectangle of its own to fill, so out_rect may be null when the caller
    // wants just the item.
    int rect[4];
    int item = legend_item_at(c, x, y, rect);
    if (out_rect) memcpy(out_rect, rect, sizeof rect);
    return item;
}

// Moves the chart time on and recentres on the followed object, without drawing. Returns 1 after a
// step and 0, with the time unchanged, when nothing is followed. In followed_object, 999 is the
// satellite, another positive n is body n - 1, -1 is the current small body and -2 holds the
// centre's place in frame 2.
int api_time_step(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        int followed = c->followed_object;
        if (followed == 0) return 0;
        double held[2] = {0, 0};
        // The centre is turned into frame 2 while chart_jd still has the old time, and turned back
        // further down at the new time. Doing both at one time would simply return the old centre.
        if (followed == -2) {
            const double centre[2] = {c->projection.centre_ra, c->projection.centre_dec};
            convert_frame(c, held, centre, 2);
        }
        // In clock mode the time jumps to the present; otherwise the step is added in days, so
        // 2451545.0 with a step of 0.5 becomes 2451545.5. A negative step runs backwards.
        double jd = (c->clock_bits & kClockHoldNow) ? clock_jd() : c->chart_jd + c->animation_step;
        c->chart_jd = jd;
        double pos[2];
        if (followed > 0) {
            bool have = true;
            if (followed == 999) {
                have = satellite_sky_position(c, jd, pos) == 0;
            } else {
                apparent_body_position(c, followed - 1, jd, pos);
            }
            // When no position is found the centre stays where it was, but the time has already
            // moved and the call still returns 1.
            if (have) {
                c->projection.centre_ra = pos[0];
                c->projection.centre_dec = pos[1];
            }
        } else if (followed == -1) {
            // The bodies are computed for the new time before the small body's position is asked
            // for; keep this order.
            compute_all_bodies(c, jd);
            if (current_small_body_position(c, jd, pos) == 0) {
                c->projection.centre_ra = pos[0];
                c->projection.centre_dec = pos[1];
            }
        } else if (followed == -2) {
            convert_frame(c, pos, held, -2);
            c->projection.centre_ra = pos[0];
            c->projection.centre_dec = pos[1];
        }
        return 1;
    });
}

double api_clock_jd(int slot) {
    if (!chart_at(slot)) return -1.0;
    return clock_jd();
}

// time_to_zone takes the zone from the chart, so the wanted code is put there for the one call and
// the chart's own is put back. The chart's time is not touched.
double api_time_to_scale(int slot, double jd, double zone_code) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    double saved = c->zone_code;
    c->zone_code = zone_code;
    double t = time_to_zone(c, jd);
    c->zone_code = saved;
    return t;
}

// The opposite direction of api_time_to_scale, with the same short exchange of the zone code.
double api_time_from_scale(int slot, double jd, double zone_code) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    double saved = c->zone_code;
    c->zone_code = zone_code;
    double t = time_from_zone(c, jd);
    c->zone_code = saved;
    return t;
}

double api_get_epoch_year(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    return chart_epoch_year(c);
}

int api_mean_from_apparent(int slot, double out[2], const double position[2], double jd) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    mean_from_apparent(c, out, position, jd);
    return 0;
}

int api_apparent_place(int slot, double out[2], const double position[2], double jd) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    double mean[2] = {position[0], position[1]};
    apparent_place(c, out, mean, nullptr, jd);
    return 0;
}

double api_separation(int slot, double jd) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    return pair_distance(c, jd);
}

int api_distance_text(int slot, const double a[2], const double b[2], char* out) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return format_distance_text(c, a, b, out);
}

int api_body_at_cursor(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return body_in_view(c);
}

// The buffer must hold at least 160 bytes, the size chart_caption works to. With an empty slot it
// is left unwritten.
int api_chart_caption(int slot, char* out) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return chart_caption(c, out);
}

// ---- grids --------------------------------------------------------------------------------

// Numbers 4..6 address records 5..7: record 4 has no API number.
double api_get_grid(int slot, int number, ApiGridRecord* out) {
    ChartState* c = chart_at(slot);
    if (!c || !out) return 0.0;
    // Number 3 stays record 3, 4 becomes 5 and 6 becomes 7. The record index, not the API number,
    // goes into out->number, which is the form api_set_grid expects back.
    int record = number >= 4 ? number + 1 : number;
    out->number = record;
    if (record < 0 || record >= kGridCount) return 0.0;
    const GridSpec& g = c->grids[record];
    out->settings[0] = g.epoch_code;
    out->settings[1] = g.system;
    out->settings[2] = g.kind;
    out->settings[3] = g.auto_step;
    out->settings[4] = g.colour;
    const double steps[2] = {g.ra_step, g.dec_step};
    // The stored steps are matched to the nearest pair for the grid's system, so the numbers given
    // out can differ slightly from what is stored.
    nearest_grid_step(steps, g.system, &out->steps[0], &out->steps[1]);
    // The record has no place for the epoch, so it travels as the result here and as a separate
    // argument in api_set_grid.
    return g.epoch;
}

int api_set_grid(int slot, const ApiGridRecord* record, double epoch) {
    ChartState* c = chart_at(slot);
    if (!c || !record) return -1;
    // The number is a record index and is not shifted as in api_get_grid. The result -2 marks a
    // number out of range, -1 a missing chart or record.
    if (record->number < 0 || record->number >= kGridCount) return -2;
    GridSpec& g = c->grids[record->number];
    g.epoch_code = record->settings[0];
    g.system = record->settings[1];
    g.kind = record->settings[2];
    g.auto_step = record->settings[3];
    g.colour = record->settings[4];
    // The steps are read by the grid's system, so the new system has to be stored before this
    // call.
    time_step_value(&g, g.system, record->steps[0], record->steps[1]);
    g.epoch = epoch;
    return 0;
}

// Changes the two steps and keeps the rest of the grid; they are read in the system the grid
// already has. As in api_set_grid, number 4 means record 4.
int api_set_grid_step(int slot, int number, const int steps[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    if (number < 0 || number >= kGridCount) return -2;
    GridSpec& g = c->grids[number];
    time_step_value(&g, g.system, steps[0], steps[1]);
    return 0;
}

int api_grid_spacing(int slot, int number, int out_steps[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    if (number < 0 || number >= kGridCount) return -2;
    return prepare_grid_spacing(c, number, &out_steps[0], &out_steps[1]);
}

double api_grid_spacing_px(int slot, int number) {
    ChartState* c = chart_at(slot);
    if (!c) return -1.0;
    if (number < 0 || number >= kGridCount) return -1.0;
    return grid_spacing_px(c, number);
}

int api_feature_enabled(int slot, int feature) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return marks_feature_enabled(c, feature);
}

// ---- objects, information and lists ------------------------------------------------------

int api_identify_object(int slot, const double point[2], int point_is_sky, char* out_text,
                        int next_object) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        // Picking is a redraw in pass mode kPick with no device context: the cursor and the floor
        // are set, redraw_chart looks for the object, and describe_picked_object turns the result
        // into text.
        EntryScope scope(c, MARK_N | MARK_C | MARK_A);
        double pixel[2] = {point[0], point[1]};
        if (point_is_sky) {
            // The sky position of a clicked pixel comes back a rounding error either side of
            // it (339.00000000000006); taken down to whole pixels from there, the pick looked
            // one row or column away from the click.
            api_sky_to_screen(slot, pixel, point);
            // The small addition catches values just short of a whole pixel: 338.9999999 becomes
            // 339.0000009 and goes down to 339, where a plain floor would give 338.
            for (double& v : pixel)
                v = std::floor(v + 1e-6);
        }
        FoundObject& f = c->found;
        if (next_object) {
            // Asking for the next object keeps the cursor of the earlier pick and ignores the new
            // point. The floor goes just above the last best value, so the object already reported
            // is not taken again.
            c->pick_floor = c->pick_best + 0.000001;
        } else {
            f.cursor_x = int16_t(int(pixel[0]));
            // The cursor is kept in chart-plane direction, y upwards, so the pixel's y is flipped
            // back: 400 at height 600 is stored as 200.
            f.cursor_y = int16_t(int(c->height_px - pixel[1]));
            c->pick_floor = 0.0;
        }
        // The fields are reset so that nothing from an earlier pick can pass for this one's
        // result.
        f.found_x = 100;
        f.found_y = 100;
        strcpy(f.text, "Rubbish");
        f.detail = -1;
        // The pass mode returns to its former value when the work ends, also after a failed
        // allocation; otherwise later redraws would go on picking.
        Restore<Pass> picking(c->pass_mode, Pass::kPick);
        abort_requested(nullptr);
        redraw_chart(c);
        char* block = static_cast<char*>(MUST_CALLOC(400));
        describe_picked_object(c, block);
        // Guarantees an end mark within the block, so the copy below is at most 399 characters and
        // the mark. out_text therefore needs 400 bytes.
        block[399] = 0;
        if (out_text) strcpy(out_text, block);
        TRACKED_FREE(block);
        return 0;
    });
}

int api_write_object_info(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_A);
        return write_object_remarks(c);
    });
}

int api_find_object(int slot, int catalogue_class, const char* name, double out_position[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_A);
        std::string text = bounded_copy(name, 255);
        double pos[2] = {0, 0};
        // Class -1 searches by name; another value searches by code within that class.
        int result = catalogue_class == -1 ? find_object_by_name(c, text.c_str(), pos)
                                           : find_object_by_code(c, catalogue_class, text.c_str(), pos);
        // The caller's position is written on success alone, so a failed search leaves the old
        // values in place.
        if (result == 0 && out_position) {
            out_position[0] = pos[0];
            out_position[1] = pos[1];
        }
        return result;
    });
}

int api_list_comets(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_A);
        return list_comets_to_file(c, 999, 19);
    });
}

int api_make_ephemeris(int slot, int mode, int count) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N | MARK_A);
        return generate_ephemeris(c, mode, count);
    });
}

int api_satellite_pass_list(int slot, const char* pattern, double days, double least_altitude,
                            double sun_altitude, double magnitude_limit, int visible_only) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return write_pass_list(c, pattern, days, least_altitude, sun_altitude, magnitude_limit,
                           visible_only);
}

int api_rebuild_asteroids(int slot) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        return rebuild_asteroid_files(c);
    });
}

int api_set_home_body(int slot, int body) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    // chart_caption prefers the site text over the body's name, so a text left from the former
    // place would still be shown for the new body.
    c->site_text[0] = 0;
    return set_observer_body(c, body);
}

int api_edit_overlay_item(int slot, int mode) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        return edit_uov_item(c, mode);
    });
}

char** api_load_name_list(const char* file_name, int column, int width, int* out_count) {
    return served_or(nullptr, [&]() -> char** {
        // There is no chart to hand to EntryScope here, so the allocation policy comes from a
        // scope of its own. The list goes to the caller, who has to release it.
        EngineAllocationScope policy;
        abort_requested(nullptr);
        return load_name_list(file_name, column, width, out_count);
    });
}

// ---- actions, texts and help -------------------------------------------------------------

int api_do_action(int slot, int action, const char* text) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        // The action may write into its text (at least 80 characters; macros read lines into it).
        char copy[400];
        size_t n = text ? strnlen(text, 255) : 0;
        memcpy(copy, text ? text : "", n);
        // At most 255 characters are copied, so at least 145 zero bytes follow: the text is ended,
        // and the action has its room to write.
        memset(copy + n, 0, sizeof copy - n);
        return do_action(c, action, copy);
    });
}

int api_menu_item_text(int slot, char* out, int item) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        return menu_item_text(c, out, item);
    });
}

int api_run_link(int slot, const char* link) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return run_help_link(c, link ? link : "");
}

int api_run_data_link(int slot, const char* link) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    // Differs from api_run_link in the origin handed on, so a caller has to choose between the two
    // by where the link came from.
    return run_help_link_from(c, link ? link : "", LINK_FROM_DATA);
}

const char* api_text(int number) {
    return served_or(nullptr, [&]() -> const char* {
        EngineAllocationScope policy;
        // One buffer serves all calls: the next call overwrites the text, so a caller must copy
        // what it wants to keep. Mapping the characters in this copy leaves the engine's own text
        // as it was. Texts are cut at 599 characters.
        static char mapped[600];
        const char* t = get_text_string(number);
        if (!t) return nullptr;
        strncpy(mapped, t, sizeof mapped - 1);
        mapped[sizeof mapped - 1] = 0;
        map_language_chars(mapped);
        return mapped;
    });
}

int api_add_caption(int slot, const char* text) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        // A null text clears the caption lines; the result is 0 if there was at least one and 679
        // if there was none.
        if (!text) {
            bool had = false;
            for (char*& line : c->caption_lines) {
                if (line) had = true;
                TRACKED_FREE(line);
                // A null pointer marks a line as unused, which is what the search below looks for.
                line = nullptr;
            }
            return had ? 0 : 679;
        }
        for (char*& line : c->caption_lines) {
            if (!line) {
                size_t n = strlen(text);
                // The block is zeroed and one byte longer than the text, so the copy needs no
                // separate end mark. It is released by the clearing branch above.
                line = static_cast<char*>(MUST_CALLOC(n + 1));
                memcpy(line, text, n);
                return 0;
            }
        }
        return 0; // all ten lines in use: the text is not kept
    });
}

// ---- telescope ---------------------------------------------------------------------------

int api_scope_program_read(int slot, int keep_going, double out_position[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        // This call runs the telescope program, whereas api_scope_program_slew just writes a file
        // for it.
        return run_scope_program(c, nullptr, keep_going, out_position);
    });
}

int api_scope_program_slew(int slot, const double target[2], int keep_going) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    // The pad's slew only hands the target over; the program is not started for it.
    return write_slew_file(c, target, keep_going);
}

int api_write_scope_position(int slot, const double position[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return write_telescope_position_file(c, position);
}

int api_add_alignment_star(int slot, int first_encoder, int second_encoder) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        return add_alignment_star(c, first_encoder, second_encoder);
    });
}

int api_encoder_to_sky(int slot, int first_encoder, int second_encoder, double out[2]) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    return served_or(-1, [&]() -> int {
        EntryScope scope(c, MARK_N);
        // With an empty slot or a failed allocation the result is -1, so test it before using the
        // position in out.
        return encoders_to_sky(c, first_encoder, second_encoder, out);
    });
}

int api_lx200_time_commands(int slot, char* out) {
    ChartState* c = chart_at(slot);
    if (!c) return -1;
    // No length is passed along, so the caller's buffer must be large enough for the whole command
    // text.
    return format_lx200_time(c, out);
}
