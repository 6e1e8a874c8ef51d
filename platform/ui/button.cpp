/*
 * Shows an image beside a title over an optional background, each chosen by the control's current
 * state. The setters store a value per state and call stateChanged, which copies the values now in
 * force into the label and the image view. Layout then measures that content and places image and
 * title as one run, image on the left, inside the content insets. The background is no subview:
 * drawRect paints it from the same state lookup.
 */
#include "platform/ui/button.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/image_library.hpp"

namespace platform {

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto button = std::make_shared<Button>();
  button->type_ = type;
  // Custom buttons keep the white title set in the constructor.
  if (type != ButtonType::Custom) {
    // The system look: a tinted title, no background.
    button->setTitleColor(Color::rgb255(0, 122, 255), ControlStateNormal);
    // Needed for visible feedback: without an entry of its own, the highlighted state would fall
    // back to the normal colour.
    button->setTitleColor(Color::rgb255(0, 122, 255, 0.3), ControlStateHighlighted);
  }
  return button;
}

Button::Button(const Rect& frame) : Control(frame) {
  // The button may have no background at all, so what lies behind it must show through.
  setOpaque(false);
  imageView_ = std::make_shared<ImageView>();
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFont(15));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  // The image view is added first, so the title lies above it where the two overlap.
  addSubview(imageView_);
  addSubview(titleLabel_);
}

// Tries the exact state, then selected, then normal. An entry holding an empty optional or a null
// image counts as absent, so setting one brings the fallback back. With titles for normal and
// selected only, selected plus highlighted shows the selected one, while disabled shows the normal
// one.
template <typename T>
std::optional<T> Button::lookUp(const std::map<unsigned, T>& values, unsigned state) {
  if (auto it = values.find(state); it != values.end() && it->second) return it->second;
  // Highlighted and selected together fall back to selected first.
  if ((state & ControlStateSelected) && (state & ControlStateHighlighted)) {
    if (auto it = values.find(ControlStateSelected); it != values.end() && it->second) return it->second;
  }
  if (auto it = values.find(ControlStateNormal); it != values.end() && it->second) return it->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) { titles_[state] = std::move(title); stateChanged(); }
std::optional<std::string> Button::titleForState(unsigned state) const {
  // The stored values are optionals themselves, so the lookup returns an optional of an optional,
  // which is flattened here.
  auto v = lookUp(titles_, state);
  return v ? *v : std::nullopt;
}
void Button::setTitleColor(std::optional<Color> color, unsigned state) { titleColors_[state] = color; stateChanged(); }
std::optional<Color> Button::titleColorForState(unsigned state) const {
  auto v = lookUp(titleColors_, state);
  return v ? *v : std::nullopt;
}
void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) { titleShadowColors_[state] = color; stateChanged(); }
std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
  auto v = lookUp(titleShadowColors_, state);
  return v ? *v : std::nullopt;
}
void Button::setImage(ImageRef image, unsigned state) { images_[state] = std::move(image); stateChanged(); }
ImageRef Button::imageForState(unsigned state) const { return lookUp(images_, state).value_or(nullptr); }
void Button::setBackgroundImage(ImageRef image, unsigned state) { backgroundImages_[state] = std::move(image); stateChanged(); }
ImageRef Button::backgroundImageForState(unsigned state) const { return lookUp(backgroundImages_, state).value_or(nullptr); }

// Derives a dimmed or pressed look only for an image borrowed from another state; one set for this
// exact state is shown as given. Disabled is tested before highlighted and wins when both are set
// and its adjustment is on.
ImageRef Button::adjusted(const ImageRef& image, unsigned state, bool hasOwnImage) const {
  if (!image || hasOwnImage) return image;
  if ((state & ControlStateDisabled) && adjustsImageWhenDisabled_) return disabledLookOfImage(*image);
  if ((state & ControlStateHighlighted) && adjustsImageWhenHighlighted_) return pressedLookOfImage(*image);
  return image;
}

ImageRef Button::currentImage() const {
  unsigned s = state();
  auto own = images_.find(s);
  // A null entry does not count as the state's own, so the fallback image is still adjusted.
  return adjusted(imageForState(s), s, own != images_.end() && own->second);
}

ImageRef Button::currentBackgroundImage() const {
  unsigned s = state();
  auto own = backgroundImages_.find(s);
  return adjusted(backgroundImageForState(s), s, own != backgroundImages_.end() && own->second);
}

void Button::stateChanged() {
  // The content is brought up to date before the base class reacts to the change.
  updateContent();
  Control::stateChanged();
}

