"""Computes the published coordinate formulas independently, for the conversion tests.

Prints one line per case: the operation, its arguments and the result, separated by spaces.
Integer results are truncated towards zero. The datum shift is computed with no noise term
(the test injects a source of zeros) for a fix at the given time and height.
"""
import math

K = 20037508.34 / 180
WORLD = 2 ** 28


def trunc(value):
    return int(value)  # towards zero


def mercator_degrees(lat):
    return math.log(math.tan((lat + 90) * math.pi / 360)) * 180 / math.pi


def shift_sin(x):
    a = abs(x)
    negative = x < 0
    a = a - int(a * 0.1591549430918953) * 6.28318530717959
    if a > 3.141592653589793:
        a -= 3.141592653589793
        negative = not negative
    s = (a - a ** 3 * 0.166666666666667 + a ** 5 * 0.00833333333333333 - a ** 7 * 0.000198412698412698
         + a ** 9 * 2.75573192239859e-6 - a ** 11 * 2.50521083854417e-8)
    return -s if negative else s


def datum_shift(lon_units, lat_units, height, time):
    lam = lon_units / 3686400
    phi = lat_units / 3686400
    if height > 5000 or lam < 72.004 or lam > 137.8347 or phi < 0.8293 or phi > 55.8271:
        return (-27137, 0, 0)
    X, Y, S, pi = lam - 105, phi - 35, shift_sin, math.pi
    dx = (300 + X + 2 * Y + 0.1 * X * X + 0.1 * X * Y + 0.1 * math.sqrt(abs(X))
          + 0.6667 * (20 * S(6 * pi * X) + 20 * S(2 * pi * X))
          + 0.6667 * (20 * S(pi * X) + 40 * S(pi * X / 3))
          + 0.6667 * (150 * S(pi * X / 12) + 300 * S(pi * X / 30)))
    dy = (-100 + 2 * X + 3 * Y + 0.2 * Y * Y + 0.1 * X * Y + 0.2 * math.sqrt(abs(X))
          + 0.6667 * (20 * S(6 * pi * X) + 20 * S(2 * pi * X))
          + 0.6667 * (20 * S(pi * Y) + 40 * S(pi * Y / 3))
          + 0.6667 * (160 * S(pi * Y / 12) + 320 * S(pi * Y / 30)))
    extra = height * 0.001 + S(time * pi / 180)
    dx += extra
    dy += extra
    r = phi * pi / 180
    e = 1 - 0.00669342 * S(r) ** 2
    lam2 = lam + dx * 180 / (6378245 / math.sqrt(e) * math.cos(r) * 3.1415926)
    phi2 = phi + dy * 180 / (6335552.7273521 / (e * math.sqrt(e)) * 3.1415926)
    return (0, trunc(lam2 * 3686400), trunc(phi2 * 3686400))


def main():
    lines = []
    for lon in [-180, -122.4194, 0, 0.5, 116.397128, 121.4737, 180]:
        lines.append(("longitudeToClientX", lon, trunc((lon + 180) / 360 * WORLD)))
        lines.append(("longitudeToServerX", lon, trunc(lon * K)))
    for lat in [-85, -33.8688, 0, 22.543096, 39.916527, 85]:
        lines.append(("latitudeToClientY", lat, trunc((180 - mercator_degrees(lat)) / 360 * WORLD)))
        lines.append(("latitudeToServerY", lat, trunc(mercator_degrees(lat) * K)))
    for x in [0, 1, 134217728, 221019000, 268435455]:
        lines.append(("clientXToLongitude", x, repr(x * 360 / WORLD - 180)))
        lines.append(("clientToServerX", x, trunc((x * 360 / WORLD - 180) * K)))
    for y in [0, 50000000, 101000000, 134217728, 200000000]:
        m = 180 - y * 360 / WORLD
        lines.append(("clientYToLatitude", y, repr(math.atan(math.exp(m * math.pi / 180)) * 360 / math.pi - 90)))
        lines.append(("clientToServerY", y, trunc(m * K)))
    for x in [-20037508, -1000, 0, 12957000, 20037508]:
        lines.append(("serverXToLongitude", x, repr(x / K)))
        lines.append(("serverToClientX", x, trunc((x / K + 180) / 360 * WORLD)))
    for y in [-15000000, -2000, 0, 4852000, 15000000]:
        lines.append(("serverYToLatitude", y, repr(math.atan(math.exp(y / K * math.pi / 180)) * 360 / math.pi - 90)))
        lines.append(("serverToClientY", y, trunc((180 - y / K) / 360 * WORLD)))
    for x in [-10, -math.pi / 2, -0.3, 0, 0.5, math.pi, 3 * math.pi / 2, 7.1, 100.25]:
        lines.append(("nationalDatumSin", x, repr(shift_sin(x))))
    fixes = [(116.397128, 39.916527, 0, 0), (121.4737, 31.2304, 0, 0), (113.9213, 22.5431, 120, 37),
             (87.6168, 43.8256, 4999, 1000), (72.01, 30.0, 0, 0), (72.0, 30.0, 0, 0), (137.9, 30.0, 0, 0),
             (100.0, 0.8, 0, 0), (100.0, 56.0, 0, 0), (100.0, 30.0, 5001, 0), (126.6, 45.75, 0, 5)]
    for lon, lat, height, time in fixes:
        lon_units, lat_units = trunc(lon * 3686400), trunc(lat * 3686400)
        result, out_lon, out_lat = datum_shift(lon_units, lat_units, height, time)
        lines.append(("wgs84ToNationalDatum", f"{lon_units},{lat_units},{height},{time}", f"{result},{out_lon},{out_lat}"))
    for line in lines:
        print(*line)


if __name__ == "__main__":
    main()
