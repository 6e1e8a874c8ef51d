#pragma once
// CarRouteDetailHeaderViewController: the card of one car route over the map. Its head (85
// points) shows distance and time, the roads passed, the traffic word, the traffic lights and the
// start-navigation button; dragging the card up makes the step list beneath it, once, on the next
// turn of the main queue. The container is the card's delegate. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.hpp"
#include "platform/graphics/attributed_string.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/model/json_route.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_card_view_controller.hpp"

class CarRouteDetailViewController;

inline constexpr const char* kGVStartNavigationNotification = "GVStartNavigationNotification";

class CarRouteDetailHeaderViewController : public GVCardViewController {
 public:
  static constexpr double kHeadHeight = 85;

  CarRouteDetailHeaderViewController();
  ~CarRouteDetailHeaderViewController() override;

  void loadView() override;
  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  void setRoute(std::shared_ptr<JsonRoute> route);
  void updateUI();
  // "%@ | %@" of "distanceInfo" and "time", the two values bold and dark; nothing without
  // "distanceInfo".
  static std::optional<platform::AttributedString> getAttributedStringFromDictionary(const platform::Value& dictionary);
  // "途经：" and the named road groups joined by "、".
  static std::string coreSegmentText(const JsonRoute& route);

  void buttonClickEvent(platform::Button* sender);
  void buttonNavigationEvent();
  void setScrollEnabled(bool enabled) override;
  void verticalDidScroll(platform::Point offset) override;
  void loadDetailCardControllerIfNeeded();
  void changeCurrentCardViewController();

  CarRouteDetailViewController* detailViewController() const { return detail_.get(); }
  GVAttributedTextLabel* descriptionLabel() const { return descriptionLabel_.get(); }
  platform::Label* coreSegmentLabel() const { return coreSegmentLabel_.get(); }
  platform::Label* trafficTypeLabel() const { return trafficTypeLabel_.get(); }
  platform::Label* lightCountLabel() const { return lightCountLabel_.get(); }
  platform::Button* buttonNavigation() const { return buttonNavigation_.get(); }
  platform::View* thinShadowImageView() const { return thinShadowImageView_.get(); }
  platform::View* thickShadowImageView() const { return thickShadowImageView_.get(); }

 private:
  void makeDetail();

  std::shared_ptr<JsonRoute> route_;
  std::shared_ptr<CarRouteDetailViewController> detail_;
  bool detailQueued_ = false;
  std::shared_ptr<platform::Button> topButton_;
  std::shared_ptr<GVAttributedTextLabel> descriptionLabel_;
  std::shared_ptr<platform::Label> coreSegmentLabel_;
  std::shared_ptr<platform::Label> trafficTypeLabel_;
  std::shared_ptr<platform::Label> lightCountLabel_;
  std::shared_ptr<platform::ImageView> lightImageView_;
  std::shared_ptr<platform::Button> buttonNavigation_;
  std::shared_ptr<platform::View> gapButtonLeftImageView_;
  std::shared_ptr<platform::View> thinShadowImageView_;
  std::shared_ptr<platform::View> thickShadowImageView_;
};
