#pragma once
// RouteDetailForMapViewController: the banner over the map in route preview. It pages through the
// selected route: page 0 is the overview (the two ends and the summary with the taxi fee), page
// n + 1 segment n with its turn icon, distance and one sentence. Each page change moves the map:
// the overview fits the whole route, a segment page fits that segment and, for car and walk
// routes, highlights it. Only three segment pages exist; page p is drawn by pages()[p % 3].
//
// The map moves go to the default map view. Usage counts go through GVUserActionStatistics, and
// only for a car result. Main thread only; the main screen makes one and keeps it.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/model/json_route.hpp"
#include "route/route_direction.hpp"

class RouteDetailForMapViewController : public platform::ViewController {
 public:
  static constexpr double kPageHeight = 92;
  static constexpr double kButtonWidth = 40;
  static constexpr int kImageTag = 1, kDistanceTag = 2, kSentenceTag = 3, kBusSentenceTag = 100;

  RouteDetailForMapViewController();
  ~RouteDetailForMapViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  const std::shared_ptr<JsonRoute>& currentRoute() const { return currentRoute_; }
  void setCurrentRoute(std::shared_ptr<JsonRoute> route) { currentRoute_ = std::move(route); }
  int currentSegment() const { return currentSegment_; }
  int currentPageNumber() const { return currentPageNumber_; }

  // Shows the page of an index from −2 (route switched: no pages) to N − 1 and moves the map.
  void goMapViewWithSegmentIndex(int index, bool animated);
  void setCurrentSegment(int index, bool animated);
  bool startSegmentAnimation(int index, bool forward);
  // Moves the map for segment `index` of the selected route of the current result.
  static void setRouteSegment(int index, bool forward);
  // Asks the route overlay to redraw (and fit the route when `centered`).
  void resetRouteOverlayCentered(bool centered);
  static RouteSegmentDescription segmentDescription(const JsonRoute& route, int index);
  void updatePage(platform::View& page, const RouteSegmentDescription& description);
  void updateCurrent();
  void updateNext();
  void updatePrevious();
  void prevNextChange(const platform::Button& sender);
  void setViewHidden(bool hidden);

  platform::ScrollView* scrollView() const { return scrollView_.get(); }
  platform::Button* prevSegmentBtn() const { return prevSegmentBtn_.get(); }
  platform::Button* nextSegmentBtn() const { return nextSegmentBtn_.get(); }
  const std::vector<std::shared_ptr<platform::View>>& pages() const { return pages_; }
  platform::View* pageFirst() const { return pageFirst_.get(); }

 private:
  class ScrollDelegate;
  void scrollViewDidScroll(platform::ScrollView& scrollView);
  int segmentCount() const;
  int pageOf(double offset, double width) const;
  std::shared_ptr<platform::View> getSegmentView();
  std::shared_ptr<platform::View> getBusSegmentView();
  std::shared_ptr<platform::View> getFromAndToView();
  void fitRoute();
  void fill(int entry, int segment, int pageNumber);
  void count(const char* key);

  std::shared_ptr<JsonRoute> currentRoute_;
  int currentSegment_ = -1;
  int currentPageNumber_ = 0;
  double laidOutWidth_ = -1;
  std::vector<std::shared_ptr<platform::View>> pages_;
  std::shared_ptr<platform::View> pageFirst_;
  std::shared_ptr<platform::ImageView> bannerBackgroundView_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::Button> prevSegmentBtn_;
  std::shared_ptr<platform::Button> nextSegmentBtn_;
  std::shared_ptr<ScrollDelegate> scrollDelegate_;
};
