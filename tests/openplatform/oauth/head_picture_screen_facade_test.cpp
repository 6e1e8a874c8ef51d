// The facade's head-picture screen: a picture the open API is asked to set opens the screen in its
// kit's window (the user moves, zooms and confirms there), and once the screen says it is done the
// facade tells the session delegate and closes it a moment later.
#include <gtest/gtest.h>

#include "openplatform/oauth/corvath_oauth.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/window.hpp"

namespace {

class ClosingSession : public CorvathSessionDelegate {
 public:
  std::vector<platform::ViewController*> closed;
  void corvathDidLogin() override {}
  void corvathDidNotLogin(bool) override {}
  void corvathDidNotNetWork() override {}
  void corvathOAuthDoCloseViewController(CorvathOAuth&, platform::ViewController* controller) override {
    closed.push_back(controller);
  }
};

TEST(FacadeHeadPicture, TheScreenShowsForThePictureAndClosesShortlyAfterItIsDone) {
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  auto host = std::make_shared<platform::Window>();
  host->setRootViewController(std::make_shared<platform::ViewController>());
  host->makeKeyAndVisible();
  ClosingSession session;
  CorvathOAuth::Seams seams;
  seams.secretStore = platform::SecretStore::memoryOnly();
  CorvathOAuth oauth("100378214", &session, seams);
  oauth.setAccessToken(std::string("token"));
  oauth.setOpenId(std::string("openid"));
  oauth.setExpirationDate(platform::Clock::current()->wallTime() + 3600);

  ASSERT_TRUE(oauth.openApi().setUserHeadpic(platform::Image::withColor({1, 0, 0, 1}, {64, 64}), "me.png"));
  ASSERT_NE(oauth.setUserHeaderImageKit(), nullptr) << "the screen's kit, made on first use";
  EXPECT_NE(oauth.setUserHeaderImageKit()->window(), nullptr) << "the screen shows; nothing is uploaded yet";
  ASSERT_NE(oauth.setUserHeaderImageKit()->shownScreen(), nullptr);

  EXPECT_TRUE(oauth.didCancelled(0));
  EXPECT_NE(oauth.setUserHeaderImageKit()->window(), nullptr) << "closed a moment later, not at once";
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return oauth.setUserHeaderImageKit()->window() == nullptr; }, 5));
  // The screen a host presents itself, none here: the kit showed it in its own window.
  EXPECT_EQ(session.closed, std::vector<platform::ViewController*>{nullptr});
  platform::NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace
