// porla_kit_deepsky: turns the object list of kit-deepsky.py into the variable-star and
// deep-sky block files of the data tree ("variable/variable.lmp", "variable/sm_var.lmp") and
// their section of "text/gscdata2.idx" (the index's other sections are kept as they are).
//
// Input lines (blank-separated; RA and dec in degrees, J2000; sizes in arc minutes;
// magnitudes in 0.1 mag, 0 unknown; the last field 1 puts the record in the small file too):
//   V ra dec letters constellation type faintest brightest small   (a GCVS or NSV star)
//   G ra dec number pgc magnitude major minor angle suffix small    (a galaxy; angle degrees)
//   D ra dec e w size magnitude type small                          (another deep-sky object)
#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "catalogs/deep_sky_records.h"
#include "catalogs/deep_sky_symbols.h"
#include "catalogs/variable_block_writer.h"
#include "catalogs/variable_layer.h"
#include "engine/core/constellations.h"
#include "ephemkit/ephemkit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The size byte of the galaxy records closest to a size in 0.01 arc minute.
int size_byte_code(double hundredths) {
    int best = 0;
    double best_error = 1e30;
    for (int code = 0; code < 256; ++code) {
        const double error = std::fabs(decode_size_byte(code) - hundredths);
        if (error < best_error) {
            best_error = error;
            best = code;
        }
    }
    return best;
}

// The size nibble code of the deep-sky records closest to a size in 0.1 arc minute.
int size_nibble_code(double tenths) {
    int best = 0;
    double best_error = 1e30;
    for (int code = 0; code < 256; ++code) {
        const double error = std::fabs(decode_size_nibble(code) - tenths);
        if (error < best_error) {
            best_error = error;
            best = code;
        }
    }
    return best;
}

// The number of a GCVS designation ("R", "RR", "V1234") within its constellation; 0 unknown.
int designation_number(const std::string& letters) {
    static std::map<std::string, int> numbers;
    if (numbers.empty()) {
        char text[kVariableDesignationSize];
        for (int n = 1; n <= 334; ++n) {
            variable_star_designation(text, n);
            numbers[text] = n;
        }
    }
    if (letters.size() > 1 && letters[0] == 'V' && std::isdigit(static_cast<unsigned char>(letters[1]))) {
        const int n = std::atoi(letters.c_str() + 1);
        return n >= 335 && n <= 32767 ? n : 0;
    }
    auto it = numbers.find(letters);
    return it == numbers.end() ? 0 : it->second;
}

