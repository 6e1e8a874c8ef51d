/*
 * Runs the sign-in as two stages over the login manager's single callback slot. doLogin() checks
 * the form, registers loginCallBack() and starts the first stage; a success with stateLogin()
 * still 0 registers again and starts loginMapServer(), and a success in another state ends the
 * chain. waiting_ is both the cover over the form and the flag that a sign-in runs. Failures, the
 * second stage and the end are queued on the main queue, so the callback returns before they act,
 * and each looks the form up again through a weak pointer.
 */
#include "account/screens/kx_login_view_controller.hpp"

#include "account/screens/micro_blog_site.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

// A null argument falls back to the shared default instance.
KXLoginViewController::KXLoginViewController(std::shared_ptr<KXLoginManager> manager,
                                             std::shared_ptr<FavoriteDataManager> favorites)
    : ViewController("KXLoginViewLayout"),
      manager_(manager ? std::move(manager) : KXLoginManager::defaultLoginManager()),
      favorites_(favorites ? std::move(favorites) : FavoriteDataManager::defaultManager()) {
  setTitle("登录");
}

// A form whose view never loaded hasn't signed anyone out or started anything, so it leaves the
// account alone.
KXLoginViewController::~KXLoginViewController() {
  // Left before the chain finished: nothing of the half-done sign-in stays.
  if (!isLoginFinished_ && isViewLoaded()) {
    manager_->cancelRequest();
    manager_->logout();
  }
}

void KXLoginViewController::viewDidLoad() {
  manager_->logout();
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  std::weak_ptr<ViewController> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<KXLoginViewController>(weak.lock()); };
  const auto back = [self](Control&, const Event*) {
    if (auto s = self()) s->handleBackButton();
  };
  NavigationController* navigation = navigationController();
  // As the root of its navigation controller the form has nothing to go back to, so its button
  // goes to the right side; close() makes the matching choice between popping and dismissing.
  if (navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this) {
    bar->setRightBarButtonItem(backButtonText_, this, back);
  } else {
    bar->setBackBarButtonItem(backButtonText_, this, back);
  }
  bar->setTitle("登录");
  const double top = bar->frame().maxY() + 20, width = root.bounds().width();

  auto panel = std::make_shared<View>(Rect(10, top, width - 20, 89));
  panel->setBackgroundColor(Color::whiteColor());
  panel->layer().setCornerRadius(6);
  panel->setClipsToBounds(true);
  root.addSubview(panel);
  // Builds one 44-point row, caption on the left and field on the right. The rows start at 0 and
  // 45 with the 1-point line at 44 between them, which fills the panel: 44 + 1 + 44 = 89.
  const auto field = [&](double y, const char* caption, const char* placeholder) {
    auto label = std::make_shared<Label>(Rect(10, y, 60, 44));
    label->setText(caption);
    label->setFont(Font::systemFont(16));
    panel->addSubview(label);
    auto text = std::make_shared<TextField>(Rect(74, y + 7, width - 104, 30));
    text->setPlaceholder(placeholder);
    text->setFont(Font::systemFont(16));
    text->setDelegate(std::static_pointer_cast<KXLoginViewController>(shared_from_this()));
    panel->addSubview(text);
    return text;
  };
  account_ = field(0, "帐号", "请输入帐号");
  account_->setKeyboardType(KeyboardTypeNumberPad);
  auto line = std::make_shared<View>(Rect(0, 44, width - 20, 1));
  line->setBackgroundColor(Color::rgb255(220, 220, 220));
  panel->addSubview(line);
  password_ = field(45, "密码", "请输入密码");
  password_->setSecureTextEntry(true);
  password_->setReturnKeyType(ReturnKeyGo);

  auto automatic = std::make_shared<Button>(Rect(10, top + 100, 140, 30));
  automatic->setTitle("☐ 自动登录", ControlStateNormal);
  automatic->setTitle("☑ 自动登录", ControlStateSelected);
  automatic->setTitleColor(Color::rgb255(80, 80, 80), ControlStateNormal);
  // The setting is stored negated: the box is ticked unless the key holds true. doLogin() writes
  // it back the same way, so a tap on the box alone saves nothing.
  automatic->setSelected(!UserDefaults::standard().boolForKey(kNoAutoLoginKey));
  automatic->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleAutoLoginButton();
  });
  root.addSubview(automatic);
  autoLogin_ = automatic;

  auto login = std::make_shared<Button>(Rect(10, top + 140, width - 20, 44));
  login->setTitle("登录", ControlStateNormal);
  login->setTitleColor(Color::rgba(0.4, 0.4, 0.4), ControlStateNormal);
  login->titleLabel().setFont(Font::systemFont(20));
  login->setBackgroundColor(Color::rgb255(250, 250, 250));
  login->layer().setCornerRadius(6);
  login->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleLoginButton();
  });
  root.addSubview(login);
  login_ = login;

  // Covers the form while a sign-in runs; a tap on it cancels.
  auto waiting = std::make_shared<Button>(root.bounds());
  waiting->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  spinner->setCenter(Point{width / 2, root.bounds().height() / 2});
  spinner->startAnimating();
  waiting->addSubview(spinner);
  waiting->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleTouchWaitingView();
  });
  waiting->setHidden(true);
  // Added last, so it lies above the fields and buttons. The spinner is its subview, so showing or
  // hiding waiting_ covers both.
  root.addSubview(waiting);
  waiting_ = waiting;
  microBlogVerify_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVMicroBlogVerifyViewNotification, [self](const Notification&) {
        if (auto s = self()) s->handleShowAuthView();
      });
  account_->becomeFirstResponder();
}

