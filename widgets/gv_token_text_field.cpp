#include "widgets/gv_token_text_field.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

GVTokenTextField::GVTokenTextField(const Rect& frame) : TextField(frame) {
  imageView_ = std::make_shared<ImageView>(Rect());
  // Added before the label, so the token's text draws over the bubble.
  addSubview(imageView_);
  label_ = std::make_shared<Label>(Rect());
  label_->setBackgroundColor(std::nullopt);
  label_->setFont(Font::systemFont(15));
  addSubview(label_);
  // The field owns this action, so it may refer to the field itself.
  addTarget(this, ControlEventEditingChanged, [this](Control&, const Event*) { textDidChanged(); });
}

Color GVTokenTextField::colorForToken(std::string_view tokenString) {
  if (tokenString == kGVTokenStart) return Color::rgb255(0, 173, 0);
  if (tokenString == kGVTokenEnd) return Color::rgb255(200, 0, 0);
  if (tokenString == kGVTokenMyLocation) return Color::rgb255(41, 87, 255);
  // The fallback kind, in step with the one in imageNameForToken; a new kind needs a branch in
  // both.
  return Color::rgb255(105, 0, 189);
}

const char* GVTokenTextField::imageNameForToken(std::string_view tokenString) {
  if (tokenString == kGVTokenStart) return "tokenfield_start.png";
  if (tokenString == kGVTokenEnd) return "tokenfield_end.png";
  if (tokenString == kGVTokenMyLocation) return "tokenfield_location.png";
  return "tokenfield_mark.png";
}

ImageRef GVTokenTextField::imageForToken() const {
  ImageRef image = imageNamed(imageNameForToken(tokenString_.value_or("")));
  return image ? image->stretchableImage(15, 12) : image;
}

void GVTokenTextField::setTokenString(std::optional<std::string> tokenString, std::optional<std::string> displayString) {
  assertMainThread("GVTokenTextField::setTokenString");
  tokenString_ = std::move(tokenString);
  if (!tokenString_) {
    label_->setFrame(Rect());
    imageView_->setFrame(Rect());
    return;
  }
  const std::string shown = displayString.value_or("");
  const Size limit{kMaxTokenWidth, kTokenHeight};
  // A string 60 wide gives a label from 1 to 63 inside a bubble from 0 to 64, one point of margin
  // on each side.
  const double width = shown.empty() ? 0 : sizeOfText(shown, *label_->font(), limit, LineBreakMode::TruncatingTail).width;
  setText(std::string(kGVTokenStandIn));
  label_->setFrame(Rect(1, 3, width + 2, kTokenHeight));
  label_->setText(shown);
  imageView_->setFrame(Rect(0, 3, width + 4, kTokenHeight));
  imageView_->setImage(imageForToken());
  // The token may be set while the field already has focus, so the look follows the present state.
  showTokenEditing(isFirstResponder());
}

void GVTokenTextField::showTokenEditing(bool editing) {
  imageView_->setHidden(!editing);
  label_->setTextColor(editing ? Color::white(1) : colorForToken(tokenString_.value_or("")));
}

void GVTokenTextField::clearTokenMode() { setTokenString(std::nullopt, std::nullopt); }

void GVTokenTextField::updateTokenState() {
  if (!isTokenMode() || text() == kGVTokenStandIn) return;
  // Token mode ends before the text is rewritten, so a nested call would stop at the check above.
  clearTokenMode();
  // What the user typed stays; the invisible stand-in of the token goes with the token, so the
  // text a search reads is only what was typed.
  std::string typed = text();
  for (size_t at; (at = typed.find(kGVTokenStandIn)) != std::string::npos;) typed.erase(at, kGVTokenStandIn.size());
  if (typed != text()) setText(std::move(typed));
}

void GVTokenTextField::textDidChanged() { updateTokenState(); }

Rect GVTokenTextField::textRectForBounds(const Rect& bounds) const {
  Rect rect = TextField::textRectForBounds(bounds);
  return Rect(rect.x() + 1, rect.y(), rect.width() - 1, rect.height());
}

Rect GVTokenTextField::editingRectForBounds(const Rect& bounds) const {
  if (isTokenMode()) return Rect(-100, 0, 0, 0);
  return textRectForBounds(bounds);
}

Rect GVTokenTextField::placeholderRectForBounds(const Rect& bounds) const {
  if (isTokenMode()) return Rect(-100, 0, 0, 0);
  return TextField::textRectForBounds(bounds);
}

bool GVTokenTextField::becomeFirstResponder() {
  if (!TextField::becomeFirstResponder()) return false;
  if (isTokenMode()) showTokenEditing(true);
  return true;
}

bool GVTokenTextField::resignFirstResponder() {
  if (!TextField::resignFirstResponder()) return false;
  if (isTokenMode()) showTokenEditing(false);
  return true;
}
