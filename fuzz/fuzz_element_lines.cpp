// libFuzzer harness of the element-line readers: each input line is read as a comet or
// asteroid element line (comets.dat), and the input as a whole as a user-catalogue definition
// file. Values no orbit has must be refused, never turned into an int, an array index or a
// NaN that reaches the drawing.
//   build-fuzz/bin/fuzz_element_lines CORPUS_DIR
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogs/tdf_definitions.h"
#include "solar/orbit_elements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        OrbitElements e;
        // '@' lines name Horizons tables in the working folder: none here.
        if (line.size() > 42 && line[42] == '@') continue;
        if (parse_comet_line(line.c_str(), &e, 2451545.0) == 0 &&
            (!std::isfinite(e.perihelion_distance) || !std::isfinite(e.eccentricity) || !std::isfinite(e.abs_mag)))
            std::abort();
    }
    FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (!stream) return 0;
    for (int n = 0; n < 64; ++n) {
        TdfDefinition def{};
        if (parse_tdf_definition(stream, &def) == kTdfEndOfFile) break;
    }
    std::fclose(stream);
    return 0;
}
