#pragma once
// BusRouteDetailViewController: the list under a transit route's header card. It shows the rows
// of a bus or walking route (bus_route_detail_rows.hpp), unfolds a walk into one block of its
// walking steps and a ride into its stops, sends taps to the map (the route preview at a step,
// or the walk of a block shown on the map), passes its scrolling to the card's container and ends
// with a footer row: the favourite button (the route among the user's favourite routes, through
// FavoriteDataManager) and the share button, whose text is the route's segment sentences (the
// share picker is not in this build: a press logs so, with the text's length). The list, its
// footer and its rows come from their layouts (transit_route_layouts.hpp).
//
// The table has one section: the n entries of the list, then the footer. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/graphics/attributed_string.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/cards/route_favorite_toggle.hpp"
#include "route/cards/transit/bus_route_detail_items.hpp"
#include "route/model/json_route.hpp"
#include "route/route_direction.hpp"

class BusRouteDetailHeaderViewController;
class BusRouteDetailViewController;
class FavoriteDataManager;

// The layout "BusRouteDetailViewController": the list's view and its table, in the list's outlet
// (null owner: the views alone).
std::shared_ptr<platform::View> busRouteDetailViewLayout(BusRouteDetailViewController* owner);

class BusRouteDetailViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  // Footer buttons; cell views by tag.
  static constexpr const char* kLayout = "BusRouteDetailViewController";
  static constexpr int kFavoriteButtonTag = 100, kShareButtonTag = 101;
  static constexpr int kTitleImageTag = 101, kTypeImageTag = 103, kNameTag = 200, kNameDiscriptionTag = 201,
                       kTimeAndDistTag = 202, kOtherInfoTag = 203, kExitTag = 204, kFoldButtonTag = 300,
                       kSecondFoldButtonTag = 301, kNameAreaTag = 302, kNameButtonTag = 303, kDirectionTag = 400;
  static constexpr int kRowImageTag = 100, kBottomLineTag = 101;
  static constexpr int kStepBlockTag = 10000;
  // The station column on the left of the rows, and the text column.
  static constexpr int kColumnAboveTag = 1100, kColumnBelowTag = 1101;
  static constexpr double kColumnX = 20, kColumnWidth = 4, kMarkCentre = 18, kTextX = 64, kFoldWidth = 48;

  BusRouteDetailViewController();
  ~BusRouteDetailViewController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonRoute>& route() const { return route_; }
  void setRoute(std::shared_ptr<JsonRoute> route);
  BusRouteDetailHeaderViewController* busRouteDetailHeaderViewController() const { return header_; }
  void setBusRouteDetailHeaderViewController(BusRouteDetailHeaderViewController* header) { header_ = header; }
  // Rebuilds the rows of the route and reloads the table.
  void updateUI();
  platform::Size contentSize() const;

  platform::TableView* busRouteDetailTableView() const { return table_.get(); }
  const std::vector<BusRouteDetailEntry>& busRouteDetailItemList() const { return items_; }
  platform::TableViewCell* footViewCell() const { return footer_.get(); }

  // ---- Folding and taps. A button's row is found from its centre in the table.
  void buttonDetailEvent(platform::Button& sender);
  void buttonWalkNameEvent(platform::Button& sender);
  void buttonBusNameEvent(platform::Button& sender);
  void buttonWalkDetailEvent(platform::Button& sender);
  // The same actions by row (what the buttons call once they found theirs).
  void foldRow(int row);
  void showWalkRow(int row);
  void showBusRow(int row);
  void showWalkBlock(int row);

  // ---- Footer: favourite and share.
  void updateRouteDetailButtonsIconForBus();
  void updateCollectButton();
  static platform::ImageRef stretchImageWithName(const std::string& name);
  void buttonCollectEvent();
  void buttonSmsEvent();
  // What sharing does with the route's text (process-wide; none: a press only logs).
  static void setShareAction(std::function<void(const std::string& text)> action);
  // The removal alert's answer (the favourite toggle is the alert's delegate).
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex);
  // The image the favourite button shows now.
  const std::string& favoriteImageName() const { return favoriteImageName_; }
  const std::shared_ptr<platform::AlertView>& alert() const { return favoriteToggle_->alert(); }
  const std::string& shareContent() const { return shareContent_; }
  // The share text of the shown route: a walking route's rows, a bus route's segment sentences.
  std::string shareText() const;
  // The favourites the footer works on (by default the shared manager).
  void setFavoriteDataManager(std::shared_ptr<FavoriteDataManager> favorites) {
    favoriteToggle_->setFavoriteDataManager(std::move(favorites));
  }

  // ---- The sentence of one segment of a bus route (empty for any other route or index).
  static RouteSegmentDescription segmentDescription(const JsonRoute& route, int index);
  static std::optional<platform::AttributedString> getAttributedStringFromDictionary(const platform::Value& dictionary);

  // ---- Table.
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) override;
  // The height of an entry's row (the footer's for the index n).
  double heightOfRow(int row) const;

 private:
  friend std::shared_ptr<platform::View> busRouteDetailViewLayout(BusRouteDetailViewController* owner);
  std::shared_ptr<platform::TableViewCell> busCell(int row, const BusRouteDetailItem& item);
  std::shared_ptr<platform::TableViewCell> walkCell(const WalkRouteDetailItem& item);
  std::shared_ptr<platform::TableViewCell> unfoldCell(const RouteDetailUnfoldItem& item);
  std::shared_ptr<platform::TableViewCell> unfoldSetCell(const RouteDetailUnfoldSetItem& item);
  // A reusable cell of the identifier or a new one from its layout, whose buttons and background
  // are set up once.
  std::shared_ptr<platform::TableViewCell> rowCell(const std::string& identifier);
  std::shared_ptr<platform::TableViewCell> stepCell(const RouteDetailUnfoldItem& item);
  void buildStepBlock(BusRouteDetailItem& item, double width);
  std::optional<int> rowOfButton(const platform::Button& sender) const;
  int busRowsAbove(int row) const;

  std::shared_ptr<JsonRoute> route_;
  std::vector<BusRouteDetailEntry> items_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::TableViewCell> footer_;
  BusRouteDetailHeaderViewController* header_ = nullptr;
  std::string subwayStartString_;
  std::string subwayEndString_;
  std::string favoriteImageName_;
  std::string shareContent_;
  std::shared_ptr<RouteFavoriteToggle> favoriteToggle_;
};
