#!/usr/bin/env python3
"""Writes the description of the sample city: a synthetic city laid out around Hefei's centre.

The streets, parks, water and places are invented but follow the shape of a real Chinese
provincial capital: a ring road round an old town with its moat park, a river crossing from the
north-west to the south-east, lakes and a forested hill in the west, a grid of arterial roads with
the city's road names, a dense centre of buildings and several hundred named places.

Usage: generate_hefei.py OUTPUT.geojson
The output is deterministic (a fixed random seed), so rebuilt data files only change when this
script or the builder changes.
"""
import json
import math
import random
import sys

CENTRE = (117.2700, 31.8600)
BBOX = (117.1700, 31.7800, 117.3700, 31.9400)
rng = random.Random(20261214)

# Style ids shared with styles.json.
EXPRESSWAY, RING, ARTERIAL, SECONDARY, TERTIARY, LOCAL, RAILWAY, PATH, RIVER_LINE = 7, 9, 8, 10, 11, 14, 3, 21, 20
WATER, GREEN, FOREST, PLAZA, URBAN = 1, 2, 3, 4, 5

features = []


def feature(kind, geometry_type, coordinates, **properties):
    properties["kind"] = kind
    features.append({"type": "Feature", "properties": properties,
                     "geometry": {"type": geometry_type, "coordinates": coordinates}})


def metres_to_degrees(dx, dy):
    return dx / (111320.0 * math.cos(math.radians(CENTRE[1]))), dy / 110540.0


def at(east_m, north_m):
    dlon, dlat = metres_to_degrees(east_m, north_m)
    return [round(CENTRE[0] + dlon, 7), round(CENTRE[1] + dlat, 7)]


def wobble(points, amount):
    """Bends a straight street gently and smoothly so it does not look ruled."""
    phase, waves = rng.uniform(0, 2 * math.pi), rng.uniform(0.6, 1.4)
    (x0, y0), (x1, y1) = points[0], points[-1]
    length = math.hypot(x1 - x0, y1 - y0) or 1.0
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    out = []
    for i, (x, y) in enumerate(points):
        t = i / max(len(points) - 1, 1)
        offset = amount * math.sin(phase + 2 * math.pi * waves * t) * math.sin(math.pi * t) if 0 < i < len(points) - 1 else 0
        out.append((x + nx * offset, y + ny * offset))
    return out


def densify(points, step=300.0):
    out = [points[0]]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(1, int(math.hypot(x1 - x0, y1 - y0) / step))
        for k in range(1, n + 1):
            out.append((x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n))
    return out


def line(points_m):
    return [at(x, y) for x, y in points_m]


def ring(points_m):
    coords = [at(x, y) for x, y in points_m]
    return [coords + [coords[0]]]


def ellipse(cx, cy, rx, ry, n=36, jitter=0.0, phase=0.0):
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n + phase
        r = 1.0 + (rng.uniform(-jitter, jitter) if jitter else 0.0)
        pts.append((cx + rx * r * math.cos(a), cy + ry * r * math.sin(a)))
    return pts


road_segments = []
road_lines = []  # every drawn street, for the routing network (road_network.py)


def road(points_m, style, name="", min_level=12, label_style=None, label_min=15, road_id=None, max_level=18):
    road_segments.extend(zip(points_m, points_m[1:]))
    road_lines.append((list(points_m), style, name))
    props = {"style": style, "minLevel": min_level, "maxLevel": max_level}
    if name:
        props.update(name=name, labelStyle=label_style or style, labelMinLevel=label_min)
    feature("road", "LineString", line(points_m), **props)
    if road_id is not None:
        feature("traffic", "LineString", line(points_m), roadId=road_id, minLevel=max(min_level, 10))


# ---------------------------------------------------------------- water and green
# The river crosses from the north-west reservoir to the south-east, with a buffer of water.
river_axis = densify([(-9000, 6500), (-6500, 5200), (-4200, 4300), (-2000, 3300), (0, 2600), (1800, 1600),
                      (3200, 200), (4600, -1600), (6400, -3300), (9500, -5200)], 250)
river_axis = [(x + rng.uniform(-40, 40), y + rng.uniform(-40, 40)) for x, y in river_axis]


def buffered(axis, width):
    left, right = [], []
    for i, (x, y) in enumerate(axis):
        x0, y0 = axis[max(i - 1, 0)]
        x1, y1 = axis[min(i + 1, len(axis) - 1)]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length, dx / length
        w = width * (0.85 + 0.3 * math.sin(i * 0.7))
        left.append((x + nx * w, y + ny * w))
        right.append((x - nx * w, y - ny * w))
    return left + right[::-1]


