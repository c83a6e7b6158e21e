// The asteroid layer's kept state over a converted MPCORB set: least magnitudes and
// candidates, the zone index in memory and its build behind the chart, and the places of the
// candidates at the chart's moment. See asteroid_places.h.
#include "solar/asteroid_places.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_layer.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;
// The Earth's distance from the Sun stays within these (0.9833 to 1.0167 AU, with room for the
// Earth's swing about the Earth-Moon barycentre and a site's height), AU.
constexpr double kEarthNearest = 0.982, kEarthFarthest = 1.018;
// Gauss's constant: the speed at perihelion is k sqrt((1 + e) / q) AU per day.
constexpr double kGauss = 0.01720209895;
// A magnitude the bound cannot rule out.
constexpr float kAnyMagnitude = -1e30f;

bool kept_in_use = true;
int most_threads = 0; // 0: as many as the machine has cores, up to 16

int thread_count(size_t work) {
    if (most_threads > 0) return static_cast<int>(std::max<size_t>(1, std::min<size_t>(most_threads, work)));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Threads pay for themselves from some thousands of places each (on a loaded machine a
    // thread may wait its turn for a while).
    const size_t wanted = work / 16384 + 1;
    return static_cast<int>(std::min<size_t>({cores, 16, wanted}));
}

// Runs body(first, last) over [0, n) in contiguous slices on up to thread_count(n) threads.
template <class Body>
void in_slices(size_t n, Body body) {
    const int threads = thread_count(n);
    if (threads <= 1) {
        body(size_t{0}, n);
        return;
    }
    std::vector<std::thread> pool;
    const size_t step = (n + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
    for (size_t first = 0; first < n; first += step) pool.emplace_back(body, first, std::min(n, first + step));
    for (std::thread& t : pool) t.join();
}

// The least magnitude an observer on the Earth can see of an orbit of perihelion q and
// aphelion big_q with H and G: H + 5 log10(r d) at the least product of the Sun distance r
// (q..Q) and the Earth distance d (at least the gap between r and the Earth's orbit); the
// phase term only adds for 0 <= G <= 1. A small margin covers the rounding.
float least_magnitude(double q, double big_q, double h, double g) {
    if (h >= 99.0) return 99.0f; // no magnitude: the layer never draws it under a limit
    if (h == 0.0 && g == 0.0) return 99.0f;
    if (!(g >= 0.0 && g <= 1.0) || !(q > 0.0)) return kAnyMagnitude;
    double product;
    if (q > kEarthFarthest) product = q * (q - kEarthFarthest);
    else if (big_q < kEarthNearest) product = std::min(q * (kEarthNearest - q), big_q * (kEarthNearest - big_q));
    else return kAnyMagnitude;
    if (!(product > 0.0)) return kAnyMagnitude;
    return static_cast<float>(h + 5.0 * std::log10(product) - 0.001);
}

// What one version of the set gives: its size and the least magnitude of each asteroid.
struct SetTables {
    FileStamp set_stamp, names_stamp;
    long epoch = 0;
    long count = 0;
    long line_length = 0; // of the name file
    std::vector<float> least; // empty until a limit asks
    // The candidates of the last limit asked for.
    int limit = -1000;
    long generation = 0; // counts the candidate lists made
    bool earth = false;
    bool too_many = false;
    long max_count = 0;
    std::vector<AsteroidCandidate> candidates;
};

// Reads the set's records and name lines [first, last) and fills least[].
void fill_least_magnitudes(const std::string& set_path, const std::string& names_path, long line_length, size_t first,
                           size_t last, float* least) {
    FILE* set = std::fopen(set_path.c_str(), "rb");
    FILE* names = std::fopen(names_path.c_str(), "rb");
    if (set && names && std::fseek(set, static_cast<long>(6 + 24 * first), SEEK_SET) == 0 &&
        std::fseek(names, static_cast<long>(line_length * static_cast<long>(first)), SEEK_SET) == 0) {
        char line[128];
        for (size_t k = first; k < last; ++k) {
            AsteroidRecord r;
            if (std::fread(&r, sizeof r, 1, set) != 1) break;
            double h = 99.0, g = 0.0;
            if (std::fgets(line, sizeof line, names)) name_file_line_magnitudes(line, &h, &g);
            const double a = decode_semi_major_axis(static_cast<uint32_t>(r.axis_code)), e = r.ecc_e8 * 1e-8;
            least[k] = least_magnitude(a * (1 - e), a * (1 + e), h, g);
        }
    }
    if (set) std::fclose(set);
    if (names) std::fclose(names);
}

std::unique_ptr<SetTables> tables;

// The tables of the chart's MPCORB set, read again when the set or its name file changed.
SetTables* set_tables(ChartState* chart) {
    const FileStamp set_stamp = file_stamp_of_path("mpcorb.ast"), names_stamp = file_stamp_of_path("astnames.dat");
    if (tables && tables->epoch == chart->mpcorb_epoch && same_file_stamp(tables->set_stamp, set_stamp) &&
        same_file_stamp(tables->names_stamp, names_stamp))
        return tables.get();
    release_asteroid_places();
    if (!set_stamp.known || !names_stamp.known || set_stamp.size < 6) return nullptr;
    auto t = std::make_unique<SetTables>();
    t->set_stamp = set_stamp;
    t->names_stamp = names_stamp;
    t->epoch = chart->mpcorb_epoch;
    t->count = static_cast<long>((set_stamp.size - 6) / 24);
    // The name file's line length, as the name-line reader takes it from its first line.
    long line_length = 0;
    if (FILE* f = open_path("astnames.dat", "rb")) {
        char first[128];
        if (std::fgets(first, sizeof first, f)) line_length = static_cast<long>(std::strlen(first));
        std::fclose(f);
    }
    if (line_length <= 0) return nullptr;
    t->line_length = line_length;
    tables = std::move(t);
    return tables.get();
}

// The least magnitudes of the set, read when a limit first asks for them.
const std::vector<float>& least_magnitudes(SetTables* t) {
    if (t->least.empty() && t->count > 0) {
        t->least.assign(static_cast<size_t>(t->count), kAnyMagnitude);
        const std::string set_path = resolve_path("mpcorb.ast").string(), names_path = resolve_path("astnames.dat").string();
        float* least = t->least.data();
        const long line_length = t->line_length;
        in_slices(static_cast<size_t>(t->count), [&](size_t first, size_t last) {
            fill_least_magnitudes(set_path, names_path, line_length, first, last, least);
        });
    }
    return t->least;
}

// ---- the zone index ----

struct ZoneState {
    long set_epoch = 0;
    ZoneWindow window;
    // Whole index of the window, once read or built.
    std::vector<uint32_t> whole;
    bool have_whole = false;
    // Words of the candidates (parallel to them) computed before the whole index was there.
    std::vector<uint32_t> candidate_words;
    std::vector<uint8_t> candidate_known;
    const std::vector<AsteroidCandidate>* words_for = nullptr;
    long words_generation = -1;
    bool have_window = false;
    // The build behind the chart.
    std::thread builder;
    std::atomic<bool> stop{false};
    std::atomic<bool> built{false};
    std::vector<uint32_t> built_words;
    bool written = false;
    // Words computed one at a time for the slow walk.
    std::unordered_map<long, uint32_t> single;
};
ZoneState zone;
// The build is stopped before the program ends.
struct BuilderGuard {
    ~BuilderGuard();
} builder_guard;

void stop_builder() {
    if (zone.builder.joinable()) {
        zone.stop = true;
        zone.builder.join();
    }
    zone.stop = false;
    zone.built = false;
    zone.built_words.clear();
}

BuilderGuard::~BuilderGuard() {
    stop_builder();
}

// The Earth at the window's three times and the Sun's distance, from the chart's body table,
// as the index has always taken them.
ZoneWindow zone_window(ChartState* chart, long key) {
    ZoneWindow w;
    w.key = key;
    for (int t = 0; t < 3; ++t) {
        const double when = 50.0 * key + 25.0 * t;
        compute_body_position(chart, 0, when, 2);
        compute_body_position(chart, 3, when, 2);
        const BodyState* b = body_state(3);
        for (int c = 0; c < 3; ++c) w.earth[t][c] = b ? b->position[c] : 0.0;
        rotate_about_axis(w.earth[t], -kEclipticJ2000, 0);
    }
    const BodyState* sun = body_state(0);
    w.sun_distance = sun ? sun->distance : 0.0;
    return w;
}

// The window's inputs, computed when first needed (the Earth's places change the body table).
const ZoneWindow& window_of(ChartState* chart, ZoneState* z) {
    if (!z->have_window) {
        z->window = zone_window(chart, z->window.key);
        z->have_window = true;
    }
    return z->window;
}

// Reads "mpcorb.lim" whole when it holds the window's key.
bool read_zone_file(long key, long count, std::vector<uint32_t>* words) {
    FILE* f = open_path("mpcorb.lim", "rb");
    if (!f) return false;
    int32_t k = 0;
    bool ok = std::fread(&k, 4, 1, f) == 1 && k == key;
    if (ok) {
        words->assign(static_cast<size_t>(count), 0u);
        ok = std::fread(words->data(), 4, words->size(), f) == words->size();
    }
    std::fclose(f);
    return ok;
}

// The thread behind the chart: every word of the set in turn, from its own streams.
void build_whole_index(FILE* set, FILE* names, long count, ZoneWindow window, long epoch) {
    std::vector<uint32_t> words(static_cast<size_t>(count), 0u);
    std::fseek(set, 6, SEEK_SET);
    char line[128];
    bool complete = true;
    for (long k = 0; k < count; ++k) {
        if (k % 4096 == 0 && zone.stop) {
            complete = false;
            break;
        }
        AsteroidRecord r;
        if (std::fread(&r, sizeof r, 1, set) != 1) {
            complete = false;
            break;
        }
        double h = 99.0, g = 0.0;
        if (std::fgets(line, sizeof line, names)) name_file_line_magnitudes(line, &h, &g);
        words[static_cast<size_t>(k)] = asteroid_zone_word(r, h, g, window, epoch);
    }
    std::fclose(set);
    std::fclose(names);
    if (!complete) return;
    zone.built_words = std::move(words);
    zone.built = true;
}

// Writes the built index to "mpcorb.lim" (scratch file, then renamed).
void write_zone_file(long key, const std::vector<uint32_t>& words) {
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "mpcorb.lim", true);
    if (!out) return;
    const int32_t k = static_cast<int32_t>(key);
    std::fwrite(&k, 4, 1, out);
    std::fwrite(words.data(), 4, words.size(), out);
    finish_rewrite(rewrite);
}

// The zone state for the chart's set and window: the whole index once it is there, else the
// build started behind the chart. Null without the set.
ZoneState* zone_for(ChartState* chart, double td) {
    SetTables* t = set_tables(chart);
    if (!t) return nullptr;
    const long key = static_cast<long>(td) / 50;
    if (zone.window.key != key || zone.set_epoch != chart->mpcorb_epoch) {
        stop_builder();
        zone.window = ZoneWindow{};
        zone.whole.clear();
        zone.have_whole = false;
        zone.candidate_words.clear();
        zone.words_for = nullptr;
        zone.single.clear();
        zone.written = false;
        zone.set_epoch = chart->mpcorb_epoch;
        zone.have_window = false;
        zone.window.key = key;
        zone.have_whole = read_zone_file(key, t->count, &zone.whole);
        if (!zone.have_whole) {
            window_of(chart, &zone);
            FILE* set = open_path("mpcorb.ast", "rb");
            FILE* names = open_path("astnames.dat", "rb");
            if (set && names) {
                zone.builder = std::thread(build_whole_index, set, names, t->count, zone.window, chart->mpcorb_epoch);
            } else {
                if (set) std::fclose(set);
                if (names) std::fclose(names);
            }
        }
    }
    if (!zone.have_whole && zone.built) {
        zone.builder.join();
        zone.whole = std::move(zone.built_words);
        zone.built = false;
        zone.have_whole = true;
        write_zone_file(key, zone.whole);
    }
    return &zone;
}

// ---- the places ----

struct Moment {
    double td = 0;
    double home[3] = {0, 0, 0}, observer[3] = {0, 0, 0};
    double sun_distance = 0;
    bool operator==(const Moment& o) const {
        return td == o.td && sun_distance == o.sun_distance && std::equal(home, home + 3, o.home) &&
               std::equal(observer, observer + 3, o.observer);
    }
};

struct KeptPlaces {
    const std::vector<AsteroidCandidate>* candidates = nullptr;
    size_t candidate_count = 0;
    long epoch = 0;
    bool have_base = false;
    Moment base_moment;
    std::vector<CandidatePlace> base; // every candidate at base_moment
    std::vector<PlaceBound> bounds;   // and what a step in time or the field test reads of them
    Moment moment;
    bool have_now = false;
    std::vector<int32_t> slot;        // per candidate: its place in `now` at `moment`, or -1
    std::vector<CandidatePlace> now;  // the places computed at `moment`
    std::vector<uint32_t> visit;      // what the last call gave: these candidates...
    std::vector<CandidatePlace> visit_places; // ...with these places
};
KeptPlaces kept;

// The place of candidate c at the moment, both light-time passes as the layer makes them.
CandidatePlace place_of(const AsteroidCandidate& c, long epoch, const Moment& m) {
    CandidatePlace p{};
    OrbitElements e;
    const double a = decode_semi_major_axis(static_cast<uint32_t>(c.record.axis_code)), ecc = c.record.ecc_e8 * 1e-8;
    const double q = a * (1 - ecc);
    p.speed = q > 0 ? static_cast<float>(kGauss * std::sqrt((1 + ecc) / q) * 1.001 + 1e-9) : 1e30f;
    if (c.record.ecc_e8 > 99998000 || c.record.ecc_e8 < 0 || unpack_asteroid_record(&e, &c.record, epoch + 0.5) != 0) {
        p.state = -1;
        return p;
    }
    BodyState s{};
    orbit_equatorial_vector(&e, m.td, &s);
    observer_relative_position(&s, m.home, m.observer);
    const double ra1 = s.ra, dec1 = s.dec;
    orbit_equatorial_vector(&e, m.td - kLightTimeAuDays * s.distance, &s);
    observer_relative_position(&s, m.home, m.observer);
    p.ra = s.ra;
    p.dec = s.dec;
    p.to_ra1 = static_cast<float>(ra1 - s.ra);
    p.to_dec1 = static_cast<float>(dec1 - s.dec);
    p.distance = s.distance;
    for (int k = 0; k < 3; ++k) p.dir[k] = s.distance > 0 ? static_cast<float>(s.observer_vector[k] / s.distance) : 0.0f;
    double h, g;
    if (!candidate_magnitudes(c, &h, &g)) {
        p.magnitude10 = kInexactMagnitude;
    } else {
        e.abs_mag = h;
        e.slope = g;
        const double mag = minor_body_magnitude_at(&e, s.radius, s.distance, m.sun_distance);
        // (A magnitude that is no number passes the limit, as the walk's integer conversion
        // lets it.)
        p.magnitude10 = h >= 99.0 ? 32767 : std::isnan(mag) ? -32767 : static_cast<int16_t>(std::clamp(10 * mag, -32767.0, 32767.0));
    }
    p.state = 1;
    return p;
}

// Whether a place kept at one moment can be within the cap at another: the asteroid moves
// at most `speed` AU a day and the observer by `observer_shift` AU; the geometric place of the
// new moment (light time not yet taken) is compared too, so the time between is widened by
// the light time of the kept distance.
bool may_reach(const PlaceBound& p, double dt, double observer_shift, const FieldCap& cap) {
    if (cap.radius >= kPi) return true;
    if (!(p.distance > 0)) return true; // no place kept, or none to move from
    // The new light time is at most 1.5 times the kept one while the shift stays below half
    // the distance: the two retarded times differ by at most dt and 2.5 light times. (The
    // distance is kept a little short; 1.000001 times it is more than the distance.)
    const double distance = p.distance, longer = distance * 1.000001;
    const double span = std::fabs(dt) * 1.0001 + kLightTimeAuDays * longer * 3.0 + 1e-9;
    const double shift = static_cast<double>(p.speed) * span + observer_shift;
    if (shift >= 0.5 * distance) return true;
    // reach >= asin(shift / (distance - shift)) (asin x <= x pi / 2 up to 1), and the place
    // is beyond radius + reach of the centre when its cosine is below
    // cos R - R' sin R - R'^2 cos R / 2 <= cos(R + R') (R' = reach, R + R' below pi / 2).
    const double reach = shift / (distance - shift) * 1.5707963267948966 + 1e-5;
    if (cap.radius + reach >= kPi / 2) return true;
    const double dot = cap.centre[0] * p.dir[0] + cap.centre[1] * p.dir[1] + cap.centre[2] * p.dir[2];
    return dot >= cap.cos_radius - reach * cap.sin_radius - 0.5 * reach * reach * cap.cos_radius;
}

// The bound of a place: its direction, its speed and its distance a little short.
PlaceBound bound_of(const CandidatePlace& p) {
    PlaceBound b{};
    for (int k = 0; k < 3; ++k) b.dir[k] = p.dir[k];
    b.speed = p.speed;
    b.distance = p.state != 1 ? -1.0f : p.distance > 0 ? std::nextafter(static_cast<float>(p.distance), 0.0f) : 0.0f;
    return b;
}

// A magnitude text's value in hundredths when the value read back (hundredths / 100, one
// correctly rounded division, as the text's own conversion is) is the same double.
int16_t hundredths(double v) {
    if (!(std::fabs(v) < 300.0)) return kInexactMagnitude;
    const double r = std::nearbyint(v * 100.0);
    if (r / 100.0 != v) return kInexactMagnitude;
    return static_cast<int16_t>(r);
}

} // namespace

