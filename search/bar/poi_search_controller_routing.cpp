// The search bar's searches: turning the field, a picked row or a voice result into a place search,
// catching the words that mean the user's own position, and routing the answer to the map, the
// result list, a bus-line detail or a choice among other cities or corrections.
#include "map/view/gv_map_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/text.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/city_data_manager.hpp"

using namespace platform;

namespace {

// Shared by the warnings below, which are logged when an optional feature (favourites, nearby
// page) has not been plugged in.
constexpr const char* kRoutingTag = "POISearchController";

// Leading and trailing white space (blanks, tabs, line ends, the ideographic space) removed.
std::string trimmed(const std::string& text) { return trimWhitespaceAndNewlines(text); }

}  // namespace

// ---- Starting a search.

void POISearchController::doSearchInCity(const std::optional<std::string>& city) {
  accumulate("I_S_I_PLA");
  view();
  const std::string keyword = trimmed(searchBar_->text());
  // Leaving here keeps a blank field from touching the history, posting the begin notification or
  // changing the screen. A field holding only blanks trims to nothing and ends here too.
  if (keyword.empty()) return;
  // Pending delayed calls and the running online request of the suggestion list belong to the
  // typing that has just ended, so both are stopped before the search starts.
  if (suggestViewController_) {
    RunLoop::main().cancelPerforms(suggestViewController_.get());
    suggestViewController_->cancelCloudRequest();
  }
  // saveInfo_ works for one search only: a caller that has already recorded its pick sets it to
  // false, this search skips the history, and the next line turns recording on again.
  if (saveInfo_) GVCommonDataSource::defaultDataSource()->addData(keyword);
  saveInfo_ = true;
  auto& manager = dataManager();
  manager.setIsFromCircum(isFromCircum_);
  NotificationCenter::defaultCenter().post(GVSearchDidBeginNotification);
  // Read before any new search is started, because the branch for the user's own position needs
  // the keyword of the search before this one.
  const std::optional<std::string> previousKeyword = manager.searchKeyword();
  auto self = std::static_pointer_cast<POISearchController>(shared_from_this());
  // Only the main controller catches these words; in any other controller the same text goes on as
  // an ordinary search. No request is sent in this branch: the map is shown and the main field
  // gets back the previous keyword, or a notification without text when there was none.
  if (isMainPOISearchController() && GVInputTextRecognizer::recognizeText(keyword) == 1) {
    NotificationCenter::defaultCenter().post(GVShowMyLocationNotification);
    changeToMapModeAnimated(true);
    if (previousKeyword) {
      NotificationCenter::defaultCenter().post(GVSetMainPOISearchControllerTextNoitification, *previousKeyword);
    } else {
      NotificationCenter::defaultCenter().post(GVSetMainPOISearchControllerTextNoitification);
    }
  } else {
    // An empty city name takes the general search, so poiSearchInCity is only called here with a
    // real name.
    if (city && !city->empty()) {
      manager.poiSearchInCity(keyword, centrePOI_, *city, std::weak_ptr<POISearchDataManagerDelegate>(self));
    } else {
      manager.poiSearch(keyword, centrePOI_, 0, true, std::weak_ptr<POISearchDataManagerDelegate>(self));
    }
    // A search started from another controller is mirrored into the main bar, untrimmed, so both
    // fields show the same text.
    if (POISearchController* main = mainPOISearchController(); main && main != this) {
      main->setSearchBarText(searchBar_->text());
    }
    // A host that is still alive decides what happens on screen; without one the controller goes
    // to map mode itself.
    if (auto host = delegate_.lock()) {
      host->handleSearchDidBegin();
    } else {
      changeToMapModeAnimated(true);
    }
  }
  // Done on both branches, so the category selection is dropped even when the words only asked for
  // the user's position.
  manager.setAllCategorySelectedIndex(-1);
}

// ---- Picks from the keyboard, the pane and the voice dialog.

bool POISearchController::textFieldShouldReturn(TextField&) {
  if (auto host = delegate_.lock()) {
    host->handleSearchFromKeyboardReturn();
  } else {
    accumulate("I_S_I_KB_GO");
  }
  // In a nearby search the word goes into the parent's nearby history. Clearing saveInfo_ keeps
  // doSearchInCity from adding it to the general history as well.
  if (isFromCircum_) {
    if (auto parent = parentContext()) parent->circumHistoryAddKeyword(trimmed(searchBar_->text()));
    saveInfo_ = false;
  }
  doSearchInCity(std::nullopt);
  return true;
}

