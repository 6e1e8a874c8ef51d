// The text order form and the tip selector: what the form refuses before sending, the order it
// sends to the local taxi server and what the reply leaves in the order, the verification it
// waits for, and the selector's indices, tips and touch areas.
#include "taxi/forms/taxi_order_view_controller.hpp"

#include <gtest/gtest.h>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/renderer.hpp"
#include "taxi/forms/gv_taxi_segment.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/protocol/taxi_records.hpp"
#include "tests/taxi/forms/taxi_forms_test_support.hpp"

using namespace platform;
using namespace taxiformstest;

namespace {

struct OrderFormScreen : TaxiOrderViewControllerDelegate {
  void notifyTaxiOrderCommitOK() override { ++committed; }
  int committed = 0;
};

class OrderFormTest : public ::testing::Test {
 protected:
  // The number verified on the server (as its owner would) and in the defaults.
  void verify(const std::string& phone) {
    world_.taxi().answer(*TaxiProtocolEngine::getTaxiUserLoginRequestData(phone), std::time(nullptr));
    const auto reply = world_.taxi().answer(
        *TaxiProtocolEngine::getTaxiVerifyUserRequestData(phone, world_.codeFor(phone)), std::time(nullptr));
    ASSERT_EQ(TaxiProtocolEngine::parseTaxiVerifyUserResponse(reply.body).iErrNo(), 0);
    world_.settings().setVerified(phone);
  }
  std::shared_ptr<TaxiOrderViewController> open(std::string end = "火车站") {
    auto form = std::make_shared<TaxiOrderViewController>();
    form->setDelegate(screen_);
    if (!end.empty()) form->setEndPoint(GVPointInfo::initWithName(end, samplePosition()));
    world_.navigation->pushViewController(form, false);
    form->view();
    return form;
  }
  void waitForAnswer(TaxiOrderViewController& form) {
    RunLoop::main().runUntil([&] { return !form.isShowWaitingToastView(); }, 10);
  }