void Button::updateContent() {
  unsigned s = state();
  // A missing title becomes empty text, which titleSize counts as taking no room.
  titleLabel_->setText(titleForState(s).value_or(""));
  titleLabel_->setTextColor(titleColorForState(s).value_or(Color::whiteColor()));
  titleLabel_->setShadowColor(titleShadowColorForState(s));
  imageView_->setImage(currentImage());
}

Size Button::titleSize() const {
  if (titleLabel_->text().empty()) return {0, 0};
  return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
  // Measures the image as it was set, without building its pressed or disabled look.
  ImageRef image = imageForState(state());
  return image ? image->size() : Size{};
}

Rect Button::contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentEdgeInsets_); }

namespace {

// Places a run of `total` width in `area` by the alignment; returns its left edge.
double leftOf(ControlContentHorizontalAlignment alignment, const Rect& area, double total) {
  switch (alignment) {
    case ControlContentHorizontalAlignment::Left: return area.minX();
    case ControlContentHorizontalAlignment::Right: return area.maxX() - total;
    // Centre and Fill both end here: a run of 40 in an area 100 wide starts 30 from its left edge.
    default: return area.minX() + (area.width() - total) / 2;
  }
}

double topOf(ControlContentVerticalAlignment alignment, const Rect& area, double height) {
  switch (alignment) {
    case ControlContentVerticalAlignment::Top: return area.minY();
    case ControlContentVerticalAlignment::Bottom: return area.maxY() - height;
    default: return area.minY() + (area.height() - height) / 2;
  }
}

}  // namespace

// Image and title are aligned as one run. With no insets, a content area 100 wide, an image of 20
// and a title of 50, the centred run of 70 starts at 15, and titleRectForContentRect puts the
// title at 35.
Rect Button::imageRectForContentRect(const Rect& contentRect) const {
  Size image = imageSize();
  if (image.width <= 0) return Rect(contentRect.center(), Size{});
  Rect area = contentRect.inset(imageEdgeInsets_);
  // An image larger than the content area is fitted into it, as the phone's buttons do, never
  // drawn past the button's edges.
  image.width = std::min(image.width, std::max(0.0, area.width()));
  // Each side is capped on its own, and a negative area from large insets counts as zero.
  image.height = std::min(image.height, std::max(0.0, area.height()));
  Size title = titleSize();
  // The image takes its width first; the title gets at most what is left.
  double titleWidth = std::min(title.width, std::max(0.0, area.width() - image.width));
  double x = leftOf(contentHorizontalAlignment(), area, image.width + titleWidth);
  return Rect(x, topOf(contentVerticalAlignment(), area, image.height), image.width, image.height);
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
  Size title = titleSize();
  if (title.width <= 0) return Rect(contentRect.center(), Size{});
  Rect area = contentRect.inset(titleEdgeInsets_);
  double imageWidth = imageSize().width;
  double width = std::min(title.width, std::max(0.0, area.width() - imageWidth));
  double height = std::min(title.height, std::max(0.0, area.height()));
  // With Fill the label takes all the width beside the image, 80 of 100 next to an image of 20,
  // whatever its text needs.
  if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill) width = std::max(0.0, area.width() - imageWidth);
  double x = leftOf(contentHorizontalAlignment(), area, imageWidth + width) + imageWidth;
  return Rect(x, topOf(contentVerticalAlignment(), area, height), width, height);
}

void Button::layoutSubviews() {
  // Must come first: the title's rectangle is measured from the text the label holds at that
  // moment.
  updateContent();
  Rect content = contentRectForBounds(bounds());
  imageView_->setFrame(imageRectForContentRect(content));
  titleLabel_->setFrame(titleRectForContentRect(content));
}

void Button::drawRect(BitmapContext& context, const Rect&) {
  // Covers the full bounds; the content insets apply to image and title only.
  if (ImageRef background = currentBackgroundImage()) context.drawImage(*background, bounds());
}

// Ignores the offered size. The content insets count, the separate image and title insets do not,
// and a background image sets a minimum. The result is rounded up: a title 40.3 by 18 with an
// image 20 by 20 and no insets gives 61 by 20.
Size Button::sizeThatFits(Size) const {
  Size title = titleSize(), image = imageSize();
  Size s{title.width + image.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
         std::max(title.height, image.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
  if (ImageRef background = backgroundImageForState(state())) {
    s.width = std::max(s.width, background->size().width);
    s.height = std::max(s.height, background->size().height);
  }
  return {std::ceil(s.width), std::ceil(s.height)};
}

}  // namespace platform