bool KXLoginViewController::textFieldShouldReturn(TextField&) {
  if (waiting_ && !waiting_->isHidden()) return false;
  return doLogin();
}

void KXLoginViewController::handleLoginButton() {
  if (!waiting_ || !waiting_->isHidden()) return;
  // Counted before doLogin() checks the fields, so a tap on an empty form counts too; the return
  // key isn't counted.
  GVUserActionStatistics::accumulate("I_LI_CNT");
  doLogin();
}

void KXLoginViewController::handleAutoLoginButton() { autoLogin_->setSelected(!autoLogin_->isSelected()); }

void KXLoginViewController::handleTouchWaitingView() {
  manager_->cancelRequest();
  manager_->logout();
  waiting_->setHidden(true);
}

void KXLoginViewController::close() {
  // Leaving the navigation stack may release the form's last owner, so this reference keeps it
  // alive until the method returns.
  auto keep = shared_from_this();
  if (NavigationController* navigation = navigationController()) {
    if (navigation->viewControllers().size() > 1) {
      navigation->popViewControllerAnimated(true);
    } else {
      GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*navigation, true);
    }
  }
}

void KXLoginViewController::handleBackButton() {
  manager_->cancelRequest();
  manager_->logout();
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->KXLoginDidCancel();
  close();
}

// The slot holds a weak pointer: the manager can be the shared default one and outlive the form,
// and an answer that comes after the form is gone is dropped.
void KXLoginViewController::registerCallBack() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  manager_->setCallBack([weak](const Data* data, const Error* error) {
    if (auto s = std::static_pointer_cast<KXLoginViewController>(weak.lock())) s->loginCallBack(data, error);
    return 0;
  });
}

// True only when the manager took the request. An empty field gets the focus instead, and nothing
// is saved or sent.
bool KXLoginViewController::doLogin() {
  if (account_->text().empty()) {
    account_->becomeFirstResponder();
    return false;
  }
  if (password_->text().empty()) {
    password_->becomeFirstResponder();
    return false;
  }
  UserDefaults::standard().setBool(kNoAutoLoginKey, !autoLogin_->isSelected());
  UserDefaults::standard().synchronize();
  waiting_->setHidden(false);
  account_->resignFirstResponder();
  password_->resignFirstResponder();
  // The cover and the callback are in place before login(), so an answer given inside that call
  // would find both ready.
  registerCallBack();
  // Parsing stops at the first character that is no digit: "123a" gives 123, and text without
  // digits gives 0. loginCallBack() later compares this number with the last account's.
  uin_ = std::strtoull(account_->text().c_str(), nullptr, 10);
  automatic_ = autoLogin_->isSelected();
  if (!manager_->login(uin_, password_->text(), automatic_)) {
    waiting_->setHidden(true);
    // A request refused at once has no error object; loginFailed() treats null as code 0 and shows
    // the manager's text or the general one.
    loginFailed(nullptr);
    return false;
  }
  return true;
}

