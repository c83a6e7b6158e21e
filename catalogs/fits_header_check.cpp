// FITS header units read by card (80 characters, 36 to a 2880-byte block) up to their END
// card, then stepped over their data; nothing but the few keywords that size the units is
// interpreted.
#include "catalogs/fits_header_check.h"

#include "platform/paths.h"

#include <zlib.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBlock = 2880, kCard = 80;
constexpr int kMostHeaderBlocks = 10000; // 360 000 cards: far past any real header
constexpr int kMostUnits = 1000;

// Sequential access to the file's bytes: read(n) fills up to n bytes and gives the count;
// skip(n) steps over n bytes and tells whether they were all there.
struct ByteSource {
    std::function<size_t(unsigned char*, size_t)> read;
    std::function<bool(long long)> skip;
};

struct Unit {
    bool has_bitpix = false, has_naxis = false, ended = false, image_extension = true, compressed_image = false;
    long long bitpix = 0, naxis = -1, pcount = 0, gcount = 1;
    long long axes[1000] = {};
    bool axis_seen[1000] = {};
    long long zaxes[3] = {0, 0, 0};
    long long znaxis = 0;
};

std::string keyword_of(const char* card) {
    std::string k(card, 8);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
}

// The value text of a "KEY     = value / comment" card, or empty.
std::string value_of(const char* card) {
    if (card[8] != '=' || card[9] != ' ') return "";
    std::string v(card + 10, kCard - 10);
    if (const size_t slash = v.find('/'); slash != std::string::npos && v.find('\'') == std::string::npos)
        v.resize(slash);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    size_t b = 0;
    while (b < v.size() && v[b] == ' ') ++b;
    return v.substr(b);
}

bool whole_number(const std::string& v, long long* out) {
    if (v.empty() || v.size() > 19) return false;
    size_t i = v[0] == '-' || v[0] == '+' ? 1 : 0;
    if (i == v.size()) return false;
    for (size_t k = i; k < v.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(v[k]))) return false;
    *out = std::strtoll(v.c_str(), nullptr, 10);
    return true;
}

bool finite_number(std::string v) {
    for (char& c : v)
        if (c == 'D' || c == 'd') c = 'E';
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    return end && end != v.c_str() && *end == 0 && std::isfinite(d);
}

// The axis number n of a keyword "<stem>n" (1..999), else 0.
int axis_number(const std::string& keyword, const char* stem) {
    const size_t n = std::strlen(stem);
    if (keyword.size() <= n || keyword.compare(0, n, stem) != 0) return 0;
    long long a = 0;
    if (!whole_number(keyword.substr(n), &a) || a < 1 || a > 999) return 0;
    return static_cast<int>(a);
}

bool card_fails(const char* card, bool first, bool primary, Unit* u, std::string* reason) {
    const std::string key = keyword_of(card), value = value_of(card);
    if (first) {
        if (primary && !(key == "SIMPLE" && value == "T")) return *reason = "it does not begin with SIMPLE = T", true;
        if (!primary) {
            if (key != "XTENSION") return *reason = "an extension does not begin with XTENSION", true;
            u->image_extension = value.rfind("'IMAGE", 0) == 0;
        }
        return false;
    }
    if (key == "END") {
        u->ended = true;
        return false;
    }
    if (value.empty()) return false;
    long long n = 0;
    if (key == "BITPIX") {
        if (!whole_number(value, &n) || (n != 8 && n != 16 && n != 32 && n != 64 && n != -32 && n != -64))
            return *reason = "BITPIX is " + value + ", not one of 8, 16, 32, 64, -32, -64", true;
        u->bitpix = n;
        u->has_bitpix = true;
    } else if (key == "NAXIS") {
        if (!whole_number(value, &n) || n < 0 || n > 999)
            return *reason = "NAXIS is " + value + ", not a whole number from 0 to 999", true;
        u->naxis = n;
        u->has_naxis = true;
    } else if (const int a = axis_number(key, "NAXIS")) {
        if (!whole_number(value, &n) || n < 0) return *reason = key + " is " + value + ", not a size", true;
        u->axes[a - 1] = n;
        u->axis_seen[a - 1] = true;
    } else if (key == "PCOUNT" || key == "GCOUNT") {
        if (!whole_number(value, &n) || n < 0) return *reason = key + " is " + value + ", not a count", true;
        (key == "PCOUNT" ? u->pcount : u->gcount) = n;
    } else if (key == "ZIMAGE") {
        u->compressed_image = value == "T";
    } else if (key == "ZNAXIS") {
        if (!whole_number(value, &u->znaxis)) return *reason = "ZNAXIS is " + value, true;
    } else if (const int z = axis_number(key, "ZNAXIS")) {
        if (!whole_number(value, &n) || n < 0) return *reason = key + " is " + value + ", not a size", true;
        if (z <= 3) u->zaxes[z - 1] = n;
    } else if (axis_number(key, "CDELT") || axis_number(key, "CRVAL")) {
        if (!finite_number(value)) return *reason = key + " is " + value + ", not a finite number", true;
    }
    return false;
}

