/*
 * Draws and edits a single line of text. Setters store state and ask for layout or drawing;
 * layoutSubviews and drawRect then read it through the same rectangle methods, which keeps the
 * text beside the views that show. Typing and deleting meet in replaceRange, where the delegate
 * may refuse, and textDidChange tells the observers. Gaining and losing first responder switches
 * editing_, on which the visible parts, the text area and the caret depend.
 */
#include "platform/ui/text_field.hpp"

#include <algorithm>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text_editing.hpp"

namespace platform {

namespace {

const Color kPlaceholderGray = Color::white(0.7);
const Color kCaretBlue = Color::rgb255(0, 122, 255);
constexpr double kClearButtonSize = 19;

// A grey disc with a white cross.
ImageRef clearButtonImage(bool pressed) {
  auto c = BitmapContext::create({kClearButtonSize, kClearButtonSize}, 2);
  c->setFillColor(pressed ? Color::white(0.45) : Color::white(0.7));
  c->fillEllipse(Rect(0, 0, kClearButtonSize, kClearButtonSize));
  c->setStrokeColor(Color::whiteColor());
  c->setLineWidth(1.6);
  c->setLineCap(LineCap::Round);
  // The cross runs from 6 to 13 on both axes, centred on 9.5, half the button's size; a new size
  // needs new end points.
  c->strokeLine({6, 6}, {13, 13});
  c->strokeLine({13, 6}, {6, 13});
  return c->makeImage();
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame), font_(Font::systemFont(17)) {
  setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
  clearButton_ = std::make_shared<Button>(Rect(0, 0, kClearButtonSize, kClearButtonSize));
  clearButton_->setImage(clearButtonImage(false), ControlStateNormal);
  clearButton_->setImage(clearButtonImage(true), ControlStateHighlighted);
  clearButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { clearTapped(); });
  clearButton_->setHidden(true);
  addSubview(clearButton_);
}

TextField::~TextField() {
  // The qualified call skips this class's own resignFirstResponder, so a field being destroyed
  // asks no delegate and sends no editing events.
  if (isFirstResponder()) Responder::resignFirstResponder();
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  // White is only filled in when no background colour is set, so a caller's colour survives.
  if (style == TextBorderStyle::RoundedRect && !backgroundColor()) setBackgroundColor(Color::whiteColor());
  setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
}

// Side views pass true for hasContent, so the mode alone decides; the clear button passes whether
// there is text, so it stays hidden in an empty field even with Always. Never falls to the
// default.
bool TextField::shows(TextFieldViewMode mode, bool hasContent) const {
  switch (mode) {
    case TextFieldViewMode::Always: return hasContent;
    case TextFieldViewMode::WhileEditing: return hasContent && editing_;
    case TextFieldViewMode::UnlessEditing: return hasContent && !editing_;
    default: return false;
  }
}

Rect TextField::leftViewRectForBounds(const Rect& bounds) const {
  if (!leftView_) return Rect::zero();
  Size s = leftView_->frame().size;
  return Rect(bounds.x(), bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& bounds) const {
  if (!rightView_) return Rect::zero();
  Size s = rightView_->frame().size;
  return Rect(bounds.maxX() - s.width, bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height);
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
  double right = bounds.maxX() - 6;
  // A visible right view pushes the button inwards: in a field 200 wide with a right view of 30,
  // the view starts at 170 and the button spans 147 to 166.
  if (rightView_ && shows(rightViewMode_, true)) right = rightViewRectForBounds(bounds).x() - 4;
  return Rect(right - kClearButtonSize, bounds.y() + (bounds.height() - kClearButtonSize) / 2, kClearButtonSize,
              kClearButtonSize);
}

// The border's inset gives way to whichever parts show. The clear button is checked last because
// its rectangle already allows for the right view. With a rounded border, a width of 200 and only
// the clear button showing, the button starts at 175, so the text runs from 7 to 171.
Rect TextField::textRectForBounds(const Rect& bounds) const {
  double inset = borderStyle_ == TextBorderStyle::None ? 0 : 7;
  double left = bounds.x() + inset, right = bounds.maxX() - inset;
  if (leftView_ && shows(leftViewMode_, true)) left = leftViewRectForBounds(bounds).maxX();
  if (rightView_ && shows(rightViewMode_, true)) right = rightViewRectForBounds(bounds).x();
  if (shows(clearButtonMode_, !text_.empty())) right = clearButtonRectForBounds(bounds).x() - 4;
  return Rect(left, bounds.y(), std::max(0.0, right - left), bounds.height());
}

void TextField::layoutSubviews() {
  Rect b = bounds();
  if (leftView_) {
    leftView_->setHidden(!shows(leftViewMode_, true));
    leftView_->setFrame(leftViewRectForBounds(b));
  }
  if (rightView_) {
    rightView_->setHidden(!shows(rightViewMode_, true));
    rightView_->setFrame(rightViewRectForBounds(b));
  }
  clearButton_->setHidden(!shows(clearButtonMode_, !text_.empty()));
  clearButton_->setFrame(clearButtonRectForBounds(b));
  // Side views are added after the button, so it is raised again to stay above them.
  bringSubviewToFront(clearButton_.get());
}

std::string TextField::displayedText() const {
  if (!secure_) return text_;
  std::string dots;
  for (size_t i = 0, n = utf16Length(text_); i < n; ++i) dots += "\u2022";
  return dots;
}

void TextField::drawTextInRect(BitmapContext& context, const Rect& rect) {
  context.setFillColor(textColor_);
  drawTextLine(context, displayedText(), rect, *font_, LineBreakMode::Clipping, alignment_);
}

void TextField::drawPlaceholderInRect(BitmapContext& context, const Rect& rect) {
  context.setFillColor(kPlaceholderGray);
  drawTextLine(context, placeholder_, rect, *font_, LineBreakMode::TruncatingTail, alignment_);
}

void TextField::drawRect(BitmapContext& context, const Rect&) {
  Rect b = bounds();
  context.save();
  Rect border = borderRectForBounds(b);
  // A background image replaces the border style's drawing altogether.
  if (background_) {
    context.drawImage(*background_, border);
  } else if (borderStyle_ == TextBorderStyle::Line) {
    context.setStrokeColor(Color::black());
    context.setLineWidth(1);
    // Half a point inwards, a one-point stroke lies wholly inside the border instead of straddling
    // its edge.
    context.strokeRect(border.insetBy(0.5, 0.5));
  } else if (borderStyle_ == TextBorderStyle::Bezel) {
    context.setStrokeColor(Color::white(0.45));
    context.setLineWidth(1);
    context.strokeRect(border.insetBy(0.5, 0.5));
    context.setStrokeColor(Color::white(0.8));
    context.strokeRect(border.insetBy(1.5, 1.5));
  } else if (borderStyle_ == TextBorderStyle::RoundedRect) {
    context.setStrokeColor(Color::white(0.75));
    context.setLineWidth(1);
    context.strokeRoundedRect(border.insetBy(0.5, 0.5), 5);
  }
  double lineHeight = font_->lineHeight();
  Rect area = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
  Rect line(area.x(), area.y() + (area.height() - lineHeight) / 2, area.width(), lineHeight);
  if (text_.empty()) {
    if (!placeholder_.empty()) drawPlaceholderInRect(context, line);
  } else {
    drawTextInRect(context, line);
  }
  if (editing_) {
    // Measures the displayed text, so with secure entry the caret follows the dots. The cap keeps
    // the caret from running past the area when the text is longer than it.
    double width = std::min(area.width(), text_.empty() ? 0.0 : sizeOfText(displayedText(), *font_).width);
    double x = alignment_ == TextAlignment::Center ? line.midX() + width / 2
               : alignment_ == TextAlignment::Right ? line.maxX() : line.x() + width;
    context.setFillColor(kCaretBlue);
    // The caret is 2 wide, so it starts no later than 2 before the right end.
    context.fillRect(Rect(std::min(x, line.maxX() - 2), line.y(), 2, lineHeight));
  }
  context.restore();
}

// Editing -------------------------------------------------------------------------------------

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = delegate();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  // Set only once the delegate and the base class have agreed, and before anyone is told, so
  // observers already find the field editing.
  editing_ = true;
  if (clearsOnBeginEditing_ && !text_.empty()) text_.clear();
  setNeedsLayout();
  setNeedsDisplay();
  Keyboard::shared().inputBecameActive();
  if (d) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  NotificationCenter::defaultCenter().post(TextFieldTextDidBeginEditingNotification, {}, {}, this);
  return true;
}

bool TextField::resignFirstResponder() {
  // Resigning twice is harmless: the second call succeeds without asking the delegate or sending
  // the end events again.
  if (!isFirstResponder()) return true;
  auto d = delegate();
  if (d && !d->textFieldShouldEndEditing(*this)) return false;
  Control::resignFirstResponder();
  editing_ = false;
  setNeedsLayout();
  setNeedsDisplay();
  Keyboard::shared().inputResigned();
  if (d) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  NotificationCenter::defaultCenter().post(TextFieldTextDidEndEditingNotification, {}, {}, this);
  return true;
}

void TextField::endTrackingWithTouch(const Touch& touch, const Event*) {
  if (isTouchInside() && !isFirstResponder()) becomeFirstResponder();
}

bool TextField::replaceRange(TextRange range, const std::string& replacement) {
  size_t length = utf16Length(text_);
  // Checking location first keeps the subtraction from wrapping, and comparing this way avoids
  // overflow in location + length. For 5 units of text, {3, 2} passes and {3, 3} is refused.
  if (range.location > length || range.length > length - range.location) return false;
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return false;
  // The delegate may have set a shorter text while being asked; replaceUTF16Range clamps the range
  // to what is there now.
  text_ = replaceUTF16Range(text_, range.location, range.length, replacement);
  textDidChange();
  return true;
}

void TextField::textDidChange() {
  setNeedsLayout();
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
  NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, {}, {}, this);
}

void TextField::insertText(std::string_view text) {
  // One line: a line break in typed text is the return key.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The end is measured afresh for each piece, since earlier pieces and the delegate can change
    // the text. "ab\ncd" appends "ab", presses return, then appends "cd", even if the delegate
    // refused the return.
    if (!line.empty()) replaceRange({utf16Length(text_), 0}, std::string(line));
    if (end == std::string_view::npos) break;
    returnKeyPressed();
    text.remove_prefix(end + 1);
  }
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  size_t last = utf16LengthOfLastCharacter(text_);
  size_t length = utf16Length(text_);
  // Removes a whole code point: after one letter and a character outside the BMP the length is 3
  // and the last character 2, giving the range {1, 2}.
  replaceRange({length - last, last}, "");
}

void TextField::returnKeyPressed() {
  auto d = delegate();
  if (d && !d->textFieldShouldReturn(*this)) return;
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

// Clearing asks textFieldShouldClear rather than the should-change question. The delegate is asked
// even when the field is empty, but then no change is announced.
void TextField::clearTapped() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
  if (text_.empty()) return;
  text_.clear();
  textDidChange();
}

}  // namespace platform