bool candidate_magnitudes(const AsteroidCandidate& c, double* h, double* g) {
    if (c.h100 == kInexactMagnitude || c.g100 == kInexactMagnitude) return false;
    *h = c.h100 / 100.0;
    *g = c.g100 / 100.0;
    return true;
}

void name_file_line_magnitudes(const char* raw, double* h, double* g) {
    *h = 99.0;
    *g = 0.0;
    char line[128];
    std::snprintf(line, sizeof line, "%s", raw);
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (len < 29) return; // the trailer, not a name line
    char buffer[50];
    std::snprintf(buffer, sizeof buffer, "%.34s", line);
    if (std::strlen(buffer) < 11 || buffer[2] != '.') return;
    char field[8];
    std::snprintf(field, sizeof field, "%.5s", buffer);
    *h = std::atof(field);
    std::snprintf(field, sizeof field, "%.5s", buffer + 6);
    bool blank = true;
    for (const char* p = field; *p; ++p) blank = blank && *p == ' ';
    *g = blank ? 0.15 : std::atof(field);
}

uint32_t asteroid_zone_word(const AsteroidRecord& r, double h, double g, const ZoneWindow& window, long mpcorb_epoch) {
    OrbitElements e;
    if (!(r.axis_code != 0 && r.ecc_e8 < 99998000 && r.ecc_e8 >= 0 && unpack_asteroid_record(&e, &r, mpcorb_epoch + 0.5) == 0))
        return 0;
    e.abs_mag = h;
    e.slope = g;
    const long key = window.key;
    double lon[3], lat[3], dist[3], mag[3];
    for (int t = 0; t < 3; ++t) {
        double p[4];
        orbit_position(&e, 50.0 * key + 25.0 * t, p);
        const double v[3] = {p[0] - window.earth[t][0], p[1] - window.earth[t][1], p[2] - window.earth[t][2]};
        dist[t] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        lon[t] = std::atan2(v[1], v[0]);
        if (t > 0) lon[t] = angle_next_to(lon[t], lon[0]);
        lat[t] = dist[t] > 0 ? std::asin(v[2] / dist[t]) : 0.0;
        mag[t] = h < 99.0 ? minor_body_magnitude_at(&e, p[3], dist[t], window.sun_distance) : 99.0;
    }
    double dmax, dmin, lomax, lomin, lamax, lamin, mmax, mmin;
    min_max_through_parabola(dist, &dmax, &dmin);
    int magnitude_byte = 30;
    if (dmin < 0.7) {
        lomin = 0.0;
        lomax = 2 * kPi - 1e-9;
        lamin = -kPi / 2;
        lamax = kPi / 2;
    } else {
        min_max_through_parabola(lon, &lomax, &lomin);
        min_max_through_parabola(lat, &lamax, &lamin);
        if (h < 99.0) {
            min_max_through_parabola(mag, &mmax, &mmin);
            const double b = 10.0 * mmin + 0.5;
            magnitude_byte = b < 0 ? 0 : b > 255 ? 255 : static_cast<int>(b);
        }
    }
    return zone_word_of_extremes(lamax, lamin, lomax, lomin, magnitude_byte);
}