// Whether a unit's sizes make an image we take: 2 or 3 axes, each from 1 to INT_MAX.
bool takes_image(long long naxis, const long long* axes) {
    if (naxis != 2 && naxis != 3) return false;
    for (int i = 0; i < naxis; ++i)
        if (axes[i] < 1 || axes[i] > INT_MAX) return false;
    return true;
}

bool check_units(ByteSource& source, std::string* reason) {
    unsigned char block[kBlock];
    bool image = false;
    for (int unit = 0; unit < kMostUnits; ++unit) {
        Unit u;
        int blocks = 0;
        while (!u.ended) {
            const size_t got = source.read(block, kBlock);
            if (got == 0 && blocks == 0 && unit > 0) return image || (*reason = "it holds no image of 2 or 3 axes", false);
            if (got != size_t(kBlock)) return *reason = "a header ends before its END card", false;
            if (++blocks > kMostHeaderBlocks) return *reason = "a header has no END card", false;
            for (int c = 0; c < kBlock / kCard && !u.ended; ++c)
                if (card_fails(reinterpret_cast<const char*>(block) + c * kCard, blocks == 1 && c == 0, unit == 0, &u, reason))
                    return false;
        }
        if (!u.has_bitpix || !u.has_naxis) return *reason = "a header has no BITPIX or NAXIS", false;
        // Data bits: |BITPIX| x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn), in 64 bits.
        unsigned long long product = u.naxis > 0 ? 1 : 0;
        for (int i = 0; i < u.naxis; ++i) {
            if (!u.axis_seen[i]) return *reason = "NAXIS" + std::to_string(i + 1) + " is missing", false;
            if (__builtin_mul_overflow(product, static_cast<unsigned long long>(u.axes[i]), &product))
                return *reason = "the image sizes multiply past any file", false;
        }
        unsigned long long bits = 0;
        const unsigned long long gcount = unit == 0 ? 1 : static_cast<unsigned long long>(u.gcount);
        const unsigned long long pcount = unit == 0 ? 0 : static_cast<unsigned long long>(u.pcount);
        if (__builtin_add_overflow(product, pcount, &bits) || __builtin_mul_overflow(bits, gcount, &bits) ||
            __builtin_mul_overflow(bits, static_cast<unsigned long long>(std::llabs(u.bitpix)), &bits) ||
            bits / 8 > static_cast<unsigned long long>(LLONG_MAX) - kBlock)
            return *reason = "the image sizes multiply past any file", false;
        const long long bytes = static_cast<long long>((bits / 8 + kBlock - 1) / kBlock * kBlock);
        if (!source.skip(bytes)) return *reason = "the file is shorter than the data its header describes", false;
        if ((unit == 0 || u.image_extension) && takes_image(u.naxis, u.axes)) image = true;
        if (u.compressed_image && takes_image(u.znaxis, u.zaxes)) image = true;
        if ((unit == 0 || u.image_extension) && u.naxis >= 2 && !takes_image(u.naxis, u.axes) && u.naxis <= 3)
            return *reason = "an image size is 0 or past 2147483647", false;
    }
    return image || (*reason = "it holds no image of 2 or 3 axes", false);
}

} // namespace

bool check_fits_bytes(const unsigned char* data, size_t size, std::string* reason) {
    size_t at = 0;
    ByteSource s;
    s.read = [&](unsigned char* out, size_t n) {
        const size_t k = std::min(n, size - at);
        std::memcpy(out, data + at, k);
        at += k;
        return k;
    };
    s.skip = [&](long long n) {
        if (n < 0 || static_cast<unsigned long long>(n) > size - at) return false;
        at += static_cast<size_t>(n);
        return true;
    };
    return check_units(s, reason);
}

bool check_fits_file(const char* path, std::string* reason) {
    FILE* f = path ? open_regular_file(path, "rb") : nullptr;
    if (!f) return *reason = "it does not open as a regular file", false;
    const int fd = ::dup(::fileno(f));
    std::fclose(f);
    // gzread reads a file that is not compressed as it stands.
    gzFile z = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!z) {
        if (fd >= 0) ::close(fd);
        return *reason = "it does not open", false;
    }
    ByteSource s;
    s.read = [&](unsigned char* out, size_t n) {
        const int got = gzread(z, out, static_cast<unsigned>(n));
        return got > 0 ? static_cast<size_t>(got) : 0;
    };
    s.skip = [&](long long n) {
        if (n == 0) return true;
        // Step to the last byte the data needs and read it: the file must hold it.
        const z_off_t to = gztell(z) + static_cast<z_off_t>(n) - 1;
        if (to < 0 || gzseek(z, to, SEEK_SET) != to) return false;
        unsigned char last;
        return gzread(z, &last, 1) == 1;
    };
    const bool ok = check_units(s, reason);
    gzclose(z);
    return ok;
}