feature("water", "Polygon", ring(buffered(river_axis, 55)), style=WATER, minLevel=11)
feature("thin_line", "LineString", line(river_axis), style=RIVER_LINE, minLevel=7, maxLevel=10, name="南淝河")
feature("poi", "Point", at(2400, 1050), style=171, name="南淝河", minLevel=13, side=2, iconOnly=False)

feature("water", "Polygon", ring(ellipse(-8200, 6900, 1900, 1300, 40, 0.08)), style=WATER, minLevel=7)  # reservoir
feature("poi", "Point", at(-8200, 6900), style=171, name="董铺水库", minLevel=11)
feature("water", "Polygon", ring(ellipse(-1600, -3900, 700, 480, 32, 0.06)), style=WATER, minLevel=9)  # swan lake
feature("poi", "Point", at(-1600, -3900), style=171, name="天鹅湖", minLevel=13)
feature("water", "Polygon", ring(ellipse(1900, -600, 260, 150, 24, 0.05)), style=WATER, minLevel=13)  # park pond
feature("water", "Polygon", ring(ellipse(5200, 5200, 900, 650, 32, 0.1)), style=WATER, minLevel=9)
feature("poi", "Point", at(5200, 5200), style=171, name="瑶海湖", minLevel=13)

# The forested hill in the west and the parks of the town.
feature("green", "Polygon", ring(ellipse(-8600, -1200, 1600, 1400, 36, 0.12)), style=FOREST, minLevel=9)
feature("poi", "Point", at(-8600, -1100), style=159, name="大蜀山国家森林公园", minLevel=12)
parks = [
    ("包河公园", (1700, -700), (520, 260)),
    ("逍遥津公园", (600, 1500), (360, 300)),
    ("杏花公园", (-1400, 1500), (420, 300)),
    ("植物园", (-4800, -2600), (900, 650)),
    ("天鹅湖公园", (-1600, -3900), (1000, 700)),
    ("匡河公园", (-3200, -5200), (1300, 260)),
    ("瑶海公园", (4800, 2600), (500, 380)),
    ("滨湖森林公园", (7000, -6200), (1400, 900)),
]
for name, (cx, cy), (rx, ry) in parks:
    feature("green", "Polygon", ring(ellipse(cx, cy, rx, ry, 30, 0.07)), style=GREEN, minLevel=11)
    feature("poi", "Point", at(cx, cy + ry * 0.3), style=112, name=name, minLevel=13)
    for k in range(3):  # footpaths through the park
        a = rng.uniform(0, math.pi)
        feature("thin_line", "LineString",
                line([(cx - rx * 0.8 * math.cos(a), cy - ry * 0.8 * math.sin(a)), (cx, cy + rng.uniform(-ry, ry) * 0.3),
                      (cx + rx * 0.8 * math.cos(a + 0.4), cy + ry * 0.8 * math.sin(a + 0.4))]),
                style=PATH, minLevel=16)

# The moat park round the old town: a green band just inside the ring road.
old_town = [(-1900, -1400), (1900, -1400), (2300, 0), (1900, 2300), (-1900, 2300), (-2300, 400)]
feature("green", "Polygon", ring(buffered(densify(old_town + [old_town[0]], 200), 70)), style=GREEN, minLevel=13)
feature("poi", "Point", at(-2150, 900), style=112, name="环城公园", minLevel=14)

# Built-up area, seen from far away.
feature("named_area", "Polygon", ring(ellipse(0, 0, 9800, 8200, 48, 0.06, 0.3)), areaKind=0, minLevel=1, maxLevel=12)
campuses = [("中国科学技术大学", (3000, 3700), (650, 420), 1), ("安徽大学", (-2600, -2400), (520, 380), 1),
            ("合肥工业大学", (3400, 2300), (480, 300), 1), ("安徽医科大学", (-1700, 3200), (380, 300), 1),
            ("安徽省立医院", (800, 2900), (220, 160), 2), ("合肥市第一人民医院", (1200, -2200), (200, 150), 2),
            ("政务文化新区", (-3600, -3300), (1100, 800), 3), ("合肥高新区", (-6200, 1800), (1500, 1100), 4),
            ("合肥经济技术开发区", (-4200, -6400), (1600, 900), 4)]
