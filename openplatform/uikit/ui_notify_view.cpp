/*
 * Builds a notice from a background box, a picture and a label, and fades it in, holds it and
 * fades it out through a chain of callbacks. The constructor and the content setters store the
 * picture and text, then call place() to centre the pair. Every step of the chain remembers the
 * generation_ it began under; presentWithDuration and stop() raise that number, so a step left
 * from before finds a mismatch and ends without running its completion.
 */
#include "openplatform/uikit/ui_notify_view.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

std::shared_ptr<UINotifyView> UINotifyView::notifyViewWithImage(ImageRef image, const std::string& text) {
  return std::make_shared<UINotifyView>(std::move(image), text);
}

UINotifyView::UINotifyView(ImageRef image, const std::string& text) : View(defaultFrame()) {
  setBackgroundColor(std::nullopt);
  setUserInteractionEnabled(false);
  backgroundView_ = std::make_shared<View>(bounds());
  backgroundView_->layer().setCornerRadius(roundness_);
  backgroundView_->layer().setBorderWidth(1);
  backgroundView_->layer().setBorderColor(borderColor_);
  backgroundView_->setBackgroundColor(Color::black().withAlpha(currentOpacity_));
  addSubview(backgroundView_);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setAlpha(0);
  addSubview(imageView_);
  textLabel_ = std::make_shared<Label>();
  textLabel_->setFont(Font::boldSystemFont(14));
  textLabel_->setTextColor(Color::whiteColor());
  textLabel_->setBackgroundColor(std::nullopt);
  textLabel_->setTextAlignment(TextAlignment::Center);
  textLabel_->setNumberOfLines(0);
  textLabel_->setAlpha(0);
  addSubview(textLabel_);
  image_ = std::move(image);
  text_ = text;
  // Comes last because place() reads all three subviews as well as image_ and text_.
  place();
}

void UINotifyView::setImage(ImageRef image) {
  image_ = std::move(image);
  place();
}

void UINotifyView::setText(const std::string& text) {
  text_ = text;
  place();
}

void UINotifyView::setRoundness(double roundness) {
  roundness_ = roundness;
  backgroundView_->layer().setCornerRadius(roundness);
}

void UINotifyView::setBorderColor(const Color& color) {
  borderColor_ = color;
  backgroundView_->layer().setBorderColor(color);
}

// Centres picture and text as one group. In a 280 by 45 box, a 60 by 60 image is laid out as 30 by
// 30; with text 100 wide, x is (280 - 30 - 100) / 2 = 75, so the picture spans 75 to 105 and the
// label 105 to 205. A null image or empty text counts as zero width, which centres the other
// alone.
void UINotifyView::place() {
  imageView_->setImage(image_);
  textLabel_->setText(text_);
  const Rect box = backgroundView_->bounds();
  const Size picture = image_ ? Size{image_->size().width / 2, image_->size().height / 2} : Size{0, 0};
  // Must measure with the font the constructor gives the label, or the frame no longer fits the
  // text.
  const double textWidth = text_.empty() ? 0 : sizeOfText(text_, *Font::boldSystemFont(14)).width;
  const double x = (box.width() - picture.width - textWidth) / 2;
  imageView_->setFrame(Rect(x, (box.height() - picture.height) / 2, picture.width, picture.height));
  textLabel_->setFrame(Rect(x + picture.width, 0, textWidth, box.height()));
}

// Only the box takes the partial value: 0.75 gives a box at 0.75 with picture and text at full
// alpha, and 0 hides all three.
void UINotifyView::setCurrentOpacity(double opacity) {
  currentOpacity_ = opacity;
  imageView_->setAlpha(opacity > 0 ? 1 : 0);
  textLabel_->setAlpha(opacity > 0 ? 1 : 0);
  backgroundView_->setBackgroundColor(Color::black().withAlpha(opacity));
}

void UINotifyView::presentWithDuration(double duration, double speed, View*, std::function<void()> completion) {
  isAnimating_ = true;
  const uint64_t generation = ++generation_;
  // shared_from_this() needs the view to be owned by a shared_ptr, as one from notifyViewWithImage
  // is.
  std::weak_ptr<View> weak = shared_from_this();
  View::animateWithDuration(speed, [this] { setCurrentOpacity(destinationOpacity_); },
                            [weak, this, generation, duration, speed, completion](bool) {
                              // The expiry test must stay first, since generation_ is read through
                              // a plain this that the callback does not keep alive.
                              if (weak.expired() || generation != generation_) return;
                              fadeAfter(duration, speed, completion);
                            });
}

void UINotifyView::fadeAfter(double duration, double speed, std::function<void()> completion) {
  const uint64_t generation = generation_;
  std::weak_ptr<View> weak = shared_from_this();
  // Registered under this, the key by which stop() cancels the wait.
  RunLoop::main().performAfterDelay(this, duration, [weak, this, generation, speed, completion] {
    if (weak.expired() || generation != generation_) return;
    View::animateWithDuration(speed, [this] { setCurrentOpacity(0); }, [weak, this, generation, completion](bool) {
      if (weak.expired() || generation != generation_) return;
      // Cleared before the completion runs, so a completion that presents again does not have its
      // flag overwritten.
      isAnimating_ = false;
      if (completion) completion();
    });
  });
}

// Cancelling ends a pending wait; the raised number disarms callbacks of a fade already under way.
// The opacity is left as it stands.
void UINotifyView::stop() {
  ++generation_;
  isAnimating_ = false;
  RunLoop::main().cancelPerforms(this);
}
