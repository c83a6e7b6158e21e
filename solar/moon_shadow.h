// The Moon in the Earth's shadow: which part of the shadow holds it, how deep it stands in it
// and how much of its light the shadow takes.
#pragma once

struct MoonShadow {
    int phase = 0;                   // 0 in full light, 1 in the penumbra only, 2 partly in the umbra, 3 wholly in it
    double umbral_magnitude = 0;     // the fraction of the Moon's diameter inside the umbra (negative when outside)
    double penumbral_magnitude = 0;  // the same for the penumbra
    double dimming = 0;              // magnitudes the shadow takes from the Moon's light, 0 or more
};

// The Moon's place in the Earth's shadow from the body table as last computed (the Moon's
// record and the Earth's, heliocentric, AU, J2000 equatorial). The magnitudes are those of the
// eclipse tables (the umbral magnitude 1.0 at the second contact). False, with a record in
// full light, when the table holds no Moon or the Moon stands on the Sun's side of the Earth.
bool moon_in_earth_shadow(MoonShadow* out);
