#!/usr/bin/python3
# Reference positions of the SGP4 verification sets from python3-sgp4 (WGS-72, the
# "improved" operation mode): one line per set and time, "number minutes error x y z vx vy
# vz" with km and km per second. The times are the start, stop and step after column 69 of
# each line 2 of the verification file, as its makers propagate them; given a set number,
# start, stop and step after the file name, that set alone on that grid of minutes.
import sys
from sgp4.earth_gravity import wgs72
from sgp4.io import twoline2rv
from sgp4.propagation import sgp4

path = sys.argv[1]
lines = [l.rstrip('\n') for l in open(path) if not l.startswith('#')]
i = 0
while i + 1 < len(lines):
    l1, l2 = lines[i], lines[i + 1]
    i += 2
    start, stop, step = (float(x) for x in l2[69:].split())
    if len(sys.argv) == 6:
        if int(l2[2:7]) != int(sys.argv[2]):
            continue
        start, stop, step = (float(x) for x in sys.argv[3:6])
    sat = twoline2rv(l1[:69], l2[:69], wgs72, opsmode='i')
    times = []
    t = start
    while t <= stop + 1e-9:
        times.append(t)
        t += step
    if abs(times[-1] - stop) > 1e-6:
        times.append(stop)
    if 0.0 not in times and start < 0.0 < stop:
        pass
    for t in times:
        sat.error = 0
        r, v = sgp4(sat, t)
        print(sat.satnum, repr(t), sat.error, *(repr(x) for x in r), *(repr(x) for x in v))
