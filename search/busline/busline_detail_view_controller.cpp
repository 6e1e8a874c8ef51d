#include "search/busline/busline_detail_view_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/busline/busline_overlay.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {
constexpr double kScreenWidth = 320, kScreenHeight = 460;
constexpr double kHeaderHeight = 110;
constexpr Color kFocusColor = Color::rgb255(24, 108, 178);
constexpr Color kTextColor = Color::rgb255(50, 52, 54);

std::shared_ptr<Label> headerLabel(const Rect& frame, double size, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  return label;
}

std::shared_ptr<Button> headerButton(const Rect& frame, const char* title) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(kFocusColor, ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(14));
  return button;
}
}  // namespace

BuslineDetailViewController::BuslineDetailViewController(std::shared_ptr<BuslsDataManager> manager)
    : ViewController("BuslineDetailViewLayout"), manager_(manager ? std::move(manager) : BuslsDataManager::defaultManager()) {
  lineObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVSelectedBusLineInfoUpdateNotification, [this](const Notification&) {
        if (isViewLoaded()) refreshInfoView();
      });
}

void BuslineDetailViewController::loadView() {
  auto view = std::make_shared<View>(Rect(0, 0, kScreenWidth, kScreenHeight));
  view->setBackgroundColor(Color::white(0.96));
  const double top = GVNavigationBar::kHeight;
  nameLabel_ = headerLabel(Rect(12, top + 6, 200, 24), 18, kTextColor);
  fromToLabel_ = headerLabel(Rect(12, top + 32, 296, 20), 14, Color::rgb255(150, 152, 154));
  timeLabel_ = headerLabel(Rect(12, top + 54, 296, 20), 14, Color::rgb255(150, 152, 154));
  auto startCaption = headerLabel(Rect(12, top + 78, 20, 20), 14, Color::rgb255(150, 152, 154));
  startCaption->setText("首");
  startTime_ = headerLabel(Rect(32, top + 78, 60, 20), 14, kTextColor);
  auto endCaption = headerLabel(Rect(100, top + 78, 20, 20), 14, Color::rgb255(150, 152, 154));
  endCaption->setText("末");
  endTime_ = headerLabel(Rect(120, top + 78, 60, 20), 14, kTextColor);
  reverseLineButton_ = headerButton(Rect(220, top + 4, 90, 30), "反向线路");
  mapButton_ = headerButton(Rect(220, top + 72, 90, 30), "地图");
  for (const auto& label : {nameLabel_, fromToLabel_, timeLabel_, startCaption, startTime_, endCaption, endTime_}) {
    view->addSubview(label);
  }
  view->addSubview(reverseLineButton_);
  view->addSubview(mapButton_);
  lineStopTableView_ = std::make_shared<TableView>(
      Rect(0, top + kHeaderHeight, kScreenWidth, kScreenHeight - top - kHeaderHeight));
  lineStopTableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  lineStopTableView_->setBackgroundColor(Color::white(0.96));
  view->addSubview(lineStopTableView_);
  setView(view);
}

void BuslineDetailViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<BuslineDetailViewController>(shared_from_this());
  std::weak_ptr<BuslineDetailViewController> weak = self;
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(kTitle);
  navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  reverseLineButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleReverseButton();
  });
  mapButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleMapButton();
  });
  lineStopTableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  lineStopTableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  refreshInfoView();
  const auto& line = manager_->selectedBusline();
  if ((!line || line->stations().size() == 0) && !uid_.empty()) manager_->querySelectedBuslineInfo(uid_);
}

void BuslineDetailViewController::refreshInfoView() {
  lineStopTableView_->reloadData();
  const auto& line = manager_->selectedBusline();
  nameLabel_->setText(line ? line->name().value_or(std::string()) : std::string());
  fromToLabel_->setText(line ? line->fromToDescription().value_or(std::string()) : std::string());
  if (line && line->distance() > 0 && line->price() > 0) {
    timeLabel_->setText(stringWithFormat("全长%.1f公里 票价%.2f元", {line->distance(), line->price()}));
  } else {
    timeLabel_->setText(std::string());
  }
  const std::string start = line ? line->startTime().value_or(std::string()) : std::string();
  const std::string end = line ? line->endTime().value_or(std::string()) : std::string();
  const bool known = !start.empty() && !end.empty();
  startTime_->setText(known ? start : std::string(kNoTime));
  endTime_->setText(known ? end : std::string(kNoTime));
  const int32_t focus = manager_->focusStationIndex();
  if (line && focus >= 0 && size_t(focus) < line->stations().size()) {
    lineStopTableView_->scrollToRowAtIndexPath(IndexPath{0, focus}, TableViewScrollPositionMiddle, false);
  }
}

