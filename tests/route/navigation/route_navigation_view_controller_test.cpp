// The guidance screen's texts, signs and its part in junction pictures, without a map.
#include "route/navigation/route_navigation_view_controller.hpp"

#include <gtest/gtest.h>

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/json.hpp"
#include "tests/route/navigation/navigation_test_support.hpp"

namespace {

// To the tenth of a kilometre, cut (not rounded), from 1 km up to 100 km; the edges of each band.
TEST(RouteNavigationViewController, SpokenDistances) {
  const std::pair<int32_t, const char*> cases[] = {
      {999, "999米"},        {1000, "1公里"},        {1050, "1公里"},        {1099, "1公里"},
      {1100, "1点一公里"},   {1150, "1点一公里"},    {1199, "1点一公里"},    {1200, "1点二公里"},
      {1299, "1点二公里"},   {1300, "1点3公里"},     {1530, "1点5公里"},     {1999, "1点9公里"},
      {2000, "2公里"},       {9999, "9点9公里"},     {10000, "10公里"},      {10200, "10点二公里"},
      {99999, "99点9公里"},  {100000, "100公里"},    {100900, "100公里"},    {0, "0米"},
  };
  for (const auto& [metres, text] : cases) EXPECT_EQ(RouteNavigationViewController::distanceToProString(metres), text) << metres;
}

// A failed calculation is spoken with what to do about it: check the network when it is down,
// try later when the fault is elsewhere.
TEST(RouteNavigationViewController, NetworkFailureTexts) {
  auto offline = OfflineMapDataManager::defaultManager();
  offline->setIsNotReachable(true);
  EXPECT_EQ(RouteNavigationViewController::netErrorText("路线规划失败"), "路线规划失败,请检查网络设置!");
  offline->setIsNotReachable(false);
  EXPECT_EQ(RouteNavigationViewController::netErrorText("偏航规划失败"), "偏航规划失败,网络故障，请稍后重试！");
}

TEST(RouteNavigationViewController, ManoeuvreIconsAndRoadsideSigns) {
  EXPECT_EQ(RouteNavigationViewController::intersectionImageName(61), "navi_icon_goal.png");
  EXPECT_EQ(RouteNavigationViewController::intersectionImageName(53), "navi_icon_island_3.png");
  EXPECT_EQ(RouteNavigationViewController::intersectionImageName(50), "");
  EXPECT_EQ(RouteNavigationViewController::intersectionImageName(63), "");
  struct Case {
    int32_t type, cameraType, value;
    const char* sign;
  } cases[] = {
      {2, 0, 0, "navi_info_toll.png"},      {3, 0, 0, "navi_info_rest.png"},
      {4, 3, 80, "navi_info_speed_80.png"}, {4, 4, 85, "navi_info_camera.png"},  // no such limit shipped
      {4, 1, 0, "navi_info_light.png"},     {4, 2, 0, "navi_info_camera.png"},
      {4, 9, 0, "navi_info_camera.png"},    {5, 0, 0, ""},
  };
  for (const Case& c : cases) {
    _RouteGuidanceAccessoryPoint accessory{};
    accessory.type = c.type;
    accessory.cameraType = c.cameraType;
    accessory.value = c.value;
    EXPECT_EQ(RouteNavigationViewController::accessoryImageName(accessory), c.sign) << c.type << "/" << c.cameraType;
  }
}

// A junction near: its picture's segment is shown, and the next segment with pictures is fetched;
// after the last one the index goes past the list.
TEST(RouteNavigationViewController, AJunctionNearMovesThePictureIndexes) {
  navtest::useProgramSandbox();
  auto manager = std::make_shared<RouteNavigationDataManager>();
  auto screen = std::make_shared<RouteNavigationViewController>(manager);
  screen->view();
  ASSERT_TRUE(manager->startNavigationWithJson(navtest::sampleAnswer()));
  const auto& result = manager->result();
  int32_t last = -1;
  for (int32_t i = 0; i < result->eventPointsCount(); ++i) {
    if (!result->hasImageInfoAtIndex(i)) last = i;
  }
  ASSERT_GE(last, 0);
  _RouteGuidanceEventPoint event = result->eventPoints()[size_t(last)];
  EXPECT_EQ(screen->didCallback(kRouteGuidanceJunctionNear, &event), 1);
  EXPECT_EQ(result->currentImageIndex(), last);
  EXPECT_EQ(result->nextImageIndex(), int32_t(result->trafficImageArray().size()));
  // Not fetched (the pictures' server is not there): no picture is shown.
  EXPECT_TRUE(screen->enlargementView()->isHidden());
  EXPECT_EQ(screen->didCallback(kRouteGuidanceJunctionPassed, nullptr), 1);
  EXPECT_FALSE(screen->containerView()->isHidden());
  manager->setForceStopVoice(true);
  manager->cancel();
}

}  // namespace
