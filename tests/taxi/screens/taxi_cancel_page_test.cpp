// How the cancel page leaves: at once and animated when there is no order, without animation once
// the server answered, whatever its code.
#include <gtest/gtest.h>

#include "platform/ui/navigation_controller.hpp"
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"

using namespace platform;

namespace {

// Stands in for the navigation stack under the page, so the test can read back which animation
// flag the page asked for when it left.
class RecordingNavigation : public NavigationController {
 public:
  using NavigationController::NavigationController;
  std::vector<bool> pops;
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated) override {
    pops.push_back(animated);
    // The requested flag is already recorded, so the real pop runs with false whatever the page
    // asked for.
    return NavigationController::popViewControllerAnimated(false);
  }
};

}  // namespace

TEST(TaxiCancelPage, LeavesAnimatedOnlyWithoutAnOrder) {
  const struct {
    const char* name;
    std::optional<std::string> order;
    Data reply;
    int result;
    bool animated;
  } cases[] = {
      {"no order", std::nullopt, {}, -1, true},
      {"a reply that is no packet", std::string("order-1"), Data{'n', 'o'}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<ViewController>();
    auto navigation = std::make_shared<RecordingNavigation>(root);
    auto page = std::make_shared<TaxiCancelOrderViewController>();
    // The page goes on top of a root controller, which leaves something beneath it when it pops
    // itself.
    navigation->pushViewController(page, false);
    page->view();
    page->setStrOrderId(c.order);
    std::vector<int> told;
    page->setTaxiCancelOrderDelegate([&](int result) { told.push_back(result); });
    if (!c.order) {
      page->handleCancelNoNeedButton();
    } else {
      // With an order set, the reply is handed straight to the page as a finished connection item;
      // the bytes "no" must give result -1 and a pop recorded as false.
      auto item = GVConnectionItem::itemWithCmd(TaxiCancelOrderViewController::kCodeSetResult, "", nullptr, {});
      item->setResponseData(c.reply);
      page->connectionItemDidFinish(item);
    }
    // Comparing whole vectors also checks the count: a second pop, or none, fails the case.
    EXPECT_EQ(navigation->pops, std::vector<bool>{c.animated});
    EXPECT_EQ(told, std::vector<int>{c.result});
  }
}
