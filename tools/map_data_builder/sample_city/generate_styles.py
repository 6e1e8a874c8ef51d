#!/usr/bin/env python3
"""Writes styles.json: the style tables of the four map modes of the sample data.

Mode 0 standard (warm paper background, soft water and greens, yellow and orange roads), mode 1
satellite (areas transparent so the imagery shows, roads translucent, the night palette's light
text on near-black halos, since the imagery under the labels is dark),
mode 2 navigation (the standard palette with wider roads), mode 3 night (dark blue-grey palette).
Colours are "#RRGGBB" or "#RRGGBBAA"; the builder stores them as 0xAABBGGRR.
"""
import json
import os


def table(bg, water, green, forest, plaza, urban, roads, text, halo, night=False, satellite=False):
    def pick(day, dark):
        return dark if night else day

    # Text over satellite imagery takes the light colours of the night palette: dark text
    # vanishes into the imagery whatever its halo.
    def ink(day, light):
        return light if night or satellite else day

    colors = [
        {"id": 1, "color": water}, {"id": 2, "color": green}, {"id": 3, "color": forest},
        {"id": 4, "color": plaza}, {"id": 5, "color": urban},
        {"id": 252, "color": pick("#D9D3C7", "#2A3140")},   # building walls
        {"id": 253, "color": pick("#EDE8E0", "#3A4354")},   # building roofs
        {"id": 254, "color": pick("#FFFFFF", "#9AA5B8")},   # road arrows
        {"id": 255, "color": bg},                           # background
        {"id": 1024, "color": urban},                       # named areas: built-up
        {"id": 1025, "color": pick("#EEE4F2", "#2B2A3C")},  # campus
        {"id": 1026, "color": pick("#F7DEDC", "#3A2A30")},  # hospital
        {"id": 1027, "color": pick("#F0EAD9", "#2F3035")},  # government
        {"id": 1028, "color": pick("#E8ECF2", "#273040")},  # industrial park
    ]
    if satellite:
        for c in colors:
            if c["id"] in (1, 2, 3, 4, 5, 255) or c["id"] >= 1024:
                c["color"] = "#00000000"
    lines = []
    for rid, ranges in roads.items():
        for r in ranges:
            entry = {"id": rid, "minLevel": r[0], "maxLevel": r[1], "fill": r[2], "width": r[4]}
            if r[3]:
                entry["casing"] = r[3]
            if len(r) > 5:
                entry["dash"] = r[5]
            lines.append(entry)
    points = [
        {"id": 140, "text": 35, "icon": -1}, {"id": 141, "text": 32, "icon": -1},
        {"id": 109, "text": 31, "icon": 1}, {"id": 110, "text": 31, "icon": 2}, {"id": 113, "text": 36, "icon": 3},
        {"id": 112, "text": 33, "icon": 4}, {"id": 159, "text": 33, "icon": 5}, {"id": 165, "text": 31, "icon": 6},
        {"id": 150, "text": 30, "icon": 7}, {"id": 151, "text": 30, "icon": 8}, {"id": 152, "text": 30, "icon": 9},
        {"id": 153, "text": 30, "icon": 10}, {"id": 154, "text": 30, "icon": 11}, {"id": 155, "text": 30, "icon": 12},
        {"id": 156, "text": 30, "icon": 13}, {"id": 157, "text": 30, "icon": 14}, {"id": 158, "text": 30, "icon": 15},
        {"id": 160, "text": 37, "icon": 16}, {"id": 161, "text": 30, "icon": 17}, {"id": 162, "text": 37, "icon": 18},
        {"id": 163, "text": 37, "icon": 19}, {"id": 167, "text": 37, "icon": 20}, {"id": 171, "text": 34, "icon": -1},
    ]
    texts = [
        {"id": 1, "size": 12, "flags": 4, "color": text, "halo": halo},
        {"id": 7, "size": 13, "flags": 4, "color": ink("#8A4B08", "#F2C27A"), "halo": halo},
        {"id": 8, "size": 12, "flags": 4, "color": ink("#5C4A1E", "#E6D7A8"), "halo": halo},
        {"id": 9, "size": 12, "flags": 4, "color": ink("#6B4A12", "#E9CF96"), "halo": halo},
        {"id": 10, "size": 11, "flags": 4, "color": ink("#555555", "#C8CCD4"), "halo": halo},
        {"id": 11, "size": 11, "flags": 4, "color": ink("#666666", "#B8BDC8"), "halo": halo},
        {"id": 14, "size": 10, "flags": 4, "color": ink("#777777", "#A0A6B2"), "halo": halo},
        {"id": 30, "size": 12, "flags": 4, "color": text, "halo": halo},
        {"id": 31, "size": 13, "flags": 4, "color": ink("#1F4E8C", "#9CC3F5"), "halo": halo},
        {"id": 32, "size": 14, "flags": 4, "color": ink("#7A6F8F", "#B9B0D0"), "halo": halo},
        {"id": 33, "size": 12, "flags": 4, "color": ink("#3D7A32", "#8FCB84"), "halo": halo},
        {"id": 34, "size": 12, "flags": 4, "color": ink("#3A78B5", "#7FB2E5"), "halo": halo},
        {"id": 35, "size": 16, "flags": 4, "color": ink("#222222", "#F0F0F0"), "halo": halo},
        {"id": 36, "size": 11, "flags": 8, "color": "#FFFFFF", "halo": "#2F6FB5"},   # metro stations on a box
        {"id": 37, "size": 11, "flags": 4, "color": ink("#6E6E6E", "#9CA3AF"), "halo": halo},
        {"id": 252, "size": 11, "flags": 16, "color": "#FFFFFF", "halo": "#2E7D32"},  # expressway shields
        {"id": 253, "size": 11, "flags": 16, "color": "#FFFFFF", "halo": "#C62828"},  # national road shields
    ]
    return {"colors": colors, "lines": lines, "points": points, "texts": texts, "labelSpacing": 2}


