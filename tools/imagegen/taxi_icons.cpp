// The taxi screen: the taxis on the map (the accepted one in the warm colour with a ring), the
// confirm panel's button and the strip of the notice that taxis cannot be hailed in the city.
#include "icons.hpp"

namespace imagegen {
namespace {

const Color kTaxiYellow = Color::rgb255(250, 190, 30);
const Color kFocusOrange = Color::rgb255(245, 110, 20);
const Color kDark = Color::rgb255(50, 50, 55);

// A small taxi seen from above inside a round badge.
void taxiBadge(BitmapContext& c, Size s, Color body, bool ring) {
  const double r = s.width / 2;
  c.setShadow({0, 1}, 1.5, Color::black().withAlpha(0.35));
  c.setFillColor(Color::whiteColor());
  c.fillEllipse({1, 1, s.width - 2, s.height - 2});
  c.clearShadow();
  c.setFillColor(body);
  c.fillEllipse({3, 3, s.width - 6, s.height - 6});
  // The car: a rounded body, a darker windscreen and the roof sign.
  c.setFillColor(Color::whiteColor());
  c.fillRoundedRect({r - 4.5, r - 6.5, 9, 13}, 3);
  c.setFillColor(kDark);
  c.fillRoundedRect({r - 3.5, r - 3.5, 7, 3}, 1);
  c.fillRoundedRect({r - 3.5, r + 2.5, 7, 2}, 1);
  c.setFillColor(body);
  c.fillRect({r - 1.5, r - 0.5, 3, 2});
  if (ring) {
    c.setStrokeColor(Color::whiteColor());
    c.setLineWidth(1.5);
    c.strokeEllipse({4.5, 4.5, s.width - 9, s.height - 9});
  }
}

}  // namespace

void addTaxiIcons(std::vector<Icon>& icons) {
  icons.push_back({"taxi_map_icon_taxi", {24, 24}, [](BitmapContext& c, Size s) { taxiBadge(c, s, kTaxiYellow, false); }});
  icons.push_back({"taxi_map_icon_taxi_focus", {24, 24},
                   [](BitmapContext& c, Size s) { taxiBadge(c, s, kFocusOrange, true); }});
  icons.push_back({"taxi_notification_bg", {40, 36}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(60, 60, 66).withAlpha(0.9));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(kTaxiYellow);
                     c.fillRect({0, s.height - 2, s.width, 2});
                   }});
}

}  // namespace imagegen
