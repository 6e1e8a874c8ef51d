#pragma once
// What the street-view screen shares: the link that reopens the same view (panorama, heading,
// pitch, zoom and the place it was opened for), and the title, text and picture fitted to each
// channel of the share picker. Pure functions over a snapshot of the screen's state, so that the
// screen and the tests agree on every text.
//
// Any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/graphics/image.hpp"
#include "streetview/screens/json_streetview_poi_info.hpp"
#include "streetview/screens/share_channels.hpp"

// The view at the moment of the share button (the engine's view record, with its texts copied).
struct StreetViewShareView {
  float heading = 0;
  float pitch = 0;
  int zoom = 0;
  std::string svid;
  std::string roadName;
};

struct StreetViewShareState {
  std::shared_ptr<JsonPOIInfo> poi;                   // the place the screen was opened for
  std::shared_ptr<JsonStreetviewPOIInfo> streetPOI;  // the recommended spot
  std::string displayPOIName;
  bool isParkView = false;
  std::string titleBarTitle;  // the title bar's title (a park view shares it as the name)
  StreetViewShareView view;
};

struct StreetViewShareLink {
  std::string urlToShare;
  std::string roadNameToShare;
};

inline constexpr std::string_view kStreetViewWebPageSetting = "StreetViewWebPage";
inline constexpr std::string_view kStreetViewShareDefaultText = "掌上看中国，感受身临其境，我在这里，你也来看看吧";
inline constexpr std::string_view kProductTitle = "Corvath地图";

// Nothing when the view has no panorama yet. `webPage` is the street-view web page's address.
std::optional<StreetViewShareLink> generateURLToShare(const StreetViewShareState& state, std::string_view webPage);
std::string streetViewShareTitle(const StreetViewShareState& state, const StreetViewShareLink& link, std::string_view channel);
std::string streetViewShareText(const StreetViewShareState& state, const StreetViewShareLink& link, std::string_view channel);
// The statistics key of a chosen channel; nothing for mail.
std::optional<std::string> streetViewShareChannelKey(std::string_view channel);

// Pictures from the snapshot's pixels (RGBA, premultiplied, rows from the bottom up): upright at
// full size, or stretched to 150 × 150 points. Null for pixels that do not fill the size.
std::shared_ptr<const platform::Image> createImageOfMicroBlog(const std::vector<uint8_t>& pixels, int width, int height);
std::shared_ptr<const platform::Image> thumbImageConvertedFrom(const std::vector<uint8_t>& pixels, int width, int height);
// The picture a channel carries: full for the microblogs and mail, the thumbnail for the
// messaging app and the messenger, none for SMS.
std::shared_ptr<const platform::Image> streetViewShareImage(const std::vector<uint8_t>& pixels, int width, int height,
                                                      std::string_view channel);