// A favourite is already a known place, so no search runs: the place is handed to the plugged-in
// selector and the map is shown. Without a selector only a warning is logged, and the map still
// appears. The last notification carries no text, unlike the one in doSearchInCity that restores a
// keyword.
void POISearchController::showFavorite(const std::shared_ptr<JsonPOIInfo>& place) {
  accumulate("I_S_I_FAV");
  NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  if (favoriteSelector()) {
    favoriteSelector()(place);
  } else {
    logf(LogLevel::Warning, kRoutingTag, "favourites are not in this build");
  }
  changeToMapModeAnimated(true);
  NotificationCenter::defaultCenter().post(GVSetMainPOISearchControllerTextNoitification);
}

// Records the picked row, then either shows it as a favourite or searches for its name. The order
// of the tests matters: a nearby search records points in the parent's history only, and otherwise
// a place wins over a point.
void POISearchController::suggestViewControllerDidSelectItem(SuggestViewController&, const SuggestItem& item) {
  if (mode_ == POISearchModeInputEmpty) accumulate("I_S_I_SG_H");
  if (mode_ == POISearchModeInputText) accumulate("I_S_I_SG_S");
  if (isFromCircum_) {
    if (auto parent = parentContext(); parent && item.point) parent->circumHistoryAddPointInfo(item.point);
  } else if (item.place) {
    GVCommonDataSource::defaultDataSource()->addData(item.place);
  } else if (item.point) {
    GVCommonDataSource::defaultDataSource()->addData(item.point);
  }
  // Must come before doSearchInCity, which reads the keyword from the bar.
  setSearchBarText(item.name());
  saveInfo_ = false;
  if (item.place) {
    showFavorite(item.place);
    return;
  }
  // A row without a city gives an empty string, which is turned into nullopt to mean a search
  // without a city.
  const std::string city = item.city();
  doSearchInCity(city.empty() ? std::nullopt : std::optional<std::string>(city));
}

// Only copies the row's word into the field for further editing; no search starts and nothing is
// recorded.
void POISearchController::suggestViewControllerUpTextAtIndex(SuggestViewController& list, int index) {
  setSearchBarText(list.wordAtIndex(index));
  searchBar_->becomeFirstResponder();
  accumulate("I_S_I_SG_U");
}

void POISearchController::suggestViewControllerWillBeginDragging(SuggestViewController&) { dismissKeyboard(); }

// Handles the three kinds a CommonItem can hold here: a word, a favourite place or a point. Words
// and points end in a search, except for the title that opens the nearby page and words picked on
// that page.
void POISearchController::didSelectItemFrom(const CommonItem& item, bool fromNearbyPage) {
  if (const auto* text = std::get_if<std::string>(&item)) {
    // The row that opens the nearby page is told apart by its text alone, so a word equal to
    // kMoreTitle can't be searched from here.
    if (*text == GVCommonlyViewController::kMoreTitle) {
      if (!nearbyPageBuilder()) {
        logf(LogLevel::Warning, kRoutingTag, "the nearby page is not in this build");
      } else if (auto page = nearbyPageBuilder()(*this)) {
        if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
      }
      dismissKeyboard();
      return;
    }
    setSearchBarText(*text);
    // A word from the nearby page is recorded and the map is shown, but no search is started here.
    if (fromNearbyPage) {
      GVCommonDataSource::defaultDataSource()->addData(*text);
      changeToMapModeAnimated(true);
      return;
    }
    doSearchInCity(std::nullopt);
    return;
  }
  if (const auto* place = std::get_if<std::shared_ptr<JsonPOIInfo>>(&item)) {
    // A null place is ignored, yet the method still returns, so control never reaches the std::get
    // below with a place.
    if (*place) showFavorite(*place);
    return;
  }
  // std::get throws when the variant holds another type, so a new kind of item needs its own
  // branch above this line.
  const auto& point = std::get<std::shared_ptr<GVPointInfo>>(item);
  if (!point) return;
  GVCommonDataSource::defaultDataSource()->addData(point);
  setSearchBarText(point->name());
  // Recorded just above: the search must not record the same name again as a typed word.
  saveInfo_ = false;
  const std::string city = point->userObjectForKey("city").asString();
  doSearchInCity(city.empty() ? std::nullopt : std::optional<std::string>(city));
}

