// The marks-language interpreter: ranges, discs, filled polygons, polylines, shaded
// triangles, ground fill, horizon profiles and inserts, drawn through the chart's projection
// (which has the horizon frame in front of it) or tested against the projection centre.
#include "layers/marks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/heap.h"
#include "layers/horizon.h"
#include "engine/chart/projection.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

// Reads a marks text line by line and acts on the first letter of each line. A shape command takes
// its point lines from the same read position, turns them into radians with the current offsets
// and scale, then either draws them or tests them against the projection centre, depending on the
// pass. Inserts start a nested interpreter on a section of a second text, with offsets and scale
// combined. The read position is shared by reference between the command loop and the shape and
// profile readers, so each must consume its own lines for the next command to be found.
constexpr int kLineSize = 100;      // lines of at most 99 characters
constexpr int kInsertLineSize = 80; // insert names: lines of at most 79 characters
constexpr int kLocalPoints = 10;
constexpr int kMaxShapePoints = 100000; // a count beyond this is a damaged file

// Reads the next line of a text into buf and moves p past it. A line longer than the buffer
// is cut and the rest of it skipped; a control character ends the line the same way.
// Returns false at the end of the text.
bool next_line(const char*& p, char* buf, int size) {
    if (!p || !*p) {
        buf[0] = 0;
        return false;
    }
    const int consumed = copy_text_line(buf, size, p);
    const int n = static_cast<int>(std::strlen(buf));
    p += consumed;
    if (consumed == n) {
        // No line end was consumed: skip whatever is left of this line.
        while (*p && *p != '\n')
            ++p;
        if (*p == '\n') ++p;
    }
    return true;
}

// Colour word of a marks line: red, green and blue 0..63 from character 4 on.
bool line_colour(const char* line, int* colour) {
    // Guards the read at line + 4: a shorter line has no text there, and the colour is left as it
    // was.
    if (std::strlen(line) < 5) return false;
    int r, g, b;
    // Red ends in the lowest byte, and the factor 4 stretches 0..63 to 0..252 in all three bytes
    // at once. For "10 20 30" the sum is 1971210 and the result 0x785028: blue 120, green 80, red
    // 40.
    if (std::sscanf(line + 4, "%d %d %d", &r, &g, &b) != 3) return false;
    *colour = ((b * 256 + g) * 256 + r) * 4;
    return true;
}

// Point storage of one shape: ten points on the stack, more from the heap.
struct ShapePoints {
    // The three pointers start on the object's own arrays, so a copied ShapePoints would point
    // into the original and free its block a second time; keep it as a local that is not copied.
    double local_sky[kLocalPoints][2];
    // One slot more than the other arrays, for the repeated first point that closes a filled
    // polygon.
    int local_pix[kLocalPoints + 1][2];
    int local_colours[kLocalPoints];
    double (*sky)[2] = local_sky;
    int (*pix)[2] = local_pix;
    int* colours = local_colours;
    void* block = nullptr;
    bool reserve(int count) {
        // Counts up to 9 stay in the local arrays; 10 and more go to the heap. For 10 points the
        // block has room for 11.
        if (count < kLocalPoints) return true;
        // One block holds the three arrays one after another, doubles first so that they stay
        // aligned. The extra element leaves room for the closing point.
        const size_t bytes = (count + 1) * (sizeof(double[2]) + sizeof(int[2]) + sizeof(int));
        block = MUST_FMALLOC(bytes);
        if (!block) return false;
        char* b = static_cast<char*>(block);
        sky = reinterpret_cast<double(*)[2]>(b);
        pix = reinterpret_cast<int(*)[2]>(b + (count + 1) * sizeof(double[2]));
        colours = reinterpret_cast<int*>(b + (count + 1) * (sizeof(double[2]) + sizeof(int[2])));
        return true;
    }
    ~ShapePoints() {
        if (block) TRACKED_FREE(block);
    }
};

