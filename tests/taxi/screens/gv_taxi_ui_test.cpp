// The taxi screen's order states: every state's events with the next state and what the user
// sees, the count-down and the polls on the hand-driven clock, and bad or missing replies at each
// state.
#include <gtest/gtest.h>

#include "core/ui/view_switch_animation.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/location_overlay.hpp"
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"
#include "tests/taxi/screens/taxi_screen_fixture.hpp"

using namespace taxiscreentest;
using platform::Data;

namespace {

// A reply of the given command holding a record.
template <class Record>
Data replyOf(taxi::TaxiCmd command, const Record& record) {
  // The packet itself is well formed, with protocol 10 and result code 0 in its head, so an iErrNo
  // set in the record is the only failure the screen can find in it.
  return taxitest::replyOf(taxi::cmdToString(command), record);
}

// Stands in for an answer that cannot be read as a packet; the malformed-reply test feeds it to
// one request of each kind.
const Data kGarbage = {0x13, 0x37, 0x00, 0xFF, 0x42};

// What the user sees of the screen at one moment.
struct Seen {
  // In the rows below 0 is closed, 1 the entrance, 2 confirm, 3 resend, 4 waiting for a driver and
  // 5 accepted.
  int state;
  // Empty once the taxi screens are closed.
  std::string title;
  // Read from the shared order data and not from the screen, so it also shows whether the rest of
  // the application was told.
  bool inTaxiModule;
};

// Adds to the screen fixture what the table-driven tests need: a snapshot of what the user sees
// and readers for the notifications collected in posted_. A test brings the screen to a state with
// one of the to… helpers, moves the clock with wait, and lets exchange answer the requests that
// are waiting. The members are public because the tables' lambdas reach them through a TaxiScreen
// reference, where protected access from a derived test class would not compile.
class TaxiScreen : public TaxiScreenTest {
 public:
  Seen seen() const { return {ui_->taxiUIType(), title(), order().isInTaxiModule()}; }
  // Three separate EXPECTs, so one failing row shows every part that differs.
  void expectSeen(const Seen& want, const std::string& where) {
    const Seen got = seen();
    EXPECT_EQ(got.state, want.state) << where;
    EXPECT_EQ(got.title, want.title) << where;
    EXPECT_EQ(got.inTaxiModule, want.inTaxiModule) << where;
  }
  bool anyPosted(std::string_view name) const {
    for (const auto& n : posted_) if (n.name == name) return true;
    return false;
  }
  // The last GVShowTaxiNotification's object as "number YES/NO", "request YES/NO" or "none".
  std::string lastShowTaxi() const {
    // Searches from the newest back, so the latest usable notification decides. One whose object
    // has neither known form is passed over and the search goes on to older ones.
    for (auto n = posted_.rbegin(); n != posted_.rend(); ++n) {
      if (n->name != GVShowTaxiNotification) continue;
      // The pointer form of any_cast gives null on another type instead of throwing, which lets
      // the two forms be tried in turn.
      if (const auto* v = std::any_cast<platform::Value>(&n->object)) {
        // A number has to be ruled out before the value is read as a dictionary with the showtaxi
        // key. The text keeps the form as well as the flag, because receivers tell the forms
        // apart.
        if (v->isNumber()) return std::string("number ") + (v->asBool() ? "YES" : "NO");
        return std::string("dictionary ") + ((*v)["showtaxi"].asBool() ? "YES" : "NO");
      }
      if (const auto* r = std::any_cast<std::shared_ptr<GVShowTaxiRequest>>(&n->object)) {
        return std::string("request ") + ((*r)->showtaxi ? "YES" : "NO");
      }
    }
    return "none";
  }
  // Runs the sliding transition the screen asked for.
  void finishSwitchAnimation() {
    for (const auto& n : posted_) {
      // The cast by value throws if the notification carries another type, so a changed payload
      // fails the test and is not skipped.
      if (n.name == GVHandleViewSwitchAnimationNotification) std::any_cast<GVViewSwitchAnimation>(n.object).perform();
    }
  }
};

// ---- The states and their events, as a table.

struct Transition {
  // Names the row both in the trace and in the messages of expectSeen.
  const char* name;
  // Brings a fresh screen to the starting state. What it posts or calls on the host is cleared
  // before the event runs.
  std::function<void(TaxiScreen&)> reach;
  // The user action or passage of time under test. Checks that hold only halfway, such as the
  // sending toast, belong here.
  std::function<void(TaxiScreen&)> event;
  // Compared right after the event and before effect runs.
  Seen next;
  // Further checks on the state left behind. An ASSERT in here leaves only this lambda, and the
  // table goes on with the next row.
  std::function<void(TaxiScreen&)> effect;
};

TEST_F(TaxiScreen, EveryStatesEventsGiveTheNextStateAndWhatTheUserSees) {
  const Transition table[] = {
      {"entrance · voice long enough", [](auto& t) { t.toEntrance(); t.record(); },
       [](auto& t) { t.ui_->taxiToastViewOperationType(2); }, {2, "确认叫车", true},
       [](auto& t) {
         // The order type is 2 for a voice order, 1 for the keyboard and 0 while nothing is
         // chosen.
         EXPECT_EQ(t.order().taxiOrderType(), 2);
         EXPECT_TRUE(t.ui_->confirmView()->superview());
         EXPECT_EQ(t.map_->userLocation()->userLocationType(), GVUserLocation::UserLocationTypeReplay);
       }},
      {"entrance · voice too short", [](auto& t) { t.toEntrance(); },
       [](auto& t) { t.ui_->taxiToastViewOperationType(3); }, {1, "打车", true},
       [](auto& t) {
         EXPECT_EQ(t.lastToastText(), "语音太短了!");
         // A recording that is too short leaves no choice behind, so the entrance can be used
         // again as if untouched.
         EXPECT_EQ(t.order().taxiOrderType(), 0);
       }},
      {"entrance · touched", [](auto& t) { t.toEntrance(); }, [](auto& t) { t.ui_->taxiToastViewOperationType(1); },
       {1, "打车", true}, [](auto& t) { EXPECT_EQ(t.order().taxiOrderType(), 0); }},
      {"entrance · keyboard without the form", [](auto& t) { t.toEntrance(); },
       [](auto& t) { t.ui_->taxiToastViewOperationType(4); }, {1, "打车", true},
       [](auto& t) {
         // The choice is kept although no form page opened; only the state and the page stack are
         // unchanged.
         EXPECT_EQ(t.order().taxiOrderType(), 1);
         EXPECT_TRUE(t.pushedPages().empty());
       }},
      {"entrance · back", [](auto& t) { t.toEntrance(); },
       [](auto& t) {
         t.ui_->taxiOrderInitBackEvent();
         t.finishSwitchAnimation();
       },
       {1, "打车", true}, [](auto& t) { EXPECT_EQ(t.lastShowTaxi(), "number NO"); }},
      {"confirm · back", [](auto& t) { t.toConfirm(); }, [](auto& t) { t.ui_->taxiOrderConfirmBackEvent(); },
       {1, "打车", true}, [](auto& t) { EXPECT_FALSE(t.ui_->isShowTaxiOrderSendingToastView()); }},
      {"confirm · submit", [](auto& t) { t.toConfirm(); },
       [](auto& t) {
         t.ui_->buttonTaxiConfirmEvent();
         // Has to be checked between the press and the answer, because the answer takes the toast
         // down again.
         EXPECT_TRUE(t.ui_->isShowTaxiOrderSendingToastView());
         t.exchange();
       },
       {4, "正在叫车", true},
       [](auto& t) {
         EXPECT_TRUE(t.order().hasOrder());
         EXPECT_FALSE(t.ui_->isShowTaxiOrderSendingToastView());
         // The count starts at 100 and has not ticked yet, since no time passes between the submit
         // and its answer.
         EXPECT_EQ(t.ui_->countDownLabel()->text(), "100");
         EXPECT_TRUE(t.ui_->isCountDown());
         EXPECT_TRUE(t.ui_->isAutoRequestTaxiOrderReply());
       }},
      {"confirm · submit without a position", [](auto& t) { t.toConfirm(); t.map_->setUserLocationValid(false); },
       [](auto& t) { t.ui_->buttonTaxiConfirmEvent(); }, {2, "确认叫车", true},
       [](auto& t) {
         EXPECT_EQ(t.lastToastText(), "定位服务异常，打车功能暂时无法使用");
         // No request waiting means the press was stopped before anything was built for the
         // server, not refused by it.
         EXPECT_TRUE(t.takeRequests(t.ui_.get()).empty());
       }},
      {"confirm · submit with an unverified phone", [](auto& t) {
         t.toConfirm();
         platform::UserDefaults::standard().setBool("KKeyTaxiSettingsIsVerified", false);
         // A blank page in place of the login page; the row only needs to see that one was pushed.
         TaxiFormScreens::shared().loginPage = [](auto) { return std::make_shared<platform::ViewController>(); };
       },
       [](auto& t) { t.ui_->buttonTaxiConfirmEvent(); }, {2, "确认叫车", true},
       [](auto& t) {
         EXPECT_EQ(t.pushedPages().size(), 1u);
         EXPECT_TRUE(t.takeRequests(t.ui_.get()).empty());
       }},
      {"waiting · driver accepts", [](auto& t) { t.toOrdering(); },
       [](auto& t) {
         // One poll interval is also long enough for the test server to accept, so the first poll
         // already brings the driver.
         t.wait(GVTaxiUI::kPollSeconds);
         t.exchange();
       },
       {5, "正在叫车", true},
       [](auto& t) {
         EXPECT_FALSE(t.ui_->isCountDown());
         EXPECT_FALSE(t.ui_->isAutoRequestTaxiOrderReply());
         // The two polls change over: asking for a reply stops and asking for the driver's
         // position begins.
         EXPECT_TRUE(t.ui_->isRealTimeTaxi());
         EXPECT_FALSE(t.labelText(t.ui_->taxiManView(), GVTaxiUI::kTagDriverName).empty());
         EXPECT_TRUE(t.ui_->taxiManView()->superview());
         // The taxis shown at the entrance are gone and the accepted driver alone remains. ASSERT
         // guards the front() calls below.
         ASSERT_EQ(t.overlay_->taxis().size(), 1u);
         EXPECT_TRUE(t.overlay_->taxis().front()->isFocus());
         EXPECT_EQ(t.overlay_->annotationViewSet().front()->imageName(), GVTaxiOverlay::kFocusedTaxiImage);
       }},
      {"waiting · nobody answers for 101 s", [](auto& t) { t.toOrdering(); },
       [](auto& t) {
         // Half a second past the hundredth tick, the label reads 0 and the screen is still
         // waiting; the resend state comes with the tick after it.
         t.wait(100.5);
         EXPECT_EQ(t.ui_->countDownLabel()->text(), "0");
         // Throws away the polls made so far. Answered, they would bring a driver, since the test
         // server accepts long before the count runs out.
         t.takeRequests(t.ui_.get());
         // Brings the total to 101.1 s, just over the 101st tick.
         t.wait(0.6);
       },
       {3, "重发订单", true},
       [](auto& t) {
         EXPECT_EQ(t.lastToastText(), "暂时没有司机响应，请重试");
         EXPECT_FALSE(t.ui_->isCountDown());
         EXPECT_FALSE(t.ui_->isAutoRequestTaxiOrderReply());
       }},
      {"waiting · back, no context", [](auto& t) { t.toOrdering(); }, [](auto& t) { t.ui_->taxiOrderringBackEvent(); },
       {0, "", false},
       [](auto& t) {
         // The order keeps running in the background.
         EXPECT_TRUE(t.order().hasOrder());
         EXPECT_TRUE(t.ui_->isCountDown());
         EXPECT_TRUE(t.ui_->isAutoRequestTaxiOrderReply());
         EXPECT_EQ(t.lastShowTaxi(), "number NO");
       }},
      // Opened from the route screen (a context) over the pushed map, or over the map alone: the
      // main screen is told {"showtaxi": NO} in the form it reads, so its previous mode returns.
      {"waiting · back, opened from a route with the map pushed",
       [](auto& t) {
         // The context and the flag are set after toOrdering, so the order is placed in the usual
         // way and only the way back differs. This row sets both, the next two one each.
         t.toOrdering();
         t.order().setContext(std::make_shared<GVShowTaxiRequest>());
         t.order().setIsPushMapViewController(true);
       },
       [](auto& t) { t.ui_->taxiOrderringBackEvent(); }, {0, "", false},
       [](auto& t) { EXPECT_EQ(t.lastShowTaxi(), "request NO"); }},
      {"waiting · back, opened from a route",
       [](auto& t) {
         t.toOrdering();
         t.order().setContext(std::make_shared<GVShowTaxiRequest>());
       },
       [](auto& t) {
         t.ui_->taxiOrderringBackEvent();
         t.finishSwitchAnimation();
       },
       {0, "", false}, [](auto& t) { EXPECT_EQ(t.lastShowTaxi(), "request NO"); }},
      {"waiting · back, map pushed", [](auto& t) { t.toOrdering(); t.order().setIsPushMapViewController(true); },
       [](auto& t) { t.ui_->taxiOrderringBackEvent(); }, {0, "", false},
       [](auto& t) { EXPECT_EQ(t.lastShowTaxi(), "request NO"); }},
      {"resend · back", [](auto& t) { t.toOrdering(); t.wait(101.5); t.takeRequests(t.ui_.get()); },
       [](auto& t) { t.ui_->taxiOrderRetryBackEvent(); }, {0, "", false},
       [](auto& t) {
         // Leaving from the resend state drops the order, whereas leaving while waiting keeps it
         // running.
         EXPECT_FALSE(t.order().hasOrder());
         EXPECT_EQ(t.order().taxiOrderType(), 0);
       }},
      {"resend · resend", [](auto& t) { t.toOrdering(); t.wait(101.5); t.takeRequests(t.ui_.get()); },
       [](auto& t) {
         t.ui_->buttonTaxiRetryEvent();
         // Exactly one submit. The polls left from the first attempt were taken away when the
         // state was reached; otherwise their codes would be in this list too.
         EXPECT_EQ(t.exchange(), std::vector<int>{GVTaxiUI::kCodeSubmit});
       },
       {4, "正在叫车", true}, [](auto& t) { EXPECT_TRUE(t.ui_->isCountDown()); }},
      {"accepted · back", [](auto& t) { t.toAccepted(); }, [](auto& t) { t.ui_->taxiOrderOKBackEvent(); },
       {0, "", false},
       [](auto& t) {
         // The comparison covers the order: the other interface is closed before the mode is set.
         EXPECT_EQ(t.host_.calls, (std::vector<std::string>{"closeOtherUI", "setUiMode 1"}));
         EXPECT_TRUE(t.order().hasOrder());
         // The driver's details stay with the order, so the accepted state can be entered again.
         EXPECT_TRUE(t.order().taxiManInfo()->phoneNum());
         EXPECT_TRUE(t.ui_->isRealTimeTaxi());
       }},
      {"accepted · on the taxi", [](auto& t) { t.toAccepted(); },
       [](auto& t) {
         t.ui_->buttonOnTaxiEvent();
         EXPECT_EQ(t.lastAlertText(), "感谢您的使用，期待下次为您服务");
         // Only the result is sent. No time has passed since the press, so no position poll has
         // joined it.
         EXPECT_EQ(t.exchange(), std::vector<int>{GVTaxiUI::kCodeSetResult});
         // Dismissing the thanks is part of the event; the row looks at the closed state only
         // after it.
         t.ui_->alertViewClickedButtonAtIndex(*t.ui_->lastAlert(), 0);
       },
       {0, "", false},
       [](auto& t) {
         EXPECT_FALSE(t.order().hasOrder());
         EXPECT_FALSE(t.ui_->isRealTimeTaxi());
         EXPECT_EQ(t.host_.calls, (std::vector<std::string>{"closeOtherUI", "setUiMode 1"}));
       }},
  };
  for (const Transition& row : table) {
    SCOPED_TRACE(row.name);
    // Gives each row a fresh fixture. The first TearDown undoes the SetUp that gtest ran, and
    // gtest's own TearDown ends the last row, so the calls stay paired.
    TearDown();
    SetUp();
    row.reach(*this);
    // Drops what reaching the state has caused, so the effects see only the event's own
    // notifications and host calls.
    posted_.clear();
    host_.calls.clear();
    row.event(*this);
    expectSeen(row.next, row.name);
    row.effect(*this);
  }
}

// ---- The count-down and the drivers' count.

TEST_F(TaxiScreen, TheDriversCountClimbsByRandomStepsUpToTheMaximum) {
  toOrdering();
  order().setInfoTaximanMaxNum(7);
  order().setInfoTaximanNum(5);
  draws_ = {2};  // r = 3: 5 + 3 is not below 7
  // One tick of the count-down. The sum of 8 passes the maximum, so the count stops at 7.
  wait(1.0);
  EXPECT_EQ(order().infoTaximanNum(), 7);
  EXPECT_EQ(ui_->totalTaxiNumLabel()->text(), "7");
}

TEST_F(TaxiScreen, WaitingForDriversCountsAtMostAHundredAndAtLeastOne) {
  const struct {
    // The number of drivers set before the waiting state is entered; zero and below stand for none
    // known.
    int maximum;
    // The next random number the screen will draw. It matters only when the maximum is below one.
    uint32_t draw;
    int shown;
  } cases[] = {{250, 0, 100}, {0, 6, 7}, {-3, 9, 10}, {40, 0, 40}};
  toConfirm();
  // The cases share one screen; setting the state again is enough to have the maximum worked out
  // anew.
  for (const auto& c : cases) {
    order().setInfoTaximanMaxNum(c.maximum);
    draws_ = {c.draw};
    // Entering the state settles the maximum: 250 is cut to 100, 40 stays, and 0 or -3 is replaced
    // by the draw plus one, so a draw of 6 gives 7 and one of 9 gives 10.
    ui_->setTaxiUIType(GVTaxiUI::Ordering);
    EXPECT_EQ(order().infoTaximanMaxNum(), c.shown) << c.maximum;
  }
}

TEST_F(TaxiScreen, AnOrderLeftRunningIsAnsweredOutsideTheScreen) {
  toOrdering();
  ui_->taxiOrderringBackEvent();
  // Clears the "NO" posted on leaving, so the last notification read at the end has to come from
  // the alert's button.
  posted_.clear();
  // A driver accepts while the user is on the map: an alert, not the accepted state.
  wait(GVTaxiUI::kPollSeconds);
  exchange();
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Closed);
  EXPECT_EQ(lastAlertText(), "已有司机响应您的订单，立即查看详情!");
  // The alerts share one handler, which needs the tag to know what a button means.
  EXPECT_EQ(ui_->lastAlert()->tag(), GVTaxiUI::kAlertDriverAnsweredOutside);
  // Button 1 is the one that opens the details.
  ui_->alertViewClickedButtonAtIndex(*ui_->lastAlert(), 1);
  // Tells the taxi screens that the driver answered while the user was elsewhere.
  EXPECT_TRUE(order().isTaximanResponseOutTaxiModule());
  EXPECT_EQ(lastShowTaxi(), "request YES");
}

