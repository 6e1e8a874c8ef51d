// The phone verification page against the local taxi server on 127.0.0.1: the number check, the
// count-down on a hand-driven clock, a verification that stores the number only when the server
// took the code (the code read from the phone's inbox), its refusals, malformed replies and
// failures in the pool.
#include "taxi/forms/taxi_login_view_controller.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "taxi/forms/gv_taxi_provisions_view.hpp"
#include "tests/taxi/forms/taxi_forms_test_support.hpp"

using namespace platform;
using namespace taxiformstest;

namespace {

struct Verified : GVTaxiLoginDelegate {
  explicit Verified(TaxiFormsWorld& world) : world(world) {}
  void phoneNumberVerified(const std::string& number) override {
    numbers.push_back(number);
    historyEmptyWhenTold = world.history().isEmpty();
  }
  TaxiFormsWorld& world;
  std::vector<std::string> numbers;
  bool historyEmptyWhenTold = false;
};

TEST(TaxiLoginViewController, TheNumberCheck) {
  const std::pair<const char*, bool> cases[] = {
      {"+8613800001234", true},    {"008613800001234", true},   {"13800001234", true},
      {"1380000123", false},       {"1380000123456789", false}, {"0013800001234567", true},
      {"138 0000 1234", false},    {"138-0000-1234", false},    {"", false},
      {"+", false},                {"1380000123a", false},      {"++13800001234", false},
  };
  for (const auto& [number, valid] : cases) {
    EXPECT_EQ(TaxiLoginViewController::isPhoneNumberValid(std::string(number)), valid) << number;
  }
  EXPECT_FALSE(TaxiLoginViewController::isPhoneNumberValid(std::nullopt));
  EXPECT_TRUE(TaxiLoginViewController::isVerifyCodeValid(std::string("x")));
  EXPECT_FALSE(TaxiLoginViewController::isVerifyCodeValid(std::string()));
}

class LoginPageTest : public ::testing::Test {
 public:
  std::shared_ptr<TaxiLoginViewController> open(const std::string& origin = {}) {
    auto page = std::make_shared<TaxiLoginViewController>();
    page->setOriginPhoneNum(origin);
    page->setTaxiLoginDelegate(delegate_);
    world_.navigation->pushViewController(page, false);
    page->view();
    return page;
  }
  // Asks for a code and waits for the answer.
  void askCode(TaxiLoginViewController& page, const std::string& number) {
    page.textFieldPhoneNum()->setText(number);
    page.phoneNumberTextFieldDidChanged();
    const int before = world_.requestCount();
    page.hancleVerifyCodeButton();
    ASSERT_TRUE(world_.waitForRequests(before + 1));
    RunLoop::main().runUntil([&] { return !page.lastToast().empty(); }, 5);
  }
  void sendCode(TaxiLoginViewController& page, const std::string& code) {
    page.textFieldVerifyCode()->setText(code);
    page.verifyCodeTextFieldDidChanged();
    const int before = world_.requestCount();
    page.handleLoginButton();
    ASSERT_TRUE(world_.waitForRequests(before + 1));
    RunLoop::main().runUntil([&] { return page.loginButton()->isEnabled(); }, 5);
  }

