#pragma once
// GVRouteEditViewController: the page on which the user chooses one end of a route. The list under
// the field offers "我的位置" first when the start is edited and the field is empty, then the route
// history (the taxi address history in taxi mode), filtered by the typed text 0.6 s after the last
// change. The return key looks a typed name up with the point search; several places or places only
// in other cities are offered in the choice list. The button row picks a point on the map (the main
// map screen's picker, which hands the point to the route search screen) or from the favourites.
//
// The chosen point goes to the delegate (not retained) with toSave: YES asks the caller to keep
// the point's name as the text of this end. The caller closes the page in both callbacks.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/search/gv_favorite_dot_controller.hpp"
#include "route/search/gv_route_point_search.hpp"
#include "route/search/gv_table_alert_view.hpp"
#include "search/gv_point_info.hpp"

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
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::TextFieldDelegate,
                                  public GVRoutePointSearchDelegate,
                                  public GVTableAlertViewDelegate,
                                  public GVFavoriteDotDelegate {
 public:
  static constexpr double kFilterDelaySeconds = 0.6;
  static constexpr double kCachedFilterDelaySeconds = 1.0;
  static constexpr const char* kNotFoundMessage = "未找到相关数据";
  static constexpr const char* kFailedMessage = "检索失败";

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
  void doEnterAnimation(platform::ViewController& caller);
  void doExitAnimation(platform::ViewController& caller);
  // The route kind of the point search from "CalculateRouteMode": "carnav", "bus" or "walk".
  static std::string routePointSearchType();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void textFieldDidChange();
  bool textFieldShouldReturn(platform::TextField& field) override;
  void handleCancelButton();
  void handleFavoriteClick();
  void handleMapPoint();
  void handleVoiceInput();
  // The recognised places: the first one's name in the field, all of them as the rows.
  void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results);

  // The suggestion rows: "我的位置" (start only, empty field) and the matching history records.
  const std::vector<std::shared_ptr<GVPointInfo>>& suggestions() const { return suggestions_; }
  void selectSuggestion(const std::shared_ptr<GVPointInfo>& item);

  platform::TextField* textField() const { return textField_; }
  platform::TableView* suggestTable() const { return suggestTable_; }
  platform::ActivityIndicatorView* activityIndicator() const { return activityIndicator_; }
  GVTableAlertView* choiceList() const { return choiceList_.get(); }
  GVRoutePointSearch& routePointSearch() { return *routePointSearch_; }

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return 60;
  }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

  void routePointSearchDidFindPoints(GVRoutePointSearch& search,
                                     const std::vector<std::shared_ptr<GVPointInfo>>& points) override;
  void routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch& search,
                                                const std::vector<platform::Value>& cities) override;
  void routePointSearchDidFailWithError(GVRoutePointSearch& search, const std::optional<platform::Error>& error) override;
  void tableAlertViewDidSelectItem(GVTableAlertView& view, const GVTableAlertRecord& record) override;
  void tableAlertViewDidCancel(GVTableAlertView& view) override;
  void onSelectItem(const std::shared_ptr<GVPointInfo>& point) override;

 private:
  void filter(const std::string& text);
  void finish(const std::shared_ptr<GVPointInfo>& point, bool toSave);
  void showChoices(std::vector<GVTableAlertRecord> records);
  void showAlert(const std::string& message);
  void count(std::string_view startKey, std::string_view endKey) const;

  std::weak_ptr<GVRouteEditViewControllerDelegate> delegate_;
  bool isFromStartPoint_ = false;
  bool isFromTaxi_ = false;
  bool buttonsVisible_ = true;
  std::string cacheString_;
  std::vector<std::shared_ptr<GVPointInfo>> suggestions_;
  std::shared_ptr<GVRoutePointSearch> routePointSearch_ = std::make_shared<GVRoutePointSearch>();
  std::shared_ptr<GVTableAlertView> choiceList_;
  std::shared_ptr<platform::AlertView> alert_;
  platform::TextField* textField_ = nullptr;
  platform::TableView* suggestTable_ = nullptr;
  platform::View* btnsCell_ = nullptr;
  platform::ActivityIndicatorView* activityIndicator_ = nullptr;
};