uint32_t zone_word_of_extremes(double lat_max, double lat_min, double lon_max, double lon_min, int magnitude_byte) {
    uint32_t word = static_cast<uint32_t>(latitude_bin(lat_max)) | static_cast<uint32_t>(latitude_bin(lat_min)) << 6 |
                    static_cast<uint32_t>(longitude_bin(lon_max) & 63) << 12 |
                    static_cast<uint32_t>(longitude_bin(lon_min) & 63) << 18 | static_cast<uint32_t>(magnitude_byte) << 24;
    if (word == 0) word = 1u << 24; // a real entry is never the "not indexed" word
    return word;
}

const std::vector<AsteroidCandidate>* asteroid_candidates(ChartState* chart, int limit, bool earth_observer, long max_count) {
    SetTables* t = set_tables(chart);
    if (!t) return nullptr;
    if (t->limit == limit && t->earth == earth_observer && t->max_count == max_count) return t->too_many ? nullptr : &t->candidates;
    // The limit passes an asteroid when int(10 m) <= limit, which 10 m >= limit + 1 rules out.
    const bool prune = earth_observer && limit < 999;
    const double cut = limit + 1.0;
    static const std::vector<float> none;
    const std::vector<float>& least = prune ? least_magnitudes(t) : none;
    long n = 0;
    for (long k = 0; k < t->count; ++k)
        if (!prune || !(10.0 * least[static_cast<size_t>(k)] >= cut)) ++n;
    t->limit = limit;
    t->earth = earth_observer;
    t->max_count = max_count;
    t->candidates.clear();
    ++t->generation;
    t->too_many = n > max_count;
    kept = KeptPlaces{};
    if (t->too_many) return nullptr;
    FILE* set = open_path("mpcorb.ast", "rb");
    if (!set) return nullptr;
    t->candidates.reserve(static_cast<size_t>(n));
    char line[50];
    long next_record = -1;
    for (long k = 0; k < t->count; ++k) {
        if (prune && 10.0 * least[static_cast<size_t>(k)] >= cut) continue;
        AsteroidCandidate c{};
        c.index = static_cast<int32_t>(k);
        if (k != next_record && std::fseek(set, 6 + 24 * k, SEEK_SET) != 0) break;
        if (std::fread(&c.record, sizeof c.record, 1, set) != 1) break;
        next_record = k + 1;
        double h = 99.0, g = 0.0;
        if (read_asteroid_name_line(chart, line, k) == 0) name_file_line_magnitudes(line, &h, &g);
        c.h100 = hundredths(h);
        c.g100 = hundredths(g);
        t->candidates.push_back(c);
    }
    std::fclose(set);
    return &t->candidates;
}

