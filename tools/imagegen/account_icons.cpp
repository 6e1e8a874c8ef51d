// The account and favourites images: the favourite star on the map and in the list, the rename
// button of the list, and the head picture of nobody signed in.
#include <cmath>

#include "tools/imagegen/icons.hpp"

namespace imagegen {

namespace {

// Fills and then outlines a five-pointed star. Its ten corners alternate between the outer radius
// (even i) and the inner one (odd i), 36° apart. The walk starts at -π/2, which is straight up
// because y grows downward.
void star(BitmapContext& c, Point centre, double outer, double inner, const Color& fill, const Color& edge) {
  c.beginPath();
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -M_PI / 2 + i * M_PI / 5;
    const Point p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    if (i == 0) {
      c.moveTo(p);
    } else {
      c.lineTo(p);
    }
  }
  c.closePath();
  c.setFillColor(fill);
  c.fillPath();
  c.beginPath();
  // The outline is traced a second time for the stroke. Radii and angles must match the first
  // pass, or the edge no longer follows the fill.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -M_PI / 2 + i * M_PI / 5;
    const Point p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    if (i == 0) {
      c.moveTo(p);
    } else {
      c.lineTo(p);
    }
  }
  c.closePath();
  c.setStrokeColor(edge);
  c.setLineWidth(1);
  c.strokePath();
}

}  // namespace

void addAccountIcons(std::vector<Icon>& icons) {
  const Color gold = Color::rgb255(250, 196, 40), brown = Color::rgb255(170, 110, 10);
  // The colours are captured by value because draw runs after this function has returned. The
  // centre sits one point low since a star reaches less far down than up: with radius 10 in 22
  // points it spans about y 2 to 20.1, leaving nearly equal margins.
  icons.push_back({"star", {22, 22}, [=](BitmapContext& c, Size s) { star(c, {s.width / 2, s.height / 2 + 1}, 10, 4.2, gold, brown); }});
  icons.push_back({"list_poi_star", {30, 30}, [=](BitmapContext& c, Size s) { star(c, {s.width / 2, s.height / 2 + 1}, 12, 5, gold, brown); }});
  for (const auto& [name, colour] : {std::pair{"list_rename", Color::rgb255(120, 120, 120)},
                                     std::pair{"list_rename_press", Color::rgb255(60, 120, 210)}}) {
    icons.push_back({name, {26, 26}, [colour](BitmapContext& c, Size s) {
                       c.setStrokeColor(colour);
                       c.setLineWidth(2);
                       c.beginPath();
                       c.moveTo({6, s.height - 6});
                       c.lineTo({s.width - 6, 6});
                       c.strokePath();
                       c.beginPath();
                       c.moveTo({5, s.height - 4});
                       c.lineTo({s.width - 4, s.height - 4});
                       c.strokePath();
                     }});
  }
  icons.push_back({"icon_me_login", {60, 60}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(205, 210, 218));
                     c.fillEllipse({0, 0, s.width, s.height});
                     c.setFillColor(Color::rgb255(250, 250, 252));
                     // Head and shoulders share the middle axis. The shoulder ellipse runs from y
                     // 34 to 64, so the picture's lower edge at 60 cuts it off.
                     c.fillEllipse({s.width / 2 - 11, 10, 22, 22});
                     c.fillEllipse({s.width / 2 - 20, 34, 40, 30});
                   }});
}

}  // namespace imagegen
