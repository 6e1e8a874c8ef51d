/*
 * Lets the user name one end of a route and hands the chosen point to the delegate through finish.
 * Typing feeds the suggestion list after a delay; a suggestion, the return key, the taxi bar's
 * confirm button, the favourites picker or a row of the choice list can end the edit. In route
 * mode a name without a position goes through routePointSearch_ first, whose answer leads to an
 * alert or a choice list, and a city picked there starts another search. Taxi mode skips that
 * search and accepts plain text.
 */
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
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/point_info_from_json_poi_info.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/qbk_button.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "GVRouteEditViewController";
constexpr int kPointPickerMode = 5;
constexpr double kEmptyAddressToastSeconds = 1.0;

// One holder for the whole program, built on first use and null until setFavoritePlaces fills it.
// It is returned by reference so that the setter can assign through it.
std::shared_ptr<GVFavoritePlaces>& favoritePlaces() {
  static NeverDestroyed<std::shared_ptr<GVFavoritePlaces>> places;
  return *places;
}

GVRouteEditViewController::VoiceInputPresenter& voiceInputPresenter() {
  static NeverDestroyed<GVRouteEditViewController::VoiceInputPresenter> presenter;
  return *presenter;
}

bool onlySpaces(const std::string& text) { return trimWhitespaceAndNewlines(text).empty(); }

// The route history, or the taxi address history while the history manager is switched to it.
std::vector<std::shared_ptr<GVPointInfo>> routeEditHistoryRows() {
  // The switch is read anew on each call, so a list made earlier follows a later setIsFromTaxi.
  // The result is a vector of its own, which later additions to the history do not touch.
  const auto& history = RouteSearchHistoryManager::defaultManager();
  const auto& records = history.isUseTaxiHistory() ? history.taxiHistoryArray() : history.routeHistoryArray();
  return {records.begin(), records.end()};
}

}  // namespace