bool prepare_candidate_zone_words(ChartState* chart, double td, const std::vector<AsteroidCandidate>& candidates) {
    ZoneState* z = zone_for(chart, td);
    if (!z) return false;
    if (!z->have_whole) window_of(chart, z); // now, before the pass takes the body table's places
    if (z->words_for == &candidates && z->candidate_words.size() == candidates.size() &&
        z->words_generation == tables->generation)
        return true;
    z->candidate_words.assign(candidates.size(), 0u);
    z->candidate_known.assign(candidates.size(), 0);
    z->words_for = &candidates;
    z->words_generation = tables->generation;
    return true;
}

uint32_t candidate_zone_word(ChartState* chart, const std::vector<AsteroidCandidate>& candidates, size_t i) {
    ZoneState* z = &zone;
    const AsteroidCandidate& c = candidates[i];
    if (z->have_whole) return static_cast<size_t>(c.index) < z->whole.size() ? z->whole[static_cast<size_t>(c.index)] : 0u;
    if (i >= z->candidate_known.size()) return 0u;
    if (!z->candidate_known[i]) {
        double h = 99.0, g = 0.0;
        if (!candidate_magnitudes(c, &h, &g)) {
            char line[50];
            h = 99.0, g = 0.0;
            if (read_asteroid_name_line(chart, line, c.index) == 0) name_file_line_magnitudes(line, &h, &g);
        }
        z->candidate_words[i] = asteroid_zone_word(c.record, h, g, z->window, chart->mpcorb_epoch);
        z->candidate_known[i] = 1;
    }
    return z->candidate_words[i];
}

