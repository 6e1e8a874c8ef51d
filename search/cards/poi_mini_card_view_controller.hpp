#pragma once
// POIMiniCardViewController: one page of the place card strip. Its 84-point head shows the
// place's name and either its address or its rating, price, information line and distance from
// the user, with the around-search and route buttons; below the head it carries the detail card,
// made the first time the strip is pulled up.
//
// Given a thin record it looks the place up on the route and place server (command 213): a
// tapped map label ("可点POI") by name and position (qt=mbase), any other place with an id by its
// id (qt=dt) unless it is a long-pressed point or a plain place that already has rich data. The
// richer record replaces the card's own reference and is kept in the shared GVCache under
// "name__pointx__pointy" (NSNull, here an empty Value, while the lookup runs), so later cards for
// the place start from it.
//
// Main thread only.
#include <memory>
#include <string>

#include "core/gv_connection_pool.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "widgets/gv_card_view_controller.hpp"
#include "widgets/gv_stars_view.hpp"

class POIDetailCardController;

inline constexpr int32_t kPlaceLookupCommand = 213;
inline constexpr std::string_view kAroundSearchStatisticsKey = "I_PD_C";
inline constexpr std::string_view kMiniCardRouteStatisticsKey = "I_PM_RT";

class POIMiniCardViewController : public GVCardViewController, public GVConnectionItemDelegate {
 public:
  static constexpr double kHeadHeight = 84;
  static constexpr int kInformationLabelTag = 1;
  static constexpr int kDistanceLabelTag = 3;

  POIMiniCardViewController();
  ~POIMiniCardViewController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonPOIInfo>& annotation() const { return annotation_; }
  void setAnnotation(std::shared_ptr<JsonPOIInfo> place);
  bool isFocusMinCard() const { return isFocusMinCard_; }
  void setIsFocusMinCard(bool focus);
  void updateUI();

  // The cache key of the lookup: "name__pointx__pointy".
  static std::string lookupKey(const JsonPOIInfo& place);
  // The lookup's URL for the place; empty when the place is not looked up.
  static std::string lookupURL(const JsonPOIInfo& place);
  // The distance line: "%d米" up to 1000 m, "%d公里" above; truncated.
  static std::string distanceText(double metres);
  // The price line: "起价: ¥%d" for hotels, else "人均: ¥%d".
  static std::string priceText(const JsonPOIInfo& place);

  // GVCardViewController
  void verticalDidScroll(platform::Point offset) override;
  void setScrollEnabled(bool enabled) override;

  void handleTopButton();
  void handleAroundSearch();
  void handleRouteButton();
  void loadDetailCardControllerIfNeeded();
  POIDetailCardController* detailCardController() const { return detailCardController_.get(); }

  // Outlets.
  platform::Label* titleLabel() const { return titleLabel_.get(); }
  platform::Label* addressLabel() const { return addressLabel_.get(); }
  platform::View* commentStarsPanel() const { return commentStarsPanel_.get(); }
  GVStarsView* starsView() const { return starsView_.get(); }
  platform::Label* priceLabel() const { return priceLabel_.get(); }
  platform::View* distancePanel() const { return distancePanel_.get(); }
  platform::Button* topButton() const { return topButton_.get(); }
  platform::Button* buttonCircum() const { return buttonCircum_.get(); }
  platform::Button* buttonRoute() const { return buttonRoute_.get(); }
  platform::View* thinShadowImageView() const { return thinShadowImageView_.get(); }
  platform::View* thickShadowImageView() const { return thickShadowImageView_.get(); }

  // GVConnectionItemDelegate
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  void buildHead();
  void handleSpecialPoi();
  void layoutMini();
  void layoutExpanded();

  std::shared_ptr<JsonPOIInfo> annotation_;
  bool isFocusMinCard_ = false;
  std::shared_ptr<POIDetailCardController> detailCardController_;
  bool detailCardQueued_ = false;
  bool expandedLayout_ = false;

  std::shared_ptr<platform::View> head_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Label> addressLabel_;
  std::shared_ptr<platform::View> commentStarsPanel_;
  std::shared_ptr<GVStarsView> starsView_;
  std::shared_ptr<platform::Label> priceLabel_;
  std::shared_ptr<platform::View> distancePanel_;
  std::shared_ptr<platform::Button> topButton_;
  std::shared_ptr<platform::Button> buttonCircum_;
  std::shared_ptr<platform::Button> buttonRoute_;
  std::shared_ptr<platform::View> thinShadowImageView_;
  std::shared_ptr<platform::View> thickShadowImageView_;
  GVScopedRequester requester_{this};
  std::vector<platform::ObserverToken> observers_;
};
