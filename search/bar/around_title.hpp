#pragma once
// The line "在“<centre>”附近搜索" that names the centre of a search around a place, over the nearby
// page's grid and under the nearby search screen's bar. The centre's name is sized to fit and cut
// at the widest it may be; a name that already says "附近" (a reverse-geocoded point) ends in
// "”搜索" instead, when it fits.
//
// Main thread only.
#include <memory>

#include "core/place/json_poi_info.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

struct AroundTitle {
  static constexpr double kTop = 8;
  static constexpr double kHeight = 12;

  // The three labels, added to `parent` with their layout texts.
  static AroundTitle addTo(platform::View& parent);
  // The widest the centre's name may be: the view's width less 140 on a 320-point application
  // frame, else its height less 140 (turned sideways).
  static double maxLength(platform::Size viewSize);
  // Shows the centre's name (none: the labels keep their layout texts) and places the words after it.
  void layout(const JsonPOIInfo* centre, double maxLength) const;

  std::shared_ptr<platform::Label> prefix;
  std::shared_ptr<platform::Label> aroundObject;
  std::shared_ptr<platform::Label> searchLabel;
};
