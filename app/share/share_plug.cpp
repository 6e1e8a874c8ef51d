/*
 * Installs the share actions that place cards, route pages and street view call, and runs the
 * picker for them. An action wraps its data in a holder that is also the picker's delegate, and
 * startShare() ties the two together, parks the holder in currentShare() and starts the picker.
 * The picker then asks the holder for title, text, link and image by channel. The holder kinds
 * differ only in where the answers come from: computed place content, a fixed text, or the
 * street-view page itself.
 */
#include "app/share/share_plug.hpp"

#include "account/login/kx_login_manager.hpp"
#include "app/share/place_share_content.hpp"
#include "app/share/route_share_answers.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/image_library.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "search/cards/place_card_services.hpp"
#include "share/composer/micro_blog_failure.hpp"
#include "share/microblog/kx_micro_blog_manager.hpp"
#include "share/picker/gv_share_view_controller.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// One share at a time: a new one replaces the last picker and its answers.
class ShareHolder : public GVShareViewControllerDelegate {
 public:
  // The holder owns its picker, so keeping the holder in currentShare() keeps both alive while the
  // user chooses.
  std::shared_ptr<GVShareViewController> picker;
};

std::shared_ptr<ShareHolder>& currentShare() {
  // Never destroyed: the picker's views must not go after the platform's at exit.
  static NeverDestroyed<std::shared_ptr<ShareHolder>> holder;
  return *holder;
}

// Delegate, channels and the global reference are all set before start(), so the picker can ask
// its questions from the first moment. Storing the new holder releases the previous one. With no
// controller to present on, nothing happens and the previous share stays in place.
void startShare(std::shared_ptr<ShareHolder> holder, NavigationController* presenting, std::vector<std::string> channels) {
  if (!presenting) return;
  holder->picker = GVShareViewController::create(presenting);
  holder->picker->setDelegate(holder);
  holder->picker->setCandidateChannels(std::move(channels));
  currentShare() = holder;
  holder->picker->start();
}

// The place card's share.
class PlaceShare final : public ShareHolder {
 public:
  // content_ is computed from *place_, which works because place_ is declared first and members
  // are initialised in declaration order. The place must not be null. The texts are fixed here, so
  // later changes to the place do not reach this share.
  explicit PlaceShare(std::shared_ptr<JsonPOIInfo> place) : place_(std::move(place)), content_(PlaceShareContent::forPlace(*place_)) {}

  std::optional<std::string> shareViewControllerTitleForChannel(GVShareViewController&, std::string_view channel) override {
    return content_.titleForChannel(channel);
  }
  std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController&, std::string_view channel) override {
    return content_.textForChannel(channel);
  }
  std::optional<std::string> shareViewControllerUrlForChannel(GVShareViewController&, std::string_view) override {
    return content_.sharedURL;
  }
  std::shared_ptr<const Image> shareViewControllerImageForChannel(GVShareViewController&, std::string_view channel) override {
    // SMS gets no image at all, not even the icon used as the fallback below.
    if (channel == GVShareChannelSMS) return nullptr;
    if (PlaceShareContent::takesMapPicture(channel)) {
      if (GVMapView* map = GVMapView::defaultMapView()) {
        // The map around the place at the scale the user is looking at.
        if (auto picture = map->snapshotAroundPoint(place_->coordinate(), map->scale(), Size{256, 256}, true)) {
          return PlaceShareContent::markedMapPicture(*picture);
        }
      }
    }
    return imageNamedIfPresent("share_icon_corvath-wb");
  }
  void shareViewControllerDidPickupChannel(GVShareViewController&, std::string_view channel) override {
    static const std::pair<std::string_view, const char*> kKeys[] = {
        {GVShareChannelPelorySession, "I_PD_HJ"}, {GVShareChannelMobileKX, "I_PD_KX"}, {GVShareChannelPeloryTimeline, "I_PD_TL"},
        {GVShareChannelFenlo, "I_PD_ZgYW"},       {GVShareChannelMarfo, "I_PD_MARFO"}, {GVShareChannelSMS, "I_PD_SMS"}};
    // A channel without an entry, such as mail, is simply not counted.
    for (const auto& [name, key] : kKeys) {
      if (channel == name) GVUserActionStatistics::accumulate(key);
    }
  }

 private:
  std::shared_ptr<JsonPOIInfo> place_;
  PlaceShareContent content_;
};

// A route's text with the application icon, no title and no link.
class TextShare final : public ShareHolder {
 public:
  explicit TextShare(std::string text) : answers_(std::move(text)) {}
  // The answers object is itself a picker delegate, but it is wrapped here because startShare()
  // needs a ShareHolder, which keeps the picker alive. Title and link are not overridden, so the
  // base delegate's answers apply.
  std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController& picker, std::string_view channel) override {
    return answers_.shareViewControllerTextForChannel(picker, channel);
  }
  std::shared_ptr<const Image> shareViewControllerImageForChannel(GVShareViewController& picker, std::string_view channel) override {
    return answers_.shareViewControllerImageForChannel(picker, channel);
  }

 private:
  RouteShareAnswers answers_;
};

// The street-view and topic pages answer for themselves.
class StreetViewShare final : public ShareHolder {
 public:
  // Adapts one interface to the other: the page's answers take no picker argument, so it is
  // dropped in each call. Sharing ownership lets the answers outlive the page that supplied them
  // for as long as this share is current.
  explicit StreetViewShare(std::shared_ptr<StreetViewShareAnswers> answers) : answers_(std::move(answers)) {}
  std::optional<std::string> shareViewControllerTitleForChannel(GVShareViewController&, std::string_view c) override {
    return answers_->shareViewControllerTitleForChannel(c);
  }
  std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController&, std::string_view c) override {
    return answers_->shareViewControllerTextForChannel(c);
  }
  std::optional<std::string> shareViewControllerUrlForChannel(GVShareViewController&, std::string_view c) override {
    return answers_->shareViewControllerUrlForChannel(c);
  }
  std::shared_ptr<const Image> shareViewControllerImageForChannel(GVShareViewController&, std::string_view c) override {
    return answers_->shareViewControllerImageForChannel(c);
  }
  void shareViewControllerDidPickupChannel(GVShareViewController&, std::string_view c) override {
    answers_->shareViewControllerDidPickupChannel(c);
  }
  // The page also learns how the share ended; the place and text shares leave this call to the
  // base delegate.
  void shareViewControllerDidFinishWithType(GVShareViewController&, GVShareFinishType type) override {
    answers_->shareViewControllerDidFinishWithType(type);
  }

 private:
  std::shared_ptr<StreetViewShareAnswers> answers_;
};

// The context is looked up at each share, so it may be set after plugSharing() has run. Without
// one the result is null, and startShare() then does nothing.
NavigationController* rootNavigation() {
  const auto& context = PlaceCardServices::shared().presentingContext;
  return context ? context() : nullptr;
}

}  // namespace

void plugSharing() {
  KXLoginManager::setMicroBlogSession(KXMicroBlogManager::defaultMicroBlogManager());
  setMicroBlogCellularNetworkCheck([] { return OfflineMapDataManager::defaultManager()->is3GNetwork(); });
  PlaceCardServices::shared().sharePlace = [](std::shared_ptr<JsonPOIInfo> place) {
    // PlaceShare dereferences the place in its constructor, so null has to stop here.
    if (!place) return;
    // The default channels, and mail.
    startShare(std::make_shared<PlaceShare>(std::move(place)), rootNavigation(),
               {std::string(GVShareChannelPelorySession), std::string(GVShareChannelPeloryTimeline),
                std::string(GVShareChannelMobileKX), std::string(GVShareChannelFenlo), std::string(GVShareChannelSMS),
                std::string(GVShareChannelMail)});
  };
  // A route's step or segment texts go to the messaging app's chat, the messenger or SMS.
  const auto shareRouteText = [](const std::string& text) {
    startShare(std::make_shared<TextShare>(text), rootNavigation(),
               {std::string(GVShareChannelPelorySession), std::string(GVShareChannelMobileKX), std::string(GVShareChannelSMS)});
  };
  CarRouteDetailViewController::setShareAction(shareRouteText);
  BusRouteDetailViewController::setShareAction(shareRouteText);
  StreetViewScreenHost::shared().sharePicker = [](ViewController& presenting, std::shared_ptr<StreetViewShareAnswers> answers) {
    // The picker goes on the presenting page's own navigation stack, and on the root one only if
    // the page has none.
    NavigationController* navigation = presenting.navigationController();
    startShare(std::make_shared<StreetViewShare>(std::move(answers)), navigation ? navigation : rootNavigation(),
               {std::string(GVShareChannelPelorySession), std::string(GVShareChannelPeloryTimeline),
                std::string(GVShareChannelMobileKX), std::string(GVShareChannelFenlo), std::string(GVShareChannelMarfo),
                std::string(GVShareChannelSMS), std::string(GVShareChannelMail)});
  };
}
