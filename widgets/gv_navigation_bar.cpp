/*
 * Assembles a title strip from swappable parts. The constructor adds the background and shadow
 * first, so views added later lie above them. The title and bar button calls build a Label or
 * Button and hand it to setTitleView, setLeftBarView or setRightBarView, which ignore the view
 * already held, detach the old one and put the new one in place. A position is computed once, from
 * the bar's size at that moment; after that the autoresizing masks maintain it.
 */
#include "widgets/gv_navigation_bar.hpp"

#include <cmath>

#include "core/gv_device.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/label.hpp"

using namespace platform;

namespace {
const Color kNewStyleTextColor = Color::white(0.4);
}  // namespace

GVNavigationBar::GVNavigationBar(const Rect& frame) : View(frame) {
  backgroundView_ = std::make_shared<ImageView>(imageNamed("title_bg.png"));
  const Rect background = backgroundView_->frame();
  backgroundView_->setFrame(Rect(background.x(), background.y(), bounds().width(), background.height()));
  backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  addSubview(backgroundView_);

  backgroundShadowView_ = std::make_shared<ImageView>(imageNamed("title_shadow.png"));
  // Starts at the bar's bottom edge, so the shadow lies outside the bounds and would vanish if the
  // bar clipped its subviews.
  backgroundShadowView_->setFrame(
      Rect(0, bounds().height(), bounds().width(), backgroundShadowView_->frame().height()));
  backgroundShadowView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  addSubview(backgroundShadowView_);

  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
}

std::shared_ptr<GVNavigationBar> GVNavigationBar::navigationBarWithView(View& parent) {
  auto bar = std::make_shared<GVNavigationBar>(Rect(0, 0, parent.bounds().width(), kHeight));
  parent.addSubview(bar);
  return bar;
}

void GVNavigationBar::setUseBackgroundShadow(bool useBackgroundShadow) {
  useBackgroundShadow_ = useBackgroundShadow;
  // Hidden rather than removed, so the shadow can return with its frame and mask intact.
  backgroundShadowView_->setHidden(!useBackgroundShadow);
}

void GVNavigationBar::setLeftBarView(std::shared_ptr<View> view) {
  assertMainThread("GVNavigationBar::setLeftBarView");
  // Setting the view already held changes nothing, not even its position; passing null in place of
  // a view just empties the slot.
  if (view == leftBarView_) return;
  if (leftBarView_) leftBarView_->removeFromSuperview();
  leftBarView_ = std::move(view);
  if (!leftBarView_) return;
  addSubview(leftBarView_);
  // Half the view's width plus the margin puts its left edge at 3: a 60-wide view is centred at x
  // 33.
  leftBarView_->setCenter({leftBarView_->bounds().width() * 0.5 + kEndMargin, bounds().height() * 0.5});
  leftBarView_->setAutoresizingMask(ViewAutoresizingFlexibleRightMargin);
}

void GVNavigationBar::setRightBarView(std::shared_ptr<View> view) {
  assertMainThread("GVNavigationBar::setRightBarView");
  if (view == rightBarView_) return;
  if (rightBarView_) rightBarView_->removeFromSuperview();
  rightBarView_ = std::move(view);
  if (!rightBarView_) return;
  addSubview(rightBarView_);
  // In a 320-wide bar a 60-wide view is centred at 320 - 3 - 30 = 287, so its right edge is at
  // 317.
  rightBarView_->setCenter(
      {frame().width() - kEndMargin - rightBarView_->bounds().width() * 0.5, bounds().height() * 0.5});
  rightBarView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
}

void GVNavigationBar::setTitleView(std::shared_ptr<View> view) {
  assertMainThread("GVNavigationBar::setTitleView");
  if (view == titleView_) return;
  if (view) {
    const Size own = view->bounds().size, bar = bounds().size;
    // Rounded down so that the view starts on whole points: one of 100 by 21 in a 320 by 48 bar
    // goes to x 110, y 13.
    view->setFrame(Rect(std::floor((bar.width - own.width) * 0.5), std::floor((bar.height - own.height + 0.5) * 0.5),
                        own.width, own.height));
  }
  if (titleView_) titleView_->removeFromSuperview();
  titleView_ = std::move(view);
  if (!titleView_) return;
  addSubview(titleView_);
  titleView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
}

std::optional<std::string> GVNavigationBar::title() const {
  // A null title view makes the cast null too, so having no title view and having one that is not
  // a label both give nullopt.
  if (auto* label = dynamic_cast<const Label*>(titleView_.get())) return label->text();
  return std::nullopt;
}

