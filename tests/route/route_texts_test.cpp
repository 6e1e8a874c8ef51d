/*
 * Pins the texts and icon names that route lists show for raw values: metres and minutes become
 * Chinese texts, and a turn word plus a place suffix becomes an image file name. The last test
 * sends the same words through a walk item, which supplies its own text for an empty action.
 */
#include <gtest/gtest.h>

#include "route/model/route_utillity.hpp"
#include "route/route_direction.hpp"

namespace {

TEST(RouteTexts, Distances) {
  // Below 1000 the text stays in metres, negatives included. From there one decimal is kept and a
  // trailing ".0" dropped, so 1049 gives 1公里 and 999999 rounds to 1000公里. The largest value is cut
  // instead: 1234.567 gives 1234公里, not 1235.
  const std::pair<int32_t, const char*> cases[] = {
      {999, "999米"},     {1000, "1公里"},    {1049, "1公里"},       {1500, "1.5公里"},    {1950, "1.9公里"},
      {2999, "3公里"},    {9999, "10公里"},   {12345, "12.3公里"},   {999999, "1000公里"}, {1234567, "1234公里"},
      {0, "0米"},         {-20, "-20米"}};
  for (const auto& [metres, text] : cases) EXPECT_EQ(RouteUtillity::distanceToString(metres), text) << metres;
}

TEST(RouteTexts, Durations) {
  // Zero parts are left out, so 1441 minutes skip the hours and 0 gives an empty text. 2950 is 2 *
  // 1440 + 70, hence two days, one hour and ten minutes.
  const std::pair<int32_t, const char*> cases[] = {{0, ""},           {59, "59分钟"},     {60, "1小时"},
                                                   {61, "1小时1分钟"}, {1440, "1天"},      {1441, "1天1分钟"},
                                                   {1500, "1天1小时"}, {2950, "2天1小时10分钟"}};
  for (const auto& [minutes, text] : cases) EXPECT_EQ(RouteUtillity::minutesToString(minutes), text) << minutes;
}

TEST(RouteTexts, TurnIcons) {
  EXPECT_EQ(RouteDirection::getActionImageName("左转", "pv"), "turn_left_in_pv.png");
  EXPECT_EQ(RouteDirection::getActionImageName("左转调头", "list_2"), "turn_around_in_list_2.png");
  EXPECT_EQ(RouteDirection::getActionImageName("", "pv"), "go_straight_in_pv.png");
  EXPECT_EQ(RouteDirection::getActionImageName("左转 ", "pv"), std::nullopt) << "compared whole";
  EXPECT_EQ(RouteDirection::getActionImageName("掉头", "pv"), std::nullopt);

  struct Case {
    const char* action;
    const char* shown;
    const char* icon;
  };
  // An unknown word keeps its text but gets an empty icon name.
  const Case cases[] = {{"向北步行", "向北步行", "go_straight_in_list_2.png"},
                        {"右转", "右转", "turn_right_in_list_2.png"},
                        {"", "直行", "go_straight_in_list_2.png"},
                        {"飞", "飞", ""}};
  for (const Case& c : cases) {
    WalkRouteDetailItem item;
    item.setAction(c.action);
    EXPECT_EQ(item.action(), c.shown);
    EXPECT_EQ(item.actionIconName(), c.icon);
    EXPECT_EQ(item.walkRouteDetailType, 0);
  }
}

}  // namespace
