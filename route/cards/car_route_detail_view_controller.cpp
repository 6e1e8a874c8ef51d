#include "route/cards/car_route_detail_view_controller.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/results/main_screen_mode.hpp"
#include "route/route_direction.hpp"
#include "route/route_utillity.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kEndRowHeight = 60, kStepRowHeight = 77, kGroupRowHeight = 77, kGroupWithExitHeight = 104;

std::function<void(const std::string&)>& shareAction() {
  static NeverDestroyed<std::function<void(const std::string&)>> action;
  return *action;
}

std::shared_ptr<Label> addLabel(View& parent, int tag, const Rect& frame, double size, const Color& color, bool bold = false) {
  auto label = std::make_shared<Label>(frame);
  label->setTag(tag);
  label->setFont(Font::named(bold ? "Helvetica-Bold" : "Helvetica", size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent.addSubview(label);
  return label;
}

void placeArrow(TableViewCell& cell, bool unfolded, bool hasExit) {
  auto* arrow = dynamic_cast<ImageView*>(cell.contentView().viewWithTag(CarRouteDetailViewController::kArrowTag));
  if (!arrow) return;
  arrow->setImage(imageNamedIfPresent(unfolded ? "list_down.png" : "list_up.png"));
  const Rect frame = arrow->frame();
  arrow->setFrame(Rect(frame.x(), hasExit ? 42 : 28, frame.width(), frame.height()));
}

}  // namespace

CarRouteDetailViewController::CarRouteDetailViewController()
    : ViewController("CarRouteDetailViewController"),
      favoriteToggle_(std::make_shared<RouteFavoriteToggle>([this] { updateCollectButton(); })) {}

CarRouteDetailViewController::~CarRouteDetailViewController() {
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

void CarRouteDetailViewController::setShareAction(std::function<void(const std::string&)> action) {
  shareAction() = std::move(action);
}

void CarRouteDetailViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 400));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table_ = std::make_shared<TableView>(root->bounds());
  table_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(table_);
  setView(root);
}

void CarRouteDetailViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<CarRouteDetailViewController>(shared_from_this());
  table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  updateUI();
}

void CarRouteDetailViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  route_ = std::move(route);
  if (isViewLoaded()) updateUI();
}

void CarRouteDetailViewController::updateUI() {
  items_.clear();
  if (route_) items_ = carRouteDetailRows(*route_);
  if (!table_) return;
  table_->setSeparatorStyle(TableViewCellSeparatorStyleSingleLine);
  table_->setSeparatorColor(Color{0, 0, 0, 0});
  table_->reloadData();
  updateCollectButton();
}

void CarRouteDetailViewController::updateTableViewUI() {
  if (table_) table_->setContentOffset(Point{0, 0}, false);
}

void CarRouteDetailViewController::setTableViewRect(const Rect& rect) { table_->setFrame(rect); }

Size CarRouteDetailViewController::contentSize() const { return table_ ? table_->contentSize() : Size(); }

std::string CarRouteDetailViewController::shareText() const {
  std::string text;
  if (!route_) return text;
  for (const auto& segment : route_->segmentsTest) text += segment->textInfo + ";";
  return text;
}

int CarRouteDetailViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(items_.size()) + 1;
}

std::optional<double> CarRouteDetailViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  const int row = path.row;
  if (row >= static_cast<int>(items_.size())) return kFooterHeight;
  const CarRouteDetailRow& item = items_[row];
  if (item.step) return kStepRowHeight;
  if (row == 0 || row == static_cast<int>(items_.size()) - 1) return kEndRowHeight;
  return item.item->exitName.empty() ? kGroupRowHeight : kGroupWithExitHeight;
}

std::shared_ptr<TableViewCell> CarRouteDetailViewController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) {
  const int row = path.row;
  if (row >= static_cast<int>(items_.size())) return footerCell();
  const CarRouteDetailRow& item = items_[row];
  if (item.step) return stepCell(*item.step);
  return groupCell(*item.item, row);
}

std::shared_ptr<TableViewCell> CarRouteDetailViewController::groupCell(const CarRouteDetailItem& item, int row) {
  const bool end = row == 0 || row == static_cast<int>(items_.size()) - 1;
  const std::string identifier = row == 0 ? "CarRouteDetailStartCell" : end ? "CarRouteDetailEndCell" : "CarRouteDetailCell";
  std::shared_ptr<TableViewCell> cell = table_->dequeueReusableCellWithIdentifier(identifier);
  const double width = table_->bounds().width();
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    View& content = cell->contentView();
    addLabel(content, kNameTag, Rect(44, end ? 20 : 14, width - 90, 22), 17, GVColor::blackTextColor());
    if (!end) {
      addLabel(content, kExitTag, Rect(44, 40, width - 90, 20), 14, GVColor::darkTextColor());
      addLabel(content, kDistanceTag, Rect(44, end ? 40 : 44, width - 90, 18), 13, GVColor::darkTextColor());
    }
    auto icon = std::make_shared<ImageView>(Rect(12, end ? 18 : 24, 24, 24));
    icon->setImage(imageNamedIfPresent(row == 0 ? "start_point_in_map.png" : end ? "end_point_in_map.png" : "icon_car_group.png"));
    content.addSubview(icon);
    auto arrow = std::make_shared<ImageView>(Rect(width - 34, 28, 20, 20));
    arrow->setTag(kArrowTag);
    arrow->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    content.addSubview(arrow);
  }
  View& content = cell->contentView();
  if (auto* name = dynamic_cast<Label*>(content.viewWithTag(kNameTag))) name->setText(item.name);
  const bool hasExit = !item.exitName.empty();
  if (auto* exit = dynamic_cast<Label*>(content.viewWithTag(kExitTag))) {
    exit->setHidden(!hasExit);
    exit->setText(stringWithFormat("%@ %@", {item.exitName, std::string("出口离开")}));
    const bool emphasised = item.isHighSpeed && hasExit;
    exit->setFont(Font::named(emphasised ? "Helvetica-Bold" : "Helvetica", 14));
    exit->setTextColor(emphasised ? GVColor::redTextColor() : GVColor::darkTextColor());
  }
  if (auto* distance = dynamic_cast<Label*>(content.viewWithTag(kDistanceTag))) {
    distance->setText(RouteUtillity::distanceToString(item.distance));
    const Rect frame = distance->frame();
    distance->setFrame(Rect(frame.x(), hasExit ? 66 : 44, frame.width(), frame.height()));
  }
  placeArrow(*cell, item.isUnfold, hasExit);
  if (auto* arrow = content.viewWithTag(kArrowTag)) arrow->setHidden(item.unfoldItemList.empty());
  if (end && isMainScreenNavigating()) {
    GVTableView::formatCell60NOSelectBackground(*cell);
  } else {
    GVTableView::formatCell60Background(*cell);
  }
  return cell;
}

std::shared_ptr<TableViewCell> CarRouteDetailViewController::stepCell(const CarRouteDetailUnfoldItem& step) {
  const std::string identifier = "CarRouteDetailUnfoldCell";
  std::shared_ptr<TableViewCell> cell = table_->dequeueReusableCellWithIdentifier(identifier);
  const double width = table_->bounds().width();
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    View& content = cell->contentView();
    auto icon = std::make_shared<ImageView>(Rect(40, 22, 32, 32));
    icon->setTag(kNameTag);
    content.addSubview(icon);
    addLabel(content, kStepTextTag, Rect(80, 16, width - 96, 22), 15, GVColor::blackTextColor());
    addLabel(content, kArrowTag, Rect(80, 42, width - 96, 18), 13, GVColor::darkTextColor());
  }
  View& content = cell->contentView();
  if (auto* icon = dynamic_cast<ImageView*>(content.viewWithTag(kNameTag))) icon->setImage(RouteDirection::getActionIcon(step.action()));
  if (auto* text = dynamic_cast<Label*>(content.viewWithTag(kStepTextTag))) text->setText(step.stepText());
  if (auto* distance = dynamic_cast<Label*>(content.viewWithTag(kArrowTag))) distance->setText(step.distanceText());
  if (isMainScreenNavigating()) {
    GVTableView::formatCell60SubNOSelectBackground(*cell);
  } else {
    GVTableView::formatCell60SubBackground(*cell);
  }
  return cell;
}

