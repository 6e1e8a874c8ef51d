// The card strip's controller: which calls rebuild the cards and which only select one, reuse of
// the card controllers, a place outside the list, the notifications of showing, expanding and
// hiding (none while hidden), and the full-screen question.
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/window.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/cards/poi_mini_card_view_controller.hpp"
#include "tests/search/cards/place_cards_test_support.hpp"

using platform::Value;

namespace {

std::vector<std::shared_ptr<GVPlaceAnnotation>> places(int count) {
  std::vector<std::shared_ptr<GVPlaceAnnotation>> list;
  for (int i = 0; i < count; ++i) {
    list.push_back(std::make_shared<GVPlaceAnnotation>(JsonPOIInfo::initWithContent(
        Value::dictionary({{"name", "地" + std::to_string(i)}, {"pointx", 13053259 + i}, {"pointy", 3745421}}))));
  }
  return list;
}

class CardStrip : public cardtest::CardServerTest {
 protected:
  CardStrip() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name : {GVPOIMiniDetailDidShowNotification, GVPOIMiniDetailDidExpandNotification,
                                  GVPOIMiniDetailDidHideNotification}) {
      tokens_.push_back(center.addObserver(name, [this, name](const platform::Notification&) { posted.emplace_back(name); }));
    }
    strip->view()->setFrame(platform::Rect(0, 0, 320, 568));
  }
  ~CardStrip() override { platform::RunLoop::main().cancelPerforms(strip.get()); }

  std::shared_ptr<POIDetailContainerController> strip = std::make_shared<POIDetailContainerController>();
  std::vector<std::string> posted;
  std::vector<platform::ObserverToken> tokens_;
};

TEST_F(CardStrip, TheSameListOnlySelectsAnotherListRebuilds) {
  const auto five = places(5);
  strip->setCurrentAnnotation(five[1], &five);
  EXPECT_EQ(strip->cardContainerView()->selectedCardViewControllerIndex(), 1);
  EXPECT_TRUE(strip->cardViewControllers()[1]->isFocusMinCard());
  strip->cardContainerView()->setCardMode(CardContainerStateHalf, false);

  // The same list, another place: no rebuild (the strip stays half), the other card selected.
  strip->setCurrentAnnotation(five[3], &five);
  EXPECT_EQ(strip->cardState(), CardContainerStateHalf);
  EXPECT_TRUE(strip->cardViewControllers()[3]->isFocusMinCard());

  // Three places after five: the first three controllers serve them, the other two wait.
  const auto three = places(3);
  const auto firstCard = strip->cardViewControllers()[0];
  strip->setCurrentAnnotation(three[2], &three);
  EXPECT_EQ(strip->cardState(), CardContainerStateMini) << "a new list starts mini";
  EXPECT_EQ(strip->cardViewControllers().size(), 5u);
  EXPECT_EQ(strip->cardViewControllers()[0], firstCard);
  EXPECT_EQ(strip->cardViewControllers()[0]->annotation(), three[0]->place());
  EXPECT_EQ(strip->numberOfCardsInContainerView(*strip->cardContainerView()), 3);
  EXPECT_EQ(strip->currentAnnotation(), three[2]);

  // A place alone that already is the only card: unchanged.
  strip->setCurrentAnnotation(three[0], nullptr);
  ASSERT_EQ(strip->annotations().size(), 1u);
  strip->cardContainerView()->setCardMode(CardContainerStateHalf, false);
  strip->setCurrentAnnotation(three[0], nullptr);
  EXPECT_EQ(strip->cardState(), CardContainerStateHalf);

  // A place outside the given list shows the list, and no card is the place's.
  const auto other = places(1);
  strip->setCurrentAnnotation(other[0], &five);
  EXPECT_EQ(strip->annotations(), five);
  EXPECT_NE(strip->currentAnnotation(), other[0]);
  for (const auto& card : strip->cardViewControllers()) EXPECT_NE(card->annotation(), other[0]->place());

  // Nothing for no place.
  strip->setCurrentAnnotation(nullptr, &three);
  EXPECT_EQ(strip->annotations(), five);
}

TEST_F(CardStrip, ShowingExpandingAndHidingAreToldOnceAndNotWhileHidden) {
  const auto two = places(2);
  strip->setCurrentAnnotation(two[0], &two);
  strip->hide();
  posted.clear();
  strip->show();
  strip->show();
  EXPECT_EQ(posted, (std::vector<std::string>{std::string(GVPOIMiniDetailDidShowNotification)}));

  posted.clear();
  strip->cardContainerView()->setCardMode(CardContainerStateFull, false);
  EXPECT_EQ(posted, (std::vector<std::string>{std::string(GVPOIMiniDetailDidExpandNotification)}));

  posted.clear();
  strip->hide();
  strip->hide();
  EXPECT_EQ(posted, (std::vector<std::string>{std::string(GVPOIMiniDetailDidHideNotification)}));

  posted.clear();
  strip->containerViewDidChangeState(*strip->cardContainerView(), CardContainerStateHalf, CardContainerStateFull, false);
  EXPECT_TRUE(posted.empty()) << "nothing while hidden";
  // ... but the next selection still counts as new, since the state changed.
  auto* card = strip->cardViewControllers()[0].get();
  card->setIsVisible(false);
  strip->containerViewDidSelectCardViewController(*strip->cardContainerView(), card, false);
  EXPECT_TRUE(card->isVisible());
}

TEST_F(CardStrip, FullScreenOnlyWhenFullShownAndInAViewTree) {
  const auto one = places(1);
  strip->setCurrentAnnotation(one[0], nullptr);
  strip->cardContainerView()->setCardMode(CardContainerStateFull, false);
  EXPECT_FALSE(strip->isShowingFullscreen()) << "not in a view tree";
  auto host = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
  host->addSubview(strip->view());
  EXPECT_TRUE(strip->isShowingFullscreen());
  strip->hide();
  EXPECT_FALSE(strip->isShowingFullscreen());
  strip->show();
  strip->cardContainerView()->setCardMode(CardContainerStateHalf, false);
  EXPECT_FALSE(strip->isShowingFullscreen());
}

TEST_F(CardStrip, ResetShrinksAndEmptiesTheList) {
  const auto two = places(2);
  strip->setCurrentAnnotation(two[1], &two);
  strip->cardContainerView()->setCardMode(CardContainerStateFull, false);
  platform::NotificationCenter::defaultCenter().post("GVResetPOIMiniDetailNotification");
  EXPECT_EQ(strip->cardState(), CardContainerStateMini);
  EXPECT_TRUE(strip->annotations().empty());
  EXPECT_FALSE(strip->view()->isHidden()) << "visibility is left alone";
}

}  // namespace
