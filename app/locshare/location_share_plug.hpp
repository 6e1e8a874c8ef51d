#pragma once
// Plugs live location sharing into the application: the manager's surroundings (the device id,
// the map's user location, the map user server, the address book) and its upload loop; the main
// screen's share map (UI mode 3): the banner and the friend's marker, both positions framed, the
// distance after each fix, the messages when the friend connects or disconnects, the friend's
// callout (opened kFriendCalloutDelaySeconds after both were framed; its SMS button opens the
// composer over the main screen), the meet card over the map; the session list behind the me
// page's row and the share button; invitations that arrive as launch links.
//
// Main thread only; the launch calls plugLocationShare once, before the main screen loads.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image.hpp"

class BaseViewController;
class LocationShareMapViewController;
class LocationShareMeetCardVC;
class LocationShareOverlay;

namespace platform {
class Value;
}

void plugLocationShare();

// The meet card's words and picture go to the microblog: the main screen opens the composer with
// them. Object: a LocationShareMicroBlogPost.
inline constexpr std::string_view GVLocationShareMeetCardForMicroBlogNotification =
    "GVLocationShareMeetCardForMicroBlogNotification";
struct LocationShareMicroBlogPost {
  std::string text;
  platform::ImageRef picture;
};

// The main screen's side, for the plug and its tests.
class LocationShareMapMode {
 public:
  static constexpr double kFriendCalloutDelaySeconds = 0.6;
  static constexpr int kDisconnectedAlertTag = 4;
  static constexpr double kAcceptingToastSeconds = 3.0;
  static constexpr double kAcceptDelaySeconds = 0.2;
  // Where the composer shows the meet card's picture.
  static constexpr platform::Rect kMicroBlogPictureFrame{68, 176, 184, 264};

  static LocationShareMapMode& shared();

  // GVLocationShareShowMapNotification.
  void handleShowLocationShareMap(BaseViewController& screen, bool show);
  // Frames both positions (an alert when there are none).
  void handleChangeViewRectOfLocationShare(BaseViewController& screen);
  // GVLocationShareStatusChangeNotification: the messages name the friend of `session`.
  void handleLocationShareStatusChange(BaseViewController& screen, int oldStatus, int newStatus,
                                       const std::shared_ptr<platform::Value>& session);
  // The session list, over the main screen.
  void handleOpenLocationShareViewController(BaseViewController& screen, bool animated);
  // Asks the user (alert 3 of the main screen) whether to accept an invitation from `name` (a
  // phone number shows as its contact's name when the address book has one); the screen's
  // answer accepts it through checkLocationShareViewController.
  bool processShortUrl(BaseViewController& screen, const std::string& invitation, const std::string& name);
  // Whether the whole text reads as one integer.
  static bool isPureInt(const std::string& text);
  // An invitation (link or session id) to accept.
  void checkLocationShareViewController(BaseViewController& screen, const std::string& invitation);
  void delayAcceptLocationShare();
  // GVLocationShareGetMeetCardNotification: a meet answer shows the card, nothing removes it.
  void handleGetMeetCardForLocationShare(BaseViewController& screen, const platform::Value* reply);
  // GVLocationShareMapSendSMSNotification (an array of phone numbers): the SMS composer with
  // those numbers, over the main screen; with none the user types the number.
  void handleSendSMSForLocationShareMap(BaseViewController& screen, const platform::Value& numbers);
  bool checkDeviceTokenIsValid();
  // GVLocationShareUpdateMapViewIconNotification: the own-position marker has the sharing look
  // exactly while a share is on the map.
  void handleUpdateMapViewLocationIcon(BaseViewController& screen);
  // GVLocationShareMeetCardForMicroBlogNotification: the microblog composer over the main screen.
  void handleMeetCardForShareMicroBlog(BaseViewController& screen, const LocationShareMicroBlogPost& post);

  LocationShareMapViewController* banner() const { return banner_.get(); }
  LocationShareOverlay* overlay() const { return overlay_.get(); }
  LocationShareMeetCardVC* meetCard() const { return meetCard_.get(); }
  // The meet card, made on first use over the main view's bounds; every call is counted as
  // "I_TA_MEET_N", also when the card exists already.
  LocationShareMeetCardVC& meetCardVC(BaseViewController& screen);
  const std::string& acceptString() const { return acceptString_; }

  // The banner and the marker in and out (UI mode 3's effects).
  void showMap(BaseViewController& screen);
  void removeMap(BaseViewController& screen);

 private:
  std::shared_ptr<LocationShareMapViewController> banner_;
  std::shared_ptr<LocationShareOverlay> overlay_;
  std::shared_ptr<LocationShareMeetCardVC> meetCard_;
  std::string acceptString_;
  bool acceptPending_ = false;
  std::shared_ptr<void> hiddenOverlays_;
};
