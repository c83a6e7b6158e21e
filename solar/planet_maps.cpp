// Map files of the bodies' surfaces.
#include "solar/planet_maps.h"

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "solar/body_table.h"
#include "engine/core/kept_state.h"

#include <algorithm>
#include <cstring>

// Finds, opens and reads the surface maps of the bodies. The low four bits of a body's display
// byte choose a map kind, which open_planet_map turns into a file. load_planet_map checks the
// header, chooses one of the stored sizes and prepares the palette, but reads no pixels;
// read_block fetches those in blocks of rows while the map keeps the file open. plain_planet_map
// builds a tiny one-colour map without a file, and load_ring_profile reads the bytes that follow
// the maps in the file of body 6.
unsigned char planet_map_choice[173];
const KeptState kept_state("planet map choice", KeptState::Memory,
                            [] { std::memset(planet_map_choice, 0, sizeof planet_map_choice); });

namespace {

constexpr int MAX_LEVELS = 32;
constexpr int BLOCK_BYTES = 100000;

// Plain colours (8-bit red, green, blue) of bodies 0..10; satellites are grey.
constexpr uint8_t PLAIN_COLOURS[11][3] = {
    {252, 236, 180}, {160, 152, 144}, {236, 220, 168}, {80, 120, 200}, {212, 120, 72}, {216, 196, 164},
    {224, 204, 148}, {164, 216, 224}, {88, 128, 220}, {200, 172, 140}, {176, 176, 172}};

bool read_u16(FILE* f, int* out) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    *out = b[0] | (b[1] << 8);
    return true;
}

int64_t file_size(FILE* f) {
    const long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const int64_t size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

}  // namespace

// Kinds 0 to 6 take the letters t to z and kinds from 7 on start again at a, so body 5 has
// planet05.qwe for kind 0 and planev05.qwe for kind 2.
std::string planet_map_name(int body, int kind) {
    char name[32];
    const char letter = kind <= 6 ? static_cast<char>('t' + kind) : static_cast<char>('a' + (kind - 7));
    std::snprintf(name, sizeof name, "vsop\\plane%c%02d.qwe", letter, body);
    return name;
}

FILE* open_planet_map(int body) {
    if (body < 0 || body >= kBodyTableSize) return nullptr;
    const int kind = planet_map_choice[body] & 15;
    if (kind == kNoMapKind) return nullptr;
    const std::string path = planet_map_name(body, kind);
    FILE* f = open_data_file(bare_name(path.c_str()).c_str(), "rb");
    if (!f) f = open_cached(path.c_str(), "rb");
    // The generic map stands in for kind 0 alone; a missing map of another kind gives null.
    if (!f && kind == 0) f = open_cached("vsop\\generic0.qwe", "rb");
    return f;
}

PlanetMap::~PlanetMap() {
    if (file) std::fclose(file);
}

// Rows are marked as read before the attempt, so a block that fails is zeroed and not marked for
// another try. The last block may be short: 720 rows in blocks of 69 leave 30 for block 10.
void PlanetMap::read_block(int block) {
    const int first = block * rows_per_block, count = std::min(rows_per_block, height - first);
    std::fill_n(row_read.begin() + first, count, 1);
    const size_t bytes = static_cast<size_t>(count) * width;
    uint8_t* out = &pixels[static_cast<size_t>(first) * width];
    if (std::fseek(file, static_cast<long>(data_offset + static_cast<int64_t>(first) * width), SEEK_SET) != 0 ||
        std::fread(out, 1, bytes, file) != bytes)
        std::memset(out, 0, bytes);
    // Without colour the palette index is replaced by its green value for good, so the palette
    // must be final before the first block is read.
    if (!colour)
        for (size_t i = 0; i < bytes; ++i) out[i] = palette[3 * out[i] + 1];
}

uint8_t PlanetMap::at(int column, int row) {
    if (width <= 0 || height <= 0) return 0;
    column %= width;
    if (column < 0) column += width;
    row = std::clamp(row, 0, height - 1);
    return row_pixels(row)[column];
}

// Nothing in map changes until every check has passed, so on -1 the caller's map is as before and
// the file is closed.
int load_planet_map(PlanetMap& map, const ChartState* chart, int body, double wanted_height, bool colour) {
    FILE* f = open_planet_map(body);
    if (!f) return -1;
    const int64_t size = file_size(f);
    int n = 0, layout = 0;
    bool ok = read_u16(f, &n);
    // A zero where the level count belongs announces tags: the words 0, 1, 1, 0, 3 mean layout 1
    // and three levels.
    if (ok && n == 0) {
        // Tags up to tag 0 or the end of the file.
        int tag = 0, value = 0;
        while ((ok = read_u16(f, &tag)) && tag != 0) {
            if (!(ok = read_u16(f, &value))) break;
            if (tag == 1) layout = value;
        }
        if (ok) ok = read_u16(f, &n);
    }
    ok = ok && n >= 1 && n <= MAX_LEVELS;
    int widths[MAX_LEVELS] = {}, heights[MAX_LEVELS] = {};
    for (int i = 0; ok && i < n; ++i) {
        ok = read_u16(f, &widths[i]) && read_u16(f, &heights[i]);
        ok = ok && widths[i] >= 2 && heights[i] >= 2;
    }
    uint8_t raw[768];
    ok = ok && std::fread(raw, 1, sizeof raw, f) == sizeof raw;
    if (!ok) {
        std::fclose(f);
        return -1;
    }
    // Takes the first level tall enough, or the last one if none is: of heights 180, 360 and 720,
    // a wish for 300 gets 360 and one for 1000 gets 720.
    int chosen = n - 1;
    for (int i = 0; i < n; ++i)
        if (heights[i] >= wanted_height) {
            chosen = i;
            break;
        }
    int64_t offset = std::ftell(f);
    for (int i = 0; i < chosen; ++i) offset += static_cast<int64_t>(widths[i]) * heights[i];
    const int64_t level_bytes = static_cast<int64_t>(widths[chosen]) * heights[chosen];
    if (size < 0 || offset + level_bytes > size) {
        std::fclose(f);
        return -1;
    }
    // Palette values are taken as 6 bits wide; larger ones are held at 63, so the brightest
    // becomes 252.
    for (int i = 0; i < 768; ++i) map.palette[i] = static_cast<uint8_t>(std::min(raw[i], uint8_t{63}) * 4);
    if (body == kMoonBody)  // a grey palette becomes a linear ramp of its indexes
        for (int i = 0; i < 256; ++i)
            if (map.palette[3 * i] == map.palette[3 * i + 1] && map.palette[3 * i + 1] == map.palette[3 * i + 2])
                map.palette[3 * i] = map.palette[3 * i + 1] = map.palette[3 * i + 2] = static_cast<uint8_t>(i);
    const int low = chart ? chart->map_stretch_low : 0, high = chart ? chart->map_stretch_high : 0;
    // With limits 50 and 200 a value of 100 becomes (25500 - 12750) / 150 = 85.
    if ((low || high) && high > low)
        for (uint8_t& v : map.palette)
            v = v <= low ? 0 : v >= high ? 255 : static_cast<uint8_t>((v * 255 - low * 255) / (high - low));
    map.width = widths[chosen];
    map.height = heights[chosen] & ~1;
    map.latitude_rows = layout == 1;
    map.colour = colour;
    map.rows_per_block = std::max(1, BLOCK_BYTES / map.width);
    map.pixels.assign(static_cast<size_t>(map.width) * map.height, 0);
    map.row_read.assign(static_cast<size_t>(map.height), 0);
    map.data_offset = offset;
    map.file = f;
    return 0;
}

void plain_planet_map(PlanetMap& map, int body, bool colour) {
    const uint8_t* rgb = body >= 0 && body <= 10 ? PLAIN_COLOURS[body] : PLAIN_COLOURS[10];
    map = PlanetMap{};
    map.width = map.height = 2;
    map.latitude_rows = true;
    map.colour = colour;
    std::memcpy(map.palette, rgb, 3);
    // Colour pixels are index 0 into the palette; grey pixels already hold the brightness, as
    // read_block would leave them.
    map.pixels.assign(4, colour ? 0 : rgb[1]);
    map.row_read.assign(2, 1);
    if (!colour) map.palette[3 * rgb[1]] = map.palette[3 * rgb[1] + 1] = map.palette[3 * rgb[1] + 2] = rgb[1];
}

std::vector<uint8_t> load_ring_profile() {
    std::vector<uint8_t> profile;
    FILE* f = open_cached("vsop\\planet06.qwe", "rb");
    if (!f) return profile;
    const int64_t size = file_size(f);
    int n = 0;
    bool ok = read_u16(f, &n);
    if (ok && n == 0) {
        int tag = 0, value = 0;
        while ((ok = read_u16(f, &tag)) && tag != 0)
            if (!(ok = read_u16(f, &value))) break;
        if (ok) ok = read_u16(f, &n);
    }
    ok = ok && n >= 1 && n <= MAX_LEVELS;
    int64_t total = 0;
    for (int i = 0; ok && i < n; ++i) {
        int w = 0, h = 0;
        ok = read_u16(f, &w) && read_u16(f, &h);
        total += static_cast<int64_t>(w) * h;
    }
    unsigned char tail[12];
    if (ok) {
        const int64_t map_end = std::ftell(f) + 768 + total;
        ok = size >= map_end + 12 && std::fseek(f, static_cast<long>(size - 12), SEEK_SET) == 0 &&
             std::fread(tail, 1, 12, f) == 12;
        if (ok) {
            // The file's last four bytes give the profile length, low byte first; the signed cast
            // makes a value with the top bit set negative, which the test below refuses.
            const int64_t length = static_cast<int32_t>(tail[8] | (tail[9] << 8) | (tail[10] << 16) |
                                                        (static_cast<uint32_t>(tail[11]) << 24));
            // Maps, profile and the 12 closing bytes must fill the file exactly, which tells a
            // real length from chance bytes at the end of a file.
            ok = length >= 2 && map_end + length + 12 == size;
            if (ok) {
                profile.resize(static_cast<size_t>(length));
                ok = std::fseek(f, static_cast<long>(map_end), SEEK_SET) == 0 &&
                     std::fread(profile.data(), 1, profile.size(), f) == profile.size();
            }
        }
    }
    std::fclose(f);
    if (!ok) profile.clear();
    return profile;
}
