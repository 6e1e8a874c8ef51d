#!/usr/bin/env python3
"""Turns the sample city's description into the offline packages' description: the sample city
is named after its offline spelling (合肥, "hefeishi") with the package version, and two small
cities are added beside it (芜湖 "wuhushi" and 淮南 "huainanshi"), so that the package list has
more than one entry. Usage: make_offline_description.py SAMPLE.geojson OUT.geojson CATALOGUE.json"""
import json
import math
import sys

sample_path, out_path, catalogue_path = sys.argv[1:4]
with open(sample_path, encoding="utf-8") as f:
    description = json.load(f)
with open(catalogue_path, encoding="utf-8") as f:
    catalogue = json.load(f)
packages = {p["spelling"]: p for p in catalogue["packages"]}

# Style ids shared with styles.json.
ARTERIAL, SECONDARY, WATER, GREEN, URBAN = 8, 10, 1, 2, 5

city = description["map"]["cities"][0]
city["name"] = "hefeishi"
city["version"] = packages["hefeishi"]["ver"]
# Traffic is the map server's, never part of a package.
description["map"].pop("traffic", None)


def small_city(spelling, centre, seed):
    lon0, lat0 = centre
    kx, ky = 111320.0 * math.cos(math.radians(lat0)), 110540.0

    def at(east, north):
        return [round(lon0 + east / kx, 7), round(lat0 + north / ky, 7)]

    def ring(points):
        return [points + [points[0]]]

    half = 3000
    description["map"]["cities"].append({
        "name": spelling, "minLevel": 1, "maxLevel": 18, "version": packages[spelling]["ver"],
        "bbox": at(-half, -half) + at(half, half)})
    features = description["features"]

    def add(kind, geometry, coordinates, **properties):
        properties.update(kind=kind, city=spelling)
        features.append({"type": "Feature", "properties": properties,
                         "geometry": {"type": geometry, "coordinates": coordinates}})

    add("area", "Polygon", ring([at(-2500, -2500), at(2500, -2500), at(2500, 2500), at(-2500, 2500)]),
        style=URBAN, minLevel=8)
    add("water", "Polygon", ring([at(-400 + seed, -600), at(900, -500), at(700, 400), at(-500, 300)]),
        style=WATER, minLevel=10)
    add("green", "Polygon", ring([at(1200, 1200), at(2000, 1200), at(2000, 2000), at(1200, 2000)]),
        style=GREEN, minLevel=12)
    for step in range(-2, 3):
        add("road", "LineString", [at(-2800, step * 1000), at(2800, step * 1000)], style=ARTERIAL, minLevel=10)
        add("road", "LineString", [at(step * 1000, -2800), at(step * 1000, 2800)], style=SECONDARY, minLevel=12)


small_city("wuhushi", (118.3760, 31.3260), 0)
small_city("huainanshi", (116.9990, 32.6260), 150)

with open(out_path, "w", encoding="utf-8") as out:
    json.dump(description, out, ensure_ascii=False, separators=(",", ":"))
