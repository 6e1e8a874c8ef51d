// The footer of the transit route list (favourite and share) and the segment sentences the share
// text is made of.
#include <cmath>

#include "account/favorites/favorite_data_manager.hpp"
#include "core/image_resize.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/string_format.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "route/cards/transit/bus_route_detail_rows.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "BusRouteDetailViewController";

// One action for the whole process, empty until setShareAction is called; buttonSmsEvent tests it
// before use.
std::function<void(const std::string&)>& busRouteShareAction() {
  static NeverDestroyed<std::function<void(const std::string&)>> action;
  return *action;
}

// Null both past the end and for a segment of another class, so callers can ask for index + 1 on
// the last segment and need only one test.
const RouteBusSegment* busSegmentAt(const JsonRoute& route, size_t index) {
  if (index >= route.segmentsTest.size()) return nullptr;
  return dynamic_cast<const RouteBusSegment*>(route.segmentsTest[index].get());
}

}  // namespace

// Describes a segment in two steps: its fields go into a dictionary, and
// getAttributedStringFromDictionary makes the sentence. The description stays empty for a route
// that is not a bus route, an index without a bus segment and an unknown segment type.
RouteSegmentDescription BusRouteDetailViewController::segmentDescription(const JsonRoute& route, int index) {
  RouteSegmentDescription description;
  if (!route.isTypeBus() || index < 0) return description;
  const RouteBusSegment* segment = busSegmentAt(route, static_cast<size_t>(index));
  if (!segment) return description;
  Value dictionary = Value::dictionary({{"RouteType", "Bus"}});
  const RouteBusSegment* next = busSegmentAt(route, static_cast<size_t>(index) + 1);
  switch (segment->type) {
    case RouteBusSegment::kWalk:
      dictionary.set("segmentType", 0);
      // A transfer names only the next line. The presence of the `transfer` key is what selects
      // the short sentence later, so it must not be set for an ordinary walk.
      if (segment->isTransfer == 1 && next) {
        dictionary.set("transfer", next->name);
      } else {
        dictionary.set("Direction", segment->walkDirection);
        dictionary.set("tips", busWalkTipWord(segment->tipsType));
        // A walk leads to the route's end point unless another bus segment follows; then it leads
        // to where that one is boarded, with the entrance added for rail.
        std::string off = route.endPoint ? route.endPoint->name() : std::string();
        if (static_cast<size_t>(index) + 1 < route.segmentsTest.size() && next) {
          off = next->on;
          if (next->type == RouteBusSegment::kRail) off += next->onExit;
        }
        dictionary.set("segmentOff", off);
      }
      break;
    case RouteBusSegment::kBus:
    case RouteBusSegment::kRail:
      // The type number is passed on unchanged and picks the sentence, so the values of kBus and
      // kRail must agree with the cases in getAttributedStringFromDictionary.
      dictionary.set("segmentType", segment->type);
      dictionary.set("segmentName", segment->name);
      // The brackets are added only around a real direction, so that an empty one leaves no "()"
      // in the sentence.
      dictionary.set("Direction", segment->direction.empty() ? std::string() : stringWithFormat("(%@)", {segment->direction}));
      dictionary.set("segmentOff", segment->off);
      if (segment->type == RouteBusSegment::kRail) {
        dictionary.set("segmentOffExit", segment->offExit);
        dictionary.set("endInfo", segment->offExit.empty() ? "" : "出站");
      }
      break;
    default:
      return description;
  }
  if (auto text = getAttributedStringFromDictionary(dictionary)) description.description = text->string();
  return description;
}

