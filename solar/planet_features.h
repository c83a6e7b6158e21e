// The planetographic grid and the named surface features of a body drawn as a disc: grid
// lines, feature labels, crater outlines, symbols, lines and filled areas from the body's
// feature file "planets\planetNN.gaz", the pick test of each feature and the feature list.
#pragma once

struct ChartState;

// Bits of a body's display byte (planet_map_choice) that this layer reads; the low four bits
// are the map kind.
constexpr unsigned kSurfaceGridBit = 0x40;
constexpr unsigned kFeatureLabelBit = 0x20;
constexpr unsigned kFeatureSymbolBit = 0x10;

// Draws body's grid and features after its disc (drawing pass), pick-tests its features (pick
// pass: a hit fills the found object as kind 10015) or writes them to the chart's list file
// (list pass, list kind -1 or -2). The body must be placed on the chart (drawn flag, screen
// position and disc radius of the body table). A feature file that does not open clears the
// feature bits of the body's display byte.
void draw_planet_features(ChartState* chart, int body);
