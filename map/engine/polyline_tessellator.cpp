// Thick polylines as triangles: anchor by anchor (a vertex with the midpoints of its two
// segments), two half segments and the joint between them. All geometry in doubles. The anchors
// share one batch, drawn whenever it fills: a draw per anchor would cost a GL call per point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "map/engine/vertex_array_holder.hpp"

namespace {

constexpr double kEpsilon = 1e-11;
const Color kGrey{0.4f, 0.4f, 0.4f, 1.0f};
const Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// makeTRC, inline where the tessellator calls it twice per anchor.
inline void trc(Point p1, Point p2, double w, const PolylineOptions& options, bool segmentMode, Point* T, Point* R,
             Point* direction, double* r, double* t, float* length) {
  *t = w / 2;
  *r = 1.08;
  if (w > 0 && w < 1.6) {
    *r = 1.259325;
    *t = w / 2 * 1.1660416666666666;
  }
  Point d = p2 - p1;
  if (options.feather && !options.noFeatherAtCore && options.feathering != 1) {
    *r *= options.feathering;
  } else if (segmentMode && (std::abs(d.x) < kEpsilon || std::abs(d.y) < kEpsilon) && w > 0 && w <= 1) {
    *r = 0.05;
    *t = 0.5;
  }
  const double len = d.length();
  if (len > kEpsilon) d = d * (1.0 / len);
  *length = static_cast<float>(len);
  *direction = d;
  const Point normal{-d.y, d.x};
  *T = normal * *t;
  *R = normal * *r;
}

Color chosen(const Color& colour, bool selected, bool plain) {
  if (plain) return kBlue;
  if (!selected) return kGrey;
  return colour;
}

// One quad from p0 to p1 with optional caps; s 1 on the +T side, 0 on the −T side.
void segment(vertex_array_holder& batch, Point p0, Point p1, const Color& c0, const Color& c1, double weight,
             const PolylineOptions& options, bool capStart, bool capEnd) {
  Point T, R, direction;
  double r = 0, t = 0;
  float length = 0;
  trc(p0, p1, weight, options, true, &T, &R, &direction, &r, &t, &length);
  if (options.cap == PolylineOptions::Square) {
    if (capStart) p0 = p0 - direction * (t + r);
    if (capEnd) p1 = p1 + direction * (t + r);
  }
  if (options.cap == PolylineOptions::Butt || options.cap == PolylineOptions::Square) {
    if (capStart) p0 = p0 + direction;
    if (capEnd) p1 = p1 - direction;
  }
  batch.push(p0 + T, c0, 1);
  batch.push(p0 - T, c0, 0);
  batch.push(p1 + T, c1, 1);
  batch.push(p0 - T, c0, 0);
  batch.push(p1 + T, c1, 1);
  batch.push(p1 - T, c1, 0);
}

double angleOf(Point v) {
  double a = std::acos(std::clamp(v.x, -0.99999999999, 0.99999999999));
  if (v.y > 0) a = 2 * std::numbers::pi - a;
  return a;
}

// The same spot once drawn: a triangle with two such corners has no area.
bool samePlace(Point a, Point b) {
  return static_cast<float>(a.x) == static_cast<float>(b.x) && static_cast<float>(a.y) == static_cast<float>(b.y);
}

// The rounded joint: a fan of rim points about the inner corner, straight into the batch as
// triangles (rim, corner, next rim); a step that lands where the last one did draws nothing.
void roundJoint(vertex_array_holder& batch, Point p1, Point t1, Point t2, Point inner, double t, double r,
                const Color& colour, float outerS, float innerS) {
  double a1 = angleOf(t1 * (1.0 / t)), a2 = angleOf(t2 * (1.0 / t));
  if (std::abs(a1 - a2) > std::numbers::pi) {
    if (a1 > a2) a1 -= 2 * std::numbers::pi;
    else a2 -= 2 * std::numbers::pi;
  }
  const double f = t + r < 2.52 ? 0.6 : (t + r < 4.33 ? 2.8 : 4.2);
  const double step = std::max(0.1, f / (t + r));
  const auto rimAt = [&](double a) { return Point{p1.x + t * std::cos(a), p1.y - t * std::sin(a)}; };
  Point last = rimAt(a1);
  const auto rim = [&](double a) {
    const Point next = rimAt(a);
    if (!samePlace(last, next) && !samePlace(last, inner) && !samePlace(inner, next)) {
      batch.pushTriangle(last, inner, next, colour, outerS, innerS, outerS);
    }
    last = next;
  };
  const bool increasing = a2 >= a1;
  double a = a1;
  for (int steps = 0;; ++steps) {
    if (steps >= 101) {
      std::printf(increasing ? "trapped in loop2: inc,end angle1=%.2f, angle2=%.2f, dangle=%.2f\n"
                             : "trapped in loop4: dec,end angle1=%.2f, angle2=%.2f, dangle=%.2f\n",
                  a1, a2, step);
      break;
    }
    a += increasing ? step : -step;
    if (increasing ? a >= a2 : a <= a2) {
      rim(a2);
      break;
    }
    rim(a);
  }
}

struct Anchor {
  Point p[3];
  Color c[3];
};

void thickAnchor(vertex_array_holder& batch, Anchor anchor, double weight, const PolylineOptions& options, bool first,
                 bool last) {
  Point T1, R1, a, T2, R2, b;
  double r = 0, t = 0, r2 = 0, t2 = 0;
  float l1 = 0, l2 = 0;
  Point& P0 = anchor.p[0];
  const Point P1 = anchor.p[1];
  Point& P2 = anchor.p[2];
  trc(P0, P1, weight, options, false, &T1, &R1, &a, &r, &t, &l1);
  trc(P1, P2, weight, options, false, &T2, &R2, &b, &r2, &t2, &l2);
  // Both thickness vectors to the outer side of the turn (left of the line when it goes straight).
  const double turn = a.cross(b);
  if (turn > kEpsilon) {
    if (a.cross(T1) > 0) T1 = -T1;
    if (b.cross(T2) > 0) T2 = -T2;
  } else if (turn < -kEpsilon) {
    if (a.cross(T1) < 0) T1 = -T1;
    if (b.cross(T2) < 0) T2 = -T2;
  }
  const Point start = P0, end = P2;
  const double capUnit = options.feather && !options.noFeatherAtCap ? options.feathering : 1.0;
  if (first) {
    if (options.cap == PolylineOptions::Square) P0 = P0 - a * (t + r);
    if (options.cap != PolylineOptions::RoundCap) P0 = P0 + a * capUnit;
  }
  if (last) {
    if (options.cap == PolylineOptions::Square) P2 = P2 + b * (t2 + r2);
    if (options.cap != PolylineOptions::RoundCap) P2 = P2 - b * capUnit;
  }
  const double cosine = -(a.dot(b));
  if (std::abs(cosine - 1.0) < kEpsilon) {
    // A full reversal: two separate segments.
    segment(batch, start, P1, anchor.c[0], anchor.c[0], weight, options, first, false);
    segment(batch, P1, end, anchor.c[1], anchor.c[1], weight, options, false, last);
    return;
  }
  Point M, I, vP;
  double ua = 0, ub = 0;
  const int code = Point::intersect(P0 + T1, P1 + T1, P2 + T2, P1 + T2, &M, &ua, &ub);
  const bool parallel = code == 0 || code == 2;
  vP = parallel ? T2 : M - P1;
  if (parallel) M = P1 + vP;
  I = P1 - vP;
  // A half shorter than the line is wide: the inner corner comes from the cross-section at the
  // far end of the other half.
  Point crossing;
  if (Point::intersect(P0 - T1, P1 - T1, P2 - T2, P2 + T2, &crossing, &ua, &ub) == 1) {
    I = P0 - T1 + ((P1 - T1) - (P0 - T1)) * std::max(ua, 0.0001);
  } else if (Point::intersect(P2 - T2, P1 - T2, P0 - T1, P0 + T1, &crossing, &ua, &ub) == 1) {
    I = P2 - T2 + ((P1 - T2) - (P2 - T2)) * std::max(ua, 0.0001);
  }
  int joint = options.joint == PolylineOptions::Miter ? int{PolylineOptions::Bevel} : int{options.joint};
  if (cosine < -0.9999 || parallel) joint = -1;  // the miter wedge
  const bool negative = (P1 - P0).cross(P2 - P0) < 0;
  const float outerS = negative ? 0.0f : 1.0f, innerS = negative ? 1.0f : 0.0f;
  const Point O1 = P1 + T1, O2 = P1 + T2;
  const Color& c0 = anchor.c[0];
  const Color& c1 = anchor.c[1];
  const float b0 = vertex_array_holder::bandOf(c0), b1 = vertex_array_holder::bandOf(c1);
  batch.push(P0 + T1, c0, b0, outerS), batch.push(I, c0, b0, innerS), batch.push(O1, c0, b0, outerS);
  batch.push(I, c0, b0, innerS), batch.push(P0 + T1, c0, b0, outerS), batch.push(P0 - T1, c0, b0, innerS);
  batch.push(I, c1, b1, innerS), batch.push(P2 + T2, c1, b1, outerS), batch.push(O2, c1, b1, outerS);
  batch.push(I, c1, b1, innerS), batch.push(P2 - T2, c1, b1, innerS), batch.push(P2 + T2, c1, b1, outerS);
  if (joint == -1) {
    if (!parallel) {
      batch.push(O1, c1, b1, outerS), batch.push(O2, c1, b1, outerS), batch.push(M, c1, b1, outerS);
      batch.push(O1, c1, b1, outerS), batch.push(O2, c1, b1, outerS), batch.push(I, c1, b1, innerS);
    }
  } else if (joint == PolylineOptions::Bevel) {
    batch.push(O1, c1, b1, outerS), batch.push(O2, c1, b1, outerS), batch.push(I, c1, b1, innerS);
  } else {
    roundJoint(batch, P1, T1, T2, I, t, r, c1, outerS, innerS);
  }
}

}  // namespace