TEST_F(TaxiScreen, AnOrderLeftRunningThatNobodyTakesEndsWithAnAlert) {
  toOrdering();
  ui_->taxiOrderringBackEvent();
  // The server would take it after 5 s: keep its answers away.
  for (int second = 0; second < 100; ++second) {
    // Steps of one second let each poll be taken away as soon as it is made. A hundred steps are
    // enough here, while the waiting screen still shows 0 at 100.5 s before it gives up.
    wait(1.0);
    takeRequests(ui_.get());
  }
  // Outside the screen there is no resend state to go to, so the user gets an alert and the order
  // is dropped.
  EXPECT_EQ(lastAlertText(), "没有司机响应，请重新发送订单");
  EXPECT_FALSE(order().hasOrder());
  EXPECT_FALSE(ui_->isCountDown());
  EXPECT_FALSE(ui_->isAutoRequestTaxiOrderReply());
}

// ---- Bad replies and a lost connection at each state.

TEST_F(TaxiScreen, MalformedRepliesAtEachStateShowTheErrorOrAreIgnored) {
  struct Case {
    const char* name;
    std::function<void(TaxiScreen&)> reach;
    // Causes the one request whose answer will be unreadable.
    std::function<void(TaxiScreen&)> ask;
    int code;
    // The state expected after the bad answer; a failed submit stays at confirm and does not move
    // on to waiting.
    int state;
    const char* alert;  // "" for none
  };
  const Case cases[] = {
      {"nearby", [](auto&) {}, [](auto& t) { t.ui_->setTaxiUIType(GVTaxiUI::Entrance); }, GVTaxiUI::kCodeNearby, 1,
       GVTaxiUI::kErrorText},
      {"check city", [](auto& t) { t.toEntrance(); }, [](auto& t) { t.ui_->submitTaxiServiceCheckNetRequest(); },
       GVTaxiUI::kCodeCheckCity, 1, GVTaxiUI::kErrorText},
      {"submit", [](auto& t) { t.toConfirm(); }, [](auto& t) { t.ui_->buttonTaxiConfirmEvent(); }, GVTaxiUI::kCodeSubmit,
       2, GVTaxiUI::kErrorText},
      {"reply poll", [](auto& t) { t.toOrdering(); }, [](auto& t) { t.wait(GVTaxiUI::kPollSeconds); },
       GVTaxiUI::kCodeReply, 4, ""},
      {"position poll", [](auto& t) { t.toAccepted(); }, [](auto& t) { t.wait(GVTaxiUI::kPollSeconds); },
       GVTaxiUI::kCodePosition, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.reach(*this);
    // Taken between reaching the state and asking, so the comparison below covers the bad answer
    // alone. An absent value is compared as an empty string.
    const std::string orderBefore = order().taxiOrderID().value_or("");
    const std::string driverBefore = order().taxiManInfo()->phoneNum().value_or("");
    // Either poll counts: the waiting state runs the one for replies, the accepted state the one
    // for positions.
    const bool pollsBefore = ui_->isAutoRequestTaxiOrderReply() || ui_->isRealTimeTaxi();
    c.ask(*this);
    // The returned list holds the codes of the requests that were answered, so this also proves
    // that the step sent this one request and no other.
    EXPECT_EQ(exchange({{c.code, kGarbage}}), std::vector<int>{c.code});
    EXPECT_EQ(ui_->taxiUIType(), c.state);
    // The two polls fail silently and simply ask again later, while a request the user is waiting
    // on shows the error.
    EXPECT_EQ(lastAlertText(), c.alert);
    // Matters for the submit row, where the toast is up when the bad answer arrives.
    EXPECT_FALSE(ui_->isShowTaxiOrderSendingToastView());
    // What the order held stays, and a poll goes on.
    EXPECT_EQ(order().taxiOrderID().value_or(""), orderBefore);
    EXPECT_EQ(order().taxiManInfo()->phoneNum().value_or(""), driverBefore);
    EXPECT_EQ(ui_->isAutoRequestTaxiOrderReply() || ui_->isRealTimeTaxi(), pollsBefore);
  }
}

TEST_F(TaxiScreen, ALostConnectionWhileWaitingKeepsTheOrderAndAsksAgain) {
  toOrdering();
  // Copied before the connection is lost, to show that the same order survives and not merely some
  // order.
  const std::string id = *order().taxiOrderID();
  wait(GVTaxiUI::kPollSeconds);
  EXPECT_EQ(loseConnection(), std::vector<int>{GVTaxiUI::kCodeReply});
  // A lost connection is reported even for a poll, unlike an unreadable answer to the same poll.
  EXPECT_EQ(lastAlertText(), GVTaxiUI::kFailureText);
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Ordering);
  EXPECT_EQ(order().taxiOrderID(), id);
  // The poll asks again 5 s later and the order goes on.
  wait(GVTaxiUI::kPollSeconds);
  EXPECT_EQ(exchange(), std::vector<int>{GVTaxiUI::kCodeReply});
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Accepted);
}

