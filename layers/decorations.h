// What is drawn around and over a finished chart: the border, the centre rings, the eyepiece
// field circles, the CCD camera frame with its secondary (guider) chips and the image laid
// into it ("ccdimage.dat"), the cross-hair, the list of overlay files and the shadow cone of
// the Earth or the Moon. The redraw driver calls them; each handles the drawing pass and the
// pick pass (the nearest decoration fills the chart's FoundObject with kind 10016).
//
// Conventions: positions are engine pairs (minus RA, dec) in radians; pixel rows count
// downwards from the top; the pick cursor is (found.cursor_x, chart height - found.cursor_y).
#pragma once

struct ChartState;

// Border, centre rings, field circles, CCD frame, cross-hair, in that order. Returns 0.
int draw_decorations(ChartState* chart);

// The CCD frame, the chips of GUIDER_CHIP, their pixel grids and the chip annulus.
void draw_ccd_frames(ChartState* chart);

// The image-list kind of a bitmap: 5 for a 24-bit bitmap, else 2. planes_and_bits is the
// 32-bit word of the bitmap info header that holds the planes (low half) and the bit count
// (high half).
int bitmap_list_kind(unsigned planes_and_bits);

// One parsed GUIDER_CHIP entry: offsets and sizes in units of the frame's width and height.
struct GuiderChip {
    double dx, dy; // chip centre from the frame centre
    double w, h;   // chip size (1.0 and 1.0 when not given)
    int nx, ny;    // pixel columns and rows (1 and 1 when not given)
};
// Parses up to max_chips entries of a GUIDER_CHIP text ("dx,dy[,w,h,nx,ny];..."). An entry
// that does not read as numbers ends the list. Returns the entries read.
int parse_guider_chips(const char* text, GuiderChip* chips, int max_chips);

// Draws the overlay files that the list file marks (or the forced current one). Returns 0.
int draw_overlay_list(ChartState* chart, const char* list_file);

// The shadow cone of the observer body at the distance of the shadowed object.
void draw_shadow_cone(ChartState* chart);

// The geometry the cone is drawn from, gathered from the body table by draw_shadow_cone.
struct ShadowConeInput {
    double object_distance;    // d: AU from the observer body to the shadowed object
    double body_position[3];   // heliocentric J2000 equatorial position of the observer body, AU
    double observer_offset[3]; // observer from the centre of its body, AU
    double body_radius_m;      // equatorial radius of the observer body, metres
    double sun_radius_m;       // the Sun's radius, metres
};
// Draws the umbra and penumbra circles of the cone (pen 0xFF00FF) as seen by the observer.
void draw_shadow_cone_from(ChartState* chart, const ShadowConeInput& input);
