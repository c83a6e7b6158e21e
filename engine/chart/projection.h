// The sky projection of a chart: the Projection record (one per chart, embedded in
// ChartState), preparing it before a redraw, projecting sky positions to chart-plane
// coordinates and back for the 17 projection types and the linear whole-Earth mode, the
// sky bounding box of the visible chart, clamped integer pixels and the integer position
// form in units of 1e-5 degree.
//
// Conventions: sky positions are (RA, dec) in radians where RA is MINUS the right
// ascension (it grows westward); on the Earth map the first element is the east longitude.
// Chart-plane coordinates are pixels, x to the right, y upwards from the chart's lower-left
// corner; the pixel row of a chart-plane point is the chart height minus y.
#pragma once

struct ChartState;

// Projection types (engine parameter 82).
enum ProjectionType {
    kProjEquirectangular = 1,
    kProjOrthographic = 2,
    kProjGnomonic = 3,
    kProjStereographic = 4,
    kProjAzimuthalEquidistant = 5,
    kProjSinusoidal = 6,
    kProjMercator = 7,
    kProjMollweide = 8,
    kProjHammer = 9,
    kProjMiller = 10,
    kProjCylindricalEqualArea = 11,
    kProjEquidistantConic = 12,
    kProjLambertConformalConic = 13,
    kProjAlbers = 14,
    kProjPolyconic = 15,
    kProjBonne = 16,
    kProjWinkelTripel = 17,
};
constexpr int kProjectionTypeCount = kProjWinkelTripel; // the types are 1..this

// The azimuthal types, centred on the chart centre and turned about it by the rotation.
constexpr bool is_azimuthal_type(int type) {
    return type >= kProjOrthographic && type <= kProjAzimuthalEquidistant;
}

// All angles radians. Field order is fixed (ChartState embeds the record and the engine
// parameters reach some fields by offset); natural alignment on the 64-bit build.
struct Projection {
    double centre_ra, centre_dec;              // chart centre in the input frame
    double centre_x, centre_y;                 // chart-plane pixel where the centre is drawn
    double view_x0, view_y0, view_x1, view_y1; // visible rectangle: 0, 0, width, height
    double box_ra_min, box_dec_min, box_ra_max, box_dec_max; // sky box of the view
    double scale;        // pixels per radian at the centre; negative turns the chart 180 deg
    double linear_scale; // radians per pixel of the whole-Earth linear mode; 0 = off
    int type;            // 1..17
    int wrapped;         // set by project_point: this point lies across the seam
    int mirrored;        // non-zero: mirrored left-right
    double rotation;     // rotation of the chart plane about the centre
    const double (*frame_matrix)[3]; // optional, applied first to every input position
    const double (*chart_matrix)[3]; // input frame -> chart frame; points at chart_matrix_copy
    double offset_x, offset_y;       // shift that puts the projected centre on centre_x/_y
    double cos_dec0, sin_dec0;       // of rot_centre_dec (1, 0 for Hammer)
    double cos_rot, sin_rot;         // of rotation; sin negated when mirrored
    double type_const_a, type_const_b;
    double last_longitude; // longitude difference of the previous forward call
    double chart_matrix_copy[3][3];
    double rot_centre_ra, rot_centre_dec; // the centre in the chart's frame
    // Derived by prepare_projection for the per-point paths (after the fields above so that
    // their offsets stay as they are).
    double sin_rot_centre_ra, cos_rot_centre_ra;
};

// Sets the derived fields, the centre offsets and the sky box. Returns 0.
int prepare_projection(Projection* p);

// in = (RA, dec) -> out = (x, y) chart plane. Returns 0, or -1 on the far side of an
// azimuthal projection (out is still filled). Updates wrapped and last_longitude.
int project_point(Projection* p, double out[2], const double in[2]);

// The sines and cosines project_point takes of a position (RA, dec): of the declination and
// of the longitude, minus the RA. Kept beside a position that is projected again and again
// (a star at each pan), they spare the projection its trigonometry.
struct PointTrig {
    double sin_dec, cos_dec, sin_lon, cos_lon;
};
void point_trig(const double in[2], PointTrig* out);
// project_point of `in` with its point_trig values: the same result and state, to the bit, for
// every type; the azimuthal types (2..5) take their sines and cosines from `trig` (with a frame
// or chart matrix all of them, without one those of the declination).
int project_point_trig(Projection* p, double out[2], const double in[2], const PointTrig& trig);

// A position kept with its point_trig values, for projecting it again and again.
struct KeptPoint {
    double pos[2]; // (RA, dec)
    PointTrig trig;
};
void keep_point(const double pos[2], KeptPoint* out);

// in = (x, y) chart plane -> out = (RA, dec). Returns 0, or -1 outside the orthographic
// disc (the point is then put on the limb), or when an iterative inverse (polyconic,
// Winkel tripel) does not converge within its step limit or settles on no sky position (a
// point off the map); out then holds the last estimate.
int unproject_point(const Projection* p, double out[2], const double in[2]);

// Status of project_point on the chart's projection; *px = clamp_coord(x),
// *py = clamp_coord(chart height - y), i.e. a pixel row counted downwards.
int sky_to_pixel(ChartState* chart, const double pos[2], int* px, int* py);
// sky_to_pixel through project_point_trig.
int sky_to_pixel_trig(ChartState* chart, const double pos[2], const PointTrig& trig, int* px, int* py);
// sky_to_pixel_trig of n kept points in one pass: pixel (px[i], py[i]) and status[i] of point i,
// each the same as one call gives. Meant for the types without a seam state (2..5 and the
// linear mode), after which the projection's seam state is that of one point.
void sky_to_pixels_kept(ChartState* chart, int n, const KeptPoint* points, int* px, int* py, int* status);
// project_point_trig of n kept points in one pass: chart-plane (xy[2i], xy[2i+1]) and status[i]
// of point i (for the same types).
void project_kept_points(Projection* p, int n, const KeptPoint* points, double* xy, int* status);

// Truncates toward zero and clamps to -32767..32767.
int clamp_coord(double v);

// Integer position form: out[0] = 36000000 - RA in 1e-5 degree (so it holds the true right
// ascension again), out[1] = dec in 1e-5 degree; both truncated toward zero.
void radec_to_units(int out[2], const double in[2]);
void units_to_radec(double out[2], const int in[2]);

// a reduced into -pi..pi.
double wrap_angle(double a);
// a moved by whole turns to within pi of b.
double angle_next_to(double a, double b);

// With a matrix: copied into chart_matrix_copy and chart_matrix points at it; null clears.
int set_second_rotation(Projection* p, const double m[3][3]);

// Converts a position by a 3x3 rotation matrix: RA is negated into the library's longitude,
// rotated (reverse = 0 forward, 1 by the transpose) and negated back. Null copies.
void convert_by_matrix(const double (*m)[3], double out[2], const double in[2], int reverse);