void POISearchController::commonlyViewControllerWillBeginDragging() { dismissKeyboard(); }

void POISearchController::upText(const std::string& text) {
  setSearchBarText(text);
  searchBar_->becomeFirstResponder();
  // Called by hand after the text is set, so that the new text goes through the same handling as
  // typed text.
  searchBarTextDidChange();
  accumulate("I_POI_UPWWORD");
}

// Shows the voice results as suggestion rows instead of searching at once. The first name fills
// the field, and its entry must not be null. An empty list leaves field and rows as they were.
void POISearchController::audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) {
  if (results.empty()) return;
  setSearchBarText(results.front()->name());
  // The suggestion list has to be on screen before its rows are replaced. In a nearby search this
  // switch is left out.
  if (isCommonMode_ && !isFromCircum_) {
    changeCommon2suggestion(true);
    isCommonMode_ = false;
  }
  // Without a suggestion list only the field has changed; the results themselves are dropped.
  if (!suggestViewController_) return;
  std::vector<SuggestItem> rows;
  for (const auto& result : results) rows.push_back(SuggestItem::of(SuggestItemKind::Online, result));
  suggestViewController_->setMatch(std::move(rows));
}

// ---- After the answer.

void POISearchController::dataManagerDidFinishResult(POISearchDataManager& manager, const std::any&) {
  // The nearby state is worked out before the pop below alters the navigation stack, and the same
  // value then chooses the action.
  const auto parent = parentContext();
  const bool circum = parent && parent->isCircumSearchScreen();
  // The pop is not animated, so that a screen pushed by the chosen action doesn't start in the
  // middle of another transition.
  if (circum) {
    if (auto* navigation = nearestNavigationController()) navigation->popViewControllerAnimated(false);
  }
  switch (poiSearchFinishAction(manager.isShowList(), circum)) {
    case POISearchFinishAction::ShowList: showList(); break;
    case POISearchFinishAction::ShowMapAroundSearch: handleShowMapAroundSearch(); break;
    case POISearchFinishAction::BackToMap:
      if (auto* navigation = nearestNavigationController()) navigation->popToRootViewControllerAnimated(false);
      dismissKeyboard();
      break;
  }
}

// Turns the manager's answer into a request for one screen: the facts choose the kind, the switch
// fills in what that kind needs, and the builder makes the screen. Without a plugged-in bus-line
// probe the fact is simply false.
void POISearchController::showList() {
  auto& manager = dataManager();
  const POISearchAnswerFacts facts =
      POISearchAnswerFacts::of(manager, busLineProbe() && busLineProbe()());
  POISearchScreenRequest request;
  request.screen = poiSearchAnswerScreen(facts);
  const std::string keyword = manager.userQueryKeyword().value_or(std::string());
  switch (request.screen) {
    case POISearchAnswerScreen::Nothing: return;
    case POISearchAnswerScreen::ResultList:
      // An answer that isn't meant for the map is treated as an around search, and the manager is
      // marked the same way for later steps.
      if (manager.isShowMap()) {
        accumulate("I_S_R_LIST");
      } else {
        manager.setIsFromCircum(true);
        request.isAroundSearchResult = true;
      }
      request.isFromCircum = isFromCircum_;
      break;
    case POISearchAnswerScreen::BusLineDetail: accumulate("I_S_R_LIST_B"); break;
    case POISearchAnswerScreen::OtherCityChoice:
      accumulate("I_SEARCH_OTHERCITY");
      request.title = keyword;
      request.city = manager.city().value_or(std::string());
      // The candidates are listed in the manager's own order. choiceDidSelectAtIndex looks the row
      // up again by index, so they must not be sorted or filtered on the way.
      request.candidates = manager.searchResultSetInOtherCity();
      request.nameKey = "cname";
      request.numberKey = "cnum";
      break;
    case POISearchAnswerScreen::CorrectionChoice:
      request.title = keyword;
      for (size_t i = 0; i < manager.qcHint().size(); ++i) request.candidates.push_back(manager.qcHint()[i]);
      request.nameKey = "word";
      break;
  }
  auto screen = POISearchResultScreens::build(request, std::static_pointer_cast<POISearchController>(shared_from_this()));
  // The builder may return no screen, in which case the current one stays.
  if (screen) pushAnswerScreen(screen);
}

