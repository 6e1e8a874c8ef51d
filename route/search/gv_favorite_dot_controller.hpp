#pragma once
// GVFavoriteDotController: the user's favourite places, newest first, for one choice of a route
// end; the choice makes the favourite stars show on the map, pops the list (not animated) and
// hands the place to the delegate (not retained). The places come from GVFavoritePlaces, which
// the favourites manager adopts. Main thread only.
#include <memory>
#include <vector>

#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

// What the picker reads of the favourites manager: the favourite places, oldest first, and the
// switch of the favourite stars on the map.
class GVFavoritePlaces {
 public:
  virtual ~GVFavoritePlaces() = default;
  virtual std::vector<std::shared_ptr<JsonPOIInfo>> POIs() = 0;
  virtual void setHidden(bool hidden) = 0;
};

class GVFavoriteDotDelegate {
 public:
  virtual ~GVFavoriteDotDelegate() = default;
  virtual void onSelectItem(const std::shared_ptr<GVPointInfo>& point) = 0;
};

class GVFavoriteDotController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 68;

  explicit GVFavoriteDotController(std::shared_ptr<GVFavoritePlaces> places)
      : ViewController("GVFavoriteDotController"), places_(std::move(places)) {}

  void setDelegate(const std::shared_ptr<GVFavoriteDotDelegate>& delegate) { delegate_ = delegate; }
  void viewDidLoad() override;
  void handleBackButton();

  platform::TableView* favoriteTable() const { return favoriteTable_; }
  platform::ImageView* nonFavorite() const { return nonFavorite_; }

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::shared_ptr<JsonPOIInfo> placeAtRow(int row);

  std::shared_ptr<GVFavoritePlaces> places_;
  std::weak_ptr<GVFavoriteDotDelegate> delegate_;
  GVNavigationBar* navigationBar_ = nullptr;
  platform::TableView* favoriteTable_ = nullptr;
  platform::ImageView* nonFavorite_ = nullptr;
};