TEST_F(TaxiScreen, ALostSubmitHidesTheSendingToast) {
  toConfirm();
  ui_->buttonTaxiConfirmEvent();
  // Without this the check below would also pass if the toast had never been shown.
  EXPECT_TRUE(ui_->isShowTaxiOrderSendingToastView());
  loseConnection();
  EXPECT_FALSE(ui_->isShowTaxiOrderSendingToastView());
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Confirm);
  // The count-down belongs to an accepted submit and must not have begun.
  EXPECT_FALSE(ui_->isCountDown());
}

TEST_F(TaxiScreen, ABarredPhoneGoesToResendWithItsToast) {
  taxi::SubmitOrderResponse barred;
  // The refusal travels inside a readable record, so it takes another path than garbage does: the
  // screen goes on to resend and does not stay at confirm.
  barred.iErrNo = 103;
  toConfirm();
  ui_->buttonTaxiConfirmEvent();
  exchange({{GVTaxiUI::kCodeSubmit, replyOf(taxi::CMD_SUBMIT_REQ, barred)}});
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Retry);
  EXPECT_EQ(lastToastText(), "该手机号已被禁用,请更换号码后重试");
  EXPECT_FALSE(ui_->isCountDown());
  // The same from the reply poll.
  TearDown();
  // A new fixture, so the second half starts from an order that was accepted and not from the
  // resend state reached above.
  SetUp();
  toOrdering();
  taxi::GetReplyResponse pollBarred;
  pollBarred.iErrNo = 103;
  wait(GVTaxiUI::kPollSeconds);
  exchange({{GVTaxiUI::kCodeReply, replyOf(taxi::CMD_GET_REPLY, pollBarred)}});
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Retry);
  // A barred phone ends the poll for good; a malformed answer to the same poll lets it go on.
  EXPECT_FALSE(ui_->isAutoRequestTaxiOrderReply());
}

