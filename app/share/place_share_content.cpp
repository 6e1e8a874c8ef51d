/*
 * Turns a place into ready-made strings once, then picks among them by channel. forPlace() decides
 * whether the address is usable, and that decision steers the display name, the message and the
 * chat text, while the web link is built from the place's own fields. The title and text methods
 * only select or reshape stored strings, so they need an object filled by forPlace(). The map
 * picture is made separately, from a snapshot.
 */
#include "app/share/place_share_content.hpp"

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/place/gv_point_info.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "share/channels/gv_share_channels.hpp"

namespace {

constexpr std::string_view kMyLocationPrefix = "我的位置: ";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, since an empty one matches at every position.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

PlaceShareContent PlaceShareContent::forPlace(const JsonPOIInfo& place) {
  PlaceShareContent content;
  const std::string address = place.addr();
  const std::string phone = place.phone().value_or("");
  // The text searched for is the placeholder of an address still being looked up; it counts as no
  // address.
  content.addressKnown = !address.empty() && address.find("正在检索") == std::string::npos;
  const std::string name = place.name();
  // For example, "我的位置: 天安门" becomes "我在天安门".
  const std::string shown = replaced(name, kMyLocationPrefix, "我在");
  const bool nameUsable = content.addressKnown && !name.empty();
  content.displayName = nameUsable ? shown : "[Corvath地图]";

  const _ZGMapPoint point = place.coordinate();
  const double longitude = CoordinateTransformer::clientXToLongitude(point.x);
  const double latitude = CoordinateTransformer::clientYToLatitude(point.y);
  const std::string category = place.category().value_or("");
  const bool reverse = category == "长按选择的点" || category == GVPointInfo::kCurrentLocationName;
  std::string query;
  if (const auto svid = place.svid(); svid && !svid->empty()) query += "pano=" + platform::escapeURLArgument(*svid) + "&";
  const std::string uid = place.uid();
  // The link keeps the name with its prefix. An empty address gives way to the type name, and an
  // empty uid to 0.
  query += "n=" + platform::escapeURLArgument(name) + "&a=" +
           platform::escapeURLArgument(address.empty() ? place.typeName() : address) + "&p=" +
           platform::escapeURLArgument(phone) + "&i=" + (uid.empty() ? std::string("0") : platform::escapeURLArgument(uid)) +
           "&s=1&pt=" + std::to_string(place.poitype()) + "&rvs=" + (reverse ? "1" : "0");
  char coordinates[128];
  // %f writes six decimals: longitude 116.4 and latitude 39.9 give
  // "&c=116.400000,39.900000&m=116.400000,39.900000".
  std::snprintf(coordinates, sizeof coordinates, "&c=%f,%f&m=%f,%f", longitude, latitude, longitude, latitude);
  query += coordinates;
  content.sharedURL = serverURL(kMobileWebServerSetting, "loc/d.jsp?" + query);

  std::string text = (nameUsable ? shown : std::string("Corvath地图")) + "\n";
  std::string tail;
  if (content.addressKnown) tail += address + "\n";
  if (!phone.empty()) tail += phone + "\n";
  // The slogan stands in only when address and phone are both missing; either one alone is enough
  // to replace it.
  content.sharedContent = text + (tail.empty() ? std::string(kPlaceShareSlogan) : tail);

  std::string chat;
  if (const int level = place.cmtLevel(); level != 0) {
    // Every 20 points begun fill one star: 70 / 20.0 = 3.5 rounds up to 4, giving ★★★★☆. Levels
    // above 100 stay at five stars, and level 0 has no star line at all.
    const int filled = std::min(5, static_cast<int>(std::ceil(level / 20.0)));
    for (int i = 0; i < 5; ++i) chat += i < filled ? "★" : "☆";
    chat += "\n";
  }
  if (!phone.empty()) chat += phone + "\n";
  if (content.addressKnown) chat += address + "\n";
  content.starsAndContacts = chat.empty() ? std::string(kPlaceShareSlogan) : chat;
  return content;
}

std::optional<std::string> PlaceShareContent::titleForChannel(std::string_view channel) const {
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelMobileKX) return displayName;
  // This channel gets the whole message as its title and, in textForChannel(), no text.
  if (channel == GVShareChannelPeloryTimeline) return sharedContent;
  if (channel == GVShareChannelMail) {
    // The fallback name is left out, so the title does not name the application twice.
    return "[Corvath地图分享]" + (displayName == "[Corvath地图]" ? std::string() : displayName);
  }
  return std::nullopt;
}

std::optional<std::string> PlaceShareContent::textForChannel(std::string_view channel) const {
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelMobileKX) return starsAndContacts;
  if (channel == GVShareChannelPeloryTimeline) return std::nullopt;
  if (channel == GVShareChannelFenlo || channel == GVShareChannelMarfo) return replaced(sharedContent, "\n", " ");
  return sharedContent;
}

bool PlaceShareContent::takesMapPicture(std::string_view channel) {
  return channel == GVShareChannelFenlo || channel == GVShareChannelMarfo || channel == GVShareChannelMail;
}

std::shared_ptr<const platform::Image> PlaceShareContent::markedMapPicture(const platform::Image& snapshot) {
  const platform::Size size = snapshot.size();
  auto context = platform::BitmapContext::create(size, snapshot.scale());
  if (!context) return nullptr;
  context->drawImage(snapshot, platform::Rect(0, 0, size.width, size.height));
  // The marker's foot is the place: it stands on the picture's centre.
  if (auto marker = platform::imageNamedIfPresent("marker_selected.png")) {
    const platform::Size m = marker->size();
    // A 30 by 40 marker on a 256 by 256 snapshot goes to x = 113, y = 88, so its bottom edge lies
    // at 128, the middle. Without the marker image the plain snapshot is returned.
    context->drawImage(*marker, platform::Rect((size.width - m.width) / 2, size.height / 2 - m.height, m.width, m.height));
  }
  return context->makeImage();
}