void makeTRC(Point p1, Point p2, double w, const PolylineOptions& options, bool segmentMode, Point* T, Point* R,
             Point* direction, double* r, double* t, float* length) {
  trc(p1, p2, w, options, segmentMode, T, R, direction, r, t, length);
}

int anchorOutward(Point& v, Point reference, Point b, Point c) {
  const Point line = c - b;
  const bool vSide = line.cross(v) >= 0, refSide = line.cross(reference) >= 0;
  if (vSide != refSide) v = -v;
  return line.cross(v) >= 0 ? 1 : 0;
}

void tessellate(const Point* input, const Color* inputColours, double weight, int inputCount,
                const PolylineOptions& options, int32_t texture, bool selected, bool plain,
                const vertex_array_holder::Sink& sink) {
  if (!input || !inputColours || inputCount < 2 || !(weight > 0) || !std::isfinite(weight)) return;
  // Repeated points have no direction: each run keeps its first point. The index list is kept
  // between calls, so a line of a known size allocates nothing.
  thread_local std::vector<int> kept;
  kept.clear();
  for (int i = 0; i < inputCount; ++i) {
    if (!std::isfinite(input[i].x) || !std::isfinite(input[i].y)) return;
    if (kept.empty() || input[i].x != input[kept.back()].x || input[i].y != input[kept.back()].y) kept.push_back(i);
  }
  const int count = static_cast<int>(kept.size());
  const auto points = [&](int i) { return input[kept[static_cast<size_t>(i)]]; };
  const auto colours = [&](int i) { return inputColours[kept[static_cast<size_t>(i)]]; };
  vertex_array_holder batch(vertex_array_holder::Triangles, texture);
  if (sink) batch.setSink(&sink);
  if (count < 2) return;
  if (count == 2) {
    segment(batch, points(0), points(1), chosen(colours(0), selected, plain), chosen(colours(1), selected, plain),
            weight, options, true, true);
    batch.draw();
    return;
  }
  Point previous = points(0);
  Color previousColour = chosen(colours(0), selected, plain);
  for (int i = 1; i <= count - 2; ++i) {
    const Color here = chosen(colours(i), selected, plain);
    const bool lastAnchor = i == count - 2;
    const Point next = lastAnchor ? points(count - 1) : (points(i) + points(i + 1)) * 0.5;
    const Color nextColour = lastAnchor ? chosen(colours(count - 1), selected, plain) : here;
    Anchor anchor{{previous, points(i), next}, {previousColour, here, nextColour}};
    if (weight >= 1.6) {
      thickAnchor(batch, anchor, weight, options, i == 1, lastAnchor);
    } else {
      PolylineOptions inner = options;
      segment(batch, previous, points(i), previousColour, here, weight, options, i == 1, false);
      inner.cap = options.joint == PolylineOptions::Round ? PolylineOptions::RoundCap : PolylineOptions::Butt;
      segment(batch, points(i), next, here, nextColour, weight, inner, false, lastAnchor);
    }
    previous = next;
    previousColour = here;
  }
  batch.draw();
}
