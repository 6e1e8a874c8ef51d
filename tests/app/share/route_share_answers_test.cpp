// What a route card's share sends on each channel: the route's text and the application icon,
// with no title and no link.
#include <gtest/gtest.h>

#include "app/share/route_share_answers.hpp"
#include "platform/graphics/image.hpp"
#include "share/channels/gv_share_channels.hpp"

namespace {

TEST(RouteShare, SendsTheTextAndTheIconWithoutTitleOrLink) {
  auto picker = GVShareViewController::create(nullptr);
  RouteShareAnswers answers("乘坐1路, 到达长江东路站;");
  for (std::string_view channel : {GVShareChannelPelorySession, GVShareChannelMobileKX, GVShareChannelSMS}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(answers.shareViewControllerTextForChannel(*picker, channel), "乘坐1路, 到达长江东路站;");
    EXPECT_EQ(answers.shareViewControllerTitleForChannel(*picker, channel), std::nullopt);
    EXPECT_EQ(answers.shareViewControllerUrlForChannel(*picker, channel), std::nullopt);
    const auto icon = answers.shareViewControllerImageForChannel(*picker, channel);
    ASSERT_NE(icon, nullptr) << "the application icon ships with the resources";
    EXPECT_EQ(icon->size().width, 57);
  }
}

}  // namespace
