/*
 * Shows the friend's distance as a row of rolling digits under a navigation bar, and lets the user
 * leave the map or end the share. Each distance notification goes through updateDistance, which
 * asks planDistanceRoll for the steps of every wheel and hands them to runSteps; that slides one
 * digit at a time and calls itself again from the animation's completion. digits_ holds what is
 * shown, nOldDistance_ the number being rolled to, and generation_ tells a current slide from an
 * abandoned one. Ending a share takes two stages: stop only asks, and
 * alertViewClickedButtonAtIndex acts on the answer.
 */
#include "account/locshare/screens/location_share_map_view_controller.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/animation_curve.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

LocationShareMapViewController::LocationShareMapViewController(std::shared_ptr<LocationShareDataManager> manager)
    : manager_(manager ? std::move(manager) : LocationShareDataManager::defaultManager()) {}

void LocationShareMapViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  root.setFrame(Rect(0, 0, root.bounds().width(), kHeight));
  const double width = root.bounds().width();
  // bgView_ starts at the root's origin, so the bar's bottom edge, taken below as top, can be used
  // unchanged for the views placed inside it.
  bgView_ = std::make_shared<View>(Rect(0, 0, width, kBannerHeight + 44));
  bgView_->setBackgroundColor(Color{0.15, 0.17, 0.2, 0.88});
  root.addSubview(bgView_);
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  navigationBar_->setTitle("实时位置共享");
  navigationBar_->setBackBarButtonItem("返回", this, [this](Control&, const Event*) { back(); });
  navigationBar_->setRightBarButtonItem("断开共享", this, [this](Control&, const Event*) { stop(); });
  const double top = navigationBar_->frame().maxY();
  auto label = std::make_shared<Label>(Rect(16, top + 8, 60, 24));
  label->setFont(Font::systemFont(15));
  label->setTextColor(Color{1, 1, 1, 1});
  label->setText("相距");
  bgView_->addSubview(label);
  // With seven wheels, a digit width of 20 and a gap of 2, wheel 0 lands at x = 70 + 6 * 22 = 202
  // and wheel 6 at x = 70. Index 0 is the units digit everywhere in this class.
  for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel) {
    // Units on the right, millions on the left; the window shows one digit of the two labels.
    auto window = std::make_shared<View>(
        Rect(70 + (DistanceRollPlan::kWheels - 1 - wheel) * (kDigitWidth + 2), top + 6, kDigitWidth, kDigitHeight));
    // Clipping is what hides the second label while it waits one digit height below the window;
    // without it the next digit would be visible before its slide.
    window->setClipsToBounds(true);
    window->setBackgroundColor(Color{0.05, 0.05, 0.05, 1});
    bgView_->addSubview(window);
    for (auto* slot : {&wheels_[wheel], &below_[wheel]}) {
      auto digit = std::make_shared<ImageView>(Rect(0, 0, kDigitWidth, kDigitHeight));
      window->addSubview(digit);
      *slot = digit;
    }
    // Both labels were created at the same place; this moves the second one under the window and
    // leaves the wheel without a picture until showDigit gives it one.
    restWheel(wheel);
  }
  auto unit = std::make_shared<Label>(Rect(70 + DistanceRollPlan::kWheels * (kDigitWidth + 2) + 4, top + 8, 30, 24));
  unit->setFont(Font::systemFont(15));
  unit->setTextColor(Color{1, 1, 1, 1});
  unit->setText("米");
  bgView_->addSubview(unit);
  labWapClient_ = std::make_shared<Label>(Rect(12, top + kBannerHeight - 8, width - 24, 34));
  labWapClient_->setFont(Font::systemFont(11));
  labWapClient_->setNumberOfLines(2);
  labWapClient_->setTextColor(Color{1, 0.85, 0.6, 1});
  labWapClient_->setHidden(true);
  bgView_->addSubview(labWapClient_);
}

