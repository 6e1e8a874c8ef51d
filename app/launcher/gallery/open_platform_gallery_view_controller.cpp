/*
 * Builds a small screen of three buttons and a status line that exercises sign-in, the account
 * page and the head-picture upload. loadView creates the sign-in object, the head-picture kit, the
 * bridge and the open API in that order, and the button actions need them, so none may run before
 * it. Sign-in outcomes arrive through the session delegate methods, picture outcomes through
 * Bridge, and both end in report. The account page and the picture upload first require a valid
 * session.
 */
#include "app/launcher/gallery/open_platform_gallery_view_controller.hpp"

#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/uikit/set_user_header_image_ui_kit.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/screen.hpp"
#include "share/kx_corvath_link.hpp"

using namespace platform;

namespace {

constexpr std::string_view kAppIdSetting = "KXOpenPlatformAppId";
constexpr std::string_view kDefaultAppId = "100378214";

std::string appIdSetting() { return Settings::shared().string(kAppIdSetting, kDefaultAppId); }

// A picture to crop when no file is named: bands of colour with a disc in the middle.
ImageRef drawnPicture() {
  auto context = BitmapContext::create({960, 640}, 1.0);
  if (!context) return nullptr;
  const Color bands[] = {Color::rgb255(40, 110, 190), Color::rgb255(250, 200, 60), Color::rgb255(60, 160, 90),
                         Color::rgb255(200, 70, 60)};
  for (int i = 0; i < 4; ++i) {
    context->setFillColor(bands[i]);
    context->fillRect(Rect(0, i * 160.0, 960, 160));
  }
  context->setFillColor(Color::whiteColor());
  context->fillEllipse(Rect(330, 170, 300, 300));
  return context->makeImage();
}

}  // namespace

// What the facade does for the open API and the head-picture screen, for this gallery's session.
class OpenPlatformGalleryViewController::Bridge : public CorvathApiSession, public CorvathApiDelegate, public setHeadImageDelegate {
 public:
  explicit Bridge(OpenPlatformGalleryViewController& owner) : owner_(owner) {}

  bool isSessionValid() const override { return owner_.oauth_->isSessionValid(); }
  bool isOpenIdValid() const override { return owner_.oauth_->isOpenIdValid(); }
  // A missing token or OpenID is passed on as an empty string, since this interface has no
  // optional.
  std::string accessToken() const override { return owner_.oauth_->accessToken().value_or(""); }
  std::string openId() const override { return owner_.oauth_->openId().value_or(""); }
  std::string appId() const override { return owner_.oauth_->appId(); }
  int marfoVersion() const override { return 0; }
  std::string encryToken() const override { return owner_.oauth_->localEncrytedToken(); }
  void shareWithMarfo(const Value&) override {}
  void sendCommandToMarfo(const std::string&, const Value&) override {}
  void popStoryWindow(const std::string& url, const std::string& title) override { owner_.uiKit_.popWebViewWnd(url, title, nullptr); }
  void closeStoryWindow() override {
    if (auto* kit = owner_.uiKit_.webViewKit()) kit->doClose();
  }
  // Only the message reaches the status line; the other two strings are dropped.
  void showAlert(const std::string&, const std::string& message, const std::string&) override { owner_.report(message); }
  void popSetHeadImageView(ImageRef image, const std::string& fileName, const std::string& nick) override {
    // Passes itself as the screen's delegate, which is how didFinishedSetUserLocalPic and
    // didCancelled come back here. An empty nick is turned into "no nick".
    owner_.headKit_->popSetHeadImageViewWnd(this, std::move(image), fileName, nick.empty() ? std::nullopt : std::optional(nick));
  }
  void setHeadImageViewData(const Value& data) override { owner_.headKit_->setViewControllerData(data); }
  void setHeadImageViewResponse(const APIResponse& response) override { owner_.headKit_->setViewControllerResponse(response); }

  bool respondsToSelector(const std::string& selector) const override { return selector == "setUserHeadpicResponse:"; }
  void performSelector(const std::string&, const APIResponse& response) override {
    // Success needs both the call and the server's answer to be good: retCode 0 with "ret" 0
    // counts as uploaded, while retCode 0 with no "ret" falls back to -1 and counts as failed.
    owner_.report(response.retCode == 0 && response.jsonResponse["ret"].asInt(-1) == 0 ? "头像已上传" : "头像上传失败");
  }

  std::optional<int> didFinishedSetUserLocalPic(SetHeadImageViewController&, ImageRef image, const std::string& fileName) override {
    // Hands the finished picture back to the open API and returns its result, or -1 when there is
    // no API object.
    return owner_.api_ ? owner_.api_->didFinishedSetUserLocalPic(std::move(image), fileName) : -1;
  }
  bool didCancelled(int) override {
    // Closed on a later pass: the screen is still in its own call.
    std::weak_ptr<ViewController> weak = owner_.weak_from_this();
    // The weak pointer covers the time until that pass: if the controller has gone by then,
    // nothing is closed.
    RunLoop::main().perform([weak] {
      if (auto owner = std::static_pointer_cast<OpenPlatformGalleryViewController>(weak.lock())) owner->headKit_->doClose();
    });
    return true;
  }

 private:
  OpenPlatformGalleryViewController& owner_;
};