void KXLoginViewController::toast(const std::string& text) {
  lastToast_ = text;
  if (view()) GVToastView::toastViewWithText(text)->showInView(*view(), kToastSeconds);
}

void KXLoginViewController::showVerifyPicture(const Data* picture) {
  const bool bytes = picture && !picture->empty();
  if (verify_) {
    // An open screen is told of a missing picture too, which stops its spinner and shows its
    // failure toast. With no screen open, a missing picture opens none.
    verify_->setCodeImageData(bytes ? *picture : Data());
    return;
  }
  if (!bytes) return;
  NavigationController* navigation = navigationController();
  if (!navigation) return;
  verify_ = std::make_shared<KXLoginVerifyCodeViewController>();
  verify_->setCodeImageData(*picture);
  verify_->setDelegate(std::static_pointer_cast<KXLoginViewController>(shared_from_this()));
  navigation->pushViewController(verify_, true);
}

void KXLoginViewController::handleShowAuthView() {
  const auto session = KXLoginManager::microBlogSession();
  const Data picture = session ? session->dataVerifyByte() : Data();
  if (verify_) {
    verify_->setCodeImageData(picture);
    return;
  }
  NavigationController* navigation = navigationController();
  if (!navigation) return;
  verify_ = std::make_shared<KXLoginVerifyCodeViewController>();
  verify_->setDelegate(std::static_pointer_cast<KXLoginViewController>(shared_from_this()));
  navigation->pushViewController(verify_, true);
  // Handed over after the push because the picture may be empty here, and the failure toast
  // appears only on a loaded view.
  verify_->setCodeImageData(picture);
}

void KXLoginViewController::dropVerifyScreen(bool animated) {
  if (!verify_) return;
  // verify_ is emptied before the pop, so the next picture opens a new screen, while the local
  // pointer keeps the old one alive until the method ends.
  auto screen = std::move(verify_);
  NavigationController* navigation = navigationController();
  if (navigation && navigation->topViewController() == screen.get()) navigation->popToViewController(this, animated);
}

void KXLoginViewController::kxLoginVerifyCodeViewControllerDidFinishWithInput(KXLoginVerifyCodeViewController&,
                                                                              const std::string& code) {
  // Decided when the user answers, not when the picture came: in state 0 the code goes to the SDK,
  // in another state to the microblog.
  if (answersSdk()) {
    manager_->sendKXLoginVerifyInput(code);
  } else {
    manager_->sendMicroBlogVerifyCode(code);
  }
}

void KXLoginViewController::kxLoginVerifyCodeViewControllerNeedsNewImage(KXLoginVerifyCodeViewController&) {
  if (answersSdk()) {
    manager_->refreshKXLoginVerifyCode();
  } else {
    manager_->reloadVerifyUrl();
  }
}

void KXLoginViewController::kxLoginVerifyCodeViewControllerDidCancel(KXLoginVerifyCodeViewController&) {
  // Only the verify screen goes; the form stays, uncovered and ready for another try.
  auto keep = shared_from_this();
  dropVerifyScreen(true);
  manager_->logout();
  waiting_->setHidden(true);
}