// Prefers the controller the screen sits in; a screen outside a navigation stack falls back to the
// key window's root, if that is a navigation controller. Callers must expect null.
NavigationController* routeScreenNavigation(ViewController& screen) {
  if (NavigationController* own = screen.navigationController()) return own;
  Window* window = Application::sharedApplication().keyWindow();
  return window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

GVRouteEditViewController::~GVRouteEditViewController() {
  // A filter may still be waiting with the list's address as its key, and the list may outlive the
  // page if others hold it, so both links are cut here.
  if (suggestViewController_) {
    RunLoop::main().cancelPerforms(suggestViewController_.get());
    suggestViewController_->setDelegate({});
  }
  if (choiceList_) choiceList_->setDelegate(nullptr);
}

void GVRouteEditViewController::setFavoritePlaces(std::shared_ptr<GVFavoritePlaces> places) {
  favoritePlaces() = std::move(places);
}

void GVRouteEditViewController::setVoiceInputPresenter(VoiceInputPresenter presenter) {
  voiceInputPresenter() = std::move(presenter);
}

// Sets two flags: the page's own decides which bar shows and how text is accepted, the shared
// manager's decides which history routeEditHistoryRows reads.
void GVRouteEditViewController::setIsFromTaxi(bool taxi) {
  isFromTaxi_ = taxi;
  RouteSearchHistoryManager::defaultManager().setIsUseTaxiHistory(taxi);
}

std::string GVRouteEditViewController::routePointSearchType() {
  // The setting may be missing: an empty optional is unequal to "Car" and then counts as bus. A
  // stored value other than Car and Bus means walk.
  const auto mode = UserDefaults::standard().stringForKey(kCalculateRouteModeKey);
  if (mode == "Car") return "carnav";
  if (!mode || *mode == "Bus") return "bus";
  return "walk";
}

// Sizes the button from its background image plus 14 points, the font size, for each character
// after the first: a two-character title on a 46-point image gives 60. Without an image the size
// starts from 0. The centre is set so that the left edge lies 3 points in.
void GVRouteEditViewController::buttonWithImagePrefix(std::string_view prefix, const std::string& title, Button& button) {
  const auto [normal, pressed] = GVNavigationBar::barButtonBackgrounds(prefix);
  const Size imageSize = normal ? normal->size() : Size{};
  const size_t length = utf16Length(title);
  const double width = imageSize.width + (length > 0 ? 14.0 * static_cast<double>(length - 1) : 0.0);
  button.setBackgroundImage(normal, ControlStateNormal);
  button.setBackgroundImage(pressed, ControlStateHighlighted);
  button.setTitle(title, ControlStateNormal);
  button.titleLabel().setFont(Font::systemFont(14));
  button.setTitleColor(Color::white(0.4), ControlStateNormal);
  button.setTitleColor(Color::white(0.4, 0.5), ControlStateDisabled);
  button.setFrame(Rect(0, 0, width, imageSize.height));
  button.setCenter(Point{width / 2 + 3, kInputBarHeight / 2});
  button.setAutoresizingMask(ViewAutoresizingFlexibleRightMargin);
}

// Builds a new suggestion list for the chosen end. Taxi mode and the visibility of the button row
// must be settled before, since the view loads in here at the latest and viewDidLoad reads both.
void GVRouteEditViewController::setIsFromStartPoint(bool start) {
  suggestViewController_ = std::make_shared<SuggestViewController>();
  suggestViewController_->setDelegate(std::static_pointer_cast<GVRouteEditViewController>(shared_from_this()));
  suggestViewController_->dataSource().setRouteHistorySource(routeEditHistoryRows);
  // Asking for the page's view loads the page.
  placeSuggestions(buttonsVisible_ ? kInputBarHeight + kButtonRowHeight : kInputBarHeight);
  suggestViewController_->setAddFavoriteToSource(true);
  suggestViewController_->setIsUserLocationShow(start);
  suggestViewController_->setIsPOIHistoryShow(false);
  suggestViewController_->setIsRouteHistoryShow(true);
  suggestViewController_->setIsClearCellShow(false);
  isFromStartPoint_ = start;
  for (TextField* field : {textField_, taxiField_}) {
    if (field) field->setPlaceholder(start ? "输入起点" : "输入终点");
  }
  // Index 0 puts the list behind the bars and the button row; textFieldDidChange brings it forward
  // once there is text.
  view()->insertSubview(suggestViewController_->view(), 0);
  suggestViewController_->filter(std::nullopt);
}

void GVRouteEditViewController::placeSuggestions(double top) {
  const Rect page = view()->bounds();
  auto list = suggestViewController_->view();
  list->setFrame(Rect(0, top, page.width(), page.height() - top));
  list->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
}

void GVRouteEditViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  routePointSearch_->setDelegate(std::static_pointer_cast<GVRouteEditViewController>(shared_from_this()));
  buildInputBars(root);
  buildButtonRow(root);
  if (auto shadow = imageNamed("titlebar_shadow_bg.png")) {
    auto bar = std::make_shared<ImageView>(Rect(0, kInputBarHeight, root.bounds().width(), shadow->size().height));
    bar->setImage(shadow->stretchableImage(1, 0));
    bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    bar->setUserInteractionEnabled(false);
    root.addSubview(bar);
    shadowBar_ = bar.get();
  }
  // Both bars are built in either mode, so both field pointers are set from here on and only the
  // visibility differs.
  if (isFromTaxi_) {
    routeInputView_->setHidden(true);
    confirmBtn_->setEnabled(!taxiField_->text().empty());
  } else {
    taxiInputView_->setHidden(true);
  }
  if (!buttonsVisible_) btnsCell_->setHidden(true);
}

