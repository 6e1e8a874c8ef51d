#pragma once
// A reusable outline in points (lines, curves, arcs, rectangles, ellipses), drawn by
// BitmapContext::addPath. Any thread; a Path is a plain value.
#include <variant>
#include <vector>

#include "platform/graphics/geometry.hpp"

namespace platform {

class Path {
 public:
  struct MoveTo { Point p; };
  struct LineTo { Point p; };
  struct CurveTo { Point c1, c2, p; };
  struct Arc { Point center; double radius, startRadians, endRadians; bool clockwise; };
  struct Close {};
  using Element = std::variant<MoveTo, LineTo, CurveTo, Arc, Close>;

  static Path rect(const Rect& r);
  static Path roundedRect(const Rect& r, double cornerRadius);
  static Path ellipse(const Rect& r);

  void moveTo(Point p) { elements_.push_back(MoveTo{p}); }
  void lineTo(Point p) { elements_.push_back(LineTo{p}); }
  void curveTo(Point c1, Point c2, Point p) { elements_.push_back(CurveTo{c1, c2, p}); }
  void quadCurveTo(Point control, Point p);
  // Angles in radians from the positive x axis; clockwise as seen on screen (y down).
  void addArc(Point center, double radius, double startRadians, double endRadians, bool clockwise) {
    elements_.push_back(Arc{center, radius, startRadians, endRadians, clockwise});
  }
  void close() { elements_.push_back(Close{}); }
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double cornerRadius);
  void addEllipse(const Rect& r);
  void append(const Path& other);

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }

 private:
  std::vector<Element> elements_;
};

}  // namespace platform