const std::vector<uint32_t>* whole_zone_index(ChartState* chart, double td) {
    ZoneState* z = zone_for(chart, td);
    if (!z) return nullptr;
    if (!z->have_whole) window_of(chart, z); // now, before the pass takes the body table's places
    return z->have_whole ? &z->whole : nullptr;
}

uint32_t zone_word_or_compute(ChartState* chart, double td, long index, const AsteroidRecord& r, double h, double g) {
    ZoneState* z = zone_for(chart, td);
    if (!z) return 0;
    if (z->have_whole) return static_cast<size_t>(index) < z->whole.size() ? z->whole[static_cast<size_t>(index)] : 0u;
    auto it = z->single.find(index);
    if (it != z->single.end()) return it->second;
    const uint32_t word = asteroid_zone_word(r, h, g, window_of(chart, z), chart->mpcorb_epoch);
    if (z->single.size() < 65536) z->single.emplace(index, word);
    return word;
}

FieldCap chart_field_cap(ChartState* chart, double margin) {
    FieldCap cap;
    const Projection& p = chart->projection;
    const int type = p.type;
    if (p.linear_scale != 0.0 || type < kProjOrthographic || type > kProjAzimuthalEquidistant || p.scale == 0.0) return cap;
    // The tangent point is where the plane's origin lies; the sky's distance from it grows
    // with the distance in the plane, so the farthest corner bounds the field.
    double tangent[2];
    const double origin[2] = {p.offset_x, p.offset_y};
    if (unproject_point(&p, tangent, origin) != 0) return cap;
    double c[3];
    unit_vector_from_angles(-tangent[0], tangent[1], c);
    const double m = margin + 2.0, w = chart->width_px, h = chart->height_px;
    double radius = 0.0;
    for (const double x : {-m, w + m})
        for (const double y : {-m, h + m}) {
            double pos[2];
            const double plane[2] = {x, y};
            if (unproject_point(&p, pos, plane) != 0) return cap;
            double v[3];
            unit_vector_from_angles(-pos[0], pos[1], v);
            radius = std::max(radius, std::acos(std::clamp(c[0] * v[0] + c[1] * v[1] + c[2] * v[2], -1.0, 1.0)));
        }
    // Past 60 degrees the gnomonic and stereographic planes fold their far sides back.
    if (!(radius < kPi / 3)) return cap;
    for (int k = 0; k < 3; ++k) cap.centre[k] = c[k];
    cap.radius = radius + 1e-6;
    cap.cos_radius = std::cos(cap.radius);
    cap.sin_radius = std::sin(cap.radius);
    return cap;
}

