// The UI kit keeps one web window kit: a new page reuses it, a page screen handed to the host
// replaces it.
#include <gtest/gtest.h>

#include "openplatform/uikit/pz_ui_kit.hpp"
#include "platform/ui/window.hpp"

using namespace platform;

namespace {

// Opens two pages through one kit and then asks for a page screen without a window. The first two
// steps compare the kit's address to prove reuse; the last one expects a kit that knows its screen
// but has no window of its own.
TEST(PZUiKit, ANewPageReusesTheWindowKitAndAHandedOutScreenReplacesIt) {
  auto host = std::make_shared<Window>();
  host->setRootViewController(std::make_shared<ViewController>());
  host->makeKeyAndVisible();
  PZUiKit kit("222");
  EXPECT_EQ(kit.webViewKit(), nullptr);
  EXPECT_TRUE(kit.popWebViewWnd("about:blank", "一", nullptr));
  PZWebViewKit* first = kit.webViewKit();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->window(), nullptr);
  EXPECT_TRUE(kit.popWebViewWnd("about:blank#2", "二", nullptr));
  EXPECT_EQ(kit.webViewKit(), first) << "the kept kit opens the next page";
  EXPECT_EQ(first->navigationController()->navigationBar().title(), "二");

  // The kit behind `first` may be destroyed by this call, so that pointer is not used after it and
  // the kit is asked again.
  auto screen = kit.getWebViewController("about:blank#3", "三", nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->requestURLStr(), "about:blank#3");
  EXPECT_EQ(screen->webTitle(), "三");
  ASSERT_NE(kit.webViewKit(), nullptr);
  EXPECT_EQ(kit.webViewKit()->window(), nullptr) << "the host presents the screen itself";
  EXPECT_EQ(kit.webViewKit()->webViewController(), screen.get());
  EXPECT_EQ(host->frame().minX(), 0) << "the replaced window's shift is undone";
}

}  // namespace