void GVNavigationBar::setTitle(std::string_view title) {
  // The label is 160 wide whatever the text; setTitleView then centres it in the bar.
  auto label = std::make_shared<Label>(Rect(0, 0, 160, frame().height()));
  label->setFont(Font::boldSystemFont(20));
  label->setBackgroundColor(std::nullopt);
  label->setText(std::string(title));
  label->setTextAlignment(TextAlignment::Center);
  if (useOldStyle_) {
    label->setTextColor(Color::white(1));
    label->setShadowColor(Color::black().withAlpha(0.4));
    label->setShadowOffset(Size{0, -1});
  } else {
    label->setTextColor(kNewStyleTextColor);
  }
  setTitleView(label);
}

double GVNavigationBar::extraWidthForTitleLength(size_t length, bool oldStyle) {
  // The old style adds nothing up to two units and 20 beyond. In the new style 1 and 2 units both
  // give 14, 3 give 28 and 4 give 42.
  if (oldStyle) return length > 2 ? 20 : 0;
  if (length == 0) return 0;
  if (length == 1) return 14;
  return 14.0 * static_cast<double>(length - 1);
}

std::pair<ImageRef, ImageRef> GVNavigationBar::barButtonBackgrounds(std::string_view prefix) {
  const std::string base(prefix);
  ImageRef normal = imageNamed(base + ".png");
  ImageRef pressed = imageNamed(base + "_press.png");
  if (normal) normal = normal->stretchableImage(25, 0);
  if (pressed) pressed = pressed->stretchableImage(25, 0);
  return {normal, pressed};
}

std::shared_ptr<Button> GVNavigationBar::buttonWithImagePrefix(std::string_view prefix, std::string_view title) const {
  const auto [normal, pressed] = barButtonBackgrounds(prefix);
  const Size imageSize = normal ? normal->size() : Size{};
  // The length is in UTF-16 units, not bytes: a 4-unit title on a 30-wide image gives 30 + 42 = 72
  // in the new style. A missing normal image counts as width 0.
  const double width = std::trunc(imageSize.width) + extraWidthForTitleLength(utf16Length(title), useOldStyle_);

  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(Rect(0, 0, width, imageSize.height));
  if (useOldStyle_) {
    button->titleLabel().setFont(Font::systemFont(12));
    button->titleLabel().setShadowColor(Color::black().withAlpha(0.4));
    button->titleLabel().setShadowOffset(Size{0, -1});
    button->setTitleShadowColor(Color::black().withAlpha(0.2), ControlStateDisabled);
    button->setTitleColor(Color::white(1, 0.5), ControlStateDisabled);
  } else {
    button->titleLabel().setFont(Font::systemFont(14));
    button->setTitleColor(kNewStyleTextColor, ControlStateNormal);
    button->setTitleColor(kNewStyleTextColor.withAlpha(0.5), ControlStateDisabled);
  }
  button->setBackgroundImage(normal, ControlStateNormal);
  button->setBackgroundImage(pressed, ControlStateHighlighted);
  return button;
}

std::shared_ptr<Button> GVNavigationBar::titledButton(std::string_view prefix, std::string_view title,
                                                      const void* target, Control::Action action) {
  auto button = buttonWithImagePrefix(prefix, title);
  button->setTitle(std::string(title), ControlStateNormal);
  // An empty action leaves the button visible but without a handler.
  if (action) button->addTarget(target, ControlEventTouchUpInside, std::move(action));
  return button;
}

void GVNavigationBar::setBackBarButtonItem(std::string_view title, const void* target, Control::Action action) {
  auto button = titledButton("title_button_back", title, target, std::move(action));
  // The left inset of 8 moves the title away from the left end of the back image; the button's
  // width stays the same.
  button->setTitleEdgeInsets(EdgeInsets{0, 8, 0, 0});
  setLeftBarView(button);
}

void GVNavigationBar::setLeftBarButtonItem(std::string_view title, const void* target, Control::Action action) {
  setLeftBarView(titledButton("title_button", title, target, std::move(action)));
}

void GVNavigationBar::setRightBarButtonItem(std::string_view title, const void* target, Control::Action action) {
  setRightBarView(titledButton("title_button", title, target, std::move(action)));
}

void GVNavigationBar::setLeftBarButtonItemWithImgName(std::string_view title, std::string_view imageName,
                                                      const void* target, Control::Action action) {
  setLeftBarView(titledButton(imageName, title, target, std::move(action)));
}

void GVNavigationBar::setRightBarButtonItemWithImgName(std::string_view title, std::string_view imageName,
                                                       const void* target, Control::Action action) {
  setRightBarView(titledButton(imageName, title, target, std::move(action)));
}

// The rule itself; the overload without arguments applies it to the current device.
double statusBarOffset(const GVDevice& device) { return device.isIOS7() ? 0.0 : 20.0; }

double statusBarOffset() { return statusBarOffset(*GVDevice::currentDevice()); }
