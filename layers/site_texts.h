// The chart's site as the menu items show it, which the legend and the sky summary show too:
// the longitude or latitude in the chart's position format, the height with its unit, the
// place's label (text 122 with the site's name or the observer body's), and the last steps
// every menu label takes (trailing blanks cut, the language's alternative picked, its
// characters mapped).
#pragma once

#include <cstddef>
#include <string>

struct ChartState;

// The site longitude (the chart keeps it in radians, west positive) or latitude as text in the
// chart's position format.
std::string site_angle_text(const ChartState* chart, bool latitude);
// The site height (metres) by the printf format (one double) in feet with imperial units,
// else in astronomical units, kilometres or metres by its size, the unit appended.
std::string site_height_text(const ChartState* chart, std::string format);
// The name of the chart's site: the observer's own place name where the site has one, else
// the name of the stored place (the one Place by name or the place list set) while the site
// stands there; empty for a site given by its longitude and latitude alone.
std::string site_place_name(const ChartState* chart);
// Text 122 ("&Place: %s...") with the site's name, or the observer body's without one.
std::string site_place_label(const ChartState* chart);
// A menu label as the shell shows it, into out (size bytes): trailing blanks cut, the
// language's alternative picked, the language's characters mapped.
void finish_menu_label(char* out, size_t size, const std::string& label);