  TaxiFormsWorld world_;
  std::shared_ptr<OrderFormScreen> screen_ = std::make_shared<OrderFormScreen>();
};

TEST_F(OrderFormTest, AVerifiedOrderGoesOutWithItsTipAndHandsOverToTheTaxiScreen) {
  verify(kPhone);
  auto form = open();
  EXPECT_EQ(form->startLabel()->text(), "我的位置");
  EXPECT_EQ(form->endLabel()->text(), "火车站");
  form->taxiSegment()->setSelectedIndex(2, false);
  form->buttonSubmitOrderEvent();
  EXPECT_TRUE(form->isShowWaitingToastView());
  EXPECT_FALSE(form->toastBkView()->isHidden());
  waitForAnswer(*form);
  EXPECT_EQ(world_.order->price(), 10);
  EXPECT_EQ(world_.order->phoneNum(), kPhone);
  EXPECT_EQ(world_.order->taxiOrderType(), 1);
  EXPECT_FALSE(world_.order->taxiOrderID().empty());
  EXPECT_GE(world_.order->infoTaximanMaxNum(), 1);
  EXPECT_LE(world_.order->infoTaximanMaxNum(), 100);
  EXPECT_EQ(world_.order->infoTaximanNum(), 0);
  EXPECT_EQ(screen_->committed, 1);
  EXPECT_EQ(world_.navigation->viewControllers().size(), 1u) << "the form closed";
  // The server holds the order as sent.
  const auto reply = TaxiProtocolEngine::parseTaxiGetReplyResponse(
      world_.taxi().answer(*TaxiProtocolEngine::getTaxiGetReplyRequestData(kPhone, world_.order->taxiOrderID()),
                           std::time(nullptr)).body);
  EXPECT_EQ(reply.iErrNo(), 0);
}

TEST_F(OrderFormTest, RefusedBeforeSending) {
  verify(kPhone);
  struct Case {
    const char* what;
    std::string end;
    bool located;
    std::string toast;
  };
  const Case cases[] = {
      {"no destination", "", true, "终点不能为空!"},
      {"no valid location", "火车站", false, "定位服务异常，打车功能暂时无法使用"},
  };
  for (const Case& c : cases) {
    world_.position = c.located ? std::optional(samplePosition()) : std::nullopt;
    auto form = open(c.end);
    form->buttonSubmitOrderEvent();
    EXPECT_EQ(form->lastToast(), c.toast) << c.what;
    EXPECT_FALSE(form->isShowWaitingToastView()) << c.what;
    world_.navigation->popViewControllerAnimated(false);
  }
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(world_.requestCount(), 0);
}

TEST_F(OrderFormTest, WithoutAVerifiedNumberTheOrderWaitsForTheVerification) {
  auto form = open();
  form->buttonSubmitOrderEvent();
  ASSERT_TRUE(form->loginViewController());
  EXPECT_EQ(world_.navigation->topViewController(), form->loginViewController());
  EXPECT_EQ(world_.requestCount(), 0);
  // The verification page tells the form once the number is verified: the order goes out.
  world_.navigation->popViewControllerAnimated(false);
  verify(kPhone);
  form->phoneNumberVerified(kPhone);
  waitForAnswer(*form);
  EXPECT_EQ(world_.order->phoneNum(), kPhone);
  EXPECT_FALSE(world_.order->taxiOrderID().empty());
  EXPECT_EQ(screen_->committed, 1);
}

TEST_F(OrderFormTest, TheSubmitReplyDecidesWhatTheOrderKeeps) {
  world_.settings().setVerified(kPhone);
  struct Case {
    const char* what;
    int error;
    int pushed;
    int minimum, maximum;  // the drivers to count up to
    std::string toast;
    std::string alert;
  };
  const Case cases[] = {
      {"many drivers", 0, 250, 100, 100, "", ""},
      {"no driver named", 0, 0, 1, 10, "", ""},
      {"some drivers", 0, 7, 7, 7, "", ""},
      {"a barred number", 103, 0, 0, 0, "该手机号已被禁用,请更换号码后重试", ""},
      {"another refusal", 3, 0, 0, 0, "", "网络异常，请稍后重试!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.order->setInfoTaximanMaxNum(0);
    world_.order->setTaxiOrderID("");
    taxi::SubmitOrderResponse reply;
    reply.iErrNo = c.error;
    reply.stResult.iPushNum = c.pushed;
    reply.stResult.strOrderId = c.error ? "" : "T-1";
    world_.answerWith("CMD_SUBMIT_REQ", reply);
    auto form = open();
    form->buttonSubmitOrderEvent();
    waitForAnswer(*form);
    EXPECT_GE(world_.order->infoTaximanMaxNum(), c.minimum);
    EXPECT_LE(world_.order->infoTaximanMaxNum(), c.maximum);
    EXPECT_EQ(world_.order->taxiOrderID(), c.error ? "" : "T-1");
    if (!c.toast.empty()) {
      EXPECT_EQ(form->lastToast(), c.toast);
    }
    if (!c.alert.empty()) {
      ASSERT_TRUE(form->shownAlert());
      EXPECT_EQ(form->shownAlert()->message(), c.alert);
      form->shownAlert()->dismissWithClickedButtonIndex(0, false);
    }
    while (world_.navigation->viewControllers().size() > 1) world_.navigation->popViewControllerAnimated(false);
  }
}

TEST_F(OrderFormTest, LeavingAFormOpenedFromTheRouteScreenLeavesTaxiOrdering) {
  world_.order->setHasContext(true);
  world_.order->setIsInTaxiModule(true);
  auto form = open();
  form->buttonBackEvent();
  EXPECT_FALSE(world_.order->hasContext());
  EXPECT_FALSE(world_.order->isInTaxiModule());
}

TEST(GVTaxiSegment, IndicesTipsAndTouchAreas) {
  for (const auto& [index, tip] : std::vector<std::pair<int, int>>{{0, 0}, {1, 5}, {2, 10}, {3, 20}}) {
    EXPECT_EQ(GVTaxiSegment::tipForIndex(index), tip);
    EXPECT_EQ(GVTaxiSegment::indexForTip(tip), index);
  }
  EXPECT_EQ(GVTaxiSegment::indexForTip(7), 0);

  auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto segment = std::make_shared<GVTaxiSegment>(Rect(10, 100, 300, 52));
  window->addSubview(segment);
  EXPECT_EQ(segment->segmentButton(0)->titleForState(ControlStateNormal), "0元");
  EXPECT_EQ(segment->segmentButton(3)->titleForState(ControlStateNormal), "20元");
  const Point first = segment->selectedView()->center();
  for (int ignored : {5, -1, 0}) {
    segment->setSelectedIndex(ignored, false);
    EXPECT_EQ(segment->selectedIndex(), 0);
    EXPECT_EQ(segment->selectedView()->center(), first) << ignored;
  }
  // A touch going down selects at once; the strip right of the last segment belongs to it.
  const Rect last = segment->segmentButton(3)->frame();
  const Point strip = segment->convertPointToView(Point(last.maxX() + 10, last.midY()), window.get());
  window->touchDown(1, strip);
  EXPECT_EQ(segment->selectedIndex(), 3);
  window->touchUp(1, strip);
  segment->layoutSubviews();
  EXPECT_EQ(segment->selectedView()->center().x, segment->segmentButton(3)->center().x);
  EXPECT_EQ(segment->selectedView()->center().y, segment->segmentButton(3)->center().y + GVTaxiSegment::kMarkerDrop);
  const Point second = segment->convertPointToView(segment->segmentButton(1)->center(), window.get());
  window->touchDown(2, second);
  window->touchUp(2, second);
  EXPECT_EQ(segment->selectedTip(), 5);
}

// At the height the taxi screen's panel gives it and at its own width, every segment lies inside
// the selector, and the ring round the chosen coins leaves the titles above them clear.
TEST(GVTaxiSegment, TheRingRoundsTheCoinsBelowTheTitleAndNothingIsCut) {
  auto segment = std::make_shared<GVTaxiSegment>(Rect(0, 0, GVTaxiSegment::naturalWidth(), 46));
  segment->layoutIfNeeded();
  EXPECT_EQ(segment->sizeThatFits(Size(0, 46)), segment->bounds().size);
  for (int index = 0; index < GVTaxiSegment::kSegmentCount; ++index) {
    EXPECT_LE(segment->segmentButton(index)->frame().maxX() + (index == 3 ? GVTaxiSegment::kStripWidth : 0),
              segment->bounds().width()) << index;
  }
  for (int index : {0, 3}) {
    segment->setSelectedIndex(index, false);
    const auto picture = Renderer::snapshot(*segment, 2, true);
    ASSERT_TRUE(picture);
    Button& button = *segment->segmentButton(index);
    button.layoutIfNeeded();
    const Rect title = button.titleLabel().convertRectToView(button.titleLabel().bounds(), segment.get());
    int ringPixels = 0;
    for (int y = static_cast<int>(title.minY() * 2); y < static_cast<int>(title.maxY() * 2); ++y) {
      for (int x = static_cast<int>(title.minX() * 2); x < static_cast<int>(title.maxX() * 2); ++x) {
        const Rgba8 pixel = picture->pixelAt(x, y);
        ringPixels += pixel.b > 180 && pixel.r < 120;
      }
    }
    EXPECT_EQ(ringPixels, 0) << "the ring crosses the title of segment " << index;
  }
}

}  // namespace