for name, (cx, cy), (rx, ry), kind in campuses:
    pts = [(cx - rx, cy - ry), (cx + rx, cy - ry), (cx + rx, cy + ry), (cx - rx, cy + ry)]
    feature("named_area", "Polygon", ring(pts), areaKind=kind, minLevel=13)
    style = {1: 150, 2: 151, 3: 157, 4: 157}[kind]
    feature("poi", "Point", at(cx, cy), style=style, name=name, minLevel=13 if kind != 2 else 14)

# ---------------------------------------------------------------- roads
road_id = [100]


def next_road_id():
    road_id[0] += 1
    return road_id[0]


# The ring road round the centre and the expressway ring further out.
ring_road = densify([(-2600, -1800), (2400, -1800), (2800, 0), (2400, 2700), (-2400, 2700), (-2800, 400), (-2600, -1800)], 300)
road(ring_road, RING, "一环路", min_level=10, label_min=14, road_id=next_road_id())
outer = ellipse(0, 300, 8200, 7000, 48, 0.015, 0.1)
road(outer + [outer[0]], EXPRESSWAY, "绕城高速", min_level=7, label_min=13, road_id=next_road_id())
feature("road", "LineString", line(densify([(9500, -9000), (9000, -3000), (8300, 2000), (8700, 9000)], 500)),
        style=EXPRESSWAY, minLevel=4, name="京台高速", labelStyle=EXPRESSWAY, labelMinLevel=12)
feature("road", "LineString", line(densify([(-9500, -6500), (-3000, -7600), (3000, -7400), (9500, -8200)], 500)),
        style=EXPRESSWAY, minLevel=4, name="沪蓉高速", labelStyle=EXPRESSWAY, labelMinLevel=12)
feature("sign", "Point", at(8450, 1000), signKind=0, name="G3", minLevel=11)
feature("sign", "Point", at(-3000, -7600), signKind=0, name="G42", minLevel=11)
feature("sign", "Point", at(8100, -2000), signKind=0, name="G3", minLevel=14)

# Arterial grid: east-west then north-south, each with its name in sections.
east_west = [
    (5200, [("阜阳北路", -9000, -3000), ("北一环路", -3000, 4000), ("北二环路", 4000, 9000)]),
    (3600, [("蒙城北路", -9000, -4000), ("淮河东路", -4000, 2000), ("当涂北路", 2000, 9000)]),
    (2000, [("长丰路", -9000, -2400), ("寿春路", -2400, 2400), ("胜利路", 2400, 9000)]),
    (400, [("长江西路", -9000, -2800), ("长江中路", -2800, 2800), ("长江东路", 2800, 9000)]),
    (-1200, [("黄山路", -9000, -2600), ("芜湖路", -2600, 2400), ("包河大道", 2400, 9000)]),
    (-3000, [("望江西路", -9000, 0), ("望江东路", 0, 9000)]),
    (-4800, [("习友路", -9000, -1500), ("南二环路", -1500, 9000)]),
    (-6400, [("繁华大道", -9000, 9000)]),
]
north_south = [
    (-6000, [("科学大道", -8000, 8000)]),
    (-4200, [("潜山路", -8000, -1800), ("潜山北路", -1800, 8000)]),
    (-2900, [("肥西路", -8000, 400), ("亳州路", 400, 8000)]),
    (-1000, [("金寨路", -8000, 400), ("阜阳路", 400, 8000)]),
    (800, [("徽州大道", -8000, 400), ("宿州路", 400, 8000)]),
    (2600, [("马鞍山路", -8000, -1200), ("铜陵路", -1200, 8000)]),
    (4400, [("合作化路", -8000, 0), ("站前路", 0, 8000)]),
    (6400, [("东流路", -8000, 8000)]),
]
arterials = []
for y, sections in east_west:
    for name, x0, x1 in sections:
        pts = wobble(densify([(x0, y), (x1, y)], 350), 60)
        road(pts, ARTERIAL, name, min_level=10, label_min=14, road_id=next_road_id())
        arterials.append(("ew", y, x0, x1))
for x, sections in north_south:
    for name, y0, y1 in sections:
        pts = wobble(densify([(x, y0), (x, y1)], 350), 60)
        road(pts, ARTERIAL, name, min_level=10, label_min=14, road_id=next_road_id())
        arterials.append(("ns", x, y0, y1))