// State of one run: the chart, the text that holds the insert sections (may be null) and the
// current nesting level. Offsets and scale are passed as arguments, so a nested run cannot disturb
// those of its caller.
struct Interpreter {
    ChartState* chart;
    const char* inserts;
    int depth;

    int run(const char* text, double a, double b, double s);
    int shape(char command, const char* line, const char*& p, double a, double b, double s,
              int colour);
    void profile(const char*& p, double b, int colour);
    int insert(const char* line, double a, double b, double s);
};

// Handles one of 'c', 'f', 'l' and 't', moving p past the point lines it reads. Returns 1 only in
// the hit test, when the centre is inside a disc or filled polygon; drawing, bad input and failed
// allocation all give 0.
int Interpreter::shape(char command, const char* line, const char*& p, double a, double b, double s,
                       int colour) {
    Projection& proj = chart->projection;
    const bool picking = !drawing_pass(chart);
    int count = 1, number = 0;
    // A disc has one point and its line gives only the pen number. The others give the point count
    // and then an optional number, which stays 0 when absent.
    if (command != 'c' && std::sscanf(line + 1, "%d %d", &count, &number) < 1) return 0;
    if (command == 'c') number = std::atoi(line + 1);
    if (count <= 0 || count > kMaxShapePoints) return 0;
    ShapePoints pts;
    if (!pts.reserve(count)) return 0;
    double radius = 0;
    char buf[kLineSize];
    for (int i = 0; i < count; ++i) {
        if (!next_line(p, buf, sizeof buf)) return 0;
        double lon = 0, lat = 0, third = 0;
        unsigned long corner = 0;
        // The third value of a triangle point is a hexadecimal corner colour, 0 when missing; for
        // a disc it is the radius in degrees.
        if (command == 't') {
            if (std::sscanf(buf, "%lf %lf %lx", &lon, &lat, &corner) < 2) return 0;
            pts.colours[i] = static_cast<int>(corner);
        } else if (std::sscanf(buf, "%lf %lf %lf", &lon, &lat, &third) < 2) {
            return 0;
        }
        // A negative scale mirrors a shape left to right but does not turn it upside down, because
        // latitude uses |s|. With s = -2 the point (3, 4) lands at a - 6 and b + 8 degrees.
        pts.sky[i][0] = a + s * lon * kDegToRad;
        pts.sky[i][1] = b + std::abs(s) * lat * kDegToRad;
        if (command == 'c') radius = std::abs(s) * third * kDegToRad;
    }
    // point_in_polygon compares first elements as plain numbers, so the points are first brought
    // next to the centre's right ascension.
    if (picking) {
        for (int i = 0; i < count; ++i)
            pts.sky[i][0] = angle_next_to(pts.sky[i][0], proj.centre_ra);
        if (command == 'f') {
            // Counts the edges that cross the centre's parallel on one side of it; an odd number
            // means inside. The modulo joins the last point to the first, so files need not repeat
            // it.
            int crossings = 0;
            for (int i = 0; i < count; ++i)
                crossings += point_in_polygon(pts.sky[(i + 1) % count], pts.sky[i], &proj);
            return crossings & 1;
        }
        if (command == 'c') {
            const double centre[2] = {proj.centre_ra, proj.centre_dec};
            // The plain declination difference rejects most distant discs before the angular
            // separation is computed.
            return std::abs(proj.centre_dec - pts.sky[0][1]) < radius &&
                           angular_separation(centre, pts.sky[0], nullptr) < radius
                       ? 1
                       : 0;
        }
        // Polylines and shaded triangles do not hide anything: they are drawn but play no part in
        // the hit test.
        return 0;
    }
    DrawSurface* surface = chart->surface;
    if (!surface) return 0;
    bool all_far = true, near_all = true;
    for (int i = 0; i < count; ++i) {
        const int status = sky_to_pixel(chart, pts.sky[i], &pts.pix[i][0], &pts.pix[i][1]);
        // The flag is looked at from the second point on, when there is an earlier point to be
        // joined to. One wrapped point drops the whole shape, which would otherwise be drawn
        // across the chart.
        if (i > 0 && proj.wrapped) return 0;
        if (status != -1) all_far = false;
        if (status != 0) near_all = false;
    }
    // Polygons, lines and triangles are skipped only if every point has status -1. A disc is
    // stricter and needs status 0 for its centre.
    if (command != 'c' && all_far) return 0;
    switch (command) {
    case 'c':
        if (near_all) {
            set_palette_pen(surface, number);
            // fill_disc takes the squared pixel radius as an int. The cap of 2.0e9, reached at
            // about 44721 pixels, keeps the conversion within range at high zoom.
            const double r = proj.scale * radius;
            fill_disc(surface, pts.pix[0][0], pts.pix[0][1],
                      static_cast<int>(std::min(r * r, 2.0e9)));
        }
        break;
    case 'f': {
        pts.pix[count][0] = pts.pix[0][0];
        pts.pix[count][1] = pts.pix[0][1];
        const int kept = thin_polyline(chart, count + 1, &pts.pix[0][0]);
        draw_polygon(surface, colour, kept, pts.pix, 0);
        break;
    }
    case 't':
        // The drawing call gets no count, so fewer than three points must be stopped here.
        if (count >= 3) draw_shaded_triangle(surface, pts.colours, pts.pix);
        break;
    case 'l':
        set_palette_pen(surface, number);
        surface_moveto(surface, pts.pix[0][0], pts.pix[0][1]);
        for (int i = 1; i < count; ++i)
            surface_lineto(surface, pts.pix[i][0], pts.pix[i][1]);
        break;
    default:
        break;
    }
    return 0;
}

