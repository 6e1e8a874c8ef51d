"""The sample city's routing network, derived from its drawn streets.

Streets are cut where they cross or touch; each piece between two crossings becomes a "road_link"
feature (name, speed class, one-way flag, end node ids). A few left turns are forbidden
("turn_restriction" features naming the link pair), and two bus lines and one metro line run
along the arterials with their stops ("transit_line" features). Deterministic: no randomness.
"""
import math

# Speed classes: 0 expressway, 1 ring road, 2 arterial, 3 secondary, 4 local street, 5 pedestrian.
ONE_WAY = {"前大街": 1, "后大街": -1, "花园街": 1}  # 1: in drawing order, -1: against it


def _intersection(p, p2, q, q2):
    rx, ry = p2[0] - p[0], p2[1] - p[1]
    sx, sy = q2[0] - q[0], q2[1] - q[1]
    denominator = rx * sy - ry * sx
    if abs(denominator) < 1e-9:
        return None
    qpx, qpy = q[0] - p[0], q[1] - p[1]
    t = (qpx * sy - qpy * sx) / denominator
    u = (qpx * ry - qpy * rx) / denominator
    eps = 1e-6
    if -eps <= t <= 1 + eps and -eps <= u <= 1 + eps:
        return min(max(t, 0.0), 1.0), min(max(u, 0.0), 1.0)
    return None


def _cells(a, b, size=500):
    x0, x1 = sorted((a[0], b[0]))
    y0, y1 = sorted((a[1], b[1]))
    for cx in range(int(math.floor(x0 / size)), int(math.floor(x1 / size)) + 1):
        for cy in range(int(math.floor(y0 / size)), int(math.floor(y1 / size)) + 1):
            yield cx, cy


def build(road_lines, classes):
    speed_class = {classes["EXPRESSWAY"]: 0, classes["RING"]: 1, classes["ARTERIAL"]: 2,
                   classes["SECONDARY"]: 3, classes["LOCAL"]: 4, classes["TERTIARY"]: 5}
    roads = []
    for points, style, name in road_lines:
        if style not in speed_class or len(points) < 2:
            continue
        oneway = ONE_WAY.get(name, 0)
        if oneway < 0:
            points = list(reversed(points))
        roads.append({"points": points, "name": name, "speed": speed_class[style], "oneway": 1 if oneway else 0})
    grid = {}
    for r, road in enumerate(roads):
        pts = road["points"]
        for s in range(len(pts) - 1):
            for cell in _cells(pts[s], pts[s + 1]):
                grid.setdefault(cell, []).append((r, s))
    cuts = [[] for _ in roads]  # (segment, t, point)
    seen = set()
    for members in grid.values():
        for i in range(len(members)):
            for j in range(i + 1, len(members)):
                (ra, sa), (rb, sb) = members[i], members[j]
                if ra == rb or (ra, sa, rb, sb) in seen:
                    continue
                seen.add((ra, sa, rb, sb))
                a, a2 = roads[ra]["points"][sa], roads[ra]["points"][sa + 1]
                b, b2 = roads[rb]["points"][sb], roads[rb]["points"][sb + 1]
                hit = _intersection(a, a2, b, b2)
                if hit is None:
                    continue
                t, u = hit
                point = (a[0] + (a2[0] - a[0]) * t, a[1] + (a2[1] - a[1]) * t)
                cuts[ra].append((sa, t, point))
                cuts[rb].append((sb, u, point))
    nodes, node_ids = [], {}

    def node(point):
        key = (round(point[0]), round(point[1]))
        if key not in node_ids:
            node_ids[key] = len(nodes)
            nodes.append(key)
        return node_ids[key]

    links = []
    for r, road in enumerate(roads):
        pts = road["points"]
        marks = sorted(cuts[r] + [(0, 0.0, pts[0]), (len(pts) - 2, 1.0, pts[-1])], key=lambda c: (c[0], c[1]))
        current = [pts[0]]
        current_node = node(pts[0])
        position = (0, 0.0)
        for segment, t, point in marks:
            # Shape points passed on the way to this cut.
            for k in range(position[0] + 1, segment + 1):
                current.append(pts[k])
            position = (segment, t)
            end = node(point)
            if end == current_node:
                current = [point]
                continue
            current.append(point)
            links.append({"from": current_node, "to": end, "points": current, "name": road["name"],
                          "speed": road["speed"], "oneway": road["oneway"]})
            current, current_node = [point], end
        # (every road ends with its own end point as the last mark)
    return nodes, links