# Two older radial roads cut across the grid towards the north-east and the south-west. They
# begin on the ring road's corners, under it (a start just inside the ring would show as a bump on
# its inner corner).
for name, points in (("临泉路", [(2400, 2700), (4200, 4300), (6100, 6300), (7800, 8000)]),
                     ("合肥大道", [(-2600, -1800), (-4300, -3600), (-6400, -5300), (-8600, -7200)])):
    road(wobble(densify(points, 300), 80), ARTERIAL, name, min_level=10, label_min=14, road_id=next_road_id())

# Secondary streets between the arterials, with local names.
secondary_names = iter(["安庆路", "六安路", "桐城路", "舒城路", "霍山路", "怀宁路", "太湖路", "宁国路", "屯溪路",
                        "绩溪路", "黟县路", "祁门路", "歙县路", "休宁路", "天长路", "明光路", "凤阳路", "凤台路",
                        "定远路", "全椒路", "来安路", "滁州路", "巢湖路", "和县路", "含山路", "无为路", "庐江路",
                        "岳西路", "宿松路", "望湖路", "青阳路", "石台路", "东至路", "贵池路", "池州路", "颍上路",
                        "界首路", "利辛路", "涡阳路", "蒙城路", "砀山路", "萧县路", "灵璧路", "泗县路", "五河路"])
for y in (-5600, -3900, -2100, -400, 1200, 2800, 4400):
    name = next(secondary_names, "")
    pts = wobble(densify([(-7500, y), (7500, y)], 300), 40)
    road(pts, SECONDARY, name, min_level=13, label_min=15)
for x in (-5100, -3500, -1900, -100, 1700, 3500, 5400):
    name = next(secondary_names, "")
    pts = wobble(densify([(x, -7000), (x, 7000)], 300), 40)
    road(pts, SECONDARY, name, min_level=13, label_min=15)

# Local streets: a finer, slightly irregular grid in the centre.
lanes = iter(["红星路", "小东门街", "前大街", "后大街", "姚公庙路", "义井巷", "拱辰街", "双岗街", "北油坊巷", "南油坊巷",
              "徽州路", "花园街", "宣城路", "杏花村路", "金城路", "环城南路", "四牌楼街", "鼓楼巷", "西平街", "东平街"])
for y in range(-3600, 4000, 520):
    pts = wobble(densify([(-4200, y + rng.uniform(-40, 40)), (4200, y + rng.uniform(-40, 40))], 260), 20)
    road(pts, LOCAL, next(lanes, ""), min_level=15, label_min=16)
for x in range(-4200, 4400, 560):
    pts = wobble(densify([(x + rng.uniform(-40, 40), -3800), (x + rng.uniform(-40, 40), 4200)], 260), 20)
    road(pts, LOCAL, next(lanes, ""), min_level=15, label_min=16)

# One-way pedestrian street with direction arrows, and the railway with its stations.
walk = densify([(-300, 1500), (900, 1450)], 120)
road(walk, TERTIARY, "淮河路步行街", min_level=15, label_min=16)
for x, y in walk[1:-1:2]:
    feature("arrow", "Point", at(x, y), direction=0, minLevel=17)
railway = densify([(-9500, 7800), (-3000, 6400), (2500, 5800), (4800, 5400), (9500, 2600)], 400)
feature("road", "LineString", line(railway), style=RAILWAY, minLevel=10)
railway_south = densify([(-9500, -8400), (0, -8800), (9500, -8600)], 500)
feature("road", "LineString", line(railway_south), style=RAILWAY, minLevel=10)

# Traffic lights where arterials cross inside the ring of the expressway.
ew = [a for a in arterials if a[0] == "ew"]
ns = [a for a in arterials if a[0] == "ns"]
for _, y, x0, x1 in ew:
    for _, x, y0, y1 in ns:
        if x0 <= x <= x1 and y0 <= y <= y1 and abs(x) < 7000 and abs(y) < 6000:
            feature("light", "Point", at(x + 18, y + 18), minLevel=17)

# ---------------------------------------------------------------- buildings
def segment_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ((dx * dx + dy * dy) or 1.0)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


GRID = 200.0
segment_index = {}
for a, b in road_segments:
    for gx in range(int(math.floor(min(a[0], b[0]) / GRID)) - 1, int(math.floor(max(a[0], b[0]) / GRID)) + 2):
        for gy in range(int(math.floor(min(a[1], b[1]) / GRID)) - 1, int(math.floor(max(a[1], b[1]) / GRID)) + 2):
            segment_index.setdefault((gx, gy), []).append((a, b))


