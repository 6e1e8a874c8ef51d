// junction_pictures: draws the junction enlargements the navigation service hands out: one
// crossing picture ("pattern") and the arrows drawn over it, one per turn. Output is
// deterministic; the files are committed under resources/map/junction/.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/graphics/bitmap_context.hpp"

namespace {

using platform::BitmapContext;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

// The crossing and the arrows use fixed coordinates in this 240 by 200 frame, so a new size here
// would not scale them.
constexpr Size kPictureSize{240, 200};

void drawCrossing(BitmapContext& c) {
  c.setFillColor(Color::rgba(0.16, 0.22, 0.30, 1));
  c.addRect({{0, 0}, kPictureSize});
  c.fillPath();
  c.setFillColor(Color::rgba(0.45, 0.47, 0.50, 1));
  c.beginPath();
  // The upright road covers x 95 to 145 and the level one y 75 to 125; the centre lines below stop
  // at those edges to leave the junction itself bare.
  c.addRect({{95, 0}, {50, 200}});
  c.addRect({{0, 75}, {240, 50}});
  c.fillPath();
  // Centre lines and stop lines.
  c.setStrokeColor(Color::rgba(0.95, 0.85, 0.30, 1));
  c.setLineWidth(2);
  c.beginPath();
  c.moveTo({120, 0});
  c.lineTo({120, 75});
  c.moveTo({120, 125});
  c.lineTo({120, 200});
  c.moveTo({0, 100});
  c.lineTo({95, 100});
  c.moveTo({145, 100});
  c.lineTo({240, 100});
  c.strokePath();
  c.setStrokeColor(Color::rgba(1, 1, 1, 1));
  c.setLineWidth(3);
  c.beginPath();
  // The stop line spans the right half of the lower arm. With its width of 3 it covers y 126.5 to
  // 129.5, just clear of the junction's edge at 125.
  c.moveTo({120, 128});
  c.lineTo({145, 128});
  c.strokePath();
}

// An arrow along the polyline, its head at the last point.
void drawArrow(BitmapContext& c, const std::vector<Point>& path) {
  // The path needs at least two points, since the head takes its direction from the last two.
  c.setStrokeColor(Color::rgba(0.10, 0.55, 1.0, 1));
  c.setLineWidth(14);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  c.moveTo(path.front());
  // The last point is left out because the shaft ends at the head's base, 18 short of the tip; a
  // 14 wide stroke run to the tip would show beside the point.
  for (size_t i = 1; i + 1 < path.size(); ++i) c.lineTo(path[i]);
  const Point tip = path.back();
  const Point before = path[path.size() - 2];
  const double angle = std::atan2(tip.y - before.y, tip.x - before.x);
  const Point base{tip.x - 18 * std::cos(angle), tip.y - 18 * std::sin(angle)};
  c.lineTo(base);
  c.strokePath();
  c.setFillColor(Color::rgba(0.10, 0.55, 1.0, 1));
  c.beginPath();
  c.moveTo(tip);
  // The base corners lie 16 to either side of the shaft. For the straight arrow the tip (132, 10)
  // gives the base (132, 28) and corners at x 148 and 116.
  c.lineTo({base.x + 16 * std::cos(angle + M_PI / 2), base.y + 16 * std::sin(angle + M_PI / 2)});
  c.lineTo({base.x + 16 * std::cos(angle - M_PI / 2), base.y + 16 * std::sin(angle - M_PI / 2)});
  c.closePath();
  c.fillPath();
}

struct Picture {
  std::string file;  // under the data folder
  std::function<void(BitmapContext&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(VURN_SOURCE_DIR) / "resources" / "map";
  // The arrows all start at (132, 200), on the lower arm right of its centre line, and share the
  // crossing's coordinates, so they fit when laid over it unshifted.
  const std::vector<Picture> pictures = {
      {"junction/pattern/crossing.png", drawCrossing},
      {"junction/arrow/straight.png", [](BitmapContext& c) { drawArrow(c, {{132, 200}, {132, 10}}); }},
      {"junction/arrow/left.png", [](BitmapContext& c) { drawArrow(c, {{132, 200}, {132, 112}, {10, 112}}); }},
      {"junction/arrow/right.png", [](BitmapContext& c) { drawArrow(c, {{132, 200}, {132, 88}, {230, 88}}); }},
      {"junction/arrow/front_left.png", [](BitmapContext& c) { drawArrow(c, {{132, 200}, {132, 120}, {40, 20}}); }},
      {"junction/arrow/front_right.png", [](BitmapContext& c) { drawArrow(c, {{132, 200}, {132, 120}, {220, 20}}); }},
  };
  for (const Picture& picture : pictures) {
    // A new context per picture keeps paths, colours and line widths from carrying over to the
    // next.
    auto context = BitmapContext::create(kPictureSize, 1.0);
    picture.draw(*context);
    const auto png = context->makeImage()->pngData();
    const std::filesystem::path path = folder / picture.file;
    std::filesystem::create_directories(path.parent_path());
    // The first failure ends the run with 1; pictures written before it stay on disk.
    if (!png || !platform::writeFileAtomically(path, *png).ok()) {
      std::fprintf(stderr, "junction_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("junction_pictures: %zu pictures in %s\n", pictures.size(), folder.c_str());
  return 0;
}
