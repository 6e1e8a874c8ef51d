#include "route/search/gv_route_edit_view_controller.hpp"

#include "core/ui/reverse_animated.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/window.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "GVRouteEditViewController";
constexpr std::string_view kSetBaseViewModeNotification = "GVSetBaseViewModeNotification";
constexpr int kPointPickerMode = 5;
constexpr double kInputBarHeight = 48;
constexpr double kButtonRowHeight = 64;

std::shared_ptr<GVFavoritePlaces>& favoritePlaces() {
  static NeverDestroyed<std::shared_ptr<GVFavoritePlaces>> places;
  return *places;
}

GVRouteEditViewController::VoiceInputPresenter& voiceInputPresenter() {
  static NeverDestroyed<GVRouteEditViewController::VoiceInputPresenter> presenter;
  return *presenter;
}

bool onlySpaces(const std::string& text) { return trimWhitespaceAndNewlines(text).empty(); }

}  // namespace

NavigationController* routeScreenNavigation(ViewController& screen) {
  if (NavigationController* own = screen.navigationController()) return own;
  Window* window = Application::sharedApplication().keyWindow();
  return window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

GVRouteEditViewController::~GVRouteEditViewController() {
  RunLoop::main().cancelPerforms(this);
  if (choiceList_) choiceList_->setDelegate(nullptr);
}

void GVRouteEditViewController::setFavoritePlaces(std::shared_ptr<GVFavoritePlaces> places) {
  favoritePlaces() = std::move(places);
}

void GVRouteEditViewController::setVoiceInputPresenter(VoiceInputPresenter presenter) {
  voiceInputPresenter() = std::move(presenter);
}

void GVRouteEditViewController::setIsFromTaxi(bool taxi) {
  isFromTaxi_ = taxi;
  RouteSearchHistoryManager::defaultManager().setIsUseTaxiHistory(taxi);
}

std::string GVRouteEditViewController::routePointSearchType() {
  const auto mode = UserDefaults::standard().stringForKey("CalculateRouteMode");
  if (mode == "Car") return "carnav";
  if (!mode || *mode == "Bus") return "bus";
  return "walk";
}

void GVRouteEditViewController::setIsFromStartPoint(bool start) {
  isFromStartPoint_ = start;
  view();  // loads the page
  if (textField_) textField_->setPlaceholder(start ? "输入起点" : "输入终点");
  filter(std::string());
}

void GVRouteEditViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weakController = weak_from_this();
  auto weakSelf = [weakController] { return std::static_pointer_cast<GVRouteEditViewController>(weakController.lock()); };
  auto self = std::static_pointer_cast<GVRouteEditViewController>(shared_from_this());
  routePointSearch_->setDelegate(self);

  // The list lies under the input bar and the button row (index 0: at the back).
  const double listTop = buttonsVisible_ ? kInputBarHeight + kButtonRowHeight : kInputBarHeight;
  auto table = std::make_shared<TableView>(Rect(0, listTop, width, root.bounds().height() - listTop));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  table->setDataSource(self);
  table->setDelegate(self);
  root.insertSubview(table, 0);
  suggestTable_ = table.get();

  auto bar = std::make_shared<View>(Rect(0, 0, width, kInputBarHeight));
  bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  bar->setBackgroundColor(Color::rgb255(250, 250, 250));
  auto back = Button::buttonWithType(ButtonType::Custom);
  back->setFrame(Rect(4, 6, 56, 36));
  back->setTitle("返回", ControlStateNormal);
  back->setTitleColor(Color::white(0.4), ControlStateNormal);
  back->titleLabel().setFont(Font::systemFont(14));
  back->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto page = weakSelf()) page->handleCancelButton();
  });
  bar->addSubview(back);
  auto field = std::make_shared<TextField>(Rect(64, 8, width - 72, 32));
  field->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  field->setBackgroundColor(Color::white(1));
  field->setFont(Font::systemFont(16));
  field->setDelegate(self);
  field->addTarget(this, ControlEventEditingChanged, [weakSelf](Control&, const Event*) {
    if (auto page = weakSelf()) page->textFieldDidChange();
  });
  bar->addSubview(field);
  textField_ = field.get();
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator->setFrame(Rect(width - 36, 14, 20, 20));
  indicator->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  indicator->setHidesWhenStopped(true);
  bar->addSubview(indicator);
  activityIndicator_ = indicator.get();
  root.addSubview(bar);

  auto row = std::make_shared<View>(Rect(0, kInputBarHeight, width, kButtonRowHeight));
  row->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  row->setBackgroundColor(Color::white(1));
  const char* titles[] = {"收藏的点", "地图选点", "语音输入"};
  for (int i = 0; i < 3; ++i) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(i * width / 3, 0, width / 3, kButtonRowHeight));
    button->setTitle(titles[i], ControlStateNormal);
    button->setTitleColor(Color::rgb255(46, 123, 228), ControlStateNormal);
    button->titleLabel().setFont(Font::systemFont(15));
    if (auto normal = imageNamed("button_style1_left_normal.png")) button->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
    if (auto press = imageNamed("button_style1_left_press.png")) button->setBackgroundImage(press->stretchableImage(4, 0), ControlStateHighlighted);
    button->addTarget(this, ControlEventTouchUpInside, [weakSelf, i](Control&, const Event*) {
      auto page = weakSelf();
      if (!page) return;
      if (i == 0) {
        page->handleFavoriteClick();
      } else if (i == 1) {
        page->handleMapPoint();
      } else {
        page->handleVoiceInput();
      }
    });
    row->addSubview(button);
  }
  row->setHidden(!buttonsVisible_ || isFromTaxi_);
  root.addSubview(row);
  btnsCell_ = row.get();
}

void GVRouteEditViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  filter(std::string());
  if (!cacheString_.empty() && cacheString_ != GVPointInfo::kCurrentLocationName) {
    if (textField_) textField_->setText(cacheString_);
    RunLoop::main().cancelPerforms(this);
    std::weak_ptr<ViewController> weak = weak_from_this();
    const std::string text = cacheString_;
    RunLoop::main().performAfterDelay(this, kCachedFilterDelaySeconds, [weak, text] {
      if (auto page = std::static_pointer_cast<GVRouteEditViewController>(weak.lock())) page->filter(text);
    });
  }
  if (textField_) textField_->becomeFirstResponder();
}

void GVRouteEditViewController::doEnterAnimation(ViewController& caller) {
  NavigationController* navigation = routeScreenNavigation(caller);
  if (!navigation) return;
  auto self = shared_from_this();
  View::transitionWithView(*navigation->view(), 0.2, AnimationOptionTransitionCrossDissolve,
                           [&] { navigation->pushViewController(self, false); });
}

void GVRouteEditViewController::doExitAnimation(ViewController& caller) {
  NavigationController* navigation = routeScreenNavigation(*this);
  if (!navigation) return;
  auto keep = shared_from_this();
  View::transitionWithView(*navigation->view(), 0.2, AnimationOptionTransitionCrossDissolve, [&] {
    auto stack = navigation->viewControllers();
    if (!stack.empty() && stack.back() == keep) {
      navigation->popViewControllerAnimated(false);
    } else {
      std::erase(stack, keep);
      navigation->setViewControllers(stack, false);
    }
  });
}

void GVRouteEditViewController::filter(const std::string& text) {
  suggestions_.clear();
  const auto& history = RouteSearchHistoryManager::defaultManager();
  if (text.empty() && isFromStartPoint_ && !isFromTaxi_) suggestions_.push_back(GVPointInfo::currentLocation());
  const auto& records = history.isUseTaxiHistory() ? history.taxiHistoryArray() : history.routeHistoryArray();
  for (const auto& record : records) {
    if (text.empty() || record->name().find(text) != std::string::npos) suggestions_.push_back(record);
  }
  if (suggestTable_) suggestTable_->reloadData();
}

void GVRouteEditViewController::textFieldDidChange() {
  const std::string text = textField_ ? textField_->text() : std::string();
  RunLoop::main().cancelPerforms(this);
  std::weak_ptr<ViewController> weak = weak_from_this();
  RunLoop::main().performAfterDelay(this, kFilterDelaySeconds, [weak, text] {
    if (auto page = std::static_pointer_cast<GVRouteEditViewController>(weak.lock())) page->filter(text);
  });
}

