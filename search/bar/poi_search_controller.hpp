#pragma once
// POISearchController: the keyword search bar. One lives at the top of the main map screen (made
// on first use, registered as the main search controller); another kind lives on the nearby
// search screen (isFromCircum, with its centre place). It owns the field and the buttons of the
// bar, its four modes (1 collapsed on the map, 2 collapsed with results, 3 open and empty, 4 open
// with text) and the pane under the bar that holds the suggestion list and the commonly-used
// page; it turns the field's text, a picked row or a voice result into a place search and routes
// the answer (poi_search_answer_routing.hpp).
//
// The host adds `containerView()` (the pane) and then `view()` to its own view. The pane slides
// in below the bar when a mode opens and 256 points below the screen when it closes.
//
// Seams to features beside search: the voice-search dialog (setVoiceSearchPresenter), the nearby
// page of the "更多" entry (setNearbyPageBuilder), the display of a favourite place
// (setFavoriteSelector) and the selected bus line (setSelectedBusLineProbe); each logs and does
// nothing until its feature registers it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/around_title.hpp"
#include "search/bar/gv_commonly_view_controller.hpp"
#include "search/bar/poi_search_answer_routing.hpp"
#include "search/bar/suggest_view_controller.hpp"
#include "search/bus_line_notifications.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_search_data_manager.hpp"

inline constexpr std::string_view GVSearchDidBeginNotification = "GVSearchDidBeginNotification";
// Set once the hint at the list button was hidden.
inline constexpr std::string_view KKeyGudieShowPOIListButton = "KKeyGudieShowPOIListButton";

enum POISearchMode : unsigned {
  POISearchModeNone = 0,
  POISearchModeMap = 1,
  POISearchModeMapResults = 2,
  POISearchModeInputEmpty = 3,
  POISearchModeInputText = 4,
};

// The host of a bar that takes over some buttons (the nearby search screen); nil: defaults.
class POISearchDelegate {
 public:
  virtual ~POISearchDelegate() = default;
  virtual void handleSearchDidBegin() = 0;
  virtual void handleSearchFromKeyboardReturn() = 0;
  virtual void handleSearchCanceled() = 0;
};

// The screen the bar sits on; it may answer the route and pop-up settings buttons.
class POISearchParentContext {
 public:
  virtual ~POISearchParentContext() = default;
  virtual bool respondsToHandleRouteButton() const { return false; }
  virtual void handleRouteButton() {}
  virtual bool respondsToHandleSettingButton() const { return false; }
  virtual void handleSettingButton() {}
  // The nearby search screen answers YES (its bar routes answers to the search-around map).
  virtual bool isCircumSearchScreen() const { return false; }
  // The nearby search screen's own history (the nearby search history belongs to it).
  virtual void circumHistoryAddKeyword(const std::string&) {}
  virtual void circumHistoryAddPointInfo(const std::shared_ptr<GVPointInfo>&) {}
  // Shows the nearby search's results on the main map (search-around mode).
  virtual void showMapAroundSearch() {}
};