// The route bar (back, field, busy indicator) and the taxi bar (back, field, confirm); the mode
// hides the other one.
void GVRouteEditViewController::buildInputBars(View& root) {
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weakController = weak_from_this();
  // The page owns the controls and their handlers with them, so a strong pointer would form a
  // cycle. A handler that runs after the page is gone does nothing.
  auto weakSelf = [weakController] { return std::static_pointer_cast<GVRouteEditViewController>(weakController.lock()); };
  auto self = std::static_pointer_cast<GVRouteEditViewController>(shared_from_this());
  auto makeField = [&](Rect frame) {
    auto field = std::make_shared<TextField>(frame);
    field->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    field->setBackgroundColor(Color::white(1));
    field->setFont(Font::systemFont(16));
    field->setPlaceholder(placeholder_);
    field->setDelegate(self);
    field->addTarget(this, ControlEventEditingChanged, [weakSelf](Control&, const Event*) {
      if (auto page = weakSelf()) page->textFieldDidChange();
    });
    return field;
  };
  auto cancel = [weakSelf](Control&, const Event*) {
    if (auto page = weakSelf()) page->handleCancelButton();
  };

  auto routeBar = std::make_shared<View>(Rect(0, 0, width, kInputBarHeight));
  routeBar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  routeBar->setBackgroundColor(Color::rgb255(250, 250, 250));
  auto back = Button::buttonWithType(ButtonType::Custom);
  back->setFrame(Rect(4, 6, 56, 36));
  back->setTitle("返回", ControlStateNormal);
  back->setTitleColor(Color::white(0.4), ControlStateNormal);
  back->titleLabel().setFont(Font::systemFont(14));
  back->addTarget(this, ControlEventTouchUpInside, cancel);
  routeBar->addSubview(back);
  auto field = makeField(Rect(64, 8, width - 72, 32));
  routeBar->addSubview(field);
  textField_ = field.get();
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  // Lies over the right end of the field, on top because it is added later: at width 320 the field
  // spans 64 to 312 and the indicator 284 to 304.
  indicator->setFrame(Rect(width - 36, 14, 20, 20));
  indicator->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  indicator->setHidesWhenStopped(true);
  routeBar->addSubview(indicator);
  activityIndicator_ = indicator.get();
  root.addSubview(routeBar);
  routeInputView_ = routeBar.get();

  auto taxiBar = std::make_shared<View>(Rect(0, 0, width, kInputBarHeight));
  taxiBar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  taxiBar->setBackgroundColor(Color::rgb255(250, 250, 250));
  auto taxiBack = Button::buttonWithType(ButtonType::Custom);
  buttonWithImagePrefix("title_button_back", "返回", *taxiBack);
  taxiBack->addTarget(this, ControlEventTouchUpInside, cancel);
  taxiBar->addSubview(taxiBack);
  auto confirm = Button::buttonWithType(ButtonType::Custom);
  buttonWithImagePrefix("title_button", "确定", *confirm);
  // Overrides the left-hand centre and the margin set by buttonWithImagePrefix, leaving 3 points
  // to the right edge.
  confirm->setCenter(Point{width - confirm->bounds().width() / 2 - 3, kInputBarHeight / 2});
  confirm->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  confirm->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto page = weakSelf()) page->handleConfirmButton();
  });
  taxiBar->addSubview(confirm);
  // The field takes what the two buttons leave, with a gap of 6 points on each side: with 60-point
  // buttons at width 320 it runs from 69 to 251.
  const double fieldLeft = taxiBack->frame().maxX() + 6;
  auto taxiField = makeField(Rect(fieldLeft, 8, confirm->frame().x() - 6 - fieldLeft, 32));
  taxiBar->addSubview(taxiField);
  root.addSubview(taxiBar);
  taxiInputView_ = taxiBar.get();
  taxiBack_ = taxiBack.get();
  taxiField_ = taxiField.get();
  confirmBtn_ = confirm.get();
}

