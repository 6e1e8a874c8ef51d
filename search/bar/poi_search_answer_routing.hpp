#pragma once
// What a finished place search opens, decided from the answer as the place-search manager holds
// it, and the seam to the screens that show answers other than the map: the result list, the
// bus-line detail and the choice among other cities or spelling corrections. Those screens belong
// to the result-list feature, which registers a builder; without one the routing logs that the
// search result list is not in this build and the answer stays on the map.
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/ui/view_controller.hpp"

class POISearchDataManager;

// After the answer (the data manager's finish callback).
enum class POISearchFinishAction {
  ShowList,             // the manager says the answer wants a screen of its own
  ShowMapAroundSearch,  // a nearby search: its results on the main map in search-around mode
  BackToMap,            // the map with the numbered markers (one result: its marker selected)
};
POISearchFinishAction poiSearchFinishAction(bool isShowList, bool parentIsCircumScreen);

// The screen showList opens, in order of precedence.
enum class POISearchAnswerScreen { Nothing, ResultList, BusLineDetail, OtherCityChoice, CorrectionChoice };

struct POISearchAnswerFacts {
  int visibleResults = 0;
  int lineTotal = 0;
  bool selectedBusLineHasStations = false;
  size_t otherCityResults = 0;
  size_t correctionHints = 0;

  static POISearchAnswerFacts of(POISearchDataManager& manager, bool selectedBusLineHasStations);
};
POISearchAnswerScreen poiSearchAnswerScreen(const POISearchAnswerFacts& facts);
const char* poiSearchAnswerScreenName(POISearchAnswerScreen screen);

// What the screen builder is asked for.
struct POISearchScreenRequest {
  POISearchAnswerScreen screen = POISearchAnswerScreen::Nothing;
  bool isAroundSearchResult = false;  // result list: an around-search list
  bool isFromCircum = false;          // result list: opened from the nearby search screen
  bool isBackwardFocusPOI = false;    // result list: opened from the search-around map's list button
  std::string title;                  // choice screens: the user's keyword
  std::string city;                   // other-city choice: the city searched in
  std::vector<platform::Value> candidates;  // choice screens: the cities ("cname", "cnum") or words ("word")
  std::string nameKey;                // "cname" or "word"
  std::string numberKey;              // "cnum" for cities, else empty
};

// The choice screen's answers come back through this (the search bar adopts it).
class POISearchChoiceDelegate {
 public:
  virtual ~POISearchChoiceDelegate() = default;
  virtual void choiceDidSelectAtIndex(POISearchAnswerScreen screen, size_t index) = 0;
  virtual void choiceDidCancel(POISearchAnswerScreen screen) = 0;
};

class POISearchResultScreens {
 public:
  using Builder = std::function<std::shared_ptr<platform::ViewController>(
      const POISearchScreenRequest& request, std::weak_ptr<POISearchChoiceDelegate> choiceDelegate)>;
  // Registered once by the feature that owns the screens; empty removes it.
  static void setBuilder(Builder builder);
  static bool hasBuilder();
  // The screen for the request, or null (logged) when no builder is registered or it made none.
  static std::shared_ptr<platform::ViewController> build(const POISearchScreenRequest& request,
                                                         std::weak_ptr<POISearchChoiceDelegate> choiceDelegate);
  // Whether a screen is a result list (a second list is never pushed over one).
  using ListTest = std::function<bool(const platform::ViewController&)>;
  static void setResultListTest(ListTest test);
  static bool isResultList(const platform::ViewController* controller);
};

// "当前位置", "我的位置", "我在哪", "我在的位置": words that mean the user's own position.
class GVInputTextRecognizer {
 public:
  static const std::vector<std::string>& myLocationList();
  // 1 when the text is exactly one of them, else 0.
  static int recognizeText(const std::string& text);
};