void BuslineDetailViewController::updateStyleOfCell(TableViewCell& cell, bool focus) {
  if (auto* name = dynamic_cast<Label*>(cell.contentView().viewWithTag(kNameTag))) {
    name->setTextColor(focus ? kFocusColor : kTextColor);
    name->setHighlightedTextColor(focus ? kFocusColor : kTextColor);
  }
}

int BuslineDetailViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  const auto& line = manager_->selectedBusline();
  return line ? int(line->stations().size()) : 0;
}

std::optional<double> BuslineDetailViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> BuslineDetailViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    cell->setFrame(Rect(0, 0, kScreenWidth, kRowHeight));
    GVTableView::formatCell60Background(*cell);
    auto badge = std::make_shared<ImageView>(Rect(12, 15, 30, 30));
    badge->setTag(kBadgeTag);
    auto number = headerLabel(Rect(12, 15, 30, 30), 13, Color::white(1));
    number->setTag(kNumberTag);
    number->setTextAlignment(TextAlignment::Center);
    auto name = headerLabel(Rect(54, 15, 250, 30), 16, kTextColor);
    name->setTag(kNameTag);
    cell->contentView().addSubview(badge);
    cell->contentView().addSubview(number);
    cell->contentView().addSubview(name);
  }
  const auto& line = manager_->selectedBusline();
  const Value stations = line ? line->stations() : Value::array();
  const int count = int(stations.size());
  if (auto* number = dynamic_cast<Label*>(cell->contentView().viewWithTag(kNumberTag))) {
    number->setText(stringWithFormat("%02d", {path.row + 1}));
  }
  if (auto* name = dynamic_cast<Label*>(cell->contentView().viewWithTag(kNameTag))) {
    name->setText(path.row < count ? stations[size_t(path.row)]["name"].asString() : std::string());
  }
  if (auto* badge = dynamic_cast<ImageView*>(cell->contentView().viewWithTag(kBadgeTag))) {
    const char* image = path.row == 0 ? "bg_station_num_first.png"
                        : path.row == count - 1 ? "bg_station_num_last.png"
                                                : "bg_station_num.png";
    badge->setImage(imageNamed(image));
  }
  updateStyleOfCell(*cell, path.row == manager_->focusStationIndex());
  return cell;
}

void BuslineDetailViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  GVUserActionStatistics::accumulate("I_BL_PD_CELL");
  table.deselectRowAtIndexPath(path, true);
  const int32_t old = manager_->focusStationIndex();
  if (path.row != old) {
    if (auto cell = table.cellForRowAtIndexPath(IndexPath{0, old})) updateStyleOfCell(*cell, false);
    if (auto cell = table.cellForRowAtIndexPath(path)) updateStyleOfCell(*cell, true);
    manager_->setFocusStationIndex(path.row);
  }
  GVUserActionStatistics::accumulate("I_BL_PD_DT");
  manager_->setFocusStationIndex(path.row);
  NotificationCenter::defaultCenter().post(GVSelectedBusLinePresentationChangedNoitfication,
                                           Value::dictionary({{"delay", BuslineOverlay::kPresentationDelaySeconds}}));
  returnToMap();
}

void BuslineDetailViewController::handleMapButton() {
  GVUserActionStatistics::accumulate("I_BL_MAP");
  NotificationCenter::defaultCenter().post(
      GVSelectedBusLinePresentationChangedNoitfication,
      Value::dictionary({{"presentationMode", "full"}, {"delay", BuslineOverlay::kPresentationDelaySeconds}}));
  returnToMap();
}

void BuslineDetailViewController::handleReverseButton() {
  GVUserActionStatistics::accumulate("I_BL_PD_RS");
  manager_->queryReverseBuslineInfo();
}

void BuslineDetailViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BuslineDetailViewController::returnToMap() {
  if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

bool BuslineDetailViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}