void GVRouteEditViewController::buildButtonRow(View& root) {
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weakController = weak_from_this();
  auto weakSelf = [weakController] { return std::static_pointer_cast<GVRouteEditViewController>(weakController.lock()); };
  auto row = std::make_shared<View>(Rect(0, kInputBarHeight, width, kButtonRowHeight));
  row->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  row->setBackgroundColor(Color::white(1));
  const char* titles[] = {"收藏的点", "地图选点", "语音输入"};
  for (int i = 0; i < 3; ++i) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // width is a double, so the division keeps fractions: at width 320 the buttons start at 0,
    // about 106.7 and about 213.3.
    button->setFrame(Rect(i * width / 3, 0, width / 3, kButtonRowHeight));
    button->setTitle(titles[i], ControlStateNormal);
    button->setTitleColor(Color::rgb255(46, 123, 228), ControlStateNormal);
    button->titleLabel().setFont(Font::systemFont(15));
    if (auto normal = imageNamed("button_style1_left_normal.png")) button->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
    if (auto press = imageNamed("button_style1_left_press.png")) button->setBackgroundImage(press->stretchableImage(4, 0), ControlStateHighlighted);
    QBKButton::makeImageTitleAdjust(*button);
    // The index is captured by value and picks the action, so the branches must stay in the order
    // of titles.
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
  root.addSubview(row);
  btnsCell_ = row.get();
}

void GVRouteEditViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (!suggestViewController_) return;
  // First shows the list for no text, then queues the filter for a cached text. A cached name of
  // the current location is skipped and leaves the field as it is.
  suggestViewController_->filter(std::nullopt);
  if (!cacheString_.empty() && cacheString_ != GVPointInfo::kCurrentLocationName) {
    if (TextField* field = currentField()) field->setText(cacheString_);
    filterAfterDelay(cacheString_, kCachedFilterDelaySeconds);
  }
  if (TextField* field = currentField()) field->becomeFirstResponder();
}

void GVRouteEditViewController::doEnterAnimation(ViewController& caller) {
  NavigationController* navigation = routeScreenNavigation(caller);
  if (!navigation) return;
  auto self = shared_from_this();
  // The push itself is not animated because the cross-dissolve is the animation. The block
  // captures locals by reference and so must run before transitionWithView returns.
  View::transitionWithView(*navigation->view(), 0.2, AnimationOptionTransitionCrossDissolve,
                           [&] { navigation->pushViewController(self, false); });
}

// Takes the page out wherever it stands in the stack: on top it is popped, otherwise it is erased
// from a copy of the stack, which is then set back, so A, page, B becomes A, B.
void GVRouteEditViewController::doExitAnimation(ViewController& caller) {
  NavigationController* navigation = routeScreenNavigation(*this);
  if (!navigation) return;
  // The stack may hold the last reference, and this keeps the page alive through its own removal.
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

// A newer change cancels the filter still pending.
void GVRouteEditViewController::filterAfterDelay(std::optional<std::string> text, double delaySeconds) {
  if (!suggestViewController_) return;
  // The list's address is the key for cancelling; the destructor and audioRecognizeFinished cancel
  // by the same key. The queued block holds the list weakly, so a list released meanwhile is not
  // filtered.
  SuggestViewController* list = suggestViewController_.get();
  RunLoop::main().cancelPerforms(list);
  std::weak_ptr<SuggestViewController> weakList = suggestViewController_;
  RunLoop::main().performAfterDelay(list, delaySeconds, [weakList, text = std::move(text)] {
    if (auto target = weakList.lock()) target->filter(text);
  });
}

// Besides queueing the filter it decides whether the list covers the button row. A first letter
// moves the list up to the input bar and in front of the row; further letters find buttonsCovered_
// set and move nothing; clearing the field puts the list back below the row if the row is in use.
void GVRouteEditViewController::textFieldDidChange() {
  TextField* field = currentField();
  const std::string text = field ? field->text() : std::string();
  filterAfterDelay(text, kFilterDelaySeconds);
  if (isFromTaxi_ && confirmBtn_) confirmBtn_->setEnabled(!onlySpaces(text));
  if (!suggestViewController_) return;
  View& root = *view();
  if (text.empty() && buttonsVisible_) {
    placeSuggestions(kInputBarHeight + kButtonRowHeight);
    buttonsCovered_ = false;
    if (shadowBar_) root.bringSubviewToFront(shadowBar_);
  } else if (!text.empty() && !buttonsCovered_) {
    placeSuggestions(kInputBarHeight);
    root.bringSubviewToFront(suggestViewController_->view().get());
    buttonsCovered_ = true;
    // Comes after the list is raised, which would otherwise hide the shadow.
    if (shadowBar_) root.bringSubviewToFront(shadowBar_);
  }
}

// Only spaces start nothing. In taxi mode the text itself becomes the point, with a default map
// point in place of a position. Otherwise the text is looked up, except the current location's
// name, which needs no search.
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
  // Stopped again in finish and in each of the three search callbacks.
  if (&field == textField_ && activityIndicator_) activityIndicator_->startAnimating();
  if (text == GVPointInfo::kCurrentLocationName) {
    finish(GVPointInfo::currentLocation(), true);
    return true;
  }
  routePointSearch_->search(text, std::nullopt, "bus", false);
  return true;
}

