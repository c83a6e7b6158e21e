// The marks language: small text files that describe the horizon profile and foreground
// objects (trees, buildings, walls) in azimuth and altitude, with insert files that place a
// described object anywhere, shifted and scaled. One interpreter serves drawing and the
// hidden-position test.
//
// Conventions: the files give degrees; a point (lon, lat) of a text run with offsets A, B
// (radians) and scale S stands for the horizon-frame engine pair (A + S lon, B + |S| lat) in
// radians, and a radius r for |S| r.
#pragma once

struct ChartState;
struct Projection;

// Deepest nesting of inserts: a text that inserts itself (directly or in a cycle) stops here.
constexpr int kMarksInsertDepth = 8;

// Interprets a marks text. Drawing pass (Pass::kDraw): draws its shapes. Otherwise: returns 1
// when the projection centre lies inside one of its filled polygons or discs, else 0.
int run_marks_text(ChartState* chart, const char* text, const char* inserts, double a, double b,
                   double s);

// 1 when the edge from q to p (engine pairs) crosses the parallel of the projection centre
// west of the centre (at a smaller first element), else 0.
int point_in_polygon(const double p[2], const double q[2], const Projection* projection);
