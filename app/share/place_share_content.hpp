#pragma once
// What a place card shares on each channel: the link to the place's page on the mobile web
// server ("loc/d.jsp?…"), the text (name, address, phone, or the slogan), the per-channel title,
// text and picture (the map around the place for the microblog, the social space and mail).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/place/json_poi_info.hpp"
#include "platform/graphics/image.hpp"

inline constexpr std::string_view kPlaceShareSlogan = "掌上看中国，感受身临其境，我在这里，你也来看看吧";

struct PlaceShareContent {
  static PlaceShareContent forPlace(const JsonPOIInfo& place);

  std::string sharedURL;
  std::string sharedContent;
  std::string displayName;  // "[Corvath地图]"-style fallbacks applied
  std::string starsAndContacts;  // the chat's and the messenger's text
  bool addressKnown = false;

  std::optional<std::string> titleForChannel(std::string_view channel) const;
  std::optional<std::string> textForChannel(std::string_view channel) const;
  // Whether the channel takes the map picture (else the application's icon or none).
  static bool takesMapPicture(std::string_view channel);
  // The map picture: the snapshot around the place with the selected marker standing on its centre.
  static std::shared_ptr<const platform::Image> markedMapPicture(const platform::Image& snapshot);
};