  TaxiFormsWorld world_;
  std::shared_ptr<Verified> delegate_ = std::make_shared<Verified>(world_);
};

TEST_F(LoginPageTest, TheCodeFromTheInboxVerifiesTheNumber) {
  auto record = std::make_shared<GVTaxiHistoryItem>();
  record->strPhoneNum = "139";
  world_.history().addRecords({record});
  UserDefaults::standard().setBool(KKeyTaxiSettingsIsHistoryRecRequested, true);
  auto page = open();
  EXPECT_FALSE(page->verifyCodeButton()->isEnabled());
  EXPECT_FALSE(page->textFieldVerifyCode()->isEnabled());
  askCode(*page, kPhone);
  EXPECT_EQ(page->lastToast(), "已发送验证码短信");
  EXPECT_FALSE(page->textFieldPhoneNum()->isEnabled());
  EXPECT_TRUE(page->textFieldVerifyCode()->isEnabled());
  ASSERT_EQ(world_.codeFor(kPhone).size(), 6u);
  EXPECT_FALSE(world_.settings().bIsVerified());

  sendCode(*page, world_.codeFor(kPhone));
  EXPECT_EQ(page->lastToast(), "手机号码验证成功");
  EXPECT_TRUE(world_.settings().bIsVerified());
  EXPECT_EQ(world_.settings().strVerifiedPhoneNum(), kPhone);
  EXPECT_TRUE(UserDefaults::standard().boolForKey(KKeyTaxiSettingsIsVerified));
  EXPECT_FALSE(UserDefaults::standard().boolForKey(KKeyTaxiSettingsIsHistoryRecRequested));
  EXPECT_EQ(delegate_->numbers, std::vector<std::string>{kPhone});
  EXPECT_TRUE(delegate_->historyEmptyWhenTold) << "the old number's history goes before the delegate hears";
  EXPECT_EQ(world_.navigation->viewControllers().size(), 1u) << "the page popped itself";
  EXPECT_TRUE(page->textFieldVerifyCode()->text().empty());
  EXPECT_FALSE(page->isCountingDown());
}

TEST_F(LoginPageTest, RefusedVerificationsLeaveTheFlagOff) {
  struct Case {
    const char* what;
    std::function<void(LoginPageTest&, TaxiLoginViewController&)> act;
  };
  const Case cases[] = {
      {"a wrong code",
       [](LoginPageTest& t, TaxiLoginViewController& page) {
         t.sendCode(page, t.world_.codeFor(kPhone) == "000000" ? "111111" : "000000");
       }},
      {"a code for another number",
       [](LoginPageTest& t, TaxiLoginViewController& page) {
         // The other number got its own code; the page sends this number's code for it.
         const std::string other = "13900005678";
         const std::string code = t.world_.codeFor(kPhone);
         page.stopButtonTimer();
         t.askCode(page, other);
         if (t.world_.codeFor(other) == code) GTEST_SKIP() << "both numbers drew the same code";
         t.sendCode(page, code);
       }},
      {"an expired code",
       [](LoginPageTest& t, TaxiLoginViewController& page) {
         t.world_.serverSecondsAhead = TaxiPhoneVerification::kCodeSeconds + 1;
         t.sendCode(page, t.world_.codeFor(kPhone));
         t.world_.serverSecondsAhead = 0;
       }},
      {"too many tries",
       [](LoginPageTest& t, TaxiLoginViewController& page) {
         const std::string right = t.world_.codeFor(kPhone);
         const std::string wrong = right == "000000" ? "111111" : "000000";
         for (int i = 0; i < TaxiPhoneVerification::kMaximumTries; ++i) t.sendCode(page, wrong);
         t.sendCode(page, right);  // the code is gone by now
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = open();
    askCode(*page, kPhone);
    c.act(*this, *page);
    EXPECT_EQ(page->lastToast(), "验证失败，请重试");
    EXPECT_FALSE(world_.settings().bIsVerified());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(KKeyTaxiSettingsIsVerified));
    EXPECT_TRUE(delegate_->numbers.empty());
    EXPECT_EQ(world_.navigation->topViewController(), page.get()) << "a refused page stays with its fields";
    world_.navigation->popViewControllerAnimated(false);
  }
}

TEST_F(LoginPageTest, LocalRefusalsSendNothing) {
  world_.settings().setVerified(kPhone);
  auto page = open();
  const struct {
    const char* what;
    std::string number;
    std::string expected;
  } cases[] = {
      {"an invalid number", "1380000123", "请输入有效的手机号码"},
      {"the number already verified", kPhone, "此号码已绑定，不用再次验证"},
  };
  for (const auto& c : cases) {
    page->textFieldPhoneNum()->setText(c.number);
    page->hancleVerifyCodeButton();
    EXPECT_EQ(page->lastToast(), c.expected) << c.what;
    EXPECT_FALSE(page->isCountingDown()) << c.what;
  }
  // A code typed for a number that was never sent one.
  page->textFieldPhoneNum()->setText("13900005678");
  page->textFieldVerifyCode()->setText("123456");
  page->handleLoginButton();
  EXPECT_EQ(page->lastToast(), "验证失败，请重试");
  page->textFieldVerifyCode()->setText("");
  page->handleLoginButton();
  EXPECT_EQ(page->lastToast(), "请输入有效的验证码");
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(world_.requestCount(), 0);
}

TEST_F(LoginPageTest, MalformedRepliesAndFailuresChangeNothing) {
  auto page = open();
  askCode(*page, kPhone);
  const std::string code = world_.codeFor(kPhone);
  world_.setFault(ReplyFault::NotAPacket);
  page->textFieldVerifyCode()->setText(code);
  // What is not a taxi packet reads as -1: refused with the page's text.
  EXPECT_EQ(page->handleVerifyUserResponse(ByteView()), -1);
  sendCode(*page, code);
  EXPECT_EQ(page->lastToast(), "验证失败，请重试");
  EXPECT_FALSE(world_.settings().bIsVerified());
  EXPECT_EQ(world_.navigation->topViewController(), page.get());

  // The pool's failure: the alert names the network when it is unreachable.
  for (bool unreachable : {false, true}) {
    world_.unreachable = unreachable;
    auto item = GVConnectionItem::itemWithCmd(TaxiLoginViewController::kUserLoginCommand, "", nullptr, {});
    page->connectionItemDidFailWithError(item, Error{"test", 1, "refused", {}});
    ASSERT_TRUE(page->failureAlert());
    EXPECT_EQ(page->failureAlert()->message(), unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！");
    EXPECT_TRUE(page->textFieldPhoneNum()->isEnabled());
    EXPECT_TRUE(page->verifyCodeButton()->isEnabled());
    page->failureAlert()->dismissWithClickedButtonIndex(0, false);
  }
  world_.setFault(ReplyFault::None);
  sendCode(*page, code);
  EXPECT_TRUE(world_.settings().bIsVerified()) << "the code still works once the server answers";
}

TEST_F(LoginPageTest, TheTermsOpenOverThePageAndGiveTheFocusBack) {
  auto page = open();
  page->handleProvisionsButton();
  ASSERT_TRUE(page->provisionsView());
  EXPECT_EQ(page->provisionsView()->superview(), page->view().get());
  EXPECT_EQ(page->provisionsView()->frame(), page->view()->bounds());
  // Another screen's terms closing does not touch this page.
  auto other = std::make_shared<GVTaxiProvisionsView>(Rect(0, 0, 320, 480), nullptr);
  page->textFieldPhoneNum()->resignFirstResponder();
  other->handleOKButton();
  EXPECT_FALSE(page->textFieldPhoneNum()->isFirstResponder());
  page->provisionsView()->handleOKButton();
  EXPECT_EQ(page->provisionsView()->superview(), nullptr);
  EXPECT_TRUE(page->textFieldPhoneNum()->isFirstResponder());
}

class CountDownTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(clock_); }
  void TearDown() override { Clock::setCurrent(nullptr); }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(CountDownTest, TheButtonCountsTheSecondsDownAndOffersToSendAgain) {
  TaxiFormsWorld world;
  auto page = std::make_shared<TaxiLoginViewController>();
  world.navigation->pushViewController(page, false);
  page->view();
  page->textFieldPhoneNum()->setText(kPhone);
  page->hancleVerifyCodeButton();
  Button& button = *page->verifyCodeButton();
  EXPECT_EQ(button.titleForState(ControlStateDisabled), "60秒");
  std::vector<std::string> shown{*button.titleForState(ControlStateDisabled)};
  for (int tick = 1; tick <= 600; ++tick) {
    clock_->advance(0.1);
    page->handleTimerEvent();
    if (tick == 10) {
      EXPECT_EQ(button.titleForState(ControlStateDisabled), "59秒") << "after 1.0 s";
    }
    const std::string title = *button.titleForState(ControlStateDisabled);
    if (title != shown.back()) shown.push_back(title);
  }
  ASSERT_EQ(shown.size(), 61u);
  EXPECT_EQ(shown[59], "1秒");
  EXPECT_EQ(shown.back(), "重新发送");
  EXPECT_EQ(button.titleForState(ControlStateNormal), "重新发送");
  EXPECT_TRUE(button.isEnabled());
  EXPECT_TRUE(page->textFieldPhoneNum()->isEnabled());
  EXPECT_FALSE(page->isCountingDown());
}

TEST_F(CountDownTest, ATickAtNinetyFiveHundredthsShowsFiftyNine) {
  TaxiFormsWorld world;
  auto page = std::make_shared<TaxiLoginViewController>();
  world.navigation->pushViewController(page, false);
  page->view();
  page->textFieldPhoneNum()->setText(kPhone);
  page->hancleVerifyCodeButton();
  clock_->advance(0.95);
  page->handleTimerEvent();
  EXPECT_EQ(page->verifyCodeButton()->titleForState(ControlStateDisabled), "59秒");
}

}  // namespace
