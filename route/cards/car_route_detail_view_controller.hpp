#pragma once
// CarRouteDetailViewController: the step list under a car route card's header. It lists the route
// as road groups between a start and an end row; a group unfolds into its driving steps. A tap on
// a step opens the route preview at that step (GVShowRoutePreviewNotification with the segment
// index), on the start row at the overview (−1) and on the end row at the last step. Outside
// navigation mode only; groups fold and unfold in every mode. The footer row holds the favourite
// button (the route into or out of the favourites) and the share button, whose work sharing plugs
// in (without it a press logs that it is not in this build). Its views come from the layout
// "CarRouteDetailViewController" and its rows from the layouts named by their reuse identifiers
// (car_route_detail_layouts.hpp).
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
class CarRouteDetailViewController;

// The layout "CarRouteDetailViewController": the list's view, its table and its footer cell, in
// the list's outlets (null owner: the views alone).
std::shared_ptr<platform::View> carRouteDetailViewLayout(CarRouteDetailViewController* owner);

inline constexpr const char* kGVShowRoutePreviewNotification = "GVShowRoutePreviewNotification";

class CarRouteDetailViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayout = "CarRouteDetailViewController";
  static constexpr int kFavoriteButtonTag = 100, kShareButtonTag = 101;
  // Row views by tag: the start, end and group rows, then the step rows; the clear button over a
  // row's fold arrow.
  static constexpr int kNameTag = 201, kExitTag = 202, kDistanceTag = 203, kArrowTag = 302, kDetailButtonTag = 300;
  static constexpr int kStepIconTag = 201, kStepTextTag = 301, kStepDistanceTag = 302;
  static constexpr double kEndRowHeight = 60, kStepRowHeight = 77, kGroupRowHeight = 77, kGroupWithExitHeight = 104;

  CarRouteDetailViewController();
  ~CarRouteDetailViewController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  void setRoute(std::shared_ptr<JsonRoute> route);
  void setCarRouteDetailHeaderViewController(CarRouteDetailHeaderViewController* header) { header_ = header; }
  void updateUI();
  void updateTableViewUI();
  void setTableViewRect(const platform::Rect& rect);
  platform::Size contentSize() const;
  void selectCell(int row);
  // A button in a row: the row under its centre is selected.
  void buttonDetailEvent(platform::Button& sender);
  // The share text: each step's text followed by ";".
  std::string shareText() const;

  // Footer: the favourite button adds the route, or asks before removing it.
  void buttonCollectEvent();
  void buttonSmsEvent();
  void updateCollectButton();
  // Both footer buttons' backgrounds and the favourite icon.
  void updateRouteDetailButtonsIcon();
  static platform::ImageRef stretchImageWithName(const std::string& name);
  // The image the favourite button shows now.
  const std::string& favoriteImageName() const { return favoriteImageName_; }
  const std::shared_ptr<platform::AlertView>& alert() const { return favoriteToggle_->alert(); }
  RouteFavoriteToggle& favoriteToggle() { return *favoriteToggle_; }

  // What sharing does with the route's text (process-wide; none: logged).
  static void setShareAction(std::function<void(const std::string& text)> action);

  const std::vector<CarRouteDetailRow>& items() const { return items_; }
  platform::TableView* carRouteDetailTableView() const { return table_.get(); }
  platform::TableViewCell* footerCell() const { return footer_.get(); }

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
  friend std::shared_ptr<platform::View> carRouteDetailViewLayout(CarRouteDetailViewController* owner);
  std::shared_ptr<platform::TableViewCell> groupCell(const CarRouteDetailItem& item, int row);
  std::shared_ptr<platform::TableViewCell> stepCell(const CarRouteDetailUnfoldItem& step);
  std::shared_ptr<platform::TableViewCell> rowCell(const std::string& identifier);

  std::shared_ptr<JsonRoute> route_;
  std::vector<CarRouteDetailRow> items_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::TableViewCell> footer_;
  std::string favoriteImageName_;
  std::shared_ptr<RouteFavoriteToggle> favoriteToggle_;
  CarRouteDetailHeaderViewController* header_ = nullptr;
};
