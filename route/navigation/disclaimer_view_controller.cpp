/*
 * Shows a driving disclaimer over a dimmed screen and stores the user's answer in the user
 * defaults. loadView builds the views, and viewDidLoad then styles them, fills in the notice and
 * connects the buttons, so it depends on the views and tags set before. Both answers remove the
 * view, but accepting alone also posts a notification.
 */
#include "route/navigation/disclaimer_view_controller.hpp"

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "widgets/gv_image.hpp"

using namespace platform;

const char* const DisclaimerViewController::kNoticeText =
    "在汽车驾驶过程中，操作此应用可能会导致交通事故，为避免交通事故发生，请停车后进行操作。\n\n"
    "由于道路及交通规则的变化，导航提供的信息仅供您出行参考，请根据实际路况和交通规则驾驶。\n\n"
    "本产品完全免费，导航过程中产生的网络流量费用，由移动运营商收取。\n\n"
    "在使用本软件导航过程中，因违反交通法规及上述忠告发生的一切事故损失，本产品不承担任何责任。\n";

void DisclaimerViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(Color::white(0, 0.6));
  auto panel = std::make_shared<View>(Rect(15, 50, 290, 380));
  panel->setBackgroundColor(Color::white(1));
  // The side margins flex while the width stays fixed, so the panel keeps centred: 15 + 290 + 15
  // fills the 320 wide root.
  panel->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
  root->addSubview(panel);
  contentTextView_ = std::make_shared<TextView>(Rect(10, 10, 270, 260));
  contentTextView_->setFont(Font::systemFont(15));
  contentTextView_->setEditable(false);
  panel->addSubview(contentTextView_);
  neverRemindButton_ = Button::buttonWithType(ButtonType::Custom);
  neverRemindButton_->setFrame(Rect(10, 276, 270, 32));
  // The tick box is part of the title, so switching the selected state is enough to redraw it.
  neverRemindButton_->setTitle(std::string("□ 不再提示"), ControlStateNormal);
  neverRemindButton_->setTitle(std::string("☑ 不再提示"), ControlStateSelected);
  neverRemindButton_->setTitleColor(Color::white(0.2), ControlStateNormal);
  panel->addSubview(neverRemindButton_);
  acceptButton_ = Button::buttonWithType(ButtonType::Custom);
  acceptButton_->setFrame(Rect(10, 320, 130, 44));
  // viewDidLoad finds the two answer buttons by these tags; without them they would get no
  // background.
  acceptButton_->setTag(kAcceptButtonTag);
  acceptButton_->setTitle(std::string("同意"), ControlStateNormal);
  panel->addSubview(acceptButton_);
  rejectButton_ = Button::buttonWithType(ButtonType::Custom);
  rejectButton_->setFrame(Rect(150, 320, 130, 44));
  rejectButton_->setTag(kRejectButtonTag);
  rejectButton_->setTitle(std::string("不同意"), ControlStateNormal);
  panel->addSubview(rejectButton_);
  setView(root);
}

void DisclaimerViewController::viewDidLoad() {
  const EdgeInsets caps{10, 10, 20, 10};
  for (int tag : {kAcceptButtonTag, kRejectButtonTag}) {
    // A missing view or one that is not a button yields null and is skipped.
    if (auto* button = dynamic_cast<Button*>(view()->viewWithTag(tag))) {
      button->setBackgroundImage(GVImage::imageNamed("button_screen_normal", caps), ControlStateNormal);
      button->setBackgroundImage(GVImage::imageNamed("button_screen_press", caps), ControlStateHighlighted);
      button->setBackgroundImage(GVImage::imageNamed("button_screen_press", caps), ControlStateSelected);
      button->setTitleColor(Color::white(0.15), ControlStateNormal);
    }
  }
  UserDefaults::standard().setBool(kRemindedAgainKey, false);
  contentTextView_->setText(kNoticeText);
  neverRemindButton_->setImage(neverRemindButton_->imageForState(ControlStateSelected),
                               ControlStateHighlighted | ControlStateSelected);
  // The handlers hold a weak reference, so the buttons do not keep the controller alive and a late
  // event does nothing. This needs the controller to be owned by a shared_ptr; otherwise lock()
  // fails and the buttons stay dead. The locked pointer is gone before the handler runs.
  std::weak_ptr<ViewController> weak = weak_from_this();
  acceptButton_->addTarget(this, ControlEventTouchUpInside, [this, weak](Control&, const Event*) {
    if (weak.lock()) handleAcceptButton();
  });
  rejectButton_->addTarget(this, ControlEventTouchUpInside, [this, weak](Control&, const Event*) {
    if (weak.lock()) handleRejectButton();
  });
  neverRemindButton_->addTarget(this, ControlEventTouchUpInside, [this, weak](Control&, const Event*) {
    if (weak.lock()) handleRemindAgainButton();
  });
}

void DisclaimerViewController::handleAcceptButton() {
  // Stored before the notification, so an observer that reads the key finds the acceptance already
  // there.
  UserDefaults::standard().setBool(kDisclaimerAcceptedKey, true);
  auto self = shared_from_this();  // the owner may drop the screen when it hears of it
  view()->removeFromSuperview();
  // observer_ travels as the notification's payload, wrapped in std::any.
  NotificationCenter::defaultCenter().post(kGVDisclaimerAcceptedNotification, std::any(observer_));
}

// Overwrites an earlier acceptance with false. Nothing is posted, so listeners for the acceptance
// hear nothing.
void DisclaimerViewController::handleRejectButton() {
  UserDefaults::standard().setBool(kDisclaimerAcceptedKey, false);
  view()->removeFromSuperview();
}

void DisclaimerViewController::handleRemindAgainButton() {
  neverRemindButton_->setSelected(!neverRemindButton_->isSelected());
  UserDefaults::standard().setBool(kRemindedAgainKey, !neverRemindButton_->isSelected());
}