// Taxi mode takes the row as it is. Otherwise the tests run from the most to the least complete
// item: a point with a position ends the edit at once, then a place, then the current location
// from the history. What is left is treated as a bare name, so a history row whose map point is
// still the default one goes to searchPoint.
void GVRouteEditViewController::suggestViewControllerDidSelectItem(SuggestViewController&, const SuggestItem& item) {
  if (isFromTaxi_) return finish(item.isPlace() ? pointInfoFromJsonPOIInfo(item.place) : item.point, true);
  if (item.point && item.point->mapPoint() != _ZGMapPoint{}) {
    count("I_R_S_H_C", "I_R_E_H_C");
    return finish(item.point, true);
  }
  if (item.isPlace()) return finish(pointInfoFromJsonPOIInfo(item.place), true);
  if (item.kind == SuggestItemKind::RouteHistory && item.name() == GVPointInfo::kCurrentLocationName) {
    GVUserActionStatistics::accumulate("I_R_M_L_C");
    return finish(GVPointInfo::currentLocation(), false);
  }
  // A name without a position: look it up.
  if (!textField_) return;
  textField_->setText(item.name());
  textField_->resignFirstResponder();
  searchPoint(textField_->text(), std::nullopt, routePointSearchType(), false);
}

// Puts a suggested word in the field without choosing it, then runs textFieldDidChange by hand so
// that the filter and the layout follow the new text. An index without a word clears the field.
void GVRouteEditViewController::suggestViewControllerUpTextAtIndex(SuggestViewController& list, int index) {
  TextField* field = currentField();
  if (!field) return;
  field->setText(list.wordAtIndex(index).value_or(std::string()));
  field->becomeFirstResponder();
  textFieldDidChange();
  GVUserActionStatistics::accumulate("I_S_I_SG_U");
}

void GVRouteEditViewController::suggestViewControllerWillBeginDragging(SuggestViewController&) {
  for (TextField* field : {textField_, taxiField_}) {
    if (field) field->resignFirstResponder();
  }
}

void GVRouteEditViewController::searchPoint(const std::string& text, std::optional<std::string> city,
                                            const std::string& type, bool onlyInCity) {
  if (activityIndicator_) activityIndicator_->startAnimating();
  routePointSearch_->search(text, std::move(city), type, onlyInCity);
}

// Common end of the edits that yield a point. The delegate may take the page off the stack and
// drop its last reference, so keep holds it until the call returns.
void GVRouteEditViewController::finish(const std::shared_ptr<GVPointInfo>& point, bool toSave) {
  auto keep = shared_from_this();
  if (activityIndicator_) activityIndicator_->stopAnimating();
  if (auto d = delegate_.lock()) d->editViewControllerDidFinishedEdit(*this, point, toSave);
}

void GVRouteEditViewController::handleCancelButton() {
  count("I_R_S_C_C", "I_R_E_C_C");
  auto keep = shared_from_this();
  // Cancelled before the delegate hears of it, as the page no longer wants an answer once it is
  // left.
  routePointSearch_->cancel();
  if (auto d = delegate_.lock()) d->editViewControllerDidCancel(*this);
}

// The text is used as typed, with a default map point; an empty field gives a toast instead of
// ending the edit.
void GVRouteEditViewController::handleConfirmButton() {
  const std::string text = taxiField_ ? taxiField_->text() : std::string();
  if (text.empty()) {
    GVToastView::toastViewWithText(kEmptyAddressToast)->showInView(*view(), kEmptyAddressToastSeconds);
    return;
  }
  taxiField_->resignFirstResponder();
  finish(std::make_shared<GVPointInfo>(text, _ZGMapPoint{}), true);
}