// Gives none for a value that is not a dictionary, lacks `segmentType` or has a type without a
// sentence; segmentDescription then keeps its empty text.
std::optional<AttributedString> BusRouteDetailViewController::getAttributedStringFromDictionary(const Value& dictionary) {
  if (!dictionary.isDictionary() || !dictionary.contains("segmentType")) return std::nullopt;
  auto text = [&](const char* key) { return dictionary[key].asString(); };
  std::string sentence;
  switch (dictionary["segmentType"].asInt(-1)) {
    case 2:
      // The five parts follow each other without spaces. Name 2号线, direction (东), stop X, exit A口
      // and end word 出站 give "乘坐2号线(东), 到达XA口出站"; without an exit it ends at X.
      sentence = stringWithFormat("乘坐%@%@, 到达%@%@%@",
                                  {text("segmentName"), text("Direction"), text("segmentOff"), text("segmentOffExit"), text("endInfo")});
      break;
    case 1:
      sentence = stringWithFormat("乘坐%@%@, 到达%@", {text("segmentName"), text("Direction"), text("segmentOff")});
      break;
    case 0:
      sentence = dictionary.contains("transfer")
                     ? stringWithFormat("换乘%@", {text("transfer")})
                     : stringWithFormat("向%@步行%@, 到达%@", {text("Direction"), text("tips"), text("segmentOff")});
      break;
    default:
      return std::nullopt;
  }
  return AttributedString(std::move(sentence));
}

// A walking route is read from the rows of the list, a bus route from its segments, so the bus
// text is the same whichever rows are unfolded. Each part ends with a semicolon; without a route
// the text is empty.
std::string BusRouteDetailViewController::shareText() const {
  std::string text;
  if (!route_) return text;
  if (route_->isTypeWalk()) {
    for (const auto& entry : items_) {
      if (const auto* row = std::get_if<std::shared_ptr<WalkRouteDetailItem>>(&entry)) {
        text += stringWithFormat("%@,%@;", {(*row)->walkText, (*row)->walkDistance});
      }
    }
  } else if (route_->isTypeBus()) {
    for (size_t i = 0; i < route_->segmentsTest.size(); ++i) {
      text += stringWithFormat("%@;", {segmentDescription(*route_, static_cast<int>(i)).description});
    }
  }
  return text;
}

ImageRef BusRouteDetailViewController::stretchImageWithName(const std::string& name) { return ImageResize::xStretchImageWithName(name); }

void BusRouteDetailViewController::updateRouteDetailButtonsIconForBus() {
  if (footer_) dressRouteDetailFooterButtons(*footer_);
  updateCollectButton();
}

void BusRouteDetailViewController::updateCollectButton() {
  // The name is kept even while there is no footer to show it on. Both this and the press need
  // favoriteToggle_ to be set.
  favoriteImageName_ = favoriteToggle_->iconName(route_);
  if (footer_) setRouteDetailFavoriteIcon(*footer_, favoriteImageName_);
}

void BusRouteDetailViewController::buttonCollectEvent() {
  if (!route_) return;
  GVUserActionStatistics::accumulate(route_->isTypeWalk() ? "I_R_D_FA_W" : "I_R_D_FA_B");
  favoriteToggle_->press(route_);
}

void BusRouteDetailViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  // The toggle tests the alert's tag and the cancel button itself, so the answer is handed over
  // unfiltered.
  favoriteToggle_->alertViewClickedButtonAtIndex(alertView, buttonIndex);
}

void BusRouteDetailViewController::buttonSmsEvent() {
  if (!route_) return;
  GVUserActionStatistics::accumulate(route_->isTypeWalk() ? "I_R_SMS_WALK" : "I_R_SMS_BUS");
  // Stored before the action is looked for, so the text is kept in shareContent_ in either case.
  // Without an action only its size in bytes is logged, not the text.
  shareContent_ = shareText();
  if (busRouteShareAction()) {
    busRouteShareAction()(shareContent_);
    return;
  }
  log(LogLevel::Info, kLogTag,
      stringWithFormat("route sharing is not in this build (a text of %d bytes was made)", {static_cast<int64_t>(shareContent_.size())}));
}

// Replaces the action for all lists at once; an empty function brings back the logging in
// buttonSmsEvent.
void BusRouteDetailViewController::setShareAction(std::function<void(const std::string&)> action) {
  busRouteShareAction() = std::move(action);
}