std::shared_ptr<TableViewCell> CarRouteDetailViewController::footerCell() {
  if (footer_) return footer_;
  footer_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "CarRouteDetailFooterCell");
  footer_->setFrame(Rect(0, 0, table_->bounds().width(), kFooterHeight));
  View& content = footer_->contentView();
  const double half = (table_->bounds().width() - 30) / 2;
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<CarRouteDetailViewController>(weak.lock()); };
  auto makeButton = [&](int tag, double x, const char* title) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(x, 10, half, 40));
    button->setTag(tag);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
    button->setBackgroundImage(imageNamedIfPresent(tag == kFavoriteButtonTag ? "routedetail_button_left_normal.png"
                                                                             : "routedetail_button_right_normal.png"),
                               ControlStateNormal);
    content.addSubview(button);
    return button;
  };
  makeButton(kFavoriteButtonTag, 15, "收藏")->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    auto list = self();
    if (!list) return;
    list->buttonCollectEvent();
  });
  makeButton(kShareButtonTag, 15 + half, "分享")->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    auto list = self();
    if (!list) return;
    GVUserActionStatistics::accumulate("I_R_SMS_CAR");
    if (shareAction()) {
      shareAction()(list->shareText());
    } else {
      log(LogLevel::Info, "CarRouteDetailViewController", "route sharing is not in this build");
    }
  });
  updateCollectButton();
  return footer_;
}

void CarRouteDetailViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& path) {
  tableView.deselectRowAtIndexPath(path, true);
  selectCell(path.row);
}

void CarRouteDetailViewController::selectCell(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  const bool navigating = isMainScreenNavigating();
  auto& center = NotificationCenter::defaultCenter();
  const CarRouteDetailRow entry = items_[row];
  if (entry.step) {
    if (navigating) return;
    GVUserActionStatistics::accumulate("I_R_D_C_P");
    center.post(kGVShowRoutePreviewNotification, Value(int64_t(entry.step->segmentPosOfWhole)));
    return;
  }
  CarRouteDetailItem& item = *entry.item;
  const int n = static_cast<int>(item.unfoldItemList.size());
  if (n > 0) {
    item.isUnfold = !item.isUnfold;
    if (table_) {
      if (auto cell = table_->cellForRowAtIndexPath(IndexPath::forRow(row, 0))) placeArrow(*cell, item.isUnfold, !item.exitName.empty());
    }
    IndexPaths paths;
    for (int i = 1; i <= n; ++i) paths.push_back(IndexPath::forRow(row + i, 0));
    if (item.isUnfold) {
      GVUserActionStatistics::accumulate("I_R_D_C_C");
      for (int i = 0; i < n; ++i) items_.insert(items_.begin() + row + 1 + i, CarRouteDetailRow{nullptr, item.unfoldItemList[i]});
    } else {
      items_.erase(items_.begin() + row + 1, items_.begin() + row + 1 + n);
    }
    if (table_) {
      table_->beginUpdates();
      if (item.isUnfold) {
        table_->insertRowsAtIndexPaths(paths, TableViewRowAnimationTop);
      } else {
        table_->deleteRowsAtIndexPaths(paths, TableViewRowAnimationTop);
      }
      table_->endUpdates();
    }
    return;
  }
  if (navigating) return;
  const int64_t last = route_ ? static_cast<int64_t>(route_->segmentsTest.size()) - 1 : -1;
  center.post(kGVShowRoutePreviewNotification, Value(row == 0 ? int64_t(-1) : last));
}

void CarRouteDetailViewController::scrollViewDidScroll(ScrollView& scrollView) {
  if (!header_) return;
  const bool scrolled = scrollView.contentOffset().y > 0;
  if (header_->thickShadowImageView()) header_->thickShadowImageView()->setHidden(!scrolled);
  if (header_->thinShadowImageView()) header_->thinShadowImageView()->setHidden(scrolled);
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerDidScroll(*header_, scrollView);
}

void CarRouteDetailViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) {
    container->cardViewControllerDidEndDragging(*header_, scrollView, decelerate);
  }
}

void CarRouteDetailViewController::scrollViewWillBeginDecelerating(ScrollView& scrollView) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerWillBeginDecelerating(*header_, scrollView);
}

void CarRouteDetailViewController::buttonCollectEvent() {
  if (!route_) return;
  GVUserActionStatistics::accumulate("I_R_D_FA_C");
  favoriteToggle_->press(route_);
}

void CarRouteDetailViewController::updateCollectButton() {
  favoriteImageName_ = favoriteToggle_->iconName(route_);
  if (!footer_) return;
  if (auto* favorite = dynamic_cast<Button*>(footer_->viewWithTag(kFavoriteButtonTag))) {
    const ImageRef image = imageNamedIfPresent(favoriteImageName_);
    favorite->setImage(image, ControlStateNormal);
    favorite->setImage(image, ControlStateHighlighted);
  }
}