TEST_F(TaxiScreen, ACityWithoutTaxisShowsTheNoticeOnlyAtTheEntrance) {
  // Put in place before the entrance is reached, so the city check below already meets the server
  // built with the empty list.
  server_ = std::make_unique<TaxiService>(sampleFleet(), std::vector<int>{}, kAcceptSeconds);
  toEntrance();
  ASSERT_TRUE(ui_->submitTaxiServiceCheckNetRequest());
  exchange();
  EXPECT_TRUE(ui_->isShowNotificationPanelView());
  EXPECT_TRUE(ui_->notificationPanel()->view()->superview());
  ui_->taxiToastViewOperationType(1);
  // A touch, a recording and its release are the steps of a voice order; together they lead to
  // confirm, which takes the notice off the screen.
  record();
  ui_->taxiToastViewOperationType(2);
  EXPECT_FALSE(ui_->notificationPanel()->view()->superview());
  // A late answer after the entrance was left shows nothing.
  ui_->submitTaxiServiceCheckNetRequest();
  exchange();
  // The answer is the same as before, so it is the state at its arrival that decides whether the
  // notice is shown.
  EXPECT_FALSE(ui_->notificationPanel()->view()->superview());
}

TEST_F(TaxiScreen, NearbyTaxisFillTheOverlay) {
  toEntrance();
  // An empty overlay would let the size comparison and the loop below pass without checking
  // anything.
  ASSERT_FALSE(overlay_->taxis().empty());
  EXPECT_EQ(overlay_->annotationViewSet().size(), overlay_->taxis().size());
  for (const auto& view : overlay_->annotationViewSet()) EXPECT_EQ(view->imageName(), GVTaxiOverlay::kTaxiImage);
  // The number of taxis found nearby becomes the upper limit of the drivers' count used while
  // waiting.
  EXPECT_EQ(order().infoTaximanMaxNum(), static_cast<int>(overlay_->taxis().size()));
  // An empty list empties the map.
  taxi::NearbyTaxiInfoResponse none;
  none.iErrNo = 2;  // a success too
  // Entering the entrance again sends a new nearby request, which the empty list then answers.
  ui_->setTaxiUIType(GVTaxiUI::Entrance);
  exchange({{GVTaxiUI::kCodeNearby, replyOf(taxi::CMD_GET_NEARBY, none)}});
  EXPECT_TRUE(overlay_->annotationViewSet().empty());
  EXPECT_EQ(lastAlertText(), "");
}