class POISearchController : public platform::ViewController,
                            public platform::TextFieldDelegate,
                            public SuggestViewControllerDelegate,
                            public GVCommonlayViewDelegate,
                            public POISearchDataManagerDelegate,
                            public POISearchChoiceDelegate {
 public:
  static constexpr double kBarHeight = 50;
  static constexpr double kSuggestionDelaySeconds = 0.6;
  static constexpr double kFirstSuggestionDelaySeconds = 0.5;
  static constexpr double kPaneSeconds = 0.3;
  static constexpr double kPaneSwitchSeconds = 0.2;
  static constexpr double kHintSeconds = 5;
  // The banner's height when it names the centre of a search around a place.
  static constexpr double kAroundBannerHeight = 28;

  // Seams (see the file comment). The voice presenter shows the dialog over `host` and hands the
  // recognised texts to the bar's audioRecognizeFinished.
  using VoicePresenter = std::function<void(POISearchController& bar, platform::View& host)>;
  static void setVoiceSearchPresenter(VoicePresenter presenter);
  using NearbyPageBuilder = std::function<std::shared_ptr<platform::ViewController>(POISearchController& bar)>;
  static void setNearbyPageBuilder(NearbyPageBuilder builder);
  using FavoriteSelector = std::function<void(const std::shared_ptr<JsonPOIInfo>& place)>;
  static void setFavoriteSelector(FavoriteSelector selector);
  using BusLineProbe = std::function<bool()>;  // whether a selected bus line has stations
  static void setSelectedBusLineProbe(BusLineProbe probe);

  static std::shared_ptr<POISearchController> create(bool isFromCircum = false,
                                                     std::shared_ptr<JsonPOIInfo> centrePOI = nullptr);
  ~POISearchController() override;

  static POISearchController* mainPOISearchController();
  static void registerAsMainPOISearchController(POISearchController* controller);
  bool isMainPOISearchController() const { return mainPOISearchController() == this; }

  void loadView() override;
  void viewDidLoad() override;
  platform::NavigationController* navigationController() const override;
  platform::NavigationController* nearestNavigationController() const;

  // ---- Modes.
  unsigned mode() const { return mode_; }
  void setMode(unsigned mode) { setMode(mode, false); }
  void setMode(unsigned mode, bool animated);
  static bool isModeExpanded(unsigned mode) { return mode == 3 || mode == 4 || mode == 5; }
  bool isExpended() const { return isModeExpanded(mode_); }
  void changeToMapModeAnimated(bool animated);
  void updateSearchRightInnerButton();
  void setSearchBarText(const std::optional<std::string>& text);
  bool hasResultInList() const;
  bool isAroundSearch() const { return centrePOI_ != nullptr; }
  // A view of the host that lies over the collapsed bar on the plain map (the main screen's more
  // button); in the other modes the bar and its pane come over it.
  void setMapModeOverlay(std::weak_ptr<platform::View> overlay) { mapModeOverlay_ = std::move(overlay); }

  // ---- The pane.
  void lazyLoadScrollViewContent();
  void expandViewWithAnimation(bool animated);
  void shrinkViewWithAnimation(bool animated);
  void changeCommon2suggestion(bool animated);
  void changeSuggestion2Common(bool animated);
  void hideGuideView();

  // ---- Typing, buttons, editing.
  void searchBarTextDidChange();
  void handleBackButton();
  void handleBack();
  void handleRouteButton();
  void handlePopSettingButton();
  void handleSwitchListButton();
  void handleCancelButton();
  void handleVoiceButton();
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  bool textFieldShouldEndEditing(platform::TextField& field) override;
  bool textFieldShouldReturn(platform::TextField& field) override;

  // ---- Starting a search and routing its answer.
  void doSearchInCity(const std::optional<std::string>& city);
  void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results);
  void showList();
  void handleShowMapAroundSearch();
  void increaseWaitingCount() { ++isWaitingForTransitionToMapFinish_; }
  void decreaseWaitingCount();

  // SuggestViewControllerDelegate
  void suggestViewControllerDidSelectItem(SuggestViewController& list, const SuggestItem& item) override;
  void suggestViewControllerUpTextAtIndex(SuggestViewController& list, int index) override;
  void suggestViewControllerWillBeginDragging(SuggestViewController& list) override;
  // GVCommonlayViewDelegate
  void didSelectItemFrom(const CommonItem& item, bool fromNearbyPage) override;
  void commonlyViewControllerWillBeginDragging() override;
  void upText(const std::string& text) override;
  // POISearchDataManagerDelegate
  void dataManagerDidFinishResult(POISearchDataManager& manager, const std::any& result) override;
  void dataManagerDidFailWithError(POISearchDataManager& manager, const std::optional<platform::Error>& error) override {}
  // POISearchChoiceDelegate (the candidate choice screen)
  void choiceDidSelectAtIndex(POISearchAnswerScreen screen, size_t index) override;
  void choiceDidCancel(POISearchAnswerScreen screen) override;

  // ---- Properties.
  const std::shared_ptr<JsonPOIInfo>& centrePOI() const { return centrePOI_; }
  void setCentrePOI(std::shared_ptr<JsonPOIInfo> centre);
  // The widest the centre's name may be in the around title.
  static double maxAroundLength();
  const AroundTitle& aroundTitle() const { return aroundTitle_; }
  void setDelegate(std::weak_ptr<POISearchDelegate> delegate) { delegate_ = std::move(delegate); }
  void setParentContextController(std::weak_ptr<platform::ViewController> parent) { parent_ = std::move(parent); }
  bool isFromCircum() const { return isFromCircum_; }
  bool isCommonMode() const { return isCommonMode_; }
  bool isSuggestionFiltering() const { return isSuggestionFiltering_; }
  void setIsSuggestionFiltering(bool on) { isSuggestionFiltering_ = on; }
  bool addFavoriteToSuggestionSource() const { return addFavoriteToSuggestionSource_; }
  void setAddFavoriteToSuggestionSource(bool on) { addFavoriteToSuggestionSource_ = on; }
  bool saveInfo() const { return saveInfo_; }
  const std::string& textBeforeExpanding() const { return textBeforeExpanding_; }
  int isWaitingForTransitionToMapFinish() const { return isWaitingForTransitionToMapFinish_; }
  bool hasPendingTransitionHandler() const { return static_cast<bool>(handlerWaitingForTransitionToMapFinish_); }
  // The manager the bar searches with (the shared one unless set: tests).
  void setDataManager(std::shared_ptr<POISearchDataManager> manager) { dataManager_ = std::move(manager); }
  POISearchDataManager& dataManager() const;

  // ---- Views (for the host's layout and the tests).
  platform::TextField* searchBar() const { return searchBar_.get(); }
  platform::View* searchBarContainer() const { return searchBarContainer_.get(); }
  platform::View* searchBarBackground() const { return searchBarBackground_.get(); }
  platform::Button* voiceButton() const { return voiceButton_.get(); }
  platform::Button* rightCancelButton() const { return rightCancelButton_.get(); }
  platform::Button* popSettingButton() const { return popSettingButton_.get(); }
  platform::Button* backButton() const { return backButton_.get(); }
  platform::Button* listButton() const { return listButton_.get(); }
  platform::View* searchTitleViewFullBackground() const { return searchTitleViewFullBackground_.get(); }
  platform::View* searchBarContainerBackground() const { return searchBarContainerBackground_.get(); }
  platform::View* hintGuideView() const { return hintGuideView_.get(); }
  platform::View* shadowView() const { return shadowImageView_.get(); }
  platform::View* bannerView() const { return bannerView_.get(); }
  const std::shared_ptr<platform::View>& containerView();
  SuggestViewController* suggestViewController() const { return suggestViewController_.get(); }
  GVCommonlyViewController* commonViewController() const { return commonViewController_.get(); }

 private:
  static const FavoriteSelector& favoriteSelector();
  static const NearbyPageBuilder& nearbyPageBuilder();
  static const BusLineProbe& busLineProbe();
  POISearchController(bool isFromCircum, std::shared_ptr<JsonPOIInfo> centrePOI);
  void observeNotifications();
  void buildViews(platform::View& view);
  std::shared_ptr<POISearchParentContext> parentContext() const;
  void scheduleFilter(double delaySeconds);
  void showFavorite(const std::shared_ptr<JsonPOIInfo>& place);
  void pushAnswerScreen(const std::shared_ptr<platform::ViewController>& screen);
  void accumulate(std::string_view key) const;
  void dismissKeyboard();

  void orderInHost();
  void layoutAroundTitle();

  std::shared_ptr<JsonPOIInfo> centrePOI_;
  std::weak_ptr<platform::View> mapModeOverlay_;
  std::weak_ptr<POISearchDelegate> delegate_;
  std::weak_ptr<platform::ViewController> parent_;
  unsigned mode_ = POISearchModeNone;
  bool isFromCircum_ = false;
  bool isCommonMode_ = false;
  bool isSuggestionFiltering_ = false;
  bool addFavoriteToSuggestionSource_ = false;
  bool saveInfo_ = true;
  std::string textBeforeExpanding_;
  int isWaitingForTransitionToMapFinish_ = 0;
  std::function<void()> handlerWaitingForTransitionToMapFinish_;
  std::shared_ptr<POISearchDataManager> dataManager_;
  std::vector<platform::ObserverToken> observers_;
  platform::ObserverToken textObserver_;
  platform::PerformHandle filterPerform_;
  platform::PerformHandle hintPerform_;

  std::shared_ptr<platform::View> searchBarBackground_;
  std::shared_ptr<platform::TextField> searchBar_;
  std::shared_ptr<platform::View> searchBarContainer_;
  std::shared_ptr<platform::Button> voiceButton_;
  std::shared_ptr<platform::Button> rightCancelButton_;
  std::shared_ptr<platform::Button> popSettingButton_;
  std::shared_ptr<platform::Button> backButton_;
  std::shared_ptr<platform::Button> listButton_;
  std::shared_ptr<platform::View> searchTitleViewFullBackground_;
  std::shared_ptr<platform::View> searchGapViewWithEmpty_;
  std::shared_ptr<platform::View> hintGuideView_;
  std::shared_ptr<platform::View> bannerView_;
  std::shared_ptr<platform::View> containerView_;
  std::shared_ptr<platform::View> searchBarContainerBackground_;
  std::shared_ptr<platform::View> shadowImageView_;
  AroundTitle aroundTitle_;
  std::shared_ptr<SuggestViewController> suggestViewController_;
  std::shared_ptr<GVCommonlyViewController> commonViewController_;
};
