#!/usr/bin/env python3
"""Builds the Earth-map files of the data kit:

  geo/geo.dat     coastlines, lakes and borders from the binned GSHHG shorelines and borders
                  of gmt-gshhg-low (crude data for the 5-band level, low for the 10-band level,
                  intermediate for the 36-band level)
  geo/world.bin   the whole-Earth outline of the linear map (crude shorelines and borders)
  text/country.nam
                  the country list of the place look-up: the country numbers of the gazetteer,
                  the names of tzdata's ISO 3166 table and the capital's position (else the
                  mean position of the country's places) as its central point
  geo/geonames.dat and geo/egeo_err.dat
                  the place gazetteer from the GeoNames cities15000.txt that
                  libtimezonemap-data ships, and its (empty) English correction file

geo.dat (little-endian): 1813 int32 byte offsets, one per tile of the three equal-area
tilings of 5, 10 and 36 bands (bases 0, 32 and 160; 32 + 128 + 1653 tiles); a tile's records
run up to the next offset, the last tile's up to the end of the file; then the polylines of each tile in tile order: int16 point count n, int8 kind (0 shoreline,
1 lake or island in a lake, 2 national border, 3 internal border), n x 3 int16: the unit
vector (cos lat cos lon, cos lat sin lon, sin lat) x 32767 with lon the east longitude.
A polyline is cut where it passes into another tile; both pieces hold the crossing segment's
ends so that nothing is lost between tiles. Tiles are those of catalogs/sky_tiling.cpp on the
RA unit of the Earth map, 36000000 minus the east longitude in 1e-5 degree.

world.bin: records of int16 n, int16 kind (high byte 0 shoreline, 1 lake, 2 border), n x 2
int16 (x, y): x = east longitude x 65536 / 360, y = latitude x 65536 / 216 (one degree is
the same length both ways on the map that is 5/3 as wide as high).

geonames.dat: '#' header lines, then one line per place sorted by longitude key and code:
  col 0 latitude sign, 1-2 degrees, 3 's' for a capital else 'n', 4-5 minutes, 7 importance
  digit from the population (0 most important), 8 '+' east / '-' west, 9-11 longitude
  degrees, 12 '*', 13-14 minutes, 17-20 country number (%4d, 1-based in the order of the
  ISO 3166 two-letter codes), 21- name in Latin-1 (the ASCII form when it has no Latin-1 form),
  written in the program's character set (tools/kit_charset.py) as country.nam is.

Run by tools/build-data-kit with the staged data tree as its argument. Nothing is done when
the outputs are newer than the sources; files are written to scratch names, then renamed.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_build  # noqa: E402  (freshness and credits, shared by the builders)

GSHHG = "/usr/share/gmt-gshhg"
CITIES = "/usr/share/libtimezonemap/ui/cities15000.txt"
ISO3166 = "/usr/share/zoneinfo/iso3166.tab"
LEVELS = [(5, 0, "c"), (10, 32, "l"), (36, 160, "i")]
HEADER_COUNT = 1813
TILE_LIMIT = 1653  # tiles numbered from here on have no slot
POPULATION_STEPS = [10000000, 5000000, 2000000, 1000000, 500000, 200000, 100000, 50000, 25000]


def _load_charset():
    """tools/kit_charset.py: the program's character set for the texts the kit writes."""
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py")
    spec = importlib.util.spec_from_file_location("kit_charset", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CHARSET = _load_charset()
CHARSET_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit_charset.py")


class H5:
    """Just enough of HDF5 (superblock 0, version-2 object headers, one-dimensional
    contiguous, compact or chunked shuffle+deflate data) to read the netCDF-4 files of GMT."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.d = f.read()
        if self.d[:8] != b"\x89HDF\r\n\x1a\n" or self.d[8] != 0:
            raise ValueError(path + ": not an HDF5 file of superblock version 0")

    def u(self, fmt, at):
        return struct.unpack_from("<" + fmt, self.d, at)

    def messages(self, addr):
        d = self.d
        if d[addr:addr + 4] != b"OHDR" or d[addr + 4] != 2:
            raise ValueError("object header not version 2 at %d" % addr)
        flags = d[addr + 5]
        p = addr + 6
        if flags & 0x20:
            p += 16
        if flags & 0x10:
            p += 4
        w = 1 << (flags & 3)
        size = int.from_bytes(d[p:p + w], "little")
        p += w
        blocks = [(p, p + size)]
        out = []
        while blocks:
            s, e = blocks.pop(0)
            q = s
            while q + 4 <= e:
                t, sz = d[q], self.u("H", q + 1)[0]
                q += 4 + (2 if flags & 4 else 0)
                body = d[q:q + sz]
                if t == 0x10:  # continuation: "OCHK", messages, checksum
                    off, ln = struct.unpack_from("<QQ", body)
                    blocks.append((off + 4, off + ln - 4))
                else:
                    out.append((t, body))
                q += sz
        return out

    def find_object(self, name):
        # The link messages in the group's heap hold the name's length, the name and the
        # object header address.
        key = bytes([len(name)]) + name.encode()
        at = 0
        while True:
            at = self.d.find(key, at)
            if at < 0:
                raise KeyError(name)
            a = at + len(key)
            if a + 8 <= len(self.d):
                addr = self.u("Q", a)[0]
                if self.d[addr:addr + 4] == b"OHDR":
                    return addr
            at += 1

    def read(self, name):
        dims, esize, signed, layout, shuffle = None, None, False, None, False
        for t, b in self.messages(self.find_object(name)):
            if t == 1:
                p = 8 if b[0] == 1 else 4
                dims = list(struct.unpack_from("<%dQ" % b[1], b, p))
            elif t == 3:
                esize = struct.unpack_from("<I", b, 4)[0]
                signed = bool(b[1] & 8) and (b[0] & 15) == 0
            elif t == 8:
                layout = b
            elif t == 0x0B:
                shuffle = b"shuffle" in b
        n = 1
        for x in dims:
            n *= x
        raw = bytearray(n * esize)
        if layout[1] == 0:
            sz = struct.unpack_from("<H", layout, 2)[0]
            raw[:sz] = layout[4:4 + sz]
        elif layout[1] == 1:
            addr = struct.unpack_from("<Q", layout, 2)[0]
            raw[:] = self.d[addr:addr + n * esize]
        else:
            if layout[2] != 2:
                raise ValueError(name + ": only one-dimensional chunked data is read")
            for off, size, mask, first in self.chunks(struct.unpack_from("<Q", layout, 3)[0]):
                c = self.d[off:off + size]
                if not mask & 1:
                    c = zlib.decompress(c)
                if shuffle and not mask & 2 and esize > 1:
                    m = len(c) // esize
                    plain = bytearray(c)
                    for k in range(esize):
                        plain[k:m * esize:esize] = c[k * m:(k + 1) * m]
                    c = bytes(plain)
                start = first * esize
                end = min(len(raw), start + len(c))
                raw[start:end] = c[:end - start]
        code = {1: "b", 2: "h", 4: "i", 8: "q"}[esize]
        if not signed:
            code = code.upper()
        return list(struct.unpack("<%d%s" % (n, code), bytes(raw)))

    def chunks(self, addr):
        out, stack = [], [addr]
        while stack:
            a = stack.pop()
            if self.d[a:a + 4] != b"TREE":
                raise ValueError("bad chunk tree")
            level, used = self.d[a + 5], self.u("H", a + 6)[0]
            p = a + 24
            for _ in range(used):
                size, mask, first = self.u("IIQ", p)
                child = self.u("Q", p + 24)[0]
                if level == 0:
                    out.append((child, size, mask, first))
                else:
                    stack.append(child)
                p += 32
        return out


def band_tiles(band, bands):
    return int(math.floor(0.5 + 2.0 * bands * math.sin((band + 0.5) * math.pi / bands)))


class Tiling:
    """The n-band equal-area tiling of catalogs/sky_tiling.cpp, in integer 1e-5 degree."""

    def __init__(self, bands):
        self.bands = bands
        self.counts = [band_tiles(j, bands) for j in range(bands)]
        self.first = []
        total = 0
        for c in self.counts:
            self.first.append(total)
            total += c
        self.total = total

    def tile(self, ra, dec):
        j = min(self.bands - 1, max(0, (dec + 9000000) * self.bands // 18000000))
        t = self.counts[j]
        width = 36000000 // t
        return self.first[j] + min(t - 1, ra // width)


def unit_of(lon, lat):
    """(east longitude, latitude) in degrees -> int16 unit vector x 32767, RA unit, dec unit."""
    a, b = math.radians(lon), math.radians(lat)
    v = (math.cos(b) * math.cos(a), math.cos(b) * math.sin(a), math.sin(b))
    e5 = int(round(lon * 100000.0)) % 36000000
    return tuple(int(round(c * 32767.0)) for c in v), (36000000 - e5) % 36000000, \
        max(-9000000, min(9000000, int(round(lat * 100000.0))))


def binned_lines(path, border):
    """Polylines (kind, [(lon, lat), ...]) of a binned GSHHG file; lon east in 0..360."""
    h = H5(path)
    size = h.read("Bin_size_in_minutes")[0] / 60.0
    nx = h.read("N_bins_in_360_longitude_range")[0]
    first_seg = h.read("Id_of_first_segment_in_a_bin")
    nseg = h.read("N_segments_in_a_bin")
    first_pt = h.read("Id_of_first_point_in_a_segment")
    if border:
        npts = h.read("N_points_for_a_segment")
        level = h.read("Hierarchial_level_of_a_segment")
    else:
        info = h.read("Embedded_npts_levels_exit_entry_for_a_segment")
        npts = [i >> 9 for i in info]
        level = [(i >> 6) & 7 for i in info]
    dx = h.read("Relative_longitude_from_SW_corner_of_bin")
    dy = h.read("Relative_latitude_from_SW_corner_of_bin")
    out = []
    for b in range(len(first_seg)):
        lon0 = (b % nx) * size
        lat0 = 90.0 - (b // nx + 1) * size
        for s in range(first_seg[b], first_seg[b] + nseg[b]):
            if border:
                if level[s] not in (1, 2):
                    continue  # maritime boundaries are not drawn
                kind = 2 if level[s] == 1 else 3
            else:
                if level[s] > 4:
                    continue  # Antarctic grounding lines: the ice front is the shoreline
                kind = 0 if level[s] == 1 else 1
            p = first_pt[s]
            pts = [(lon0 + (dx[i] & 0xFFFF) * size / 65535.0,
                    lat0 + (dy[i] & 0xFFFF) * size / 65535.0) for i in range(p, p + npts[s])]
            if len(pts) >= 2:
                out.append((kind, pts))
    return out


def build_geo(out_path):
    tiles_of = []  # per level: list of tile -> list of records
    for bands, base, res in LEVELS:
        tiling = Tiling(bands)
        # The 36-band tiling has 1654 tiles; its last (the cap around the south pole, with
        # no shoreline) has no slot and is dropped.
        assert base + min(tiling.total, TILE_LIMIT) <= HEADER_COUNT
        per_tile = [[] for _ in range(tiling.total)]
        lines = binned_lines(os.path.join(GSHHG, "binned_GSHHS_%s.nc" % res), False) + \
            binned_lines(os.path.join(GSHHG, "binned_border_%s.nc" % res), True)
        for kind, pts in lines:
            run, run_tile = [], None
            for lon, lat in pts:
                v, ra, dec = unit_of(lon, lat)
                t = tiling.tile(ra, dec)
                if run_tile is not None and t != run_tile:
                    run.append(v)  # the crossing segment belongs to both pieces
                    if len(run) >= 2:
                        per_tile[run_tile].append((kind, run))
                    run = [run[-2]]
                run_tile = t
                run.append(v)
                if len(run) == 32767:
                    per_tile[t].append((kind, run))
                    run = [v]
            if len(run) >= 2:
                per_tile[run_tile].append((kind, run))
        tiles_of.append((base, per_tile))
    offsets = [0] * HEADER_COUNT
    body = bytearray()
    at = HEADER_COUNT * 4
    slot = 0
    for base, per_tile in tiles_of:
        for t, records in enumerate(per_tile):
            if t >= TILE_LIMIT:
                break
            offsets[base + t] = at + len(body)
            for kind, run in records:
                body += struct.pack("<hb", len(run), kind)
                for v in run:
                    body += struct.pack("<hhh", *v)
            slot = base + t + 1
    for i in range(slot, HEADER_COUNT):
        offsets[i] = at + len(body)
    write_file(out_path, struct.pack("<%di" % HEADER_COUNT, *offsets) + bytes(body))


def build_world(out_path):
    lines = binned_lines(os.path.join(GSHHG, "binned_GSHHS_c.nc"), False) + \
        binned_lines(os.path.join(GSHHG, "binned_border_c.nc"), True)
    body = bytearray()
    for kind, pts in lines:
        if kind == 3:
            continue
        body += struct.pack("<hh", len(pts), min(kind, 2) << 8)
        for lon, lat in pts:
            if lon > 180.0:
                lon -= 360.0
            x = max(-32768, min(32767, int(round(lon * 65536.0 / 360.0))))
            y = max(-32768, min(32767, int(round(lat * 65536.0 / 216.0))))
            body += struct.pack("<hh", x, y)
    write_file(out_path, bytes(body))


def importance(population):
    for i, step in enumerate(POPULATION_STEPS):
        if population >= step:
            return i
    return 9


def latin1_name(name, ascii_name):
    try:
        name.encode("latin-1")
        return name
    except UnicodeEncodeError:
        return ascii_name


def country_names():
    names = {}
    if os.path.exists(ISO3166):
        with open(ISO3166, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or "\t" not in line:
                    continue
                cc, name = line.rstrip("\n").split("\t", 1)
                names[cc] = CHARSET.program_text(name)
    return names


def build_countries(out_path, rows, number):
    """country.nam: the count, then "%3d%6.1f %6.1f " number, east longitude and latitude of
    the central point, and the name from column 17."""
    names = country_names()
    lines = []
    for cc, n in sorted(number.items(), key=lambda kv: kv[1]):
        places = [r for r in rows if r[4] == cc]
        capital = [r for r in places if r[3]]
        if capital:
            lat, lon = capital[0][0], capital[0][1]
        else:
            lat = sum(r[0] for r in places) / len(places)
            lon = sum(r[1] for r in places) / len(places)
        lines.append("%3d%6.1f %6.1f %s" % (n, lon, lat, names.get(cc, cc)))
    text = "\n".join([str(len(lines))] + lines) + "\n"
    write_file(out_path, CHARSET.program_bytes(text))


def build_gazetteer(out_path, fix_path, country_path):
    rows = []
    with open(CITIES, encoding="utf-8") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if len(c) < 15:
                continue
            try:
                lat, lon, pop = float(c[4]), float(c[5]), int(c[14] or 0)
            except ValueError:
                continue
            rows.append((lat, lon, pop, c[7] == "PPLC", c[8], latin1_name(c[1], c[2])))
    countries = sorted({r[4] for r in rows if r[4]})
    number = {cc: i + 1 for i, cc in enumerate(countries)}
    lines = []
    for lat, lon, pop, capital, cc, name in rows:
        la = int(round(abs(lat) * 60.0))
        lo = int(round(abs(lon) * 60.0))
        if lo >= 180 * 60:
            lo = 180 * 60 - 1
        la = min(la, 90 * 60)
        ew = "+" if lon >= 0 else "-"
        text = "%s%02d%s%02d %d%s%03d*%02d  %4d%s" % (
            "-" if lat < 0 else "+", la // 60, "s" if capital else "n", la % 60,
            importance(pop), ew, lo // 60, lo % 60, number.get(cc, 0), name)
        key = int(text[8:12] + "0" + text[13:15])
        lines.append((key, number.get(cc, 0), CHARSET.program_bytes(text)[:179]))
    lines.sort()
    head = ["# Places of 15000 or more people from GeoNames (cities15000, CC BY 4.0),",
            "# sorted by longitude; see tools/kit-geo.py for the columns.",
            "# Country numbers: " + " ".join("%d=%s" % (number[c], c) for c in countries)]
    data = b"\n".join([h.encode("ascii") for h in head] + [t for _, _, t in lines]) + b"\n"
    write_file(out_path, data)
    write_file(fix_path, b"# Corrections to geonames.dat for English: none.\n")
    build_countries(country_path, rows, number)


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    if os.path.getsize(tmp) != len(data):
        sys.exit("kit-geo: short write of " + path)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: kit-geo.py DATA_TREE")
    geo = os.path.join(sys.argv[1], "geo")
    shores = [os.path.join(GSHHG, "binned_%s_%s.nc" % (k, r))
              for k in ("GSHHS", "border") for r in "cli"]
    if all(os.path.exists(s) for s in shores):
        outs = [os.path.join(geo, "geo.dat"), os.path.join(geo, "world.bin")]
        if not kit_build.up_to_date(outs, shores + [os.path.abspath(__file__)]):
            build_geo(outs[0])
            build_world(outs[1])
            print("kit-geo: geo/geo.dat and geo/world.bin built")
    else:
        print("kit-geo: gmt-gshhg-low is not installed; geo/geo.dat not built", file=sys.stderr)
    if os.path.exists(CITIES):
        outs = [os.path.join(geo, "geonames.dat"), os.path.join(geo, "egeo_err.dat"),
                os.path.join(sys.argv[1], "text", "country.nam")]
        if not kit_build.up_to_date(outs, [CITIES, CHARSET_SOURCE, ISO3166, os.path.abspath(__file__)]):
            build_gazetteer(*outs)
            print("kit-geo: geo/geonames.dat and text/country.nam built")
    else:
        print("kit-geo: libtimezonemap-data is not installed; geo/geonames.dat not built",
              file=sys.stderr)


if __name__ == "__main__":
    main()