# Line styles: id -> [(min level, max level, fill, casing or None, width[, (dash on, dash off)])].
# Roads widen as the map comes closer, as on a phone map: the widths of render levels from `first`
# to 16, 17 and 18; the renderer doubles widths at 19 and quadruples them at 20, so those levels
# keep widths that go on growing (two thirds and a half of level 18's).
def closer(first, fill, casing, widths):
    w16, w17, w18 = widths
    return [(first, 16, fill, casing, w16), (17, 17, fill, casing, w17), (18, 18, fill, casing, w18),
            (19, 19, fill, casing, max(w18 * 2 // 3, w16)), (20, 20, fill, casing, max(w18 // 2, w16))]


DAY_ROADS = {
    7: [(4, 9, "#F6A04D", "#D9822B", 2), (10, 13, "#F9B35A", "#D9843A", 4)] + closer(14, "#F9B35A", "#D9843A", (8, 11, 15)),
    9: [(10, 13, "#FCD27A", "#DDA54A", 3)] + closer(14, "#FCD27A", "#DDA54A", (7, 10, 14)),
    8: [(10, 12, "#FFE9A8", "#E2C170", 2), (13, 15, "#FFE9A8", "#E2C170", 4)] + closer(16, "#FFE9A8", "#E2C170", (7, 10, 14)),
    10: [(13, 15, "#FFFFFF", "#D8D0C2", 2)] + closer(16, "#FFFFFF", "#D8D0C2", (5, 7, 10)),
    11: closer(14, "#FFFFFF", "#D8D0C2", (4, 6, 8)),
    14: [(15, 16, "#FFFFFF", "#DED8CC", 2)] + closer(17, "#FFFFFF", "#DED8CC", (4, 4, 6)),
    3: [(10, 14, "#FFFFFF", "#9C9C9C", 1, [6, 6]), (15, 20, "#FFFFFF", "#8C8C8C", 2, [10, 10])],
    20: [(7, 20, "#A8D1F0", None, 2)],
    21: [(16, 20, "#B9A98A", None, 1, [3, 3])],
}

NIGHT_ROADS = {
    7: [(4, 9, "#B7793A", "#5A3F22", 2), (10, 13, "#C98A45", "#5A3F22", 4)] + closer(14, "#C98A45", "#5A3F22", (8, 11, 15)),
    9: [(10, 13, "#9E8350", "#4A3D27", 3)] + closer(14, "#9E8350", "#4A3D27", (7, 10, 14)),
    8: [(10, 12, "#7C7157", "#3D3A33", 2), (13, 15, "#7C7157", "#3D3A33", 4)] + closer(16, "#7C7157", "#3D3A33", (7, 10, 14)),
    10: [(13, 15, "#4E5566", "#2A2F3A", 2)] + closer(16, "#4E5566", "#2A2F3A", (5, 7, 10)),
    11: closer(14, "#4E5566", "#2A2F3A", (4, 6, 8)),
    14: [(15, 16, "#444B5A", "#262B35", 2)] + closer(17, "#444B5A", "#262B35", (4, 4, 6)),
    3: [(10, 14, "#5A6070", "#30343D", 1, [6, 6]), (15, 20, "#5A6070", "#30343D", 2, [10, 10])],
    20: [(7, 20, "#1F3A57", None, 2)],
    21: [(16, 20, "#5A5647", None, 1, [3, 3])],
}


def transform(roads, fn):
    return {k: [fn(r) for r in v] for k, v in roads.items()}


NAV_ROADS = transform(DAY_ROADS, lambda r: (r[0], r[1], r[2], r[3], min(r[4] + 2, 16)) + tuple(r[5:]))
SAT_ROADS = transform(DAY_ROADS, lambda r: (r[0], r[1], r[2] + "C0", r[3], r[4]) + tuple(r[5:]))

modes = [
    table("#F5F3EE", "#A8D1F0", "#C9E5B4", "#B3D89C", "#EFE9DD", "#EEEAE2", DAY_ROADS, "#333333", "#FFFFFF"),
    table("#F5F3EE", "#A8D1F0", "#C9E5B4", "#B3D89C", "#EFE9DD", "#EEEAE2", SAT_ROADS, "#FFFFFF", "#141414",
          satellite=True),
    table("#F1EFEA", "#9FCBEA", "#C4E0AE", "#AED394", "#EAE4D8", "#E9E5DC", NAV_ROADS, "#2B2B2B", "#FFFFFF"),
    table("#1C2230", "#1F3A57", "#22382C", "#1E3326", "#262C38", "#222836", NIGHT_ROADS, "#D8DCE4", "#1C2230",
          night=True),
]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "styles.json"), "w", encoding="utf-8") as out:
    json.dump({"modes": modes}, out, ensure_ascii=False, indent=1)