bool GVRouteEditViewController::textFieldShouldReturn(TextField& field) {
  const std::string text = field.text();
  if (onlySpaces(text)) return true;
  if (isFromTaxi_) {
    field.resignFirstResponder();
    finish(std::make_shared<GVPointInfo>(text, _ZGMapPoint{}), false);
    return true;
  }
  count("I_R_S_S_C", "I_R_E_S_C");
  field.resignFirstResponder();
  if (activityIndicator_) activityIndicator_->startAnimating();
  if (text == GVPointInfo::kCurrentLocationName) {
    finish(GVPointInfo::currentLocation(), true);
    return true;
  }
  routePointSearch_->search(text, std::nullopt, "bus", false);
  return true;
}

void GVRouteEditViewController::selectSuggestion(const std::shared_ptr<GVPointInfo>& item) {
  if (!item) return;
  if (isFromTaxi_) return finish(item, true);
  const bool isKeyword = dynamic_cast<RouteSearchKeyword*>(item.get()) != nullptr;
  if (item->name() == GVPointInfo::kCurrentLocationName && (isKeyword || item->mapPoint() == _ZGMapPoint{})) {
    GVUserActionStatistics::accumulate("I_R_M_L_C");
    return finish(GVPointInfo::currentLocation(), false);
  }
  if (item->mapPoint() != _ZGMapPoint{}) {
    count("I_R_S_H_C", "I_R_E_H_C");
    return finish(item, true);
  }
  // A name without a position: look it up.
  if (textField_) {
    textField_->setText(item->name());
    textField_->resignFirstResponder();
  }
  if (activityIndicator_) activityIndicator_->startAnimating();
  routePointSearch_->search(item->name(), std::nullopt, routePointSearchType(), false);
}

void GVRouteEditViewController::finish(const std::shared_ptr<GVPointInfo>& point, bool toSave) {
  auto keep = shared_from_this();
  if (activityIndicator_) activityIndicator_->stopAnimating();
  if (auto d = delegate_.lock()) d->editViewControllerDidFinishedEdit(*this, point, toSave);
}

void GVRouteEditViewController::handleCancelButton() {
  count("I_R_S_C_C", "I_R_E_C_C");
  auto keep = shared_from_this();
  routePointSearch_->cancel();
  if (auto d = delegate_.lock()) d->editViewControllerDidCancel(*this);
}

void GVRouteEditViewController::handleVoiceInput() {
  count("I_R_S_V_C", "I_R_E_V_C");
  if (textField_) {
    textField_->becomeFirstResponder();
    textField_->resignFirstResponder();
  }
  if (!voiceInputPresenter()) {
    log(LogLevel::Info, kLogTag, "voice input is not in this build");
    return;
  }
  if (const auto page = view()) voiceInputPresenter()(*this, *page);
}

void GVRouteEditViewController::audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) {
  // A pending filter of the typed text would replace the recognised rows.
  RunLoop::main().cancelPerforms(this);
  if (results.empty()) return;
  if (textField_) textField_->setText(results.front()->name());
  suggestions_ = results;
  if (suggestTable_) suggestTable_->reloadData();
}

void GVRouteEditViewController::handleFavoriteClick() {
  count("I_R_S_F_C", "I_R_E_F_C");
  if (!favoritePlaces()) {
    log(LogLevel::Info, kLogTag, "the favourites picker is not in this build");
    return;
  }
  NavigationController* navigation = routeScreenNavigation(*this);
  if (!navigation) return;
  auto picker = std::make_shared<GVFavoriteDotController>(favoritePlaces());
  picker->setDelegate(std::static_pointer_cast<GVRouteEditViewController>(shared_from_this()));
  navigation->pushViewController(picker, true);
}

void GVRouteEditViewController::onSelectItem(const std::shared_ptr<GVPointInfo>& point) {
  if (point) finish(point, false);
}

void GVRouteEditViewController::handleMapPoint() {
  count("I_R_S_M_C", "I_R_E_M_C");
  NavigationController* navigation = routeScreenNavigation(*this);
  if (!navigation || navigation->viewControllers().empty()) return;
  if (textField_) textField_->resignFirstResponder();
  NotificationCenter::defaultCenter().post(kSetBaseViewModeNotification, Value(kPointPickerMode));
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
}

void GVRouteEditViewController::count(std::string_view startKey, std::string_view endKey) const {
  GVUserActionStatistics::accumulate(isFromStartPoint_ ? startKey : endKey);
}

int GVRouteEditViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(suggestions_.size());
}