void LocationShareMapViewController::viewDidLoad() {
  distance_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVUpdateDistanceLocationShareNotification, [this](const Notification& n) {
        // The pointer form of any_cast gives null for an object of another type instead of
        // throwing. A distance that arrives while the banner is hidden or outside a window is
        // dropped, not stored, so the wheels keep the old number until the next notification.
        const auto* meters = std::any_cast<Value>(&n.object);
        if (meters && isViewLoaded() && view()->window() && !view()->isHidden()) updateDistance(meters->asDouble());
      });
}

void LocationShareMapViewController::back() {
  GVUserActionStatistics::accumulate("I_TA_MP_B");
  NotificationCenter::defaultCenter().post(GVLocationShareShowMapNotification, Value(false));
}

// Nothing is closed here. The controller passes itself as the alert's delegate through
// shared_from_this, so it must already be owned by a shared_ptr when this runs.
void LocationShareMapViewController::stop() {
  GVUserActionStatistics::accumulate("I_TA_MP_Q");
  const std::string name = LocationShareDataManager::getFriendName(manager_->getFriend(manager_->currSession()));
  stopAlert_ = std::make_shared<AlertView>("", "与\"" + name + "\"断开位置共享？",
                                           std::static_pointer_cast<LocationShareMapViewController>(shared_from_this()),
                                           "取消", std::vector<std::string>{"确定"});
  stopAlert_->show();
}

void LocationShareMapViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  stopAlert_.reset();
  if (buttonIndex == alertView.cancelButtonIndex()) {
    GVUserActionStatistics::accumulate("I_TA_MP_Q_N");
    return;
  }
  GVUserActionStatistics::accumulate("I_TA_MP_Q_Y");
  // The map is left at once and the session is closed half a second later.
  NotificationCenter::defaultCenter().post(GVLocationShareShowMapNotification, Value(false));
  // The delayed block holds the manager weakly and does not capture the controller, so it stays
  // valid if the controller is gone by then. The current session is read again when the block
  // runs; if it ended in the meantime, nothing is closed and no waiting dialog is asked for.
  std::weak_ptr<LocationShareDataManager> manager = manager_;
  RunLoop::main().performAfterDelay(nullptr, 0.5, [manager] {
    auto shared = manager.lock();
    if (!shared || !shared->currSession()) return;
    shared->closeShare(shared->currSession());
    NotificationCenter::defaultCenter().post(GVLocationShareShowWaitingDlg, Value("断开共享中..."));
  });
}

void LocationShareMapViewController::setWapUI(bool friendWithoutClient) {
  // Forces the view to load, because the notice label and the background used below exist only
  // after loadView.
  view();
  const std::string name = LocationShareDataManager::getFriendName(manager_->getFriend(manager_->currSession()));
  labWapClient_->setText("(你的好友\"" + name + "\"未安装Corvath地图客户端，无法获取对方的位置)");
  labWapClient_->setHidden(!friendWithoutClient);
  const Rect frame = bgView_->frame();
  // The background grows to make room for the notice: 44 + 82 = 126 points with it, 44 + 52 = 96
  // without.
  bgView_->setFrame(Rect(frame.x(), frame.y(), frame.width(), 44 + (friendWithoutClient ? kBannerHeightWithoutClient : kBannerHeight)));
}

namespace {

// The wheel's picture of a digit.
ImageRef digitImage(int digit) { return imageNamed("number" + std::to_string(digit) + "_distancebanner@2x.png"); }

}  // namespace

// Changes the resting label only. A negative digit clears the picture, and distanceText later
// reads that -1 as a blank wheel.
void LocationShareMapViewController::showDigit(int wheel, int digit) {
  digits_[wheel] = digit;
  wheels_[wheel]->setImage(digit < 0 ? nullptr : digitImage(digit));
}

