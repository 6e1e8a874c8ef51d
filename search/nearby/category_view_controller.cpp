/*
 * Shows a flat list of category items as rows of image buttons and passes taps and drags on to a
 * weakly held delegate. The items drive both the row count and the cells, so they are filled
 * first, and a change made once the view has loaded needs reloadData to show. A cell gets fresh
 * buttons whenever the table asks for it, and a button carries its own item, so a tap needs no way
 * back from position to item.
 */
#include "search/nearby/category_view_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/nearby/nearby_category_tables.hpp"
#include "widgets/gv_table_view_button.hpp"

using namespace platform;

CategoryViewController::CategoryViewController() : ViewController("CategoryViewController") {}

void CategoryViewController::loadData() { categoryItems_ = quickCategoryItems(); }

void CategoryViewController::reloadData() {
  // Before loadView there is no table to reload; nothing is lost, since viewDidLoad reads whatever
  // items are set by then.
  if (tableView_) tableView_->reloadData();
}

void CategoryViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 240));
  tableView_ = std::make_shared<TableView>(root->bounds());
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  tableView_->setContentInset(EdgeInsets{});
  root->addSubview(tableView_);
  setView(root);
}

void CategoryViewController::viewDidLoad() {
  // The controller owns the table, so the table gets weak references back; strong ones would keep
  // both alive for good. shared_from_this also requires the controller to be held by a shared_ptr.
  auto self = std::static_pointer_cast<CategoryViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  tableView_->reloadData();
}

bool CategoryViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

int CategoryViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(quick_strip::rowCount(categoryItems_.size()));
}

std::optional<double> CategoryViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> CategoryViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                    const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  }
  // A reused cell first loses the buttons of its old row.
  while (View* old = cell->contentView().viewWithTag(kItemButtonTag)) old->removeFromSuperview();
  // The handler holds the controller weakly, because controller, table, cell and button would
  // otherwise own one another in a ring.
  std::weak_ptr<CategoryViewController> weak = std::static_pointer_cast<CategoryViewController>(shared_from_this());
  const double width = table.bounds().width();
  // With five to a row, row 2 starts at item 10 and takes items 10 to 14. The second loop
  // condition ends a row early when the items run out.
  const size_t first = size_t(indexPath.row) * quick_strip::kItemsPerRow;
  for (size_t column = 0; column < size_t(quick_strip::kItemsPerRow) && first + column < categoryItems_.size(); ++column) {
    const auto& item = categoryItems_[first + column];
    auto button = std::make_shared<GVTableViewButton>(Rect(0, 0, 60, 60));
    button->setTag(kItemButtonTag);
    button->setImage(imageNamedIfPresent(item->image()), ControlStateNormal);
    button->setClipsToBounds(false);
    auto caption = std::make_shared<Label>(Rect(0, 45, 60, 14));
    caption->setText(quick_strip::caption(item->text()));
    caption->setFont(Font::systemFont(12));
    caption->setTextColor(Color::white(0.2));
    caption->setBackgroundColor(Color::clear());
    caption->setTextAlignment(TextAlignment::Center);
    button->addSubview(caption);
    // Five centres 60 points apart span 240, which centres the group: a 320-point table puts them
    // at 40, 100, 160, 220 and 280. The height of 30 is half a row.
    button->setCenter(Point{(width - 240) / 2 + 60 * double(column), 30});
    button->setContext(item);
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
      auto self = weak.lock();
      if (!self) return;
      // The pointer form of any_cast gives null instead of throwing when the context holds another
      // type, and such a tap is dropped.
      const auto* chosen = std::any_cast<std::shared_ptr<POISearchCategoryCellItem>>(&static_cast<GVTableViewButton&>(sender).context());
      if (auto delegate = self->delegate_.lock(); delegate && chosen) {
        delegate->categoryViewControllerCategoryItemDidSelect(*self, *chosen);
      }
    });
    cell->contentView().addSubview(button);
  }
  return cell;
}

void CategoryViewController::scrollViewWillBeginDragging(ScrollView&) {
  if (auto delegate = delegate_.lock()) delegate->categoryViewControllerWillBeginDragging(*this);
}