def clear_of_roads(x, y, radius):
    cell = (int(math.floor(x / GRID)), int(math.floor(y / GRID)))
    return all(segment_distance(x, y, a, b) > radius for a, b in segment_index.get(cell, []))


def near_water_or_park(x, y):
    for _, (cx, cy), (rx, ry) in parks:
        if ((x - cx) / (rx + 60)) ** 2 + ((y - cy) / (ry + 60)) ** 2 < 1:
            return True
    return min(math.hypot(x - rx_, y - ry_) for rx_, ry_ in river_axis) < 150


# Building heights are stored in the map's height unit, 1/43200 of a degree of the equator
# (about 2.58 m), not in metres.
METRES_PER_HEIGHT_UNIT = 40075016.68557849 / 360 / 43200


def building(cx, cy, w, h, angle, metres):
    height = max(1, round(metres / METRES_PER_HEIGHT_UNIT))
    corners = []
    for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        dx, dy = sx * w / 2, sy * h / 2
        corners.append((cx + dx * math.cos(angle) - dy * math.sin(angle), cy + dx * math.sin(angle) + dy * math.cos(angle)))
    feature("building", "Polygon", ring(corners), height=height, minLevel=16)


# Residential compounds of parallel slabs, towers in the centre, low shops along the streets.
for gx in range(-4300, 4300, 90):
    for gy in range(-3700, 4100, 70):
        x, y = gx + rng.uniform(-4, 4), gy + rng.uniform(-4, 4)
        central = math.hypot(x - 300, y - 600) < 1500
        w, h = (rng.uniform(28, 45), rng.uniform(24, 40)) if central else (rng.uniform(45, 70), rng.uniform(12, 16))
        if rng.random() < (0.35 if central else 0.2):
            continue
        if near_water_or_park(x, y) or not clear_of_roads(x, y, max(w, h) / 2 + 18):
            continue
        floors = rng.randint(18, 45) if central else rng.choice([6, 6, 7, 11, 18, 24, 26, 33])
        building(x, y, w, h, rng.uniform(-0.03, 0.03), floors * 3)

# ---------------------------------------------------------------- places
places = [
    (109, "合肥站", (4300, 5500), 13), (109, "合肥南站", (600, -8700), 12), (110, "新桥国际机场", (-9300, 9200), 10),
    (165, "安徽省博物院", (-3400, -3000), 14), (165, "合肥大剧院", (-1500, -3500), 14), (165, "包公园", (1800, -500), 14),
    (165, "李鸿章故居", (300, 1300), 15), (165, "明教寺", (900, 1700), 15), (165, "科技馆", (-2100, -3400), 15),
    (152, "银泰中心", (200, 1450), 15), (152, "万达广场", (2900, -1600), 15), (152, "百盛购物中心", (-200, 1000), 16),
    (152, "之心城", (-700, 2200), 16), (152, "港汇广场", (-2300, 400), 16), (152, "鼓楼商厦", (600, 1200), 16),
    (154, "古井假日酒店", (700, 500), 16), (154, "香格里拉大酒店", (-1800, 600), 16), (154, "希尔顿酒店", (2600, 200), 16),
    (157, "合肥市人民政府", (-3600, -3500), 14), (157, "安徽省人民政府", (-700, -900), 14), (157, "庐阳区人民政府", (300, 2400), 15),
    (158, "安徽省图书馆", (-900, 1800), 15), (158, "合肥美术馆", (-3100, -3200), 16),
    (113, "大东门", (1500, 400), 15), (113, "三孝口", (-1000, 400), 15), (113, "四牌楼", (500, 400), 15),
    (113, "合肥火车站", (4300, 5200), 15), (113, "葛大店", (3600, -1200), 15), (113, "天鹅湖地铁站", (-1500, -4700), 15),
    (113, "科学大道", (-6000, 400), 15), (113, "大剧院", (-1400, -3000), 15),
]
for style, name, (x, y), level in places:
    feature("poi", "Point", at(x, y), style=style, name=name, minLevel=level, side=2)

