// Eclipses, occultations and transits of the chart's selected pair of objects: the Besselian
// elements of the event, the search for the next or previous event, the point where the
// shadow axis meets the Earth, local circumstances at any place, the zones and time marks
// on the Earth map and the circumstances at a clicked point of it.
//
// Conventions: times are UT Julian dates; site longitudes here are WEST positive, as the
// engine's sites keep them (the Earth map's longitude, its first sky coordinate, is east
// positive: negate it); latitudes geodetic; lengths on the fundamental plane in Earth radii;
// angles in radians.
#pragma once

#include <string>

struct ChartState;

// One cubic in hours from t0: value(h) = c[0] + c[1] h + c[2] h^2 + c[3] h^3.
struct BesselianCubic {
    double c[4];
};

// The elements of one event (one per chart, from the tracked heap; engine parameter 97).
// The field order binds: the chart-settings file stores the 33 doubles in this order.
struct BesselianElements {
    BesselianCubic x, y;   // the shadow axis on the fundamental plane, Earth radii
    BesselianCubic d, mu;  // declination and Greenwich hour angle of the axis, radians
    BesselianCubic l1, l2; // radii of the penumbral and umbral cones on the plane, Earth radii
    BesselianCubic tan_f1, tan_f2; // tangents of the cone angles
    double t0;             // reference time (UT JD): the pair's least separation
};

// Local circumstances of an event at one site (fields in the order the callers rely on).
struct EclipseCircumstances {
    double longitude, latitude; // site, radians, longitude west positive
    double m;                   // distance from the shadow axis (squared after the full computation)
    double l1, l2;              // penumbral and umbral radius at the site (squared likewise)
    double visibility;          // sine of the altitude of the source; negative: not visible
    double n2;                  // u'^2 + v'^2, (Earth radii per hour)^2
    double u, v;                // the site's offset from the axis on the plane, Earth radii
    double maximum;             // time of maximum, UT JD
    double contacts[4];         // contact times; a contact not visible holds the maximum
    double magnitude_at_maximum; // (L1 - m) / (L1 + L2) at the maximum; 0 where no eclipse is seen
};

// Builds the chart's elements for its selected pair around jd (UT). lenient: the distance
// tests allow 1.1 Earth radii. 0 when there is an event (the elements stay in the chart),
// -1 otherwise (the chart's elements are freed).
int compute_eclipse_elements(ChartState* chart, double jd, int lenient);

// Searches the next (direction 1: the first whose t0 lies after the chart time), previous
// (-1: the last before it) or, from the chart time on including it (0), event of the
// selected pair and sets the chart time to its t0; 0 found, -1 not found
// or aborted (the observer is not on the Earth, a satellite in the pair).
int find_next_eclipse(ChartState* chart, int direction);

// Frees the chart's elements (with the chart and before a settings file is read).
void free_eclipse_elements(ChartState* chart);

// The cubics at jd: x, y, d, mu, l1, l2, tan f1, tan f2 into v[0..7] and the rates of x and y
// per hour into rates[0..1] (may be null).
void evaluate_besselian(const BesselianElements& e, double jd, double v[8], double rates[2]);

// Where the shadow axis meets the Earth at jd: 0 with the west longitude and geodetic
// latitude (either pointer may be null), -1 when it misses the Earth.
int shadow_axis_ground_point(const BesselianElements& e, double jd, double* longitude,
                             double* latitude);

// Fills out for the site out->longitude, out->latitude (set by the caller): the maximum,
// its magnitude and the contacts. Returns 4 with a central phase, else 2 (the second
// contact slot then holds the last contact).
int eclipse_local_circumstances(const BesselianElements& e, EclipseCircumstances* out);

// The Earth-map layer: shades the zones of the chart's event (or, without elements, day and
// twilight) and labels the time marks along the central line.
void draw_eclipse_path(ChartState* chart);

// The text for the cursor point of an Earth map: the position, and with elements the time of
// maximum, the magnitude and the contact times in the chart's zone.
void eclipse_text_at_point(ChartState* chart, std::string& out);
