#pragma once
// Routes drawn by the engine: a group of routes of one overlay type with one selected (13 is the
// navigation route). A route keeps its points geographic, cut into lines (one per traffic stretch,
// else one per segment), projects and simplifies them for the current scale and hands the
// vertices to the polyline tessellator; the selected route shows the turn arrow. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/zg_map_point.hpp"
#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/vertex_array_holder.hpp"

class GLMapWorld;

struct Vector2f {
  double x = 0;
  double y = 0;
};

// One segment or traffic stretch: its points, the projected and simplified cache, its bounds.
struct OverlayLine {
  std::vector<_ZGLocationCoordinate2D> points;
  std::vector<Vector2f> cache;  // empty: to be rebuilt
  std::vector<double> projected;
  _ZGMapPoint min{}, max{};  // bounds in map units
  int32_t style = 0;
};

class GLRouteArrow {
 public:
  int32_t segmentIndex = -1;  // point index of the turn; −1 none
  int32_t actionLength = 0;   // metres; −1 none given
  // The arrow's path in map units: 500 units back from the turn and the forward length after it.
  static std::vector<Vector2f> path(const std::vector<_ZGMapPoint>& points, int32_t segmentIndex, int32_t actionLength,
                                    int32_t level);
};

class GLRouteOverlay {
 public:
  GLRouteOverlay(const double* coordinates, int32_t doubleCount, const OverlayLineInfo* segments, uint16_t segmentCount,
                 const OverlayLineInfo* traffic, uint16_t trafficCount, int32_t type, GLMapWorld& world);

  // Projection of a geographic point, in map-sized units (x east, y north).
  static Vector2f project(double longitude, double latitude, double worldSize);
  static Color styleColour(int32_t style);

  // The kind of route the caller made it for, as it was given.
  int32_t type() const { return type_; }
  void draw();
  void drawArrow();
  // 1 when the view point lies within 20 pixels of the line as last built.
  bool hitTest(float x, float y) const;
  void setSegment(int32_t index);
  void dropCaches();

  bool selected = false;
  int32_t tapCounter = 0;
  bool plainColour = false;
  bool styleColours = true;
  bool halfAlpha = false;
  GLRouteArrow arrow;

  const std::vector<OverlayLine>& lines() const { return lines_; }
  // The vertices of the last build (vertex units, relative to the origin), and their count.
  const std::vector<Point>& vertices() const { return vertices_; }
  const std::vector<Color>& colours() const { return colours_; }
  double weight() const { return weight_; }
  // Scale handling and rebuilding for a frame at draw scale S; true when the vertices were rebuilt.
  bool prepare();

 private:
  void rebuildCache(OverlayLine& line);
  void rebuildVertices(int32_t first, int32_t last);
  Vector2f centreProjected() const;
  double drawScale() const;
  GLMapWorld& world_;
  int32_t type_;
  float lastScale_ = -1.0f;
  float lastFraction_ = -1.0f;
  bool dirty_ = false;
  Vector2f origin_;
  double baseWidth_;
  double featheringBase_ = 50.0;
  double buildScale_ = 1.0;
  double weight_ = 0.0;
  PolylineOptions options_;
  int32_t firstVisible_ = -1;
  int32_t lastVisible_ = -1;
  std::vector<_ZGMapPoint> mapPoints_;
  std::vector<OverlayLine> lines_;
  std::vector<Point> vertices_;
  std::vector<Color> colours_;
  std::vector<int> kept_;
};

class GLRouteOverlayGroup {
 public:
  explicit GLRouteOverlayGroup(int32_t type) : type_(type) {}
  int32_t type() const { return type_; }
  std::vector<std::unique_ptr<GLRouteOverlay>>& routes() { return routes_; }
  GLRouteOverlay* routeAt(int32_t index);
  GLRouteOverlay* selectedRoute() { return routeAt(selectedIndex_); }
  int32_t selectedIndex() const { return selectedIndex_; }
  void select(int32_t index);
  void draw();
  // The index of the route under the view point, selecting it; −1 for none. Repeated taps on
  // overlapping routes select each in turn.
  int32_t hitTest(float x, float y);

 private:
  int32_t type_;
  std::vector<std::unique_ptr<GLRouteOverlay>> routes_;
  int32_t selectedIndex_ = 0;
};