chains = {
    153: ["老乡鸡", "庐州烤鸭店", "刘鸿盛冬菇鸡饺", "李府大酒店", "同庆楼", "小刘牛肉汤", "徽菜馆", "淮南牛肉汤", "麦当劳",
          "肯德基", "必胜客", "星巴克", "面馆", "饺子馆", "火锅城"],
    155: ["中国银行", "工商银行", "建设银行", "农业银行", "交通银行", "徽商银行", "招商银行"],
    156: ["第一中学", "第八中学", "第六中学", "师范附小", "实验学校", "幼儿园", "外国语学校"],
    160: ["公交站"],
    161: ["中国石化加油站", "中国石油加油站"],
    162: ["停车场"],
    163: ["花园小区", "新村", "家园", "公寓", "华府", "名城", "苑"],
    151: ["社区卫生服务中心", "口腔医院", "中医院", "妇幼保健院"],
    167: ["药房", "便利店", "超市", "书店", "邮政局"],
}
prefixes = ["长江", "金寨", "徽州", "宿州", "淮河", "寿春", "黄山", "望江", "芜湖", "蒙城", "潜山", "包河", "庐阳",
            "瑶海", "蜀山", "政务", "滨湖", "天鹅湖", "稻香", "琥珀", "五里墩", "三里庵", "四里河", "杏林", "双岗"]
for _ in range(520):
    style = rng.choice(list(chains.keys()))
    radius = 6500 if style in (161, 163) else 4200
    x, y = rng.uniform(-radius, radius), rng.uniform(-radius * 0.9, radius * 0.9)
    if near_water_or_park(x, y):
        continue
    brand = rng.choice(chains[style])
    name = brand if style in (153, 160, 162) and rng.random() < 0.4 else rng.choice(prefixes) + ("路" if style == 160 else "") + brand
    if style == 163:
        name = rng.choice(prefixes) + brand
    level = {153: 17, 155: 17, 156: 16, 160: 18, 161: 16, 162: 18, 163: 16, 151: 16, 167: 18}[style]
    # Text right of the icon for most, left for a quarter: the engine gives a point of interest with an
    # icon room only for text beside it (text above or below is drawn as nothing).
    feature("poi", "Point", at(x, y), style=style, name=name, minLevel=level, side=rng.choice([2, 2, 2, 0]),
            rank=rng.randint(100, 5000) if style in (153, 155) else None)
# The routing network: road links with speed classes and one-way streets, turn restrictions and the
# transit lines. Computed from the streets above without the random generator, so adding it
# leaves every drawn feature as it was.
import road_network  # noqa: E402  (beside this script)
road_network.add_network(road_lines, feature, at, {"EXPRESSWAY": EXPRESSWAY, "RING": RING, "ARTERIAL": ARTERIAL,
                                                   "SECONDARY": SECONDARY, "TERTIARY": TERTIARY, "LOCAL": LOCAL})

for f in features:  # JSON null would be refused by the builder
    if f["properties"].get("rank") is None:
        f["properties"].pop("rank", None)

# The city's name at small scales and the districts.
feature("poi", "Point", at(0, 300), style=140, name="合肥", minLevel=1, maxLevel=12)
districts = [("庐阳区", (-9800, 600, 1200, 9500)), ("瑶海区", (1200, 600, 9800, 9500)),
             ("蜀山区", (-9800, -9500, -1000, 600)), ("包河区", (-1000, -9500, 9800, 600))]
for name, (x0, y0, x1, y1) in districts:
    feature("boundary", "Polygon", ring([(x0, y0), (x1, y0), (x1, y1), (x0, y1)]), name=name,
            reference=[at((x0 + x1) / 2, (y0 + y1) / 2)])
    feature("poi", "Point", at((x0 + x1) / 2, (y0 + y1) / 2), style=141, name=name, minLevel=11, maxLevel=14)
feature("boundary", "Polygon", ring([(-30000, -30000), (30000, -30000), (30000, 30000), (-30000, 30000)]),
        name="合肥市", reference=[at(60000, 60000)])

description = {
    "type": "FeatureCollection",
    "map": {
        "levels": "standard",
        "cities": [{"name": "hefei", "minLevel": 1, "maxLevel": 18, "version": 20261214, "bbox": list(BBOX)}],
        # The map asks for traffic by the region name at its centre: the city and each district.
        "traffic": {"stamp": 20261214,
                    "cities": [{"city": "hefei", "name": n, "secondName": "hefei"}
                               for n in ["合肥市"] + [d[0] for d in districts]]},
    },
    "features": features,
}
with open(sys.argv[1], "w", encoding="utf-8") as out:
    json.dump(description, out, ensure_ascii=False, separators=(",", ":"))
print(f"{len(features)} features")
