// Observer and site actions of the dispatcher: longitude, latitude and height from texts,
// the weather values of refraction, the place lookup by name, and observing from a body or
// from the selected object.
//
// Conventions: texts hold degrees (longitudes east positive with their E/W letters), metres,
// degrees Celsius or Fahrenheit, bars or inches / millimetres of mercury; the chart stores
// radians with the site longitude WEST positive, metres, Celsius and bars.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/actions.h"
#include "engine/chart/object_kind.h"
#include "commands/action_numbers.h"
#include "commands/actions_internal.h"
#include "engine/chart/chart_state.h"
#include "engine/core/format.h"
#include "layers/location_lookup.h"
#include "solar/planet_discs.h"
#include "solar/orbit_elements.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

static int find_place_by_name(const char* text, double* latitude, double* longitude, double* height,
                       int* body, char* name);

namespace {

// Identifiers of surface features are in 1e-4 degree.
constexpr double kFeatureUnit = 1.7453292519943294e-06;

bool imperial(const ChartState* chart) {
    return (chart->place_format & kStrfmtImperial) != 0;
}

// 101, 102: an angle with its compass letter.
int site_angle(ChartState* chart, int action, const char* text) {
    if (!text[0]) return 0;
    int status = 0;
    const double degrees = parse_sexagesimal(text, &status, action == kActionSiteLongitude ? 0 : 1);
    if (status == -1) return 136;
    if (status != 0) return action == kActionSiteLongitude ? 137 : 138;
    if (!std::isfinite(degrees)) return action == kActionSiteLongitude ? 137 : 138;
    if (action == kActionSiteLongitude)
        chart->site_longitude = -degrees * kDegToRad; // east positive in, west positive stored
    else
        chart->site_latitude = degrees * kDegToRad;
    return 1;
}

// 103: the height with its unit word.
int site_height(ChartState* chart, const char* text) {
    double value = 0;
    char unit[32] = "";
    const int read = std::sscanf(text, "%lf%31s", &value, unit);
    if (read < 1 || !std::isfinite(value)) return 0;
    if (read < 2) std::strcpy(unit, imperial(chart) ? "f" : "m");
    switch (unit[0]) {
    case '\'':
    case 'F':
    case 'f':
        value *= 0.3047348484848485;
        break;
    case 'A':
        value *= kAuMetres;
        break;
    case 'K':
    case 'k':
        value *= 1000;
        break;
    case 'm':
        if (unit[1] == 'i') value *= 1609; // miles
        break;
    default:
        break;
    }
    chart->site_height = value;
    return 0;
}

// 2158: air temperature.
int site_temperature(ChartState* chart, const char* text) {
    double value = 0;
    char letter = imperial(chart) ? 'F' : 'C';
    if (std::sscanf(text, "%lf %c", &value, &letter) < 1 || !std::isfinite(value)) return 0;
    if (letter == 'F') value = (value - 32) * 0.5555555555555556;
    chart->temperature = value;
    return 0;
}

// 2159: air pressure in bars.
int site_pressure(ChartState* chart, const char* text) {
    double value = 0;
    char letter = 0;
    if (std::sscanf(text, "%lf %c", &value, &letter) < 1 || !std::isfinite(value)) return 0;
    if (letter == '"')
        value *= 0.03386389018888601;
    else if (letter == 'm')
        value *= 0.0013332266751993175;
    else
        value *= imperial(chart) ? 0.03386389018888601 : 0.0013332266751993175;
    chart->pressure = value;
    return 0;
}

// 2357: the site from a place name.
int site_from_place(ChartState* chart, const char* text) {
    double latitude = 0, longitude = 0, height = chart->site_height;
    int body = 3;
    char name[128] = "";
    if (find_place_by_name(text, &latitude, &longitude, &height, &body, name) != 1) return 1392;
    if (chart->earth_map) {
        chart->projection.centre_ra = -longitude * kDegToRad; // east longitude on the map
        chart->projection.centre_dec = latitude * kDegToRad;
        return 1;
    }
    chart->site_text[0] = 0;
    set_home_planet(chart, body);
    // The lookups give the longitude west positive, as the site and the stored place keep it.
    chart->site_longitude = chart->stored_position[0] = longitude * kDegToRad;
    chart->site_latitude = chart->stored_position[1] = latitude * kDegToRad;
    chart->site_height = height;
    chart->stored_position_body = body;
    copy_bounded(chart->stored_position_name, sizeof chart->stored_position_name, name);
    chart->geocentric = std::strncmp(text, "500", 3) == 0 ? 1 : 0;
    return 1;
}

void set_site_text(ChartState* chart, char letter, const char* name) {
    chart->site_text[0] = letter;
    copy_bounded(chart->site_text + 1, sizeof chart->site_text - 1, name);
}

// 2377: observe from the selected object.
int observe_from_selection(ChartState* chart) {
    const FoundObject& f = chart->found;
    char name[sizeof f.text + 1];
    std::memcpy(name, f.text, sizeof f.text);
    name[sizeof f.text] = 0;
    int body;
    switch (f.kind) {
    case kKindBody:
        body = f.number;
        chart->geocentric = 1;
        chart->site_text[0] = 0;
        break;
    case kKindAsteroid:
        body = 0;
        set_site_text(chart, 'a', name);
        break;
    case kKindComet:
        body = current_orbit_centre();
        set_site_text(chart, 'c', name);
        break;
    case kKindSatellite:
        body = 3;
        set_site_text(chart, 's', name);
        break;
    case kKindFeature:
        body = f.number;
        chart->geocentric = 0;
        // Feature longitudes count westwards in the body frame, as engine site longitudes do.
        chart->site_longitude = f.ids[0] * kFeatureUnit;
        chart->site_latitude = f.ids[2] * kFeatureUnit;
        set_site_text(chart, 'f', name);
        break;
    default:
        return 0;
    }
    set_home_planet(chart, body);
    return 1;
}

} // namespace

