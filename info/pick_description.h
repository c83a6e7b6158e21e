// The short description of a picked object that the view shows right after a pick: what it
// is, its designations and magnitude, its altitude and azimuth, rise, transit and set; and
// the pick exchange file "showpick.txt" for other programs (the cursor's and the object's
// positions, "OBJECT=" and the description).
#pragma once

#include <string>

#include "engine/chart/pick_text.h"

struct ChartState;
struct FoundObject;

// Fills out (kPickTextSize bytes) from the chart's found object and writes "showpick.txt".
// Returns 0.
int describe_picked_object(ChartState* chart, char* out);

// The picked object's name as a title (an ephemeris heading, a track label): a star's common
// name, else its Bayer/Flamsteed designation, HIP or TYC number; the name text of any other
// kind. Latin-1, without control characters; empty when the object has none.
std::string picked_object_title(const FoundObject& f);
