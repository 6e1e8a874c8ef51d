/*
 * Colours a face pixel by casting a ray from the eye and taking the first thing it meets.
 * renderCubeFace turns the pixel into a direction, shade tries it against the places and falls
 * back to ground or sky, and renderCubeStrip joins six finished faces. Since shade stops at the
 * first place hit, it depends on the distance order that renderCubeFace sets up beforehand. The
 * ground fades into the colour the sky starts from, so the two meet without a seam.
 */
#include "service/streetview/panorama_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEyeHeightMeters = 2.0;
constexpr double kFogMeters = 350.0;
constexpr double kPlaceHalfWidthMeters = 9.0;

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const Rgb kHorizon{205, 220, 232};
const Rgb kZenith{72, 128, 196};
const Rgb kPavement{158, 154, 146};
const Rgb kAsphalt{62, 64, 70};
const Rgb kMarkingWhite{235, 235, 228};
const Rgb kMarkingYellow{230, 190, 40};

// A stable number from a name (FNV-1a), so a place keeps its look in every panorama.
uint32_t nameHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

// Brings a difference of angles into -180 to 180, so bearings on both sides of north compare as
// close: azimuth 1 minus bearing 359 is -358, which becomes 2.
double wrapDegrees(double a) {
  a = std::fmod(a, 360.0);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

// The scene direction through a face pixel (x east, y up, z south), not normalised.
void faceDirection(CubeFace face, double u, double v, double out[3]) {
  // With u and v from -1 to 1, neighbouring faces agree along their shared edge: Front at u = 1
  // and Right at u = -1 both give (1, -v, -1).
  switch (face) {
    case CubeFace::Front: out[0] = u, out[1] = -v, out[2] = -1; break;
    case CubeFace::Right: out[0] = 1, out[1] = -v, out[2] = u; break;
    case CubeFace::Back: out[0] = -u, out[1] = -v, out[2] = 1; break;
    case CubeFace::Left: out[0] = -1, out[1] = -v, out[2] = -u; break;
    case CubeFace::Top: out[0] = u, out[1] = 1, out[2] = -v; break;
    case CubeFace::Bottom: out[0] = u, out[1] = -1, out[2] = v; break;
  }
}

// East and north are metres from the viewer. Roads are painted in list order, so at a crossing the
// later one covers the earlier.
Rgb ground(const PanoramaSite& site, double east, double north) {
  const double distance = std::hypot(east, north);
  Rgb colour = kPavement;
  // Paving slabs, so the ground shows perspective.
  const bool slab = (static_cast<int>(std::floor(east / 3)) + static_cast<int>(std::floor(north / 3))) % 2 == 0;
  if (slab) colour = mix(colour, Rgb{140, 136, 128}, 0.5);
  for (const PanoramaRoad& road : site.roads) {
    const double radians = road.bearingDegrees * kPi / 180;
    const double dirEast = std::sin(radians), dirNorth = std::cos(radians);
    const double relEast = east - road.eastMeters, relNorth = north - road.northMeters;
    // Signed distance from the road's centre line, positive to the right of its bearing; for
    // bearing 0 it is simply relEast. Nothing limits the distance along the road, so it runs on in
    // both directions.
    const double across = relEast * dirNorth - relNorth * dirEast;
    const double along = relEast * dirEast + relNorth * dirNorth;
    const double half = road.widthMeters / 2.0;
    if (std::fabs(across) > half) continue;
    colour = kAsphalt;
    // Lane dashes repeat every 9 m, and are used below only for roads wider than 12 m: a 14 m road
    // gets them 3.5 m either side of its centre.
    const bool dash = std::fmod(std::fabs(along), 9.0) < 4.5;
    if (std::fabs(across) < 0.15) colour = kMarkingYellow;
    else if (std::fabs(std::fabs(across) - half + 0.5) < 0.12) colour = kMarkingWhite;  // kerb lines
    else if (dash && half > 6 && std::fabs(std::fabs(across) - half / 2) < 0.1) colour = kMarkingWhite;
  }
  return mix(colour, kHorizon, std::min(1.0, distance / kFogMeters));
}

// Azimuth is in degrees but elevation in radians. On a miss, out stays untouched. The haze stops
// at 0.8, reached at 700 m, so a distant block still stands out from the horizon.
bool place(const PanoramaPlace& p, double azimuth, double elevation, Rgb* out) {
  // The angle shrinks with distance: at 9 m the block reaches 45 degrees to either side, at 90 m
  // about 5.7.
  const double halfAngle = std::atan(kPlaceHalfWidthMeters / p.distanceMeters) * 180 / kPi;
  const double offset = wrapDegrees(azimuth - p.bearingDegrees);
  if (std::fabs(offset) > halfAngle) return false;
  const uint32_t h = nameHash(p.name);
  // Gives whole heights from 12 to 40 m; the colour below uses higher bits of the same hash.
  const double heightMeters = 12 + static_cast<double>(h % 29);
  const double base = std::atan(-kEyeHeightMeters / p.distanceMeters);
  const double top = std::atan((heightMeters - kEyeHeightMeters) / p.distanceMeters);
  if (elevation < base || elevation > top) return false;
  Rgb colour{static_cast<double>(110 + (h >> 8) % 120), static_cast<double>(90 + (h >> 16) % 110),
             static_cast<double>(80 + (h >> 24) % 100)};
  // Height above the ground, not the eye: at the base angle the tangent term is -2, giving 0.
  // Storeys are 3.5 m high, with glass between 1.2 and 2.6 m of each.
  const double metresUp = kEyeHeightMeters + p.distanceMeters * std::tan(elevation);
  const double acrossUnit = (offset / halfAngle + 1) * 4;  // 8 window columns
  const bool window = std::fmod(metresUp, 3.5) > 1.2 && std::fmod(metresUp, 3.5) < 2.6 &&
                      std::fmod(acrossUnit, 1.0) > 0.25 && std::fmod(acrossUnit, 1.0) < 0.75;
  if (window) colour = mix(colour, Rgb{40, 60, 90}, 0.7);
  if (std::fabs(offset) > halfAngle * 0.94) colour = mix(colour, Rgb{0, 0, 0}, 0.3);  // the block's edges
  *out = mix(colour, kHorizon, std::min(0.8, p.distanceMeters / (kFogMeters * 2.5)));
  return true;
}

Rgb shade(const PanoramaSite& site, const double direction[3]) {
  const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  const double dx = direction[0] / length, dy = direction[1] / length, dz = direction[2] / length;
  // North is -z, so this yields 0 for north and 90 for east, the same sense as the bearings.
  const double azimuth = std::atan2(dx, -dz) * 180 / kPi;
  // Rounding can push dy slightly past 1, where asin would return NaN.
  const double elevation = std::asin(std::clamp(dy, -1.0, 1.0));
  // Nearest place first: it hides the ones behind it.
  for (const PanoramaPlace& p : site.places) {
    Rgb colour{};
    if (place(p, azimuth, elevation, &colour)) return colour;
  }
  // The threshold keeps t at or below 2000 m. Rays nearer to level take the plain horizon colour,
  // which ground that far away has already faded to.
  if (dy < -1e-3) {
    const double t = kEyeHeightMeters / -dy;
    return ground(site, dx * t, -dz * t);
  }
  return mix(kHorizon, kZenith, std::pow(std::max(0.0, dy), 0.6));
}

}  // namespace

