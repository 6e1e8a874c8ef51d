// The meet card over the main screen: a meet reply shows it over the main view, another post
// takes it away, and every use of the card is counted as "I_TA_MEET_N".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/locshare/screens/location_share_meet_card_vc.hpp"
#include "app/locshare/location_share_plug.hpp"
#include "platform/foundation/value.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

class MeetCard : public shelltest::MainScreenWithoutMap {
 protected:
  void SetUp() override {
    MainScreenWithoutMap::SetUp();
    GVUserActionStatistics::setCounter([this](std::string_view key) {
      if (key == "I_TA_MEET_N") ++uses;
    });
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter({});
    MainScreenWithoutMap::TearDown();
  }
  int uses = 0;
};

TEST_F(MeetCard, AReplyShowsItOverTheMainViewAndEveryUseIsCounted) {
  LocationShareMapMode& mode = LocationShareMapMode::shared();
  const platform::Value reply = platform::Value::dictionary({{"detail", platform::Value::dictionary({{"rank", platform::Value(3)}})}});
  mode.handleGetMeetCardForLocationShare(*screen, &reply);
  ASSERT_NE(mode.meetCard(), nullptr);
  EXPECT_EQ(mode.meetCard()->view()->superview(), screen->view().get());
  EXPECT_EQ(uses, 1);
  mode.handleGetMeetCardForLocationShare(*screen, &reply);  // shown already: taken away
  EXPECT_EQ(mode.meetCard()->view()->superview(), nullptr);
  mode.handleGetMeetCardForLocationShare(*screen, nullptr);  // nothing to take away
  EXPECT_EQ(uses, 3) << "counted on every use, also when the card exists";
}

}  // namespace
