#pragma once
// The stand-in images the widgets ask for by name, each drawn in points so that the 1× and 2×
// files come from one description.
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/bitmap_context.hpp"

namespace imagegen {

// The drawing vocabulary every icon file uses.
using platform::BitmapContext;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

struct Icon {
  std::string name;  // resource name without extension
  platform::Size size;
  std::function<void(platform::BitmapContext&, platform::Size)> draw;
  bool onlyAt2x = false;  // full-screen pictures: only "name@2x.png" is ever asked for
};

std::vector<Icon> allIcons();
// The map engine's images (compass, location marker, route colours).
void addMapIcons(std::vector<Icon>& icons);
// The images of the shared controls: callout buttons, token bubbles, bar buttons, loading panel.
void addWidgetIcons(std::vector<Icon>& icons);
// The card panel, tab segments and list backgrounds.
void addListIcons(std::vector<Icon>& icons);
// The callout bubble's pieces and the selected-place marker.
void addMarkerIcons(std::vector<Icon>& icons);
// The full-screen pictures of the introduction pages.
void addIntroducePictures(std::vector<Icon>& icons);
// The main screen's zoom buttons, zoom slider and its guide.
void addZoomControlIcons(std::vector<Icon>& icons);
// The locate-me button's and the navigation tool bar's icons.
void addLocationControlIcons(std::vector<Icon>& icons);
// The traffic button and the floating tool bar's layer switches.
void addToolBarIcons(std::vector<Icon>& icons);

}  // namespace imagegen