void KXLoginViewController::loginCallBack(const Data* data, const Error* error) {
  // Code 4 is a request for a verify code rather than a failure: data carries the picture, and the
  // cover stays because the sign-in still runs.
  if (error && error->code == 4) {
    showVerifyPicture(data);
    return;
  }
  if (error) {
    waiting_->setHidden(true);
    // The error belongs to the caller and may be gone when the queued call runs, so a copy travels
    // with it.
    const Error copy = *error;
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::async([weak, copy] {
      if (auto s = std::static_pointer_cast<KXLoginViewController>(weak.lock())) s->loginFailed(&copy);
    });
    return;
  }
  // Runs after each stage that succeeds, going by the choice taken when doLogin() started.
  if (automatic_) manager_->save();
  if (manager_->stateLogin() == 0) {
    dropVerifyScreen(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Queued because registerCallBack() replaces the callback slot, and doing that from inside the
    // running callback could destroy the function being executed.
    MainQueue::async([weak] {
      auto s = std::static_pointer_cast<KXLoginViewController>(weak.lock());
      if (!s) return;
      s->registerCallBack();
      s->manager_->loginMapServer();
    });
    return;
  }
  waiting_->setHidden(true);
  UserDefaults& defaults = UserDefaults::standard();
  const std::string uin = std::to_string(uin_);
  // uin comes from the parsed number, so "0012345" and "12345" count as the same account and keep
  // the sync time and the favorites.
  if (defaults.stringForKey(kUinKey) != uin) {
    defaults.setObject(kUinKey, Value(uin));
    defaults.removeObject(kFavoriteLastSyncTimeKey);
    favorites_->clearItemsWithIdentify();
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  MainQueue::async([weak] {
    if (auto s = std::static_pointer_cast<KXLoginViewController>(weak.lock())) s->loginFinished();
  });
}

void KXLoginViewController::loginFinished() {
  GVUserActionStatistics::accumulate("I_LI_OK");
  // Set before close(): the destructor signs the account out while this is false, so a form
  // released by closing would undo the finished sign-in.
  isLoginFinished_ = true;
  auto keep = shared_from_this();
  // Must come before close(), which pops only the top screen and would otherwise take away the
  // verify screen and leave the form. The delegate and the notification follow once the form has
  // been told to go.
  dropVerifyScreen(false);
  close();
  if (auto delegate = delegate_.lock()) delegate->KXLoginDidFinish();
  NotificationCenter::defaultCenter().post(GVKXLoginFinishedNotification);
}

void KXLoginViewController::loginFailed(const Error* error) {
  auto keep = shared_from_this();
  dropVerifyScreen(true);
  const int64_t code = error ? error->code : 0;
  // Code 1 signs out and asks for a new sign-in, 3 signs out silently, 2 and -100 lead to the
  // microblog offer, and -1000 is the network toast. Other codes show the manager's error text, or
  // the general one when that is empty.
  switch (code) {
    case 1:
      manager_->logout();
      toast(kMicroBlogSigninAgainTitle);
      break;
    case 2:
    case -100: offerMicroBlogAccount(); break;
    case 3: manager_->logout(); break;
    case -1000: toast("网络故障，请稍后重试！"); break;
    default: toast(manager_->kxLoginErrorText().empty() ? "KX登录失败" : manager_->kxLoginErrorText()); break;
  }
}

void KXLoginViewController::offerMicroBlogAccount() {
  const auto delegate = delegate_.lock();
  // With the offer skipped nothing is shown and the form stays open.
  if (delegate && delegate->KXLoginSkipsMicroBlogOffer()) return;
  // An earlier alert loses its delegate, so a late tap on it can't close the form.
  if (alertView_) alertView_->setDelegate({});
  alertView_ = std::make_shared<AlertView>("", kMicroBlogOpenAccountMessage,
                                           std::static_pointer_cast<KXLoginViewController>(shared_from_this()), "取消",
                                           std::vector<std::string>{"确定"});
  alertView_->show();
}

void KXLoginViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  auto keep = shared_from_this();
  // Goes by the button's title, so the order of the buttons doesn't matter. It is read before the
  // reset below, which may destroy the alert that alertView refers to.
  if (alertView.buttonTitleAtIndex(buttonIndex) == "确定") openMicroBlogSite();
  alertView_.reset();
  close();
}
