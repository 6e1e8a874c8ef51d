/*
 * Answers the share picker's questions from the state, link and snapshot stored at construction.
 * Title, text and picture are worked out per channel by the functions of street_view_share.hpp, so
 * this class adds no wording of its own. Only the end of a share goes back to the screen.
 */
#include "streetview/screens/street_view_share_session.hpp"

#include "streetview/screens/street_view_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

StreetViewShareSession::StreetViewShareSession(std::weak_ptr<StreetViewController> screen, StreetViewShareState state,
                                               StreetViewShareLink link, std::vector<uint8_t> snapshot, int width, int height)
    : screen_(std::move(screen)),
      state_(std::move(state)),
      link_(std::move(link)),
      snapshot_(std::move(snapshot)),
      width_(width),
      height_(height) {}

std::string StreetViewShareSession::shareViewControllerTitleForChannel(std::string_view channel) const {
  return streetViewShareTitle(state_, link_, channel);
}

std::string StreetViewShareSession::shareViewControllerTextForChannel(std::string_view channel) const {
  return streetViewShareText(state_, link_, channel);
}

// The link carries the same view whatever the channel, so the channel is ignored.
std::string StreetViewShareSession::shareViewControllerUrlForChannel(std::string_view) const { return link_.urlToShare; }

std::shared_ptr<const platform::Image> StreetViewShareSession::shareViewControllerImageForChannel(std::string_view channel) const {
  return streetViewShareImage(snapshot_, width_, height_, channel);
}

void StreetViewShareSession::shareViewControllerDidPickupChannel(std::string_view channel) {
  // Mail has no statistics key, so choosing it counts nothing.
  if (const auto key = streetViewShareChannelKey(channel)) GVUserActionStatistics::accumulate(*key);
}

void StreetViewShareSession::shareViewControllerDidFinishWithType(int finishType) {
  // The screen is held weakly; once it is gone the finish is dropped.
  if (auto screen = screen_.lock()) screen->shareDidFinish(finishType);
}