def _nearest_node(nodes, x, y, allowed):
    return min(allowed, key=lambda n: (nodes[n][0] - x) ** 2 + (nodes[n][1] - y) ** 2)


def _restrictions(nodes, links):
    """Forbidden left turns at two busy crossings of the centre."""
    rules = [("长江中路", "宿州路", (800, 400)), ("徽州大道", "长江中路", (800, 400)), ("寿春路", "阜阳路", (-1000, 2000))]
    out = []
    for road_in, road_out, (x, y) in rules:
        ends = {l["to"] for l in links if l["name"] == road_in} & {l["from"] for l in links if l["name"] == road_out}
        if not ends:
            continue
        via = _nearest_node(nodes, x, y, ends)
        for i, a in enumerate(links):
            if a["name"] != road_in or a["to"] != via:
                continue
            for j, b in enumerate(links):
                if b["name"] != road_out or b["from"] != via:
                    continue
                ax, ay = a["points"][-1][0] - a["points"][-2][0], a["points"][-1][1] - a["points"][-2][1]
                bx, by = b["points"][1][0] - b["points"][0][0], b["points"][1][1] - b["points"][0][1]
                if ax * by - ay * bx > 0:  # counter-clockwise: a left turn
                    out.append((i, via, j))
    return out


def _line_path(nodes, links, names, axis, low, high):
    """The nodes and shape of a line that follows the named roads along one axis."""
    pieces = [l for l in links if l["name"] in names]
    key = 0 if axis == "x" else 1
    pieces = [l for l in pieces if low <= l["points"][0][key] <= high and low <= l["points"][-1][key] <= high]
    pieces.sort(key=lambda l: min(l["points"][0][key], l["points"][-1][key]))
    shape, stops = [], []
    for piece in pieces:
        pts = piece["points"] if piece["points"][0][key] <= piece["points"][-1][key] else list(reversed(piece["points"]))
        start = piece["from"] if pts is piece["points"] else piece["to"]
        if not shape:
            shape.append(pts[0])
            stops.append(start)
        shape.extend(pts[1:])
        stops.append(piece["to"] if pts is piece["points"] else piece["from"])
    return shape, stops


def _stop_name(links, node_id, line_names, used, number):
    touching = {l["name"] for l in links if (l["from"] == node_id or l["to"] == node_id) and l["name"]}
    crossing = sorted(touching - line_names)
    own = sorted(touching & line_names)
    candidates = [c + "站" for c in crossing] + [c + "口站" for c in crossing] + [o + "站" for o in own]
    candidates.append(f"{own[0] if own else sorted(line_names)[0]}{number}号站")
    name = next(c for c in candidates if c not in used)
    used.add(name)
    return name


def _transit(nodes, links):
    specs = [("1路", 1, ("长江西路", "长江中路", "长江东路"), "x", -6000, 6400, 2),
             ("2路", 1, ("金寨路", "阜阳路"), "y", -6400, 5200, 2),
             ("地铁1号线", 2, ("马鞍山路", "铜陵路"), "y", -6400, 5200, 3)]
    lines = []
    for name, kind, roads, axis, low, high, every in specs:
        shape, path_nodes = _line_path(nodes, links, set(roads), axis, low, high)
        used = set()
        stops = []
        for k, node_id in enumerate(path_nodes):
            if k % every and k != len(path_nodes) - 1:
                continue
            stops.append((_stop_name(links, node_id, set(roads), used, len(stops) + 1), nodes[node_id]))
        lines.append({"name": name, "kind": kind, "shape": shape, "stops": stops})
    return lines


def add_network(road_lines, feature, at, classes):
    nodes, links = build(road_lines, classes)
    for link in links:
        feature("road_link", "LineString", [at(x, y) for x, y in link["points"]], name=link["name"],
                speedClass=link["speed"], oneway=link["oneway"], fromNode=link["from"], toNode=link["to"])
    for from_link, via, to_link in _restrictions(nodes, links):
        feature("turn_restriction", "Point", at(*nodes[via]), fromLink=from_link, toLink=to_link)
    for line in _transit(nodes, links):
        stops = [[name, *at(x, y)] for name, (x, y) in line["stops"]]
        feature("transit_line", "LineString", [at(x, y) for x, y in line["shape"]], name=line["name"],
                lineType=line["kind"], stops=stops)
