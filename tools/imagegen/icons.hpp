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
  bool jpeg = false;      // a photo-like picture asked for as "name.jpg" (written at 1× only)
};

// A vertical gradient made of one-pixel bands (no gradient type in the contexts).
void verticalGradient(BitmapContext& c, const Rect& r, Color top, Color bottom);
// A white arrow down into a tray (a download), centred on `centre`.
void trayArrow(BitmapContext& c, Point centre);
// A map pin whose tip stands at `tip`, with a white dot in its head.
void mapPin(BitmapContext& c, Point tip, double radius, Color color);

std::vector<Icon> allIcons();
// The guidance screen's manoeuvre icons and signs, the navigation route's marks, the notice's buttons.
void addNavigationIcons(std::vector<Icon>& icons);
// The map engine's images (compass, location marker, route colours).
void addMapIcons(std::vector<Icon>& icons);
// The images of the shared controls: callout buttons, token bubbles, bar buttons, loading panel.
void addWidgetIcons(std::vector<Icon>& icons);
// The card panel, tab segments and list backgrounds.
void addListIcons(std::vector<Icon>& icons);
// The offline city list's download, update, pause and resume buttons and its section title bar.
void addOfflineListIcons(std::vector<Icon>& icons);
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
// The route search screens' mode icons, buttons, panels, marks, tags and the picker's pin.
void addRouteSearchIcons(std::vector<Icon>& icons);
// The search result list's row marks, line icons, page buttons and filter arrows.
void addSearchResultIcons(std::vector<Icon>& icons);
// The route on the map and its cards: marks, turn arrows, list arrows.
void addRouteResultIcons(std::vector<Icon>& icons);
// The favourite stars, the list's rename button and the head picture of nobody signed in.
void addAccountIcons(std::vector<Icon>& icons);
// The location-share list's status icons, fold arrows and find-friend button.
void addLocationShareIcons(std::vector<Icon>& icons);
// The transit route card and its list: station marks, kind icons, walking turns, fold arrows.
void addTransitCardIcons(std::vector<Icon>& icons);
// The voice-search dialog's panel, microphone, volume bar, buttons and time-out sign.
void addVoiceSearchIcons(std::vector<Icon>& icons);
// The nearby pages: category icons, the catalogue's group icons and arrows, the grid's frame pieces.
void addNearbyIcons(std::vector<Icon>& icons);
// The bus-stop mark, the station number badges, the shuttle bus and the shuttle screens' pattern.
void addTransitLineIcons(std::vector<Icon>& icons);
// The panorama view's arrows, road strip, loading scene, name bubbles and logo (some in
// "VURNStreetView.bundle/", a folder of their own).
void addStreetViewIcons(std::vector<Icon>& icons);
// The taxis on the map and the not-open notice's strip.
void addTaxiIcons(std::vector<Icon>& icons);
// The taxi forms' buttons (the confirm panel's submit button too), tip selector, input panel and
// voice toast.
void addTaxiFormIcons(std::vector<Icon>& icons);
// The about page's update button, the promotion picture of its recommendation mail and the
// application's icon.
void addAboutPictures(std::vector<Icon>& icons);
// The street-view screens' title bar, place bar, recommendation frames and map pin.
void addStreetViewScreenIcons(std::vector<Icon>& icons);

}  // namespace imagegen
