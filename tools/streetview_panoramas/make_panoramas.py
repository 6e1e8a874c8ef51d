#!/usr/bin/env python3
"""Chooses the sample city's street-view panoramas and writes what the local service needs to
draw them: the positions along a stretch of 长江中路 across its junction with 阜阳路 / 金寨路, the
roads through each position with their bearings and widths, and the named places around it with
their bearings and distances. The service renders the cube faces from this at run time.

Usage: make_panoramas.py OUT.json  (runs the sample city's generator; the output is deterministic)
"""
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "map_data_builder", "sample_city", "generate_hefei.py")
EARTH_RADIUS = 6378137.0
MAIN_ROAD = "长江中路"
CROSSING = (117.2594234, 31.8636186)  # 长江中路 meets 阜阳路 (north) and 金寨路 (south)
SPACING_M = 40
COUNT = 7
ROAD_REACH_M = 30
PLACE_REACH_M = 900
PLACES_PER_PANORAMA = 10
WIDTHS = {7: 24, 8: 18, 9: 20, 10: 12, 11: 8, 14: 6}


def mercator(lon, lat):
    x = EARTH_RADIUS * math.radians(lon)
    y = EARTH_RADIUS * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))
    return x, y


def bearing(dx, dy):
    return math.degrees(math.atan2(dx, dy)) % 360.0


def nearest_on_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / length2))
    qx, qy = ax + t * vx, ay + t * vy
    return math.hypot(px - qx, py - qy), bearing(vx, vy), (qx - px, qy - py)


def main(out_path):
    with tempfile.TemporaryDirectory() as work:
        city = os.path.join(work, "city.geojson")
        subprocess.run([sys.executable, GENERATOR, city], check=True)
        with open(city, encoding="utf-8") as f:
            features = json.load(f)["features"]

    roads = []
    for feature in features:
        props = feature["properties"]
        if props["kind"] != "road" or not props.get("name") or feature["geometry"]["type"] != "LineString":
            continue
        points = [mercator(lon, lat) for lon, lat in feature["geometry"]["coordinates"]]
        roads.append({"name": props["name"], "width": WIDTHS.get(props["style"], 10), "points": points})
    places = []
    for feature in features:
        props = feature["properties"]
        if props["kind"] == "poi" and props.get("name") and feature["geometry"]["type"] == "Point":
            places.append((props["name"], mercator(*feature["geometry"]["coordinates"])))

    # Positions on the main road itself, every SPACING_M metres of its length, centred on the
    # point of the road nearest the junction.
    main_road = next(r for r in roads if r["name"] == MAIN_ROAD)
    cx, cy = mercator(*CROSSING)
    lengths = [0.0]
    for a, b in zip(main_road["points"], main_road["points"][1:]):
        lengths.append(lengths[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    best = None
    for k, (a, b) in enumerate(zip(main_road["points"], main_road["points"][1:])):
        vx, vy = b[0] - a[0], b[1] - a[1]
        t = max(0.0, min(1.0, ((cx - a[0]) * vx + (cy - a[1]) * vy) / (vx * vx + vy * vy)))
        distance = math.hypot(a[0] + t * vx - cx, a[1] + t * vy - cy)
        if best is None or distance < best[0]:
            best = (distance, lengths[k] + t * (lengths[k + 1] - lengths[k]))
    centre = best[1]

    def point_at(along):
        for k, (a, b) in enumerate(zip(main_road["points"], main_road["points"][1:])):
            if lengths[k + 1] >= along:
                t = (along - lengths[k]) / max(lengths[k + 1] - lengths[k], 1e-9)
                return a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])
        return main_road["points"][-1]

    panoramas = []
    for i in range(COUNT):
        x, y = point_at(centre + (i - COUNT // 2) * SPACING_M)
        x, y = round(x), round(y)
        svid = "0100HF%04d" % (i + 1)
        through = []
        for road in roads:
            best = None
            for a, b in zip(road["points"], road["points"][1:]):
                found = nearest_on_segment(x, y, a, b)
                if best is None or found[0] < best[0]:
                    best = found
            if best and best[0] <= ROAD_REACH_M:
                # The road as a straight line through its nearest point, relative to the panorama.
                through.append({"name": road["name"], "width": road["width"],
                                "bearing": round(best[1] % 180.0, 2), "eastMeters": round(best[2][0], 2),
                                "northMeters": round(best[2][1], 2)})
        through.sort(key=lambda r: (r["name"] != MAIN_ROAD, math.hypot(r["eastMeters"], r["northMeters"]), r["name"]))
        around = []
        for name, (px, py) in places:
            distance = math.hypot(px - x, py - y)
            if 15 <= distance <= PLACE_REACH_M:
                around.append({"name": name, "bearing": round(bearing(px - x, py - y), 2),
                               "distanceMeters": round(distance, 1)})
        around.sort(key=lambda p: (p["distanceMeters"], p["name"]))
        panoramas.append({"svid": svid, "x": x, "y": y, "roads": through, "places": around[:PLACES_PER_PANORAMA]})

    description = {"road": MAIN_ROAD, "spacingMeters": SPACING_M, "panoramas": panoramas}
    with open(out_path + ".tmp", "w", encoding="utf-8") as out:
        json.dump(description, out, ensure_ascii=False, indent=1, sort_keys=True)
        out.write("\n")
    os.replace(out_path + ".tmp", out_path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_panoramas.py OUT.json")
    main(sys.argv[1])
