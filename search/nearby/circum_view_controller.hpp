#pragma once
// CircumViewController: the nearby search screen: a keyword search around a centre place. It
// hosts a search bar in its nearby kind (its words and picked places go to the nearby search
// history), tells it the centre and lets it search; a spinner turns while the search runs. The
// bar shows the answer on the main map in search-around mode.
//
// Opened from the nearby page's search button (pushed) or from a place callout's left accessory
// (as the root of a navigation controller of its own, presented: cancelling then dismisses it).
//
// Main thread only.
#include <memory>
#include <string>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/nearby/gv_circum_data_manager.hpp"

class CircumViewController;

class CircumViewControllerDelegate {
 public:
  virtual ~CircumViewControllerDelegate() = default;
  virtual bool cirumViewControllerShouldFinishAfterSearchBegan(CircumViewController& screen) = 0;
  virtual void cirumViewControllerDidFinish(CircumViewController& screen) = 0;
  virtual void cirumViewControllerDidCancel(CircumViewController& screen) = 0;
};

class CircumViewController : public platform::ViewController,
                             public POISearchDelegate,
                             public POISearchParentContext {
 public:
  // `manager` and `history` default to the process's ones.
  static std::shared_ptr<CircumViewController> create(std::shared_ptr<POISearchDataManager> manager = nullptr,
                                                      std::shared_ptr<GVCircumDataManager> history = nullptr);
  CircumViewController(std::shared_ptr<POISearchDataManager> manager, std::shared_ptr<GVCircumDataManager> history);
  ~CircumViewController() override;

  void setCenterPOI(std::shared_ptr<JsonPOIInfo> centre);
  const std::shared_ptr<JsonPOIInfo>& centerPOI() const { return centerPOI_; }
  void setDelegate(std::weak_ptr<CircumViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  void setIsKeyboradOn(bool on) { isKeyboradOn_ = on; }
  void setBackButtonName(std::string name) { backButtonName_ = std::move(name); }
  const std::string& backButtonName() const { return backButtonName_; }

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // POISearchDelegate
  void handleSearchDidBegin() override;
  void handleSearchFromKeyboardReturn() override {}
  void handleSearchCanceled() override;
  // POISearchParentContext
  bool isCircumSearchScreen() const override { return true; }
  void circumHistoryAddKeyword(const std::string& text) override;
  void circumHistoryAddPointInfo(const std::shared_ptr<GVPointInfo>& point) override;
  void showMapAroundSearch() override;

  POISearchController* poiSearchController() const { return poiSearchController_.get(); }
  platform::ActivityIndicatorView* activityIndicatorView() const { return activityIndicatorView_.get(); }

 private:
  POISearchDataManager& manager() const;
  void handleResultChanged();

  std::shared_ptr<POISearchDataManager> manager_;
  std::shared_ptr<GVCircumDataManager> history_;
  std::shared_ptr<POISearchController> poiSearchController_;
  std::shared_ptr<JsonPOIInfo> centerPOI_;
  std::weak_ptr<CircumViewControllerDelegate> delegate_;
  bool isKeyboradOn_ = false;
  std::string backButtonName_;
  std::shared_ptr<platform::ActivityIndicatorView> activityIndicatorView_;
  platform::ObserverToken resultObserver_;
};
