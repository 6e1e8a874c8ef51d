// The main screen's zoom slider: the drag button at rest and held, the button's backing, the
// track, a clear backing, and the one-time guide that shows how the slider zooms.
#include "icons.hpp"

namespace imagegen {
namespace {

const Color kGrip = Color::rgb255(90, 90, 90);
const Color kActive = Color::rgb255(31, 111, 200);
const Color kTrackEdge = Color::rgb255(190, 190, 190);

// Two small arrowheads, one up and one down, around a centre: "drag me up or down".
void upDownArrows(BitmapContext& c, Point centre, double half, double gap, Color color) {
  c.setFillColor(color);
  for (const double direction : {-1.0, 1.0}) {
    const double tip = centre.y + direction * (gap + half);
    const double base = centre.y + direction * gap;
    c.beginPath();
    c.moveTo({centre.x, tip});
    c.lineTo({centre.x + half, base});
    c.lineTo({centre.x - half, base});
    c.closePath();
    c.fillPath();
  }
}

void plus(BitmapContext& c, Point centre, double half, Color color) {
  c.setFillColor(color);
  c.fillRect({centre.x - half, centre.y - 1.5, half * 2, 3});
  c.fillRect({centre.x - 1.5, centre.y - half, 3, half * 2});
}

void minus(BitmapContext& c, Point centre, double half, Color color) {
  c.setFillColor(color);
  c.fillRect({centre.x - half, centre.y - 1.5, half * 2, 3});
}

// The guide: a dark band across the screen with the slider drawn where the left-hand slider
// stands (its middle 24 points in), the finger's two ways marked by arrows and by what they do.
void guide(BitmapContext& c, Size s) {
  const double middle = s.height / 2;
  const Point thumb{24, middle};
  c.setFillColor(Color::black().withAlpha(0.62));
  c.fillRoundedRect({2, 0, s.width - 4, s.height}, 12);

  c.setFillColor(Color::whiteColor().withAlpha(0.92));
  c.fillRoundedRect({thumb.x - 20, 8, 40, s.height - 16}, 8);
  c.setFillColor(kActive);
  c.fillEllipse({thumb.x - 16, middle - 16, 32, 32});
  upDownArrows(c, thumb, 5, 2, Color::whiteColor());

  // Up: nearer (plus); down: farther (minus).
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(3);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  for (const double direction : {-1.0, 1.0}) {
    const double end = middle + direction * (middle - 26);
    c.beginPath();
    c.moveTo({64, middle + direction * 8});
    c.curveTo({76, middle + direction * 8}, {84, end}, {104, end});
    c.strokePath();
    c.beginPath();
    c.moveTo({96, end - 7});
    c.lineTo({104, end});
    c.lineTo({96, end + 7});
    c.strokePath();
    const Point lens{128, end};
    c.setLineWidth(3);
    c.strokeEllipse({lens.x - 13, lens.y - 13, 26, 26});
    c.strokeLine({lens.x + 9, lens.y + 9}, {lens.x + 17, lens.y + 17});
    if (direction < 0) {
      plus(c, lens, 7, Color::whiteColor());
    } else {
      minus(c, lens, 7, Color::whiteColor());
    }
  }
  // The finger's touch on the thumb.
  c.setStrokeColor(Color::whiteColor().withAlpha(0.55));
  c.setLineWidth(4);
  c.strokeEllipse({thumb.x - 21, middle - 21, 42, 42});
}

}  // namespace

void addZoomControlIcons(std::vector<Icon>& icons) {
  icons.push_back({"ic_drag_normal", {40, 40}, [](BitmapContext& c, Size s) {
                     upDownArrows(c, {s.width / 2, s.height / 2}, 6, 3, kGrip);
                   }});
  icons.push_back({"button_zoom_active", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kActive);
                     c.fillEllipse({2, 2, s.width - 4, s.height - 4});
                     upDownArrows(c, {s.width / 2, s.height / 2}, 6, 3, Color::whiteColor());
                   }});
  icons.push_back({"button_menu_map_normal", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.95));
                     c.fillRoundedRect({1, 1, s.width - 2, s.height - 2}, 5);
                     c.setStrokeColor(kTrackEdge);
                     c.setLineWidth(1);
                     c.strokeRoundedRect({1.5, 1.5, s.width - 3, s.height - 3}, 4.5);
                   }});
  icons.push_back({"clearColor", {4, 4}, [](BitmapContext&, Size) {}});
  // Stretched along its height around the middle row (8-point caps).
  icons.push_back({"bg_article_active", {40, 17}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.85));
                     c.fillRoundedRect({1, 0.5, s.width - 2, s.height - 1}, 8);
                     c.setStrokeColor(kTrackEdge);
                     c.setLineWidth(1);
                     c.strokeRoundedRect({1.5, 1, s.width - 3, s.height - 2}, 7.5);
                   }});
  icons.push_back({"ic_guide", {170, 170}, guide});
}

}  // namespace imagegen