// Looks a place up by name in the user's locations, ZIP codes, observatory codes, country
// places, cities and US states, in that order. Latitude in degrees (north positive),
// longitude in degrees counted positive to the WEST, height in metres (in: the current
// height), body number, display name (at least 101 bytes). 1 found, -1 not found.
static int find_place_by_name(const char* text, double* latitude, double* longitude, double* height,
                       int* body, char* name) {
    if (!text || !latitude || !longitude || !height || !body || !name) return -1;
    name[0] = 0;
    if (find_user_location(text, latitude, longitude, height, body, name) == 0) return 1;
    *body = 3;
    if (find_zip_location(text, latitude, longitude, name) > 0) return 1;
    if (find_observatory_code(text, latitude, longitude, height, name) > 0) return 1;
    if (find_country_place(text, latitude, longitude, name) > 0) return 1;
    if (find_city_location(text, latitude, longitude, name) > 0) return 1;
    if (find_state_location(text, latitude, longitude, name) > 0) return 1;
    return -1;
}

int site_action(ChartState* chart, int action, char* text, int* handled) {
    *handled = 1;
    switch (action) {
    case kActionSiteLongitude:
    case kActionSiteLatitude:
        return site_angle(chart, action, text);
    case kActionSiteHeight:
        return site_height(chart, text);
    case kActionHumidity: {
        const double h = std::strtod(text, nullptr);
        chart->humidity = std::isfinite(h) ? h : 0.0;
        return 0;
    }
    case kActionTemperature:
        return site_temperature(chart, text);
    case kActionPressure:
        return site_pressure(chart, text);
    case kActionGeocentricSwitch:
        chart->geocentric ^= 1;
        return 1;
    case kActionPlaceByName:
        return site_from_place(chart, text);
    case kActionHomeBody:
        chart->site_text[0] = 0;
        set_home_planet(chart, static_cast<int>(std::strtol(text, nullptr, 10)));
        return 1;
    case kActionObserveFromPicked:
        return observe_from_selection(chart);
    case kActionHomeBodyWithSiteText: {
        const size_t length = std::strlen(text);
        copy_bounded(chart->site_text, sizeof chart->site_text, length > 2 ? text + 2 : "");
        set_home_planet(chart, static_cast<int>(std::strtol(text, nullptr, 10)));
        return 1;
    }
    default:
        *handled = 0;
        return 0;
    }
}