void GVRouteEditViewController::handleVoiceInput() {
  count("I_R_S_V_C", "I_R_E_V_C");
  suggestViewControllerWillBeginDragging(*suggestViewController_);
  if (!voiceInputPresenter()) {
    log(LogLevel::Info, kLogTag, "voice input is not in this build");
    return;
  }
  if (const auto page = view()) voiceInputPresenter()(*this, *page);
}

// Replaces the suggestions with the recognised points. No results give an empty list and leave the
// field's text as it was.
void GVRouteEditViewController::audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) {
  if (!suggestViewController_) return;
  // A cloud answer still under way could likewise overwrite the rows set below.
  suggestViewController_->cancelCloudRequest();
  // A filter still pending from typing would replace the recognised rows.
  RunLoop::main().cancelPerforms(suggestViewController_.get());
  if (!results.empty() && textField_) textField_->setText(results.front()->name());
  std::vector<SuggestItem> rows;
  for (const auto& point : results) rows.push_back(SuggestItem::of(SuggestItemKind::Online, point));
  suggestViewController_->setMatch(std::move(rows));
}

// Without places from setFavoritePlaces the tap is counted and logged, nothing more. Otherwise the
// page becomes the picker's delegate and the choice returns through onSelectItem.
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
  handlePickerButton();
}

void GVRouteEditViewController::handlePickerButton() {
  NavigationController* navigation = routeScreenNavigation(*this);
  // Checked before the focus is dropped and the notification goes out, so a page without a stack
  // changes nothing.
  if (!navigation || navigation->viewControllers().empty()) return;
  if (textField_) textField_->resignFirstResponder();
  NotificationCenter::defaultCenter().post(GVSetBaseViewModeNotification, Value(kPointPickerMode));
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
}

void GVRouteEditViewController::count(std::string_view startKey, std::string_view endKey) const {
  GVUserActionStatistics::accumulate(isFromStartPoint_ ? startKey : endKey);
}

void GVRouteEditViewController::showAlert(const std::string& message) {
  // Held in a member so that the alert lives on after this method; with no delegate the page is
  // not told when it closes.
  alert_ = std::make_shared<AlertView>(std::string(), message, std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  alert_->show();
}
void GVRouteEditViewController::showChoices(std::vector<GVTableAlertRecord> records) {
  View& root = *view();
  // An earlier list stops reporting to the page before its pointer is overwritten.
  if (choiceList_) choiceList_->setDelegate(nullptr);
  choiceList_ = GVTableAlertView::create(Rect(20, 40, root.bounds().width() - 40, root.bounds().height() - 80));
  choiceList_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  choiceList_->setRecords(std::move(records));
  choiceList_->setDelegate(std::static_pointer_cast<GVRouteEditViewController>(shared_from_this()));
  choiceList_->showInView(root);
}

// Even a single hit is shown as a choice, so the edit ends only when the user picks a row and
// tableAlertViewDidSelectItem runs.
void GVRouteEditViewController::routePointSearchDidFindPoints(GVRoutePointSearch&,
                                                              const std::vector<std::shared_ptr<GVPointInfo>>& points) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
  if (points.empty()) return showAlert(kNotFoundMessage);
  if (textField_) textField_->resignFirstResponder();
  std::vector<GVTableAlertRecord> records(points.begin(), points.end());
  showChoices(std::move(records));
}

// The records here are cities, not points; tableAlertViewDidSelectItem tells the two apart by the
// type held in the variant.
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

// A point ends the edit; a city repeats the search for the field's text with that city and
// onlyInCity set. A city comes as a dictionary with "cname" or as a plain string, and a value of
// another kind is ignored.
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
  searchPoint(textField_ ? textField_->text() : std::string(), city, routePointSearchType(), true);
}

void GVRouteEditViewController::tableAlertViewDidCancel(GVTableAlertView&) {
  if (activityIndicator_) activityIndicator_->stopAnimating();
}