std::vector<uint8_t> renderCubeFace(const PanoramaSite& site, CubeFace face, int size) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  std::vector<PanoramaPlace> nearestFirst = site.places;
  // Stable, so of two places equally far away the one listed first stays in front.
  std::stable_sort(nearestFirst.begin(), nearestFirst.end(),
                   [](const PanoramaPlace& a, const PanoramaPlace& b) { return a.distanceMeters < b.distanceMeters; });
  PanoramaSite sorted = site;
  sorted.places = std::move(nearestFirst);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Samples pixel centres: a size of 4 gives u = -0.75, -0.25, 0.25 and 0.75.
      const double u = 2 * (px + 0.5) / size - 1;
      const double v = 2 * (py + 0.5) / size - 1;
      double direction[3];
      faceDirection(face, u, v, direction);
      const Rgb colour = shade(sorted, direction);
      uint8_t* p = &pixels[(static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)) * 4];
      // Clamped first because converting an out-of-range double to uint8_t is undefined.
      p[0] = static_cast<uint8_t>(std::clamp(colour.r, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(colour.g, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(colour.b, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return pixels;
}

std::vector<uint8_t> renderCubeStrip(const PanoramaSite& site, int faceSize) {
  const size_t stripWidth = static_cast<size_t>(faceSize) * 6;
  std::vector<uint8_t> strip(stripWidth * static_cast<size_t>(faceSize) * 4);
  for (int f = 0; f < 6; ++f) {
    const std::vector<uint8_t> face = renderCubeFace(site, static_cast<CubeFace>(f), faceSize);
    for (int row = 0; row < faceSize; ++row) {
      // A strip row holds one row from all six faces, so a face cannot be copied as a single
      // block.
      std::memcpy(&strip[(static_cast<size_t>(row) * stripWidth + static_cast<size_t>(f) * faceSize) * 4],
                  &face[static_cast<size_t>(row) * static_cast<size_t>(faceSize) * 4],
                  static_cast<size_t>(faceSize) * 4);
    }
  }
  return strip;
}