uint8_t byte_of(long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: porla_kit_deepsky OBJECT_LIST DATA_TREE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "porla_kit_deepsky: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<VariableBlockEntry> entries;
    std::string line;
    int counts[3] = {0, 0, 0}, skipped = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        char kind = 0;
        double ra = 0, dec = 0;
        f >> kind >> ra >> dec;
        VariableBlockEntry e{};
        e.ra_deg = ra;
        e.dec_deg = dec;
        int small = 0;
        if (kind == 'V') {
            std::string letters, constellation;
            int type = 0, faintest = 0, brightest = 0;
            f >> letters >> constellation >> type >> faintest >> brightest >> small;
            int number = 0, code = 0;
            if (constellation == "NSV") {
                number = std::atoi(letters.c_str());
                code = 'Z';
            } else {
                number = designation_number(letters);
                code = constellation_index(constellation.c_str()) + 1;
            }
            if (!f || number <= 0 || code <= 0) {
                ++skipped;
                continue;
            }
            e.section = 0;
            e.bytes.assign(VARIABLE_RECORD_BYTES, 0);
            pack_position24(e.bytes.data(), ra, dec);
            e.bytes[6] = static_cast<uint8_t>(number & 0xFF);
            e.bytes[7] = static_cast<uint8_t>((number >> 8) & 0xFF);
            e.bytes[8] = static_cast<uint8_t>(code);
            e.bytes[9] = byte_of(type);
            e.bytes[10] = byte_of(faintest);
            e.bytes[11] = byte_of(brightest);
        } else if (kind == 'G') {
            long number = 0, pgc = 0, magnitude = 0, suffix = 0;
            double major = 0, minor = 0, angle = 0;
            f >> number >> pgc >> magnitude >> major >> minor >> angle >> suffix >> small;
            if (!f || pgc < 0 || pgc > 0x3FFFF || number < -32768 || number > 32767) {
                ++skipped;
                continue;
            }
            e.section = 1;
            e.bytes.assign(GALAXY_RECORD_BYTES, 0);
            e.bytes[0] = static_cast<uint8_t>(number & 0xFF);
            e.bytes[1] = static_cast<uint8_t>((number >> 8) & 0xFF);
            pack_position24(e.bytes.data() + 2, ra, dec);
            e.bytes[8] = static_cast<uint8_t>(pgc & 0xFF);
            e.bytes[9] = static_cast<uint8_t>((pgc >> 8) & 0xFF);
            e.bytes[10] = byte_of(magnitude);
            e.bytes[11] = static_cast<uint8_t>(size_byte_code(major * 100.0));
            e.bytes[12] = static_cast<uint8_t>(size_byte_code(minor * 100.0));
            e.bytes[13] = static_cast<uint8_t>(std::lround(angle / 360.0 * 256.0) & 0xFF);
            // Suffix letter (1 = "A") in steps of three, bit 16 of the PGC as remainder 2, bit 17
            // as 30 more.
            int c = static_cast<int>(suffix) * 3 + ((pgc >> 16) & 1 ? 2 : 0) + ((pgc >> 17) & 1 ? 30 : 0);
            if (suffix > 9) c = ((pgc >> 16) & 1 ? 2 : 0) + ((pgc >> 17) & 1 ? 30 : 0);
            e.bytes[14] = static_cast<uint8_t>(c);
        } else if (kind == 'D') {
            long number_e = 0, number_w = 0, magnitude = 0, type = 0;
            double size = 0;
            f >> number_e >> number_w >> size >> magnitude >> type >> small;
            if (!f || number_e < 0 || number_e > 65535 || number_w < 0 || number_w > 65535 || type < 1 ||
                type > 255) {
                ++skipped;
                continue;
            }
            e.section = 2;
            e.bytes.assign(DEEP_SKY_RECORD_BYTES, 0);
            pack_position24(e.bytes.data(), ra, dec);
            e.bytes[6] = static_cast<uint8_t>(number_e & 0xFF);
            e.bytes[7] = static_cast<uint8_t>(number_e >> 8);
            e.bytes[8] = static_cast<uint8_t>(number_w & 0xFF);
            e.bytes[9] = static_cast<uint8_t>(number_w >> 8);
            e.bytes[10] = static_cast<uint8_t>(size_nibble_code(size * 10.0));
            e.bytes[11] = byte_of(magnitude);
            e.bytes[12] = static_cast<uint8_t>(type);
        } else {
            ++skipped;
            continue;
        }
        e.in_small_file = small != 0;
        ++counts[e.section];
        entries.push_back(std::move(e));
    }
    VariableFiles files;
    if (build_variable_files(entries, &files) != 0) {
        std::fprintf(stderr, "porla_kit_deepsky: a tile holds more records than its counts can say\n");
        return 1;
    }
    const std::string tree = argv[2];
    const std::string index_path = tree + "/text/gscdata2.idx";
    std::vector<uint8_t> index = read_index_image(index_path.c_str());
    for (size_t k = 0; k < files.large_index.size(); ++k)
        index_put_int32(index, GSC_INDEX_VARIABLE_TILES + 4L * static_cast<long>(k), files.large_index[k]);
    if (write_file_atomically((tree + "/variable/variable.lmp").c_str(), files.large) != 0 ||
        write_file_atomically((tree + "/variable/sm_var.lmp").c_str(), files.small) != 0 ||
        write_file_atomically(index_path.c_str(), index) != 0) {
        std::fprintf(stderr, "porla_kit_deepsky: cannot write into %s\n", tree.c_str());
        return 1;
    }
    std::printf("kit-deepsky: %d variable stars, %d galaxies, %d other objects (%d lines left out)\n",
                counts[0], counts[1], counts[2], skipped);
    return 0;
}
