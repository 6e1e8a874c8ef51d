#pragma once
// BusRouteDetailHeaderViewController: the card of a bus or walking route over the map. Its head
// (85 points) shows the trip's duration, total distance and walking distance on one line (a walk:
// duration and distance) and below them the line names joined by arrows, or the two ends. Pulled
// up, the card makes the detail list beneath its head, once, on the next turn of the main queue.
// The container is the card's delegate. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/model/json_route.hpp"
#include "widgets/gv_card_view_controller.hpp"
#include "widgets/gv_pic_text_view.hpp"

class BusRouteDetailViewController;
class BusRouteDetailHeaderViewController;

// The layout "BusRouteDetailHeaderViewController": the card's head with its summary views, shadows
// and top button, in the card's outlets (null owner: the views alone).
std::shared_ptr<platform::View> busRouteDetailHeaderLayout(BusRouteDetailHeaderViewController* owner);

class BusRouteDetailHeaderViewController : public GVCardViewController, public RouteDetailContainerController::RouteCard {
 public:
  static constexpr const char* kLayout = "BusRouteDetailHeaderViewController";
  static constexpr double kHeadHeight = 85;
  static constexpr double kSummaryGap = 8;
  static constexpr const char* kArrowImage = "routedetail_mincard_arrow.png";

  BusRouteDetailHeaderViewController();
  ~BusRouteDetailHeaderViewController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  void setRoute(std::shared_ptr<JsonRoute> route) override;
  void updateUI();
  // The line names of a bus route, each followed by the arrow (none after the last); else, and
  // for a walking route, the two end names around the arrow.
  static std::vector<GVPicTextView::Object> GVPicTextViewDataFromRoute(const JsonRoute& route);

  void buttonClickEvent(platform::Button* sender);
  void setScrollEnabled(bool enabled) override;
  void verticalDidScroll(platform::Point offset) override;
  void loadDetailCardControllerIfNeeded();

  BusRouteDetailViewController* detailViewController() const { return detail_.get(); }
  platform::View* busView() const { return busView_.get(); }
  platform::View* walkView() const { return walkView_.get(); }
  platform::Label* timeLabel() const { return timeLabel_.get(); }
  platform::Label* totalDistLabel() const { return totalDistLabel_.get(); }
  platform::Label* distanceLabelInBus() const { return distanceLabelInBus_.get(); }
  platform::View* firstSeparationImageView() const { return firstSeparationImageView_.get(); }
  platform::View* secondSeparationImageView() const { return secondSeparationImageView_.get(); }
  platform::Label* walkTimeLabel() const { return walkTimeLabel_.get(); }
  platform::Label* distanceLabelInWalk() const { return distanceLabelInWalk_.get(); }
  GVPicTextView* picTextView() const { return picTextView_.get(); }
  platform::View* headerView() const { return headerView_.get(); }
  platform::View* thinShadowImageView() const { return thinShadowImageView_.get(); }
  platform::View* thickShadowImageView() const { return thickShadowImageView_.get(); }

 private:
  friend std::shared_ptr<platform::View> busRouteDetailHeaderLayout(BusRouteDetailHeaderViewController* owner);
  void makeDetail();

  platform::Point posTimeLabel_;
  std::shared_ptr<JsonRoute> route_;
  std::shared_ptr<BusRouteDetailViewController> detail_;
  bool detailQueued_ = false;
  std::shared_ptr<platform::View> headerView_;
  std::shared_ptr<platform::Button> topButton_;
  std::shared_ptr<platform::View> busView_;
  std::shared_ptr<platform::Label> timeLabel_;
  std::shared_ptr<platform::View> firstSeparationImageView_;
  std::shared_ptr<platform::Label> totalDistLabel_;
  std::shared_ptr<platform::View> secondSeparationImageView_;
  std::shared_ptr<platform::Label> distanceLabelInBus_;
  std::shared_ptr<platform::View> thinShadowImageView_;
  std::shared_ptr<platform::View> thickShadowImageView_;
  std::shared_ptr<platform::View> walkView_;
  std::shared_ptr<platform::Label> distanceLabelInWalk_;
  std::shared_ptr<platform::Label> walkTimeLabel_;
  std::shared_ptr<GVPicTextView> picTextView_;
};