// Puts the frames back but leaves the upper label's picture as it was, so a caller that has
// finished a slide must follow with showDigit, or the old digit would reappear.
void LocationShareMapViewController::restWheel(int wheel) {
  wheels_[wheel]->layer().removeAllAnimations();
  below_[wheel]->layer().removeAllAnimations();
  // The frames must jump back; animated, the wheel would visibly roll backwards after every step.
  View::performWithoutAnimation([&] {
    wheels_[wheel]->setFrame(Rect(0, 0, kDigitWidth, kDigitHeight));
    below_[wheel]->setFrame(Rect(0, kDigitHeight, kDigitWidth, kDigitHeight));
  });
  below_[wheel]->setImage(nullptr);
  comingDigits_[wheel] = -1;
  rolling_[wheel] = false;
}

// Plays the list one entry per animation: the completion settles the wheel, shows the digit and
// calls this again with index + 1, until the index runs past the end.
void LocationShareMapViewController::runSteps(int wheel, std::vector<int> steps, size_t index) {
  if (index >= steps.size()) {
    rolling_[wheel] = false;
    return;
  }
  const int next = steps[index];
  below_[wheel]->setImage(digitImage(next));
  comingDigits_[wheel] = next;
  rolling_[wheel] = true;
  // Copied now so that the completion can compare it with the wheel's value at that later moment;
  // updateDistance raises it whenever a new distance arrives.
  const uint64_t generation = generation_[wheel];
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animateWithDuration(
      kStepSeconds, 0, AnimationOptionCurveLinear,
      [&] {
        wheels_[wheel]->setFrame(Rect(0, -kDigitHeight, kDigitWidth, kDigitHeight));
        below_[wheel]->setFrame(Rect(0, 0, kDigitWidth, kDigitHeight));
      },
      [weak, this, wheel, generation, steps = std::move(steps), index, next](bool) mutable {
        // The weak pointer is tested first because generation_ is read through this, which is
        // valid only while the controller lives.
        if (!weak.lock() || generation_[wheel] != generation) return;
        restWheel(wheel);
        showDigit(wheel, next);
        runSteps(wheel, std::move(steps), index + 1);
      });
}

void LocationShareMapViewController::updateDistance(double meters) {
  view();
  // Planned from the number last rolled to, not from the digits visible in mid-roll, which is why
  // the loop below first brings the wheels to that same number.
  const DistanceRollPlan plan = planDistanceRoll(nOldDistance_, meters);
  // A roll still under way ends where it was going before the next one starts.
  for (int wheel = 0, rest = std::max(nOldDistance_, 0); wheel < DistanceRollPlan::kWheels; ++wheel, rest /= 10) {
    // Raised before the animations are removed, so the completion of an interrupted slide finds a
    // different generation and cannot carry on with its old steps.
    ++generation_[wheel];
    restWheel(wheel);
    // rest loses one decimal digit per turn: for 21, wheel 0 gets 1, wheel 1 gets 2 and the others
    // get 0. With -1 there is no earlier number and the digits are left alone.
    if (nOldDistance_ >= 0) showDigit(wheel, rest % 10);
  }
  if (plan.blank) {
    for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel) showDigit(wheel, -1);
    // Back to the initial state, so the next distance is planned as if none had been shown.
    nOldDistance_ = -1;
    return;
  }
  if (plan.startFromZero) {
    for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel) showDigit(wheel, 0);
  }
  for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel) {
    // A wheel with no steps is left at rest on its present digit; the others roll independently of
    // each other.
    if (!plan.steps[wheel].empty()) runSteps(wheel, plan.steps[wheel], 0);
  }
  nOldDistance_ = plan.remembered;
}

// Reads the settled digits from the highest wheel down, skipping zeros before the first other
// digit. The units wheel is exempt, so seven zeros give "0", while 105 keeps its inner zero. One
// blank wheel makes the whole text empty. During a roll it follows digits_, which changes only as
// each step ends.
std::string LocationShareMapViewController::distanceText() const {
  std::string text;
  bool leading = true;
  for (int wheel = DistanceRollPlan::kWheels - 1; wheel >= 0; --wheel) {
    if (digits_[wheel] < 0) return "";
    if (leading && digits_[wheel] == 0 && wheel > 0) continue;
    leading = false;
    text += static_cast<char>('0' + digits_[wheel]);
  }
  return text;
}
