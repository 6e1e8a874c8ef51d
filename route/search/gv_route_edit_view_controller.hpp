#pragma once
// GVRouteEditViewController: the page on which the user chooses one end of a route, or the pick-up
// or drop-off address of a taxi order. It hosts the suggestion list (SuggestViewController): while
// the field is empty, "我的位置" first when the start is edited, then the route history (the taxi
// address history in taxi mode); for a typed text the matching favourite places, the matching
// history records (by characters or pinyin) and the online suggestions, filtered 0.6 s after the
// last change. While text is typed the list covers the button row. The return key looks a typed
// name up with the point search; several places or places only in other cities are offered in the
// choice list. The button row picks a point on the map (the main map screen's picker, which hands
// the point to the route search screen), from the favourites or by voice. In taxi mode the page is
// a plain address entry with a back and a confirm button.
//
// The chosen point goes to the delegate (not retained) with toSave: YES asks the caller to keep
// the point's name as the text of this end. The caller closes the page in both callbacks.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/search/gv_favorite_dot_controller.hpp"
#include "route/search/gv_route_point_search.hpp"
#include "route/search/gv_table_alert_view.hpp"
#include "search/bar/suggest_view_controller.hpp"

// The user default of the route kind last chosen: "Car", "Bus" or "Walk" (bus when absent). The
// route search screen stores it; the point search and the launch links read or set it.
inline constexpr std::string_view kCalculateRouteModeKey = "CalculateRouteMode";

class GVRouteEditViewController;

// The navigation controller of a route screen: its own, else (the route tab's page) the root
// navigation controller of the key window.
platform::NavigationController* routeScreenNavigation(platform::ViewController& screen);

class GVRouteEditViewControllerDelegate {
 public:
  virtual ~GVRouteEditViewControllerDelegate() = default;
  virtual void editViewControllerDidFinishedEdit(GVRouteEditViewController& page, const std::shared_ptr<GVPointInfo>& point,
                                                 bool toSave) = 0;
  virtual void editViewControllerDidCancel(GVRouteEditViewController& page) = 0;
};


