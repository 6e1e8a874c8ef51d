/*
 * Decides where a finished place search leads and keeps the hooks that make its screens. The
 * manager's answer is reduced to a few counts, the first one that applies picks the screen, and
 * build() hands the request for it to the registered builder. The hooks are shared by the whole
 * process.
 */
#include "search/bar/poi_search_answer_routing.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "search/poi_search_data_manager.hpp"

namespace {

struct Hooks {
  POISearchResultScreens::Builder builder;
  POISearchResultScreens::ListTest listTest;
};

Hooks& hooks() {
  // Created at the first call, so a feature can register during static initialization whatever the
  // order of the files.
  static platform::NeverDestroyed<Hooks> value;
  return *value;
}

}  // namespace

POISearchFinishAction poiSearchFinishAction(bool isShowList, bool parentIsCircumScreen) {
  // The list wins over the parent: a nearby search with isShowList set opens the list, not the
  // map.
  if (isShowList) return POISearchFinishAction::ShowList;
  if (parentIsCircumScreen) return POISearchFinishAction::ShowMapAroundSearch;
  return POISearchFinishAction::BackToMap;
}

POISearchAnswerFacts POISearchAnswerFacts::of(POISearchDataManager& manager, bool selectedBusLineHasStations) {
  POISearchAnswerFacts facts;
  const auto visible = manager.resultPager().visibleResults();
  facts.visibleResults = visible ? static_cast<int>(visible->size()) : 0;
  facts.lineTotal = manager.lineTotal();
  facts.selectedBusLineHasStations = selectedBusLineHasStations;
  facts.otherCityResults = manager.searchResultSetInOtherCity().size();
  // A hint that is not an array counts as no corrections.
  facts.correctionHints = manager.qcHint().isArray() ? manager.qcHint().size() : 0;
  return facts;
}

POISearchAnswerScreen poiSearchAnswerScreen(const POISearchAnswerFacts& facts) {
  // The order is the precedence: with no results or lines, no stations, 3 results in other cities
  // and 2 hints, the answer is OtherCityChoice and the hints are not offered.
  if (facts.visibleResults > 0 || facts.lineTotal > 0) return POISearchAnswerScreen::ResultList;
  if (facts.selectedBusLineHasStations) return POISearchAnswerScreen::BusLineDetail;
  if (facts.otherCityResults > 0) return POISearchAnswerScreen::OtherCityChoice;
  if (facts.correctionHints > 0) return POISearchAnswerScreen::CorrectionChoice;
  return POISearchAnswerScreen::Nothing;
}

const char* poiSearchAnswerScreenName(POISearchAnswerScreen screen) {
  switch (screen) {
    case POISearchAnswerScreen::ResultList: return "result list";
    case POISearchAnswerScreen::BusLineDetail: return "bus-line detail";
    case POISearchAnswerScreen::OtherCityChoice: return "other-city choice";
    case POISearchAnswerScreen::CorrectionChoice: return "correction choice";
    // Leaves the switch for the shared return, which also serves a value outside the enum.
    case POISearchAnswerScreen::Nothing: break;
  }
  return "nothing";
}

void POISearchResultScreens::setBuilder(Builder builder) { hooks().builder = std::move(builder); }
bool POISearchResultScreens::hasBuilder() { return static_cast<bool>(hooks().builder); }

std::shared_ptr<platform::ViewController> POISearchResultScreens::build(
    const POISearchScreenRequest& request, std::weak_ptr<POISearchChoiceDelegate> choiceDelegate) {
  if (!hooks().builder) {
    platform::logf(platform::LogLevel::Warning, "POISearchController",
                   "the search result list is not in this build (wanted: %s)", poiSearchAnswerScreenName(request.screen));
    return nullptr;
  }
  // The builder may return null. That is logged and passed on, so callers must test the result in
  // both cases.
  auto screen = hooks().builder(request, std::move(choiceDelegate));
  if (!screen) {
    platform::logf(platform::LogLevel::Warning, "POISearchController", "no screen was made for the %s",
                   poiSearchAnswerScreenName(request.screen));
  }
  return screen;
}

void POISearchResultScreens::setResultListTest(ListTest test) { hooks().listTest = std::move(test); }

bool POISearchResultScreens::isResultList(const platform::ViewController* controller) {
  // Without a registered test no screen counts as a result list.
  return controller && hooks().listTest && hooks().listTest(*controller);
}

const std::vector<std::string>& GVInputTextRecognizer::myLocationList() {
  static platform::NeverDestroyed<std::vector<std::string>> words(
      std::vector<std::string>{"当前位置", "我的位置", "我在哪", "我在的位置"});
  return *words;
}

int GVInputTextRecognizer::recognizeText(const std::string& text) {
  for (const auto& word : myLocationList()) {
    // The whole text must match: "我的位置" with a space after it gives 0.
    if (word == text) return 1;
  }
  return 0;
}