OpenPlatformGalleryViewController::OpenPlatformGalleryViewController() : uiKit_(appIdSetting()) {
  setTitle("开放平台");
}

OpenPlatformGalleryViewController::~OpenPlatformGalleryViewController() {
  // The sign-in object was given this controller as its delegate, so the link is cut before the
  // members go. It is null when the view was never loaded.
  if (oauth_) oauth_->setSessionDelegate(nullptr);
}

void OpenPlatformGalleryViewController::loadView() {
  const Rect bounds = Screen::mainScreen().bounds();
  auto root = std::make_shared<View>(bounds);
  root->setBackgroundColor(Color::rgb255(235, 235, 241));
  // Must come before the addButton calls, which take their width from view() and add themselves to
  // it.
  setView(root);
  auto title = std::make_shared<Label>(Rect(0, 30, bounds.width(), 40));
  title->setText("开放平台");
  title->setFont(Font::boldSystemFont(20));
  title->setTextAlignment(TextAlignment::Center);
  title->setBackgroundColor(std::nullopt);
  root->addSubview(title);
  addButton("网页登录", 100, &OpenPlatformGalleryViewController::signInOnThePage);
  addButton("帐号页面", 160, &OpenPlatformGalleryViewController::openAccountPage);
  addButton("设置头像", 220, &OpenPlatformGalleryViewController::setHeadPicture);
  status_ = std::make_shared<Label>(Rect(20, 290, bounds.width() - 40, 80));
  status_->setNumberOfLines(0);
  status_->setFont(Font::systemFont(14));
  status_->setBackgroundColor(std::nullopt);
  status_->setText("未登录");
  root->addSubview(status_);

  CorvathOAuth::Seams seams;
  seams.shareSDK = std::make_shared<KXCorvathLink>();
  oauth_ = std::make_unique<CorvathOAuth>(appIdSetting(), this, std::move(seams));
  // Takes the app id from the sign-in object, so that must exist first.
  headKit_ = std::make_unique<SetUserHeaderImageUiKit>(oauth_->appId());
  bridge_ = std::make_shared<Bridge>(*this);
  // The same bridge is passed twice, once as the session and once as the delegate.
  api_ = std::make_shared<CorvathOpenApi>(bridge_, bridge_);
}

// Binds a button to a member function of this controller. The handler holds the controller weakly,
// so a tap after it has gone does nothing. The same holds if no shared_ptr owned the controller
// when the button was made, since weak_from_this is then empty.
std::shared_ptr<Button> OpenPlatformGalleryViewController::addButton(const std::string& title, double y,
                                                                      void (OpenPlatformGalleryViewController::*run)()) {
  auto button = Button::buttonWithType(ButtonType::RoundedRect);
  button->setFrame(Rect(40, y, view()->bounds().width() - 80, 44));
  button->setTitle(title, ControlStateNormal);
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, ControlEventTouchUpInside, [weak, run](Control&, const Event*) {
    if (auto self = std::static_pointer_cast<OpenPlatformGalleryViewController>(weak.lock())) ((*self).*run)();
  });
  view()->addSubview(button);
  return button;
}

void OpenPlatformGalleryViewController::report(const std::string& text) {
  // Texts that arrive before loadView has made the label are dropped.
  if (status_) status_->setText(text);
}

void OpenPlatformGalleryViewController::signInOnThePage() {
  // False means the page could not be opened, which is reported here. Otherwise the outcome comes
  // later through the corvathDid... methods.
  if (!oauth_->authorizeWithCorvathAppAuthInSafari(false, {"get_user_info", "set_user_face"}, Value(), oauth_.get())) {
    report("无法打开登录页面");
  }
}

void OpenPlatformGalleryViewController::openAccountPage() {
  // Signed-out calls stop here, before the optional token is dereferenced below.
  if (!oauth_->isSessionValid()) {
    report("请先登录");
    return;
  }
  std::string base = Settings::shared().string("OpenPlatformAuthServer");
  // Adds the slash only when it is missing, so the setting may be written with or without one.
  if (!base.empty() && base.back() != '/') base += '/';
  uiKit_.popWebViewWnd(base + "oauth2.0/m_account_page?access_token=" + *oauth_->accessToken(), "", nullptr);
}

void OpenPlatformGalleryViewController::setHeadPicture() {
  if (!oauth_->isSessionValid()) {
    report("请先登录");
    return;
  }
  ImageRef picture;
  const std::string file = Settings::shared().string(kSamplePictureSetting);
  if (!file.empty()) picture = Image::fromFile(file);
  // Used both when the setting is empty and when the named file yields no image.
  if (!picture) picture = drawnPicture();
  // Only a refusal to start is reported here; the result of the upload arrives in
  // Bridge::performSelector.
  if (!api_->setUserHeadpic(picture, "vurnmap.png")) report("头像设置失败");
}

void OpenPlatformGalleryViewController::corvathDidLogin() {
  report("已登录\nOpenID " + oauth_->openId().value_or(""));
}

void OpenPlatformGalleryViewController::corvathDidNotLogin(bool cancelled) { report(cancelled ? "登录已取消" : "登录未完成"); }

void OpenPlatformGalleryViewController::corvathDidNotNetWork() { report("网络不可用"); }
