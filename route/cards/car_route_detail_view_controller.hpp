#pragma once
// CarRouteDetailViewController: the step list under a car route card's header. It lists the route
// as road groups between a start and an end row; a group unfolds into its driving steps. A tap on
// a step opens the route preview at that step (GVShowRoutePreviewNotification with the segment
// index), on the start row at the overview (−1) and on the end row at the last step. Outside
// navigation mode only; groups fold and unfold in every mode. The footer row holds the favourite
// button (the route into or out of the favourites) and the share button, whose work sharing plugs
// in (without it a press logs that it is not in this build).
//
// Its scrolling is reported to the header card's container, which moves the card down when the
// list is pulled at its top. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/cards/car_route_detail_items.hpp"
#include "route/cards/route_favorite_toggle.hpp"

class CarRouteDetailHeaderViewController;

inline constexpr const char* kGVShowRoutePreviewNotification = "GVShowRoutePreviewNotification";

class CarRouteDetailViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  static constexpr int kFavoriteButtonTag = 100, kShareButtonTag = 101;
  static constexpr int kNameTag = 201, kExitTag = 202, kDistanceTag = 203, kStepTextTag = 301, kArrowTag = 302;
  static constexpr double kFooterHeight = 60;

  CarRouteDetailViewController();
  ~CarRouteDetailViewController() override;

  void loadView() override;
  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  void setRoute(std::shared_ptr<JsonRoute> route);
  void setCarRouteDetailHeaderViewController(CarRouteDetailHeaderViewController* header) { header_ = header; }
  void updateUI();
  void updateTableViewUI();
  void setTableViewRect(const platform::Rect& rect);
  platform::Size contentSize() const;
  void selectCell(int row);
  // The share text: each step's text followed by ";".
  std::string shareText() const;

  // Footer: the favourite button adds the route, or asks before removing it.
  void buttonCollectEvent();
  void updateCollectButton();
  // The image the favourite button shows now.
  const std::string& favoriteImageName() const { return favoriteImageName_; }
  const std::shared_ptr<platform::AlertView>& alert() const { return favoriteToggle_->alert(); }
  RouteFavoriteToggle& favoriteToggle() { return *favoriteToggle_; }

  // What sharing does with the route's text (process-wide; none: logged).
  static void setShareAction(std::function<void(const std::string& text)> action);

  const std::vector<CarRouteDetailRow>& items() const { return items_; }
  platform::TableView* carRouteDetailTableView() const { return table_.get(); }

  // Table.
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;

 private:
  std::shared_ptr<platform::TableViewCell> groupCell(const CarRouteDetailItem& item, int row);
  std::shared_ptr<platform::TableViewCell> stepCell(const CarRouteDetailUnfoldItem& step);
  std::shared_ptr<platform::TableViewCell> footerCell();

  std::shared_ptr<JsonRoute> route_;
  std::vector<CarRouteDetailRow> items_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::TableViewCell> footer_;
  std::string favoriteImageName_;
  std::shared_ptr<RouteFavoriteToggle> favoriteToggle_;
  CarRouteDetailHeaderViewController* header_ = nullptr;
};