// The horizon profile: azimuth and altitude pairs up to "hend", each strip between two
// pairs filled down to the visible horizon B.
void Interpreter::profile(const char*& p, double b, int colour) {
    char buf[kLineSize];
    // Lines are read in the hit test too, without drawing, so that p still moves past "hend" and
    // the profile's pairs are not taken for commands.
    const bool drawing = drawing_pass(chart) && chart->surface;
    bool have_previous = false;
    double previous[2] = {0, 0};
    while (next_line(p, buf, sizeof buf)) {
        if (std::strncmp(buf, "hend", 4) == 0) break;
        double az, alt;
        if (std::sscanf(buf, "%lf %lf", &az, &alt) != 2) continue;
        const double here[2] = {az * kDegToRad, b + alt * kDegToRad};
        if (drawing && have_previous) {
            // With pairs (10, 5) and then (20, 8) the corners are (20, b), (20, b + 8), (10, b +
            // 5) and (10, b), in degrees.
            const double quad[4][2] = {
                {here[0], b}, {here[0], here[1]}, {previous[0], previous[1]}, {previous[0], b}};
            int pix[5][2];
            bool ok = true;
            // A strip is filled only if all four corners project and none wraps. A failed strip
            // leaves a gap, but its pair still becomes the start of the next one.
            for (int k = 0; k < 4 && ok; ++k)
                ok = sky_to_pixel(chart, quad[k], &pix[k][0], &pix[k][1]) == 0 &&
                     !chart->projection.wrapped;
            if (ok) {
                pix[4][0] = pix[0][0];
                pix[4][1] = pix[0][1];
                const int kept = thin_polyline(chart, 5, &pix[0][0]);
                draw_polygon(chart->surface, colour, kept, pix, 0);
            }
        }
        previous[0] = here[0];
        previous[1] = here[1];
        have_previous = true;
    }
}