TEST_F(TaxiScreen, TimeAndDistanceOfTheApproachingDriver) {
  toAccepted();
  // The user's position is read once and the driver is placed relative to it, so the expected
  // distances do not depend on where the fixture stands.
  const _ZGMapPoint user = map_->userLocation()->mapPoint();
  const _ZGLocationCoordinate2D here = CoordinateTransformer::clientPointToCoordinate(user);
  // Metres north of the user, as degrees of latitude.
  const struct {
    double metres;
    bool known;
    // Null means the text is not checked in this case, not that the label is empty.
    const char* kilometres;
    const char* minutes;
  } cases[] = {{50, false, nullptr, nullptr}, {500, true, "0.50", "1"}, {70000, true, nullptr, "99"}, {3400, true, nullptr, "5"}};
  // The cases run on one accepted order, each answering the next position poll, so the panel must
  // also change back and forth between its two views.
  for (const auto& c : cases) {
    taxi::RealTimeTaxiInfoResponse moved;
    moved.stTaxiInfo.fLng = static_cast<float>(here.longitude);
    // The longitude stays the same, so the distance lies wholly in the latitude: 500 m are 500 /
    // 111194.9, about 0.0045 degrees.
    moved.stTaxiInfo.fLat = static_cast<float>(here.latitude + c.metres / 111194.9);
    wait(GVTaxiUI::kPollSeconds);
    exchange({{GVTaxiUI::kCodePosition, replyOf(taxi::CMD_GET_TAXI_POS, moved)}});
    platform::View* panel = ui_->orderOKView();
    // Exactly one of the two views may show. At 50 m the distance counts as unknown, at 500 m it
    // is given.
    EXPECT_EQ(!panel->viewWithTag(GVTaxiUI::kTagDistanceKnown)->isHidden(), c.known) << c.metres;
    EXPECT_EQ(!panel->viewWithTag(GVTaxiUI::kTagDistanceUnknown)->isHidden(), !c.known) << c.metres;
    if (c.kilometres) {
      EXPECT_EQ(labelText(panel, GVTaxiUI::kTagKilometres), c.kilometres) << c.metres;
    }
    if (c.minutes) {
      EXPECT_EQ(labelText(panel, GVTaxiUI::kTagMinutes), c.minutes) << c.metres;
    }
    // "距您 1.97 公里，约3 分钟" reads as one line: every piece right after the one before it.
    const auto& pieces = panel->viewWithTag(GVTaxiUI::kTagDistanceKnown)->subviews();
    // Starts at 1 because each piece is compared with the one before it, and does nothing while
    // the line is hidden.
    for (size_t i = 1; c.known && i < pieces.size(); ++i) {
      const platform::Rect before = pieces[i - 1]->frame(), piece = pieces[i]->frame();
      const auto* text = dynamic_cast<const platform::Label*>(pieces[i - 1].get());
      // A label narrower than its text would cut it off, even with the gap to the next piece
      // correct.
      EXPECT_GE(before.width(), platform::sizeOfText(text->text(), *text->font()).width) << c.metres << " #" << i;
      EXPECT_DOUBLE_EQ(piece.x(), before.maxX() + GVTaxiUI::kDistanceLineGap) << c.metres << " #" << i;
    }
    // The poll moves the one taxi on the map and does not add a second.
    ASSERT_EQ(overlay_->taxis().size(), 1u);
    EXPECT_FLOAT_EQ(overlay_->taxis().front()->latitude(), moved.stTaxiInfo.fLat);
  }
}