std::shared_ptr<TableViewCell> GVRouteEditViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                          const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier("SuggestionCell");
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "SuggestionCell");
    cell->setFrame(Rect(0, 0, table.bounds().width(), 60));
    auto icon = std::make_shared<ImageView>(Rect(12, 20, 20, 20));
    icon->setTag(101);
    auto name = std::make_shared<Label>(Rect(44, 10, table.bounds().width() - 56, 22));
    name->setTag(102);
    name->setFont(Font::systemFont(16));
    auto addr = std::make_shared<Label>(Rect(44, 34, table.bounds().width() - 56, 18));
    addr->setTag(103);
    addr->setFont(Font::systemFont(12));
    addr->setTextColor(Color::rgb255(153, 153, 153));
    for (auto v : std::initializer_list<std::shared_ptr<View>>{icon, name, addr}) cell->contentView().addSubview(v);
    GVTableView::formatCell60Background(*cell);
  }
  if (path.row < 0 || path.row >= static_cast<int>(suggestions_.size())) return cell;
  const auto& item = suggestions_[static_cast<size_t>(path.row)];
  const bool mine = dynamic_cast<RouteSearchKeyword*>(item.get()) == nullptr;
  if (auto* icon = dynamic_cast<ImageView*>(cell->viewWithTag(101))) {
    icon->setImage(imageNamed(mine ? "icon_inputlist_location.png" : "icon_inputlist_history.png"));
  }
  if (auto* name = dynamic_cast<Label*>(cell->viewWithTag(102))) {
    name->setText(item->name());
    name->setFrame(Rect(name->frame().x(), item->addr().empty() ? 17 : 10, name->frame().width(), name->frame().height()));
  }
  if (auto* addr = dynamic_cast<Label*>(cell->viewWithTag(103))) addr->setText(item->addr());
  return cell;
}

void GVRouteEditViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(suggestions_.size())) return;
  const auto item = suggestions_[static_cast<size_t>(path.row)];
  selectSuggestion(item);
}

void GVRouteEditViewController::scrollViewWillBeginDragging(ScrollView&) {
  if (textField_) textField_->resignFirstResponder();
}

void GVRouteEditViewController::showAlert(const std::string& message) {
  alert_ = std::make_shared<AlertView>(std::string(), message, std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  alert_->show();
}

void GVRouteEditViewController::showChoices(std::vector<GVTableAlertRecord> records) {
  View& root = *view();
  if (choiceList_) choiceList_->setDelegate(nullptr);
  choiceList_ = GVTableAlertView::create(Rect(20, 40, root.bounds().width() - 40, root.bounds().height() - 80));
  choiceList_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  choiceList_->setRecords(std::move(records));
  choiceList_->setDelegate(std::static_pointer_cast<GVRouteEditViewController>(shared_from_this()));
  choiceList_->showInView(root);
}

void GVRouteEditViewController::routePointSearchDidFindPoints(GVRoutePointSearch&,
                                                              const std::vector<std::shared_ptr<GVPointInfo>>& points) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  if (points.empty()) return showAlert(kNotFoundMessage);
  if (textField_) textField_->resignFirstResponder();
  std::vector<GVTableAlertRecord> records(points.begin(), points.end());
  showChoices(std::move(records));
}

void GVRouteEditViewController::routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch&,
                                                                         const std::vector<Value>& cities) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  if (cities.empty()) return showAlert(kNotFoundMessage);
  std::vector<GVTableAlertRecord> records(cities.begin(), cities.end());
  showChoices(std::move(records));
}

void GVRouteEditViewController::routePointSearchDidFailWithError(GVRoutePointSearch&, const std::optional<Error>&) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  showAlert(kFailedMessage);
}

void GVRouteEditViewController::tableAlertViewDidSelectItem(GVTableAlertView&, const GVTableAlertRecord& record) {
  if (const auto* point = std::get_if<std::shared_ptr<GVPointInfo>>(&record)) {
    if (*point) finish(*point, true);
    return;
  }
  const Value& entry = std::get<Value>(record);
  std::optional<std::string> city;
  if (entry.isDictionary()) city = entry["cname"].asString();
  if (entry.isString()) city = entry.asString();
  if (!city) return;
  if (activityIndicator_) activityIndicator_->startAnimating();
  routePointSearch_->search(textField_ ? textField_->text() : std::string(), city, routePointSearchType(), true);
}

void GVRouteEditViewController::tableAlertViewDidCancel(GVTableAlertView&) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
}