CandidatePlaces candidate_places(const std::vector<AsteroidCandidate>& candidates, long epoch, double td,
                                                    const double home[3], const double observer[3], double sun_distance,
                                                    const FieldCap& cap) {
    Moment m;
    m.td = td;
    m.sun_distance = sun_distance;
    std::copy(home, home + 3, m.home);
    std::copy(observer, observer + 3, m.observer);
    const size_t n = candidates.size();
    const bool same_list = kept.candidates == &candidates && kept.candidate_count == n && kept.epoch == epoch;
    if (!same_list) kept = KeptPlaces{};
    kept.candidates = &candidates;
    kept.candidate_count = n;
    kept.epoch = epoch;

    if (kept.have_base && kept.base_moment == m) return CandidatePlaces{&kept.base, nullptr, nullptr, &kept.bounds};
    if (kept.have_base && std::fabs(td - kept.base_moment.td) < 2.0) {
        // Another moment near the base one: only what can reach the field is computed (and
        // kept for the next chart of the same moment).
        if (!(kept.have_now && kept.moment == m)) {
            kept.have_now = true;
            kept.moment = m;
            kept.slot.assign(n, -1);
            kept.now.clear();
        }
        double shift2 = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = (home[k] + observer[k]) - (kept.base_moment.home[k] + kept.base_moment.observer[k]);
            shift2 += d * d;
        }
        const double shift = std::sqrt(shift2) * 1.0001 + 1e-12;
        const double dt = td - kept.base_moment.td;
        std::vector<uint32_t> reaching, missing;
        for (size_t i = 0; i < n; ++i)
            if (may_reach(kept.bounds[i], dt, shift, cap)) {
                reaching.push_back(static_cast<uint32_t>(i));
                if (kept.slot[i] < 0) missing.push_back(static_cast<uint32_t>(i));
            }
        if (reaching.size() * 4 < n || reaching.size() < 4096) {
            const size_t first_new = kept.now.size();
            kept.now.resize(first_new + missing.size());
            CandidatePlace* o = kept.now.data() + first_new;
            in_slices(missing.size(), [&](size_t first, size_t last) {
                for (size_t j = first; j < last; ++j) o[j] = place_of(candidates[missing[j]], epoch, m);
            });
            for (size_t j = 0; j < missing.size(); ++j) kept.slot[missing[j]] = static_cast<int32_t>(first_new + j);
            kept.visit_places.resize(reaching.size());
            for (size_t j = 0; j < reaching.size(); ++j) kept.visit_places[j] = kept.now[static_cast<size_t>(kept.slot[reaching[j]])];
            kept.visit = std::move(reaching);
            return CandidatePlaces{nullptr, &kept.visit, &kept.visit_places, nullptr};
        }
    }
    kept.base.resize(n);
    kept.bounds.resize(n);
    CandidatePlace* o = kept.base.data();
    PlaceBound* ob = kept.bounds.data();
    in_slices(n, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            o[i] = place_of(candidates[i], epoch, m);
            ob[i] = bound_of(o[i]);
        }
    });
    kept.base_moment = m;
    kept.have_base = true;
    kept.have_now = false;
    kept.now.clear();
    kept.slot.clear();
    return CandidatePlaces{&kept.base, nullptr, nullptr, &kept.bounds};
}

void release_asteroid_places() {
    stop_builder();
    zone.window = ZoneWindow{};
    zone.whole.clear();
    zone.whole.shrink_to_fit();
    zone.have_whole = false;
    zone.candidate_words.clear();
    zone.words_for = nullptr;
    zone.single.clear();
    kept = KeptPlaces{};
    tables.reset();
}

void in_asteroid_slices(size_t n, const std::function<void(size_t, size_t)>& body) {
    in_slices(n, body);
}

void use_asteroid_places(bool on) {
    kept_in_use = on;
    release_asteroid_places();
}

void set_asteroid_place_threads(int n) {
    most_threads = n;
}

void finish_asteroid_zone_index() {
    if (!zone.builder.joinable()) return;
    zone.builder.join();
    if (zone.built && !zone.have_whole) {
        zone.whole = std::move(zone.built_words);
        zone.built = false;
        zone.have_whole = true;
        write_zone_file(zone.window.key, zone.whole);
    }
}

bool asteroid_places_in_use() {
    return kept_in_use;
}

// The MPCORB set's kept tables and places go, and its index build is stopped.
namespace {
const KeptState kept_state("asteroid places", KeptState::Memory, release_asteroid_places);
} // namespace