TEST_F(TaxiScreen, ADriverWithoutOrdersHasNoStars) {
  const struct {
    // Text, as the reply carries it, so the cases can include a count that is not a number.
    const char* orders;
    const char* praise;
    int stars;
    int count;
  } cases[] = {{"0", "12", 0, 0}, {"10", "35", 3, 10}, {"4", "-1", 0, 4}, {"x", "3", 0, 0}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    toOrdering();
    taxi::GetReplyResponse accepted;
    // Marks the order as taken by a driver.
    accepted.iOrderState = 1;
    accepted.strDriveName = "王师傅";
    accepted.strDriverPhoneNum = "13900000000";
    accepted.strDriveOrderNum = c.orders;
    accepted.strDrivePraiseNum = c.praise;
    wait(GVTaxiUI::kPollSeconds);
    exchange({{GVTaxiUI::kCodeReply, replyOf(taxi::CMD_GET_REPLY, accepted)}});
    // Ten orders with 35 points give 3.5, shown as 3. No orders gives 0 stars whatever the praise,
    // a negative praise gives 0, and an "x" for the orders counts as none.
    EXPECT_EQ(order().taxiManInfo()->starlevel(), c.stars) << c.orders << "/" << c.praise;
    EXPECT_EQ(order().taxiManInfo()->orderCount(), c.count);
    EXPECT_EQ(labelText(ui_->taxiManView(), GVTaxiUI::kTagOrderCount), std::to_string(c.count) + "单");
  }
}

// ---- The cancel page.