int Interpreter::insert(const char* line, double a, double b, double s) {
    // Stops self-inserting texts; the outermost run has depth 0.
    if (!inserts || depth >= kMarksInsertDepth) return 0;
    // The name runs from character 1 to the first blank at or after character 2.
    char name[kInsertLineSize];
    int n = 0;
    // The first character is taken even if blank: "i tree 5 0 1" gives the name " tree", which
    // matches a header line "o tree" including its blank.
    const char* q = line + 1;
    while (q[n] && !(n >= 1 && q[n] == ' ') && n < kInsertLineSize - 2) {
        name[n] = q[n];
        ++n;
    }
    name[n] = 0;
    if (!n) return 0;
    double dlon = 0, dlat = 0, scale = 1;
    if (std::sscanf(q + n, "%lf %lf %lf", &dlon, &dlat, &scale) != 3) return 0;
    const char* p = inserts;
    char buf[kInsertLineSize];
    while (next_line(p, buf, sizeof buf)) {
        if (buf[0] == 'o' && std::strcmp(buf + 1, name) == 0) {
            Interpreter inner{chart, inserts, depth + 1};
            // p already stands behind the header, so the nested run starts with the section's
            // first line. With s = 2, a shift of 5 degrees and scale 0.5, the section moves by 10
            // degrees and runs at scale 1.
            return inner.run(p, a + s * dlon * kDegToRad, b + s * dlat * kDegToRad, s * scale);
        }
    }
    return 0;
}

int Interpreter::run(const char* text, double a, double b, double s) {
    if (!text) return 0;
    const Projection& proj = chart->projection;
    const bool drawing = drawing_pass(chart);
    int result = 0;
    // Each run starts from the chart's horizon colour, so an insert does not inherit the colour of
    // the text that calls it.
    int colour = chart->horizon_colour;
    const char* p = text;
    char line[kLineSize];
    while (next_line(p, line, sizeof line)) {
        // A colour stays in force for the following shapes until another line sets one.
        line_colour(line, &colour);
        switch (line[0]) {
        case 'r': {
            double lon1, lon2, lat1, lat2;
            if (std::sscanf(line + 1, "%lf %lf %lf %lf", &lon1, &lon2, &lat1, &lat2) != 4) break;
            lon1 *= s * kDegToRad;
            lon2 *= s * kDegToRad;
            // A negative scale reverses the limits: 10..20 with s = -1 becomes -10..-20 and must
            // be swapped before the box test.
            if (lon1 > lon2) std::swap(lon1, lon2);
            const double middle = (proj.box_ra_min + proj.box_ra_max) / 2;
            // Moves a to the turn that suits the chart box. The change is kept, so later shapes of
            // this text use it as well. If the range misses the box, the rest of the text is
            // skipped.
            a = wrap_angle(a - middle) + middle;
            if (lon1 + a > proj.box_ra_max || lon2 + a < proj.box_ra_min ||
                lat1 * kDegToRad * std::abs(s) + b > proj.box_dec_max ||
                lat2 * kDegToRad * std::abs(s) + b < proj.box_dec_min)
                return result;
            break;
        }
        case 'c':
        case 'f':
        case 'l':
        case 't':
            if (shape(line[0], line, p, a, b, s, colour) == 1) result = 1;
            break;
        case 'g':
            if (drawing) draw_ground_fill(chart, colour);
            break;
        case 'h':
            profile(p, b, colour);
            break;
        case 'i':
            if (insert(line, a, b, s) == 1) result = 1;
            break;
        case 'e':
            // Ends an insert section; without it the run would go on into the sections that
            // follow.
            return result;
        default:
            break;
        }
    }
    return result;
}

} // namespace

int point_in_polygon(const double p[2], const double q[2], const Projection* projection) {
    const double b = projection->centre_dec;
    // One end must lie strictly above the parallel and the other on or below it. A vertex exactly
    // on the parallel is thus not counted twice, and a level edge never qualifies, so the division
    // cannot be by zero. For p = (4, 2), q = (0, -2) and b = 0, x is 2.
    if ((p[1] > b && b >= q[1]) || (q[1] > b && b >= p[1])) {
        const double x = ((b - q[1]) * p[0] - (b - p[1]) * q[0]) / (p[1] - q[1]);
        return x < projection->centre_ra ? 1 : 0;
    }
    return 0;
}

int run_marks_text(ChartState* chart, const char* text, const char* inserts, double a, double b,
                   double s) {
    Interpreter interpreter{chart, inserts, 0};
    return interpreter.run(text, a, b, s);
}
