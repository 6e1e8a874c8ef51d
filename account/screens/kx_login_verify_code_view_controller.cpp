/*
 * Turns a verify-code picture and a typed code into calls on a weakly held delegate, which fetches
 * pictures and sends codes. The spinner doubles as the screen's state: while it is visible
 * waiting() is true, and the confirm and exchange handlers do nothing. setCodeImage() ends that
 * wait with a new picture or a failure toast. A picture may be set before the view loads; it is
 * stored and viewDidLoad() puts it in place.
 */
#include "account/screens/kx_login_verify_code_view_controller.hpp"

#include "platform/foundation/text.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

KXLoginVerifyCodeViewController::KXLoginVerifyCodeViewController() : ViewController("KXLoginVerifyCodeViewLayout") {
  setTitle("验证码");
}

void KXLoginVerifyCodeViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The button handlers hold only a weak reference, so the buttons the screen owns don't keep the
  // screen alive in turn.
  const auto self = [weak] { return std::static_pointer_cast<KXLoginVerifyCodeViewController>(weak.lock()); };
  bar->setLeftBarButtonItem("取消", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleBackButton();
  });
  bar->setRightBarButtonItem("确定", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleOKButton();
  });
  bar->setTitle("验证码");
  const double top = bar->frame().maxY();

  auto field = std::make_shared<TextField>(Rect(20, top + 20, root.bounds().width() - 40, 36));
  field->setPlaceholder("请输入验证码");
  field->setFont(Font::systemFont(16));
  field->setBackgroundColor(Color::whiteColor());
  field->setReturnKeyType(ReturnKeyDone);
  field->setDelegate(std::static_pointer_cast<KXLoginVerifyCodeViewController>(shared_from_this()));
  root.addSubview(field);
  input_ = field;

  auto prompt = std::make_shared<Label>(Rect(20, top + 70, root.bounds().width() - 40, 24));
  prompt->setText("请输入下图中的字符");
  prompt->setFont(Font::systemFont(14));
  prompt->setTextColor(Color::rgb255(100, 100, 100));
  root.addSubview(prompt);
  prompt_ = prompt;

  picture_ = std::make_shared<ImageView>(Rect(51, 165, 85, 35));
  picture_->setImage(codeImage_);
  root.addSubview(picture_);

  exchange_ = std::make_shared<Button>(Rect(156, 164, 109, 38));
  exchange_->setTitle("换一张", ControlStateNormal);
  exchange_->setTitleColor(Color::rgb255(40, 100, 200), ControlStateNormal);
  exchange_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleExchangeButton();
  });
  root.addSubview(exchange_);

  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  spinner_->setCenter(Point{51 + 85 / 2.0, 165 + 35 / 2.0});
  spinner_->setHidden(true);
  root.addSubview(spinner_);
  input_->becomeFirstResponder();
}

void KXLoginVerifyCodeViewController::viewWillAppear(bool) { layout(); }

void KXLoginVerifyCodeViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) { layout(); }

void KXLoginVerifyCodeViewController::layout() {
  // All the views are made in viewDidLoad(), so a missing picture_ stands for the others too.
  if (!picture_) return;
  const bool landscape = isLandscape(interfaceOrientation());
  // In landscape the exchange button sits right under the picture: 61 + 35 = 96.
  picture_->setFrame(landscape ? Rect(340, 61, 85, 35) : Rect(51, 165, 85, 35));
  exchange_->setFrame(landscape ? Rect(340, 96, 109, 38) : Rect(156, 164, 109, 38));
  spinner_->setCenter(picture_->center());
  prompt_->setHidden(landscape);
}

void KXLoginVerifyCodeViewController::showSpinner(bool shown) {
  if (!spinner_) return;
  spinner_->setHidden(!shown);
  if (shown) {
    spinner_->startAnimating();
  } else {
    spinner_->stopAnimating();
  }
}

void KXLoginVerifyCodeViewController::setCodeImageData(const Data& bytes) {
  auto image = bytes.empty() ? nullptr : Image::fromData(bytes);
  // The bytes are replaced only when they decode, so a failed fetch leaves the earlier picture and
  // its bytes together.
  if (image) codeImageData_ = bytes;
  setCodeImage(std::move(image));
}

void KXLoginVerifyCodeViewController::setCodeImage(std::shared_ptr<const Image> image) {
  // Runs before either outcome, so a failed fetch also frees the buttons for another try.
  showSpinner(false);
  if (image) {
    codeImage_ = std::move(image);
    if (picture_) picture_->setImage(codeImage_);
    return;
  }
  lastToast_ = "验证码获取失败";
  if (isViewLoaded()) GVToastView::toastViewWithText(lastToast_)->showInView(*view(), kToastSeconds);
}

bool KXLoginVerifyCodeViewController::textFieldShouldChangeCharactersInRange(TextField& field, TextRange range,
                                                                             const std::string& replacement) {
  if (replacement.empty()) return true;  // deleting is always allowed
  const size_t length = utf16Length(field.text());
  // Counts UTF-16 units left after the replaced range goes. With 8 typed and 2 selected, 6 are
  // kept: pasting 2 gives 8 and passes, pasting 3 gives 9 and is refused whole, not cut. The min
  // keeps the unsigned subtraction from wrapping when the range is longer than the text.
  const size_t kept = length - std::min(range.length, length);
  return kept + utf16Length(replacement) <= kMaximumCodeLength;
}

bool KXLoginVerifyCodeViewController::textFieldShouldReturn(TextField&) {
  handleOKButton();
  return true;
}

void KXLoginVerifyCodeViewController::handleOKButton() {
  if (!input_ || input_->text().empty() || waiting()) return;
  // Shown before the delegate is called: an answer given inside that call hides the spinner again,
  // and the reverse order would leave it spinning.
  showSpinner(true);
  const std::string code = input_->text();
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->kxLoginVerifyCodeViewControllerDidFinishWithInput(*this, code);
}

void KXLoginVerifyCodeViewController::handleExchangeButton() {
  if (waiting()) return;
  showSpinner(true);
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->kxLoginVerifyCodeViewControllerNeedsNewImage(*this);
}

void KXLoginVerifyCodeViewController::handleBackButton() {
  // The login form drops its reference to this screen while handling the cancel; without this one
  // the showSpinner() call below could touch a destroyed object.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->kxLoginVerifyCodeViewControllerDidCancel(*this);
  showSpinner(false);
}