TEST_F(TaxiScreen, CancellingAnAcceptedOrderEndsItWhateverTheServerSays) {
  const struct {
    const char* name;
    std::function<void(TaxiCancelOrderViewController&)> choose;
    // The value the reason must send as the order's result.
    int state;
    std::optional<Data> reply;  // none: the server's
    bool toast;  // the page's own toast: only for a cancel the server confirmed
  } cases[] = {
      {"no longer needed", [](auto& p) { p.handleCancelNoNeedButton(); }, 4, std::nullopt, true},
      {"complaint", [](auto& p) { p.handleCancelComplainDriverButton(); }, 5, std::nullopt, true},
      {"agreed with the driver", [](auto& p) { p.handleCancelConfirmWithDriverButton(); }, 6, std::nullopt, true},
      {"refused by the server", [](auto& p) { p.handleCancelNoNeedButton(); }, 4,
       replyOf(taxi::CMD_SET_ORDER_RESULT, [] { taxi::SetOrderResultResponse r; r.iErrNo = 7; return r; }()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    toAccepted();
    ui_->taxiOrderOKExitEvent();
    ASSERT_EQ(pushedPages().size(), 1u);
    auto* page = dynamic_cast<TaxiCancelOrderViewController*>(pushedPages().front());
    ASSERT_TRUE(page);
    // The page works on its own copy of the order number, handed over when it was opened.
    EXPECT_EQ(page->strOrderId(), order().taxiOrderID());
    page->view();
    c.choose(*page);
    // The page sends its request under its own name, so it is looked up by the page and not by the
    // screen.
    auto requests = takeRequests(dynamic_cast<GVConnectionItemDelegate*>(page));
    ASSERT_EQ(requests.size(), 1u);
    taxi::SetOrderResultRequest sent;
    // The body of the package is the record itself; the package around it has to be unpacked
    // first.
    rul::bytesToStruct(sent, taxitest::packageOf(*requests.front()->dataHttpPost()).vBody);
    EXPECT_EQ(sent.iState, c.state);
    requests.front()->setResponseData(c.reply ? *c.reply : answerNow(requests.front()->dataHttpPost()));
    // The finished request takes the page off the stack, which may hold the last reference. This
    // one keeps the page alive for the toast checks below.
    const auto keepPage = page->shared_from_this();
    page->connectionItemDidFinish(requests.front());
    // A refusal shows no toast on the page, yet the order is closed all the same.
    EXPECT_EQ(page->lastToast() != nullptr, c.toast);
    if (c.toast && page->lastToast()) {
      EXPECT_EQ(page->lastToast()->textLabel().text(), "订单已取消，感谢您的使用");
    }
    EXPECT_TRUE(pushedPages().empty());
    // From here the rows agree: refused or confirmed, the screen closes and the order, the driver
    // and the position poll are gone.
    EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Closed);
    EXPECT_FALSE(order().hasOrder());
    EXPECT_FALSE(order().taxiManInfo()->phoneNum());
    EXPECT_FALSE(ui_->isRealTimeTaxi());
    // This is the taxi screen's toast, shown even when the server refused.
    EXPECT_EQ(lastToastText(), "订单已取消，感谢您的使用");
  }
}

TEST_F(TaxiScreen, TheCancelPageWithoutAnOrderReturnsAtOnceAndASecondReasonReplacesTheFirst) {
  toAccepted();
  ui_->taxiOrderOKExitEvent();
  auto* page = dynamic_cast<TaxiCancelOrderViewController*>(pushedPages().front());
  page->view();
  page->handleCancelComplainDriverButton();
  page->handleCancelConfirmWithDriverButton();
  auto requests = takeRequests(dynamic_cast<GVConnectionItemDelegate*>(page));
  // Two reasons were chosen but one request is waiting, and its state 6 is that of the second
  // choice: the first was withdrawn, not sent along.
  ASSERT_EQ(requests.size(), 1u);
  taxi::SetOrderResultRequest sent;
  rul::bytesToStruct(sent, taxitest::packageOf(*requests.front()->dataHttpPost()).vBody);
  EXPECT_EQ(sent.iState, 6);
  // A lost connection leaves the page for another try.
  page->connectionItemDidFailWithError(requests.front(), platform::Error{"URLError", -1004, "lost", platform::Value()});
  EXPECT_EQ(page->lastAlert()->message(), "网络故障，请稍后重试！");
  // The order is ended by an answer, not by the attempt; a failed connection keeps the page open.
  EXPECT_EQ(pushedPages().size(), 1u);

  // An empty number stands for no order: there is nothing to tell the server, so the next choice
  // closes the page and the screen directly.
  page->setStrOrderId(std::string());
  page->handleCancelNoNeedButton();
  EXPECT_TRUE(takeRequests(dynamic_cast<GVConnectionItemDelegate*>(page)).empty());
  EXPECT_TRUE(pushedPages().empty());
  EXPECT_EQ(ui_->taxiUIType(), GVTaxiUI::Closed);
  EXPECT_FALSE(order().hasOrder());
}

TEST_F(TaxiScreen, TheVoiceOrderGoesAsAmrThatTheServerDecodes) {
  toConfirm();
  ui_->buttonTaxiConfirmEvent();
  auto requests = takeRequests(ui_.get());
  ASSERT_EQ(requests.size(), 1u);
  taxi::SubmitOrderRequest sent;
  rul::bytesToStruct(sent, taxitest::packageOf(*requests.front()->dataHttpPost()).vBody);
  EXPECT_EQ(sent.iOrderType, taxi::TaxiOrderTypeVoice);
  // A voice order still names its start, taken from the place the order data holds for the user.
  EXPECT_EQ(sent.strStart, order().myLocationName());
  EXPECT_EQ(sent.strPhoneNum, kPhone);
  const std::vector<uint8_t> amr(sent.vVoiceData.begin(), sent.vVoiceData.end());
  // Makes the six-byte slice below valid and requires at least one byte of sound after the file
  // mark.
  ASSERT_GT(amr.size(), 6u);
  EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");
  const auto decoded = taxiamr::decodeAmr(amr);
  ASSERT_TRUE(decoded);
  // Narrow-band AMR has 8000 samples a second, so 2.5 s are 20000 samples. The tolerance of 0.03 s
  // leaves room for one 20 ms frame more or less.
  EXPECT_NEAR(decoded->size() / 8000.0, 2.5, 0.03);
}

}  // namespace

