/*
 * Fills a table with the favourite places and reports one tap. The list itself is not kept here:
 * the row count, each cell and the tap ask places_ again. placeAtRow turns a row into a place for
 * both cells and taps, so what is shown and what is picked follow one rule. The image for an empty
 * list is shown or hidden whenever the table asks for its row count. The controller must be owned
 * by a shared_ptr before its view loads, since viewDidLoad calls shared_from_this.
 */
#include "route/search/gv_favorite_dot_controller.hpp"

#include "platform/graphics/image_library.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/point_info_from_json_poi_info.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

void GVFavoriteDotController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  // The handler holds the page weakly; page, view, bar and handler would otherwise keep each other
  // alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  bar->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto s = std::static_pointer_cast<GVFavoriteDotController>(weak.lock())) s->handleBackButton();
  });
  bar->setTitle("收藏的点");
  const double top = bar->frame().maxY();
  auto empty = std::make_shared<ImageView>(imageNamed("route_no_result.png"));
  empty->setFrame(Rect(root.bounds().width() / 2 - 24, top + 60, 48, 48));
  root.addSubview(empty);
  nonFavorite_ = empty.get();
  // Added after the image and with a clear background, so the image shows through while there are
  // no rows.
  auto table = std::make_shared<TableView>(Rect(0, top, root.bounds().width(), root.bounds().height() - top));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::clear());
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  auto self = std::static_pointer_cast<GVFavoriteDotController>(shared_from_this());
  table->setDataSource(self);
  table->setDelegate(self);
  root.addSubview(table);
  favoriteTable_ = table.get();
}

void GVFavoriteDotController::handleBackButton() {
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Turns the oldest-first list round: with 3 places row 0 gives index 2 and row 2 gives index 0. A
// row outside the list, or no places_ at all, gives null.
std::shared_ptr<JsonPOIInfo> GVFavoriteDotController::placeAtRow(int row) {
  const auto places = places_ ? places_->POIs() : std::vector<std::shared_ptr<JsonPOIInfo>>();
  const int count = static_cast<int>(places.size());
  if (row < 0 || row >= count) return nullptr;
  return places[static_cast<size_t>(count - 1 - row)];
}

int GVFavoriteDotController::tableViewNumberOfRowsInSection(TableView&, int) {
  const int count = places_ ? static_cast<int>(places_->POIs().size()) : 0;
  if (nonFavorite_) nonFavorite_->setHidden(count > 0);
  return count;
}

std::shared_ptr<TableViewCell> GVFavoriteDotController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                        const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier("FavoriteDotCell");
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "FavoriteDotCell");
    cell->setFrame(Rect(0, 0, table.bounds().width(), kRowHeight));
    auto name = std::make_shared<Label>(Rect(16, 10, table.bounds().width() - 32, 24));
    // The tags are how the labels of a reused cell are found again below.
    name->setTag(101);
    name->setFont(Font::systemFont(16));
    auto addr = std::make_shared<Label>(Rect(16, 36, table.bounds().width() - 32, 20));
    addr->setTag(102);
    addr->setFont(Font::systemFont(13));
    addr->setTextColor(Color::rgb255(153, 153, 153));
    cell->contentView().addSubview(name);
    cell->contentView().addSubview(addr);
    GVTableView::formatCell60Background(*cell);
  }
  auto place = placeAtRow(path.row);
  if (!place) return cell;
  auto* name = dynamic_cast<Label*>(cell->viewWithTag(101));
  auto* addr = dynamic_cast<Label*>(cell->viewWithTag(102));
  // Both branches set the frame, because a reused cell may still carry the layout of its former
  // place.
  if (name) {
    name->setText(place->name());
    // Without an address the name stands in the middle of the 60-point row.
    if (place->addr().empty()) name->setFrame(Rect(name->frame().x(), 0, name->frame().width(), 60));
    else name->setFrame(Rect(name->frame().x(), 10, name->frame().width(), 24));
  }
  if (addr) addr->setText(place->addr());
  return cell;
}

void GVFavoriteDotController::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) {
  if (places_) places_->setHidden(false);
  auto place = placeAtRow(path.row);
  if (!place) return;
  // Popping may drop the navigation stack's reference, so this one keeps the page alive until the
  // delegate has been called.
  auto keep = shared_from_this();
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(false);
  if (auto d = delegate_.lock()) d->onSelectItem(pointInfoFromJsonPOIInfo(place));
}