// Pushes the answer at once, or parks it while a transition to the map is running. Either way
// nothing is pushed when a result list is already on top.
void POISearchController::pushAnswerScreen(const std::shared_ptr<ViewController>& screen) {
  if (isWaitingForTransitionToMapFinish_ != 0) {
    std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
    // There is a single slot, so a later answer replaces one still waiting. The handler keeps the
    // screen alive but holds the controller weakly; a strong reference stored in the controller's
    // own member would keep it alive for good. The top screen is tested when the handler runs,
    // since the stack may have changed by then.
    handlerWaitingForTransitionToMapFinish_ = [weakSelf, screen] {
      auto self = weakSelf.lock();
      if (!self) return;
      auto* navigation = self->nearestNavigationController();
      if (!navigation || POISearchResultScreens::isResultList(navigation->topViewController())) return;
      navigation->pushViewController(screen, true);
    };
    return;
  }
  auto* navigation = nearestNavigationController();
  if (!navigation || POISearchResultScreens::isResultList(navigation->topViewController())) return;
  // Going back to the root first makes the answer sit directly on it: a stack of root and search
  // becomes root and answer, so going back skips the old search screen.
  navigation->popToRootViewControllerAnimated(false);
  navigation->pushViewController(screen, true);
}

void POISearchController::handleShowMapAroundSearch() {
  auto& manager = dataManager();
  const auto visible = manager.resultPager().visibleResults();
  // With neither visible results nor bus lines there is nothing to show, and the card strip is
  // left alone.
  if ((!visible || visible->empty()) && manager.lineTotal() <= 0) return;
  // The card strip is reset before the host focuses the first result, whose card then stays.
  NotificationCenter::defaultCenter().post(kGVResetPOIMiniDetailNotification);
  if (auto parent = parentContext()) parent->showMapAroundSearch();
}

// Starts the follow-up search for a picked correction or city, then closes the choice screen. An
// index past the end returns early and leaves the screen open: with 3 entries, 0 to 2 are
// accepted.
void POISearchController::choiceDidSelectAtIndex(POISearchAnswerScreen screen, size_t index) {
  auto& manager = dataManager();
  auto self = std::static_pointer_cast<POISearchController>(shared_from_this());
  const std::string keyword = manager.userQueryKeyword().value_or(std::string());
  if (screen == POISearchAnswerScreen::CorrectionChoice) {
    if (index >= manager.qcHint().size()) return;
    // Copied out before the new search starts, as that search may replace the hints it came from.
    const std::string word = manager.qcHint()[index]["word"].asString();
    if (POISearchController* main = mainPOISearchController()) main->setSearchBarText(word);
    // Keeps the word the user first searched for, before the search for the corrected word takes
    // its place.
    manager.setSearchKeywordBeforeQC(keyword);
    manager.poiSearch(word, manager.centrePOI(), 0, true, std::weak_ptr<POISearchDataManagerDelegate>(self));
    accumulate("I_S_I_QC");
  } else if (screen == POISearchAnswerScreen::OtherCityChoice) {
    const auto& cities = manager.searchResultSetInOtherCity();
    if (index >= cities.size()) return;
    accumulate("I_S_R_CL_CLK");
    const std::string city = cities[index]["cname"].asString();
    // The map moves to the chosen city before the search, without animation. A city unknown to the
    // manager is still searched; only the move is left out.
    if (auto known = CityDataManager::defaultManager().cityForKey(city)) {
      if (GVMapView* map = GVMapView::defaultMapView()) map->setCenterCoordinate(known->center(), false);
    }
    manager.poiSearchInCity(keyword, nullptr, city, std::weak_ptr<POISearchDataManagerDelegate>(self));
  }
  if (auto* navigation = nearestNavigationController()) navigation->popViewControllerAnimated(true);
}

// Cancelling starts no search: the field is emptied and the choice screen closed. Only the city
// choice is counted.
void POISearchController::choiceDidCancel(POISearchAnswerScreen screen) {
  if (screen == POISearchAnswerScreen::OtherCityChoice) accumulate("I_S_R_CL_BCK");
  setSearchBarText(std::nullopt);
  if (auto* navigation = nearestNavigationController()) navigation->popViewControllerAnimated(true);
}