namespace {

TEST_F(TaxiScreen, TheCallButtonDialsOnlyANumber) {
  std::vector<std::string> opened;
  // The handler stands in for the dialler and records each address it is asked to open.
  platform::URLSchemeRegistry::shared().registerScheme("telprompt", [&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const struct {
    const char* phone;
    const char* url;  // nullptr: nothing opens
  } cases[] = {{"13900000000", "telprompt://13900000000"},
               {"+86-139-0000-0000", "telprompt://+86-139-0000-0000"},
               {"139@evil.example/x", nullptr},
               {"139 0000", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    // The handler keeps adding to one list, so it is emptied to judge each number alone.
    opened.clear();
    order().taxiManInfo()->setPhoneNum(std::string(c.phone));
    ui_->buttonPhoneTaxiManEvent();
    // Digits, plus and hyphens pass through unchanged; a space, an at sign, a letter or an empty
    // number opens nothing at all.
    EXPECT_EQ(opened, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.phone;
  }
  order().taxiManInfo()->setPhoneNum(std::nullopt);
  ui_->buttonPhoneTaxiManEvent();
  // The registry is shared and the handler refers to a local list, so it has to go before the test
  // returns.
  platform::URLSchemeRegistry::shared().unregisterScheme("telprompt");
}

// The user's own marker as the application has it: the location overlay on the map, told
// where the user stands, and the marker layer asking the order data for the taxi screens.
class TaxiScreenWithMyLocation : public TaxiScreen {
 protected:
  void SetUp() override {
    TaxiScreen::SetUp();
    // The base may skip the test, and then the map used below cannot be relied on.
    if (IsSkipped()) return;
    map_->setDefaultMapView();
    locations_ = LocationOverlay::create(*map_);
    // The marker layer knows nothing of the order data by itself; this is the one link between
    // them.
    GVMarkerLayerServices::setTaxiModuleQuery([] { return GVTaxiDataMgr::sharedTaxiDataMgr().isInTaxiModule(); });
    fixAt(map_->userLocation()->mapPoint());
    // Counts the place cards asked for. The token keeps the observer registered until TearDown
    // drops it.
    cards_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGVShowPOIMiniDetailNotification, [this](const platform::Notification&) { ++cardsShown_; });
  }
  void TearDown() override {
    cards_ = {};
    GVMarkerLayerServices::setTaxiModuleQuery({});
    // Both can be null if SetUp stopped early at a skip.
    if (locations_ && map_) map_->removeOverlay(locations_.get());
    locations_.reset();
    // Last, because the overlay has to leave the map while the base's map still exists.
    TaxiScreen::TearDown();
  }
  // The marker whose bubble is open, or null when there is no bubble or it is hidden.
  GVAnnotationView* bubbleOwner() const {
    auto* callout = GVCalloutView::existingCalloutView();
    return callout && !callout->isHidden() ? callout->user() : nullptr;
  }
  GVAnnotationView* miniCalloutOwner() const {
    auto* mini = GVMiniCalloutView::existingCalloutView();
    return mini ? mini->user() : nullptr;
  }
  std::shared_ptr<LocationOverlay> locations_;
  platform::ObserverToken cards_;
  // Not reset between the cases of one test, so a card shown in an earlier case would fail the
  // later ones too.
  int cardsShown_ = 0;
};

// The entrance and the accepted state centre the map on the user; the entrance also selects the
// user's marker: its plain bubble opens once the move has run.
TEST_F(TaxiScreenWithMyLocation, TheEntranceAndTheAcceptedDriverCentreTheMapOnTheUser) {
  const _ZGMapPoint user = map_->userLocation()->mapPoint();
  // Far enough from the user that a map left where it was cannot pass the tolerance of 2 below.
  const _ZGMapPoint away{user.x + 20000, user.y - 20000};
  const struct {
    const char* name;
    std::function<void(TaxiScreen&)> enter;
    bool bubble;
  } cases[] = {
      {"entrance", [](TaxiScreen& t) { t.toEntrance(); }, true},
      {"driver accepted, entered again", [](TaxiScreen& t) { t.ui_->setTaxiUIType(GVTaxiUI::Accepted); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Moved without animation, so no earlier move is still running when the state is entered.
    map_->setCenterCoordinate(away, false);
    c.enter(*this);
    const _ZGMapPoint centre = map_->centerCoordinate();
    EXPECT_NEAR(centre.x, user.x, 2);
    EXPECT_NEAR(centre.y, user.y, 2);
    // Lets the centring move finish, after which a selected marker may open its bubble.
    stepEngine();
    // Compares the owner and not just the presence of a bubble: it has to belong to the user's
    // marker, or to nobody.
    EXPECT_EQ(bubbleOwner(), c.bubble ? locations_->userLocationView().get() : nullptr);
    // An open bubble would otherwise carry over into the next case, which expects none.
    closeCallouts();
  }
}

// A driver's acceptance fits the map to the driver and the user: once the move has run, both
// stand on the map.
TEST_F(TaxiScreenWithMyLocation, AnAcceptedDriverAndTheUserAreBothOnTheMap) {
  toAccepted();
  ASSERT_EQ(ui_->taxiUIType(), GVTaxiUI::Accepted);
  // The fit is a move of the map, so positions on the screen are meaningful only once it has run.
  stepEngine();
  const auto driver = order().taxiManInfo();
  const _ZGMapPoint taxi = CoordinateTransformer::coordinateToClientPoint({driver->longitude(), driver->latitude()});
  const platform::Rect bounds = map_->bounds();
  for (const _ZGMapPoint point : {taxi, map_->userLocation()->mapPoint()}) {
    // Both points are turned into view coordinates, since what counts is whether they lie inside
    // the visible rectangle.
    const platform::Point p = map_->geoToDev(point);
    EXPECT_TRUE(bounds.contains(p)) << p.x << ", " << p.y;
  }
}

// The selections of the entrance and of a voice order open their bubble only once the centring
// move has run. Taxi screens left before that (closed, as the main screen closes them when its
// mode changes) open nothing over the main screen: neither the bubble nor the user's place card.
TEST_F(TaxiScreenWithMyLocation, TaxiScreensLeftBeforeTheBubbleOpensLeaveNoneOnTheMainScreen) {
  const struct {
    const char* name;
    std::function<void(TaxiScreen&)> enter;
  } cases[] = {
      {"entrance", [](TaxiScreen& t) { t.toEntrance(); }},
      {"voice order to confirm", [](TaxiScreen& t) { t.toConfirm(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const _ZGMapPoint user = map_->userLocation()->mapPoint();
    // Gives the centring a distance to travel, so there is a time during which the bubble is still
    // pending.
    map_->setCenterCoordinate({user.x + 20000, user.y - 20000}, false);
    c.enter(*this);
    // Advances the engine by a small step only, leaving the move unfinished. The fixture's time is
    // advanced with it, so the later stepEngine goes on from the same moment.
    GLMapStepAnimations(map_->engine(), engineTime_ += 0.1);
    EXPECT_EQ(bubbleOwner(), nullptr) << "the bubble is still on its way";
    // Leaves the taxi screens while the selection is pending; from here on it must lead to
    // nothing.
    ui_->setTaxiUIType(GVTaxiUI::Closed);
    // Finishes the move, the point at which the bubble would have opened.
    stepEngine();
    EXPECT_EQ(bubbleOwner(), nullptr);
    EXPECT_EQ(miniCalloutOwner(), nullptr);
    EXPECT_EQ(cardsShown_, 0);
    closeCallouts();
  }
}

}  // namespace
