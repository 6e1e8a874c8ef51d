#pragma once
// GVRouteSearchViewController: the screen on which the user sets a start and a destination (slots
// A and B, exchangeable), picks bus, car or walking and their preferences, and gets the list of
// routes. Every change of an end, the mode or a preference, a retry, an exchange and the arrival
// of the user's position run calculateIfNeeded, which sends the query of the stored mode
// ("CalculateRouteMode") through the pool (command 224), replacing a running one.
//
// Answers: car and walk answers with routes open the map at once unless isJumpToMap is off (the
// place cards' screen), bus answers list their plans; a bus answer without routes lists the one
// no-result row, a car answer without routes or a failed request shows the message area. The
// route the user picks is stored as the result's selected route and shown through
// GVShowRouteMiniDetailNotification.
//
// Before an answer the route history lies under the fields; a tapped record becomes slot B.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/route_result.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "route/search/gv_route_search_option_view_controller.hpp"
#include "route/search/route_search_data_source.hpp"
#include "route/search/route_taxi_line.hpp"
#include "widgets/gv_animated_segmented_control.hpp"
#include "widgets/gv_navigation_bar.hpp"

// What the screen reads around it: the user's position (none while unknown) and the network flag.
struct RouteSearchScreenEnvironment {
  std::function<std::optional<_ZGMapPoint>()> userPosition;
  std::function<bool()> isNetworkUnreachable;
  static RouteSearchScreenEnvironment standard();
};

inline constexpr std::string_view GVRouteCalculateModeDidChange = "GVRouteCalculateModeDidChange";

class GVRouteSearchViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::AlertViewDelegate,
                                    public GVConnectionItemDelegate,
                                    public GVRouteEditViewControllerDelegate,
                                    public GVRouteSearchOptionDelegate {
 public:
  static constexpr int32_t kRouteSearchCommand = 224;
  static constexpr double kWalkLimitKilometres = 100;
  static constexpr double kLocationWaitSeconds = 2;

  enum Mode : int { ModeBus = 0, ModeCar = 1, ModeWalk = 2 };

  static void setEnvironment(RouteSearchScreenEnvironment environment);
  // Opens the taxi order screen for a route's ends (the application plugs in the main screen's
  // taxi mode); until then the taxi line's button only logs.
  using TaxiCaller = std::function<void(std::shared_ptr<GVPointInfo> start, std::shared_ptr<GVPointInfo> end)>;
  static void setTaxiCaller(TaxiCaller caller);
  // The screen reached from the main screen's route button and a place card's "route there".
  static std::shared_ptr<GVRouteSearchViewController> create();

  GVRouteSearchViewController();
  ~GVRouteSearchViewController() override;

  // Set up by other screens.
  const std::shared_ptr<GVPointInfo>& startPoint() const { return startPoint_; }
  void setStartPoint(std::shared_ptr<GVPointInfo> point) { startPoint_ = std::move(point); }
  const std::shared_ptr<GVPointInfo>& endPoint() const { return endPoint_; }
  void setEndPoint(std::shared_ptr<GVPointInfo> point) { endPoint_ = std::move(point); }
  bool isJumpToMap() const { return isJumpToMap_; }
  void setIsJumpToMap(bool jump) { isJumpToMap_ = jump; }
  void doDisableBackButton() { disableBackButton_ = true; }
  void resetRoutePoints();
  void didPickItem(const std::shared_ptr<GVPointInfo>& point);

  // Actions.
  void handleEditStartPoint();
  void handleEditEndPoint();
  void handleExchangeButton();
  void segmentDidChange();
  void selectMode(int mode);
  void handleSearchOpt();
  void handleRefresh();
  void handleBackButton();
  void cancel();
  void calculateIfNeeded();
  void handleRouteResult(const std::shared_ptr<RouteResult>& result);
  // The taxi line's button: counts by mode and hails a taxi from the start to the destination.
  void callTaxiDelegate();
  void callTaxi(const std::shared_ptr<GVPointInfo>& start, const std::shared_ptr<GVPointInfo>& end);
  RouteTaxiLine* taxiLine() const { return taxiLine_.get(); }
  void handleUserLocationDidChange();
  void locationdown();

  // State.
  int curMode() const { return curMode_; }
  bool exchanged() const { return exchanged_; }
  int busSearchCond() const { return busSearchCond_; }
  int carSearchCond() const { return carSearchCond_; }
  bool noExpress() const { return noExpress_; }
  bool noToll() const { return noToll_; }
  bool netError() const { return netError_; }
  bool crossCity() const { return crossCity_; }
  bool tooFarToWalk() const { return tooFarToWalk_; }
  bool waitingForUserLocation() const { return waitingForUserLocation_; }
  const std::string& startPointStr() const { return startPointStr_; }
  const std::string& endPointStr() const { return endPointStr_; }
  const std::shared_ptr<RouteResult>& routeResult() const { return routeResult_; }
  // The URL of the last request sent; empty before one.
  const std::string& lastRequestURL() const { return lastRequestURL_; }
  GVRouteEditViewController* editViewController() const;
  static int busConditionFor(int busSearchCond);

  // Views.
  GVNavigationBar* navigationBar() const { return navigationBar_; }
  GVAnimatedSegmentedControl* iconsegmentControl() const { return iconsegmentControl_; }
  platform::Button* startView() const { return startView_; }
  platform::Button* endView() const { return endView_; }
  platform::Label* startPlaceHint() const { return startPlaceHint_; }
  platform::Label* endPlaceHint() const { return endPlaceHint_; }
  platform::Label* startPlaceHolder() const { return startPlaceHolder_; }
  platform::Label* endPlaceHolder() const { return endPlaceHolder_; }
  platform::Button* exchangeButton() const { return exchangeButton_; }
  platform::View* searchLineView() const { return searchLineView_; }
  platform::Button* routeOptionBtn() const { return routeOptionBtn_; }
  platform::TableView* searchHistoryTable() const { return searchHistoryTable_; }
  platform::ImageView* searchOptionImageView() const { return searchOptionImageView_; }
  platform::TableView* resultTableView() const { return resultTableView_; }
  platform::View* searchingView() const { return searchingView_; }
  platform::Label* alertLabel() const { return alertLabel_; }
  platform::Button* alertBtn() const { return alertBtn_; }
  platform::View* messageArea() const { return messageArea_; }
  platform::AlertView* currentAlert() const { return alert_.get(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Tables.
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

  // Callbacks.
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;
  void editViewControllerDidFinishedEdit(GVRouteEditViewController& page, const std::shared_ptr<GVPointInfo>& point,
                                         bool toSave) override;
  void editViewControllerDidCancel(GVRouteEditViewController& page) override;
  void getOption(int option, bool feeState, bool freeState) override;

 private:
  void buildFields(platform::View& root, double top);
  void buildLists(platform::View& root, double top);
  void updateStartButton();
  void updateEndButton();
  void updateField(platform::Label* holder, platform::Label* hint, const std::shared_ptr<GVPointInfo>& point, bool startRole);
  void setSearchOptionLabel(int mode);
  void saveRouteMode(const std::string& mode);
  void editSlot(bool slotA);
  void closeEditScreen(GVRouteEditViewController& page);
  void showAlert(const std::string& title, const std::string& message, std::vector<std::string> others = {});
  void showMessage(const std::string& text, bool retry);
  void hideMessage();
  void setSearching(bool searching);
  void pushMapView();
  void handleUIOfResultForToolbar();
  void countByMode(const char* bus, const char* car, const char* walk) const;
  std::string remembered(bool slotA) const;
  void setRemembered(bool slotA, std::string text);
  std::shared_ptr<GVPointInfo> startRolePoint() const { return exchanged_ ? endPoint_ : startPoint_; }
  std::shared_ptr<GVPointInfo> destRolePoint() const { return exchanged_ ? startPoint_ : endPoint_; }
  double distanceBetweenEnds() const;
  const JsonRoute* routeAtRow(int row) const;
  std::shared_ptr<GVRouteSearchViewController> self();

  std::shared_ptr<GVPointInfo> startPoint_;
  std::shared_ptr<GVPointInfo> endPoint_;
  bool exchanged_ = false;
  std::string startPointStr_;
  std::string endPointStr_;
  int curMode_ = ModeBus;
  int busSearchCond_ = 0;
  int carSearchCond_ = 0;
  bool noExpress_ = false;
  bool noToll_ = false;
  bool isJumpToMap_ = true;
  bool viewhasLoad_ = true;
  bool dataIsReady_ = false;
  bool crossCity_ = false;
  bool tooFarToWalk_ = false;
  bool netError_ = false;
  bool waitingForUserLocation_ = false;
  bool disableBackButton_ = false;
  std::shared_ptr<GVRouteEditViewController> startEditViewController_;
  std::shared_ptr<GVRouteEditViewController> endEditViewController_;
  std::shared_ptr<RouteResult> routeResult_;
  std::string lastRequestURL_;
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<platform::AlertView> clearAlert_;
  RouteSearchDataSource historyDataSource_;
  std::unique_ptr<RouteTaxiLine> taxiLine_;
  std::shared_ptr<platform::TableViewCell> clearCell_;

  GVNavigationBar* navigationBar_ = nullptr;
  GVAnimatedSegmentedControl* iconsegmentControl_ = nullptr;
  platform::Button* startView_ = nullptr;
  platform::Button* endView_ = nullptr;
  platform::Label* startPlaceHolder_ = nullptr;
  platform::Label* startPlaceHint_ = nullptr;
  platform::Label* endPlaceHolder_ = nullptr;
  platform::Label* endPlaceHint_ = nullptr;
  platform::Button* exchangeButton_ = nullptr;
  platform::View* searchLineView_ = nullptr;
  platform::Button* routeOptionBtn_ = nullptr;
  platform::ImageView* searchOptionImageView_ = nullptr;
  platform::View* resultPanel_ = nullptr;
  platform::TableView* searchHistoryTable_ = nullptr;
  platform::TableView* resultTableView_ = nullptr;
  platform::View* searchingView_ = nullptr;
  platform::ActivityIndicatorView* indicatorView_ = nullptr;
  platform::View* messageArea_ = nullptr;
  platform::Label* alertLabel_ = nullptr;
  platform::Button* alertBtn_ = nullptr;
  platform::Rect historyFrame_;

  GVScopedRequester requester_{this};
  platform::ObserverToken locationObserver_;
};