class GVRouteEditViewController : public platform::ViewController,
                                  public platform::TextFieldDelegate,
                                  public SuggestViewControllerDelegate,
                                  public GVRoutePointSearchDelegate,
                                  public GVTableAlertViewDelegate,
                                  public GVFavoriteDotDelegate {
 public:
  static constexpr double kFilterDelaySeconds = 0.6;
  static constexpr double kCachedFilterDelaySeconds = 1.0;
  static constexpr const char* kNotFoundMessage = "未找到相关数据";
  static constexpr const char* kFailedMessage = "检索失败";
  static constexpr const char* kEmptyAddressToast = "请输入地点";
  static constexpr double kInputBarHeight = 48;
  static constexpr double kButtonRowHeight = 64;

  GVRouteEditViewController() : ViewController("GVRouteEditViewController") {}
  ~GVRouteEditViewController() override;

  // The favourite places of the favourites picker; until they are registered the favourites button
  // only logs that the picker is not in this build.
  static void setFavoritePlaces(std::shared_ptr<GVFavoritePlaces> places);
  // The voice-search dialog, shown over the page with the recognised places going to
  // audioRecognizeFinished; until one is registered the voice button only logs that voice input
  // is not in this build.
  using VoiceInputPresenter = std::function<void(GVRouteEditViewController& page, platform::View& host)>;
  static void setVoiceInputPresenter(VoiceInputPresenter presenter);

  void setDelegate(const std::shared_ptr<GVRouteEditViewControllerDelegate>& delegate) { delegate_ = delegate; }
  void setIsFromTaxi(bool taxi);
  void setButtonsVisible(bool visible) { buttonsVisible_ = visible; }
  void setIsFromStartPoint(bool start);
  bool isFromStartPoint() const { return isFromStartPoint_; }
  void setCacheString(std::string text) { cacheString_ = std::move(text); }
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  void doEnterAnimation(platform::ViewController& caller);
  void doExitAnimation(platform::ViewController& caller);
  // The route kind of the point search from "CalculateRouteMode": "carnav", "bus" or "walk".
  static std::string routePointSearchType();
  // Styles a bar button from the backgrounds "<prefix>.png" and "<prefix>_press.png", sized to the
  // title, centred in the 48-point bar.
  static void buttonWithImagePrefix(std::string_view prefix, const std::string& title, platform::Button& button);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void textFieldDidChange();
  bool textFieldShouldReturn(platform::TextField& field) override;
  void handleCancelButton();
  void handleConfirmButton();
  void handleFavoriteClick();
  void handleMapPoint();
  void handlePickerButton();
  void handleVoiceInput();
  // The recognised places: the first one's name in the field, all of them as the rows.
  void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results);

  SuggestViewController* suggestViewController() const { return suggestViewController_.get(); }
  // The text field of the current mode (the taxi field in taxi mode).
  platform::TextField* currentField() const { return isFromTaxi_ ? taxiField_ : textField_; }
  platform::TextField* textField() const { return textField_; }
  platform::TextField* taxiField() const { return taxiField_; }
  platform::Button* confirmBtn() const { return confirmBtn_; }
  platform::View* btnsCell() const { return btnsCell_; }
  bool buttonsCovered() const { return buttonsCovered_; }
  platform::ActivityIndicatorView* activityIndicator() const { return activityIndicator_; }
  GVTableAlertView* choiceList() const { return choiceList_.get(); }
  GVRoutePointSearch& routePointSearch() { return *routePointSearch_; }

  void suggestViewControllerDidSelectItem(SuggestViewController& list, const SuggestItem& item) override;
  void suggestViewControllerUpTextAtIndex(SuggestViewController& list, int index) override;
  void suggestViewControllerWillBeginDragging(SuggestViewController& list) override;

  void routePointSearchDidFindPoints(GVRoutePointSearch& search,
                                     const std::vector<std::shared_ptr<GVPointInfo>>& points) override;
  void routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch& search,
                                                const std::vector<platform::Value>& cities) override;
  void routePointSearchDidFailWithError(GVRoutePointSearch& search, const std::optional<platform::Error>& error) override;
  void tableAlertViewDidSelectItem(GVTableAlertView& view, const GVTableAlertRecord& record) override;
  void tableAlertViewDidCancel(GVTableAlertView& view) override;
  void onSelectItem(const std::shared_ptr<GVPointInfo>& point) override;

 private:
  void buildInputBars(platform::View& root);
  void buildButtonRow(platform::View& root);
  void filterAfterDelay(std::optional<std::string> text, double delaySeconds);
  void placeSuggestions(double top);
  void finish(const std::shared_ptr<GVPointInfo>& point, bool toSave);
  void searchPoint(const std::string& text, std::optional<std::string> city, const std::string& type, bool onlyInCity);
  void showChoices(std::vector<GVTableAlertRecord> records);
  void showAlert(const std::string& message);
  void count(std::string_view startKey, std::string_view endKey) const;

  std::weak_ptr<GVRouteEditViewControllerDelegate> delegate_;
  bool isFromStartPoint_ = false;
  bool isFromTaxi_ = false;
  bool buttonsVisible_ = true;
  bool buttonsCovered_ = false;
  std::string placeholder_;
  std::string cacheString_;
  std::shared_ptr<SuggestViewController> suggestViewController_;
  std::shared_ptr<GVRoutePointSearch> routePointSearch_ = std::make_shared<GVRoutePointSearch>();
  std::shared_ptr<GVTableAlertView> choiceList_;
  std::shared_ptr<platform::AlertView> alert_;
  platform::View* routeInputView_ = nullptr;
  platform::TextField* textField_ = nullptr;
  platform::View* taxiInputView_ = nullptr;
  platform::TextField* taxiField_ = nullptr;
  platform::Button* taxiBack_ = nullptr;
  platform::Button* confirmBtn_ = nullptr;
  platform::View* btnsCell_ = nullptr;
  platform::ActivityIndicatorView* activityIndicator_ = nullptr;
  platform::View* shadowBar_ = nullptr;
};
