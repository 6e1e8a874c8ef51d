/*
 * Turns a request from the search bar's routing into the view controller that shows the answer.
 * registerPOISearchResultScreens hands POISearchResultScreens the factory and a test that
 * recognises the result list. A choice travels back from the table to AnswerChoiceViewController,
 * which adds the kind of screen and passes it to the weakly held POISearchChoiceDelegate. The
 * bus-line builder lives in one static slot, written by setBusLineDetailScreenBuilder and read
 * when that screen is requested.
 */
#include "search/results/poi_search_result_screens.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/temporary_selecting_view_controller.hpp"

namespace {

// The slot starts as an empty function, which is how the factory knows that no builder has been
// plugged in.
std::function<std::shared_ptr<platform::ViewController>()>& busLineDetailBuilder() {
  static platform::NeverDestroyed<std::function<std::shared_ptr<platform::ViewController>()>> builder;
  return *builder;
}

// The choice screen of an answer, passing the choice on to the screen that searched.
class AnswerChoiceViewController : public TemporarySelectingViewController,
                                   public TemporarySelectingViewControllerDelegate {
 public:
  AnswerChoiceViewController(POISearchAnswerScreen kind, std::weak_ptr<POISearchChoiceDelegate> target)
      : kind_(kind), target_(std::move(target)) {}

  void viewDidLoad() override {
    // The screen is its own delegate. shared_from_this needs an owning shared_ptr, so this cannot
    // move to the constructor.
    setDelegate(std::static_pointer_cast<AnswerChoiceViewController>(shared_from_this()));
    TemporarySelectingViewController::viewDidLoad();
  }
  void temporarySelectingViewControllerDidSelectAtIndex(TemporarySelectingViewController&, int index) override {
    // A negative index is dropped before the cast; as a size_t, -1 would become a huge position.
    if (auto target = target_.lock(); target && index >= 0) target->choiceDidSelectAtIndex(kind_, size_t(index));
  }
  void temporarySelectingViewControllerDidCancel(TemporarySelectingViewController&) override {
    if (auto target = target_.lock()) target->choiceDidCancel(kind_);
  }

 private:
  POISearchAnswerScreen kind_;
  // Weak, so an open choice screen does not keep the searching screen alive; once that is gone,
  // choices do nothing.
  std::weak_ptr<POISearchChoiceDelegate> target_;
};

}  // namespace

std::shared_ptr<platform::ViewController> makePOISearchResultScreen(const POISearchScreenRequest& request,
                                                                    std::weak_ptr<POISearchChoiceDelegate> choiceDelegate) {
  switch (request.screen) {
    case POISearchAnswerScreen::ResultList: {
      auto list = std::make_shared<POISearchResultListController>();
      list->setBackButtonName("返回");
      list->setIsAroundSearchResult(request.isAroundSearchResult);
      list->setIsBackwardFocusPOI(request.isBackwardFocusPOI);
      list->setIsFromCircum(request.isFromCircum);
      return list;
    }
    case POISearchAnswerScreen::OtherCityChoice:
    case POISearchAnswerScreen::CorrectionChoice: {
      auto choice = std::make_shared<AnswerChoiceViewController>(request.screen, std::move(choiceDelegate));
      choice->setCandidates(request.candidates);
      choice->setNameKey(request.nameKey);
      choice->setNumberKey(request.numberKey);
      choice->setTitleOfNavigationBar(request.title);
      // request.title serves twice: as the navigation bar's title and as the keyword quoted in the
      // explanation.
      if (request.screen == POISearchAnswerScreen::OtherCityChoice) {
        choice->setTopAttributedTextWithCity(request.city, request.title);
      } else {
        choice->setTopAttributedTextWithCorrectingWord(request.title);
      }
      return choice;
    }
    case POISearchAnswerScreen::BusLineDetail:
      // Tested before the call because calling an empty std::function throws.
      if (busLineDetailBuilder()) return busLineDetailBuilder()();
      platform::logf(platform::LogLevel::Warning, "POISearchResultScreens", "the bus-line detail is not plugged in");
      return nullptr;
    case POISearchAnswerScreen::Nothing: break;
  }
  return nullptr;
}

void registerPOISearchResultScreens() {
  POISearchResultScreens::setBuilder(makePOISearchResultScreen);
  POISearchResultScreens::setResultListTest([](const platform::ViewController& controller) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing; subclasses of
    // the list pass too.
    return dynamic_cast<const POISearchResultListController*>(&controller) != nullptr;
  });
}

void setBusLineDetailScreenBuilder(std::function<std::shared_ptr<platform::ViewController>()> builder) {
  busLineDetailBuilder() = std::move(builder);
}
