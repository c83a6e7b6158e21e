// porla_kit_tycho: turns the joined star list of kit-tycho.py into the Tycho block files of
// the data tree ("hipp/lg_tycho.lmp", "hipp/sm_tycho.lmp") and their section of
// "text/gscdata2.idx" (the index's other sections are kept as they are).
//
// Input lines: hip,ra,dec,v,bv,pmra,pmdec,plx,hd,sao,hr,bayer,sup,flam,con,sp,var with RA and
// dec in degrees (J2000), V and B-V in magnitudes, proper motions in mas/year (RA already
// times cos dec), parallax in mas.
#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "catalogs/star_codecs.h"
#include "catalogs/tycho_layer.h"
#include "engine/core/constellations.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

constexpr int DATA_EDITION = 8;

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) out.push_back(field);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

// BT - VT whose Tycho colour conversion gives the catalogue's B - V (bisection: B - V rises
// steadily with BT - VT over the table's range).
double tycho_colour_for(double bv) {
    double values[3];
    double low = -0.25, high = 2.0;
    tycho_colour_values(low, values);
    if (bv <= values[1]) return low;
    tycho_colour_values(high, values);
    if (bv >= values[1]) return high;
    for (int i = 0; i < 50; ++i) {
        double mid = 0.5 * (low + high);
        tycho_colour_values(mid, values);
        (values[1] < bv ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// The layer gives some records extra years of motion (a position of the Hipparcos epoch,
// J1991.25, in the record format's terms): such a record gets the place it had then, so that
// it is drawn at its J2000 place at J2000. The layer's own routine says how far it moves the
// record at the catalogue epoch (time factor 0); the record is moved back by that much.
// Positions: RA and dec + 90 degrees in 1e-7 degree as stored; offsets in radians, on minus
// the RA and on dec, as the layer returns them.
void at_decoder_epoch(TychoStar* s) {
    double extra[2];
    tycho_proper_motion(0.0, *s, extra);
    if (extra[0] == 0.0 && extra[1] == 0.0) return;
    constexpr double kUnit = kPi / 180.0 * 1e-7;  // radians per 1e-7 degree
    double ra = s->ra * kUnit, dec = s->dec * kUnit - kPi / 2;
    ra += extra[0] / std::cos(dec);  // minus-RA offset: the true RA goes the other way
    dec -= extra[1];
    ra = std::fmod(ra + 2 * kPi, 2 * kPi);
    s->ra = static_cast<uint32_t>(std::llround(ra / kUnit)) % 3600000000u;
    s->dec = static_cast<uint32_t>(std::llround((dec + kPi / 2) / kUnit));
}

int16_t clamp16(double v) { return static_cast<int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, v)))); }

bool parse_star(const std::string& line, TychoStar* out) {
    std::vector<std::string> f = split_fields(line);
    if (f.size() < 17) return false;
    TychoStar s{};
    double ra = std::atof(f[1].c_str()), dec = std::atof(f[2].c_str());
    double v = std::atof(f[3].c_str());
    if (!(ra >= 0 && ra < 360 && dec >= -90 && dec <= 90)) return false;
    s.hip = std::atoi(f[0].c_str());
    s.ra = static_cast<uint32_t>(std::llround(ra * 1e7)) % 3600000000u;
    s.dec = static_cast<uint32_t>(std::llround((dec + 90.0) * 1e7));
    // No Tycho number in the source: the record carries the GSC region of its position.
    s.region = static_cast<int16_t>(small_region_at(static_cast<int32_t>(s.ra / 100),
                                                    static_cast<int32_t>(s.dec / 100) - 9000000));
    s.number = 0;
    // V and B-V expressed in the Tycho bands, so that the decoder's colour conversion gives V.
    double colour = f[4].empty() ? 0.5 : tycho_colour_for(std::atof(f[4].c_str()));
    double conv[3];
    tycho_colour_values(colour, conv);
    double vt = v - conv[0];
    s.vt = clamp16(vt * 1000.0);
    s.bt = clamp16((vt + colour) * 1000.0);
    if (s.vt == 0) s.vt = 1;  // 0 means "no VT"
    if (s.bt == 0) s.bt = 1;
    s.bt_error = 15;
    s.vt_error = 10;
    s.magnitude = clamp16(v * 1000.0);
    s.pm_ra = static_cast<int32_t>(std::lround(std::atof(f[5].c_str()) * 100.0));
    s.pm_dec = static_cast<int32_t>(std::lround(std::atof(f[6].c_str()) * 100.0));
    s.parallax = clamp16(std::atof(f[7].c_str()));
    s.hd = std::atoi(f[8].c_str());
    s.sao = std::atoi(f[9].c_str());
    s.hr = clamp16(std::atoi(f[10].c_str()));
    s.bayer = static_cast<uint8_t>(std::atoi(f[11].c_str()));
    s.bayer_superscript = static_cast<uint8_t>(std::atoi(f[12].c_str()));
    s.flamsteed = static_cast<uint8_t>(std::atoi(f[13].c_str()));
    int con = f[14].empty() ? -1 : constellation_index(f[14].c_str());
    s.constellation = static_cast<uint8_t>(con >= 0 ? con + 1 : 0);
    if (!f[15].empty()) {
        s.spectral[0] = f[15][0];
        if (f[15].size() > 1 && f[15][1] >= '0' && f[15][1] <= '9') s.spectral[1] = f[15][1];
    }
    std::strncpy(s.name, f[16].c_str(), sizeof s.name - 1);
    s.epoch_ra = s.epoch_dec = 100;  // J2000 positions
    at_decoder_epoch(&s);
    *out = s;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: porla_kit_tycho STARS.csv DATA_TREE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "porla_kit_tycho: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<TychoStar> stars;
    std::string line;
    long bad = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        TychoStar s;
        if (parse_star(line, &s))
            stars.push_back(s);
        else
            ++bad;
    }
    TychoFiles files;
    build_tycho_files(stars, DATA_EDITION, TychoLevelLimits{}, &files);
    namespace fs = std::filesystem;
    fs::path tree = argv[2];
    fs::create_directories(tree / "hipp");
    fs::create_directories(tree / "text");
    std::string index_path = (tree / "text" / "gscdata2.idx").string();
    std::vector<uint8_t> index = read_index_image(index_path.c_str());
    for (int k = 0; k < TYCHO_OFFSET_COUNT; ++k)
        index_put_int32(index, GSC_INDEX_TYCHO_OFFSETS + 4L * k, files.offsets[k]);
    // The files say which edition they are in, whatever "asteroid\astnum" holds.
    index_put_int32(index, GSC_INDEX_TYCHO_EDITION, TYCHO_EDITION_MARK);
    index_put_int32(index, GSC_INDEX_TYCHO_EDITION + 4, DATA_EDITION);
    if (write_file_atomically((tree / "hipp" / "lg_tycho.lmp").c_str(), files.large) != 0 ||
        write_file_atomically((tree / "hipp" / "sm_tycho.lmp").c_str(), files.small) != 0 ||
        write_file_atomically(index_path.c_str(), index) != 0) {
        std::fprintf(stderr, "porla_kit_tycho: cannot write into %s\n", argv[2]);
        return 1;
    }
    std::printf("porla_kit_tycho: %zu stars (%ld lines skipped), %zu + %zu bytes\n", stars.size(),
                bad, files.large.size(), files.small.size());
    return 0;
}
