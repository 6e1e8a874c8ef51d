/*
 * Draws, edits and scrolls a block of wrapped text. The text is a std::string, but selections and
 * ranges count UTF-16 units, so the code goes through the utf16 helpers to measure or cut it.
 * Typed input and deletion both end in replaceRange, which asks the delegate, edits, lays out
 * again, scrolls to the caret and then reports the change. Gaining and losing first responder
 * keeps editing_, the shared keyboard and the delegate in step.
 */
#include "platform/ui/text_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/text_editing.hpp"

namespace platform {

namespace {
const Color kTextViewCaret = Color::rgb255(0, 122, 255);
}  // namespace

TextView::TextView(const Rect& frame) : ScrollView(frame), font_(Font::systemFont(12)) {
  setBackgroundColor(Color::whiteColor());
  setShowsHorizontalScrollIndicator(false);
  setAlwaysBounceVertical(false);
}

TextView::~TextView() {
  // The qualified call bypasses this class's resignFirstResponder, so the delegate can neither
  // refuse nor be handed a view that is being destroyed.
  if (isFirstResponder()) Responder::resignFirstResponder();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
  textDelegate_ = delegate;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TextView::setText(std::string text) {
  text_ = std::move(text);
  // Measured on text_ because the parameter has already been moved from.
  selection_ = {utf16Length(text_), 0};
  textLayoutChanged();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // The delegate may refuse to end editing; typing still has no effect then, since insertText and
  // deleteBackward check editable_ themselves.
  if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range) {
  size_t length = utf16Length(text_);
  // The location is clamped first so that the subtraction for the length cannot wrap below zero.
  // With 5 units of text, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}.
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  // An unchanged range stops here, so a delegate that sets the same range again from its callback
  // does not loop.
  if (range == selection_) return;
  selection_ = range;
  setNeedsDisplay();
  if (auto d = textDelegate()) d->textViewDidChangeSelection(*this);
}

void TextView::setFrame(const Rect& frame) {
  double width = bounds().width();
  ScrollView::setFrame(frame);
  // Only the width decides where lines wrap, so a change of height or origin needs no new
  // measurement.
  if (bounds().width() != width) textLayoutChanged();
}

Size TextView::sizeThatFits(Size size) const {
  double width = std::max(0.0, size.width - 2 * kTextInset);
  // Empty text is measured as one space to keep the height of a line. For a width of 200 the text
  // wraps at 184, and a measured height of 28.8 gives 29 + 16 = 45.
  Size text = sizeOfText(text_.empty() ? " " : text_, *font_, Size{width, 1e9}, LineBreakMode::WordWrapping);
  return {size.width, std::ceil(text.height) + 2 * kTextInset};
}

void TextView::textLayoutChanged() {
  setContentSize({bounds().width(), sizeThatFits(bounds().size).height});
  setNeedsDisplay();
}

Rect TextView::caretRectForPosition(size_t position) const {
  position = std::min(position, utf16Length(text_));
  std::string before = utf16SubstringToIndex(text_, position);
  double lineHeight = font_->lineHeight();
  // The caret's line: the wrapped height of the text before it; its x: the width of what stands
  // on that line before it.
  size_t lineStart = before.rfind('\n');
  std::string lastLine = lineStart == std::string::npos ? before : before.substr(lineStart + 1);
  double y = 0;
  if (!before.empty()) {
    // The zero-width space puts a character on a line that a newline has just opened. A wrapped
    // height of 45 with 15-point lines puts the caret at y 30, before the inset.
    Size wrapped = sizeOfText(before + "\u200b", *font_, Size{textWidth(), 1e9}, LineBreakMode::WordWrapping);
    y = std::max(0.0, wrapped.height - lineHeight);
  }
  double x = lastLine.empty() ? 0 : sizeOfText(lastLine, *font_).width;
  if (textWidth() > 0 && x > textWidth()) x = std::fmod(x, textWidth());
  return Rect(kTextInset + x, kTextInset + y, 2, lineHeight);
}

void TextView::scrollRangeToVisible(TextRange range) {
  Rect caret = caretRectForPosition(range.location + range.length);
  // The negative inset grows the rectangle by 8 points above and below, so a caret on the first
  // line also brings the top margin into view.
  scrollRectToVisible(caret.insetBy(0, -kTextInset), false);
}

void TextView::drawRect(BitmapContext& context, const Rect&) {
  Rect area(kTextInset, kTextInset, textWidth(), std::max(contentSize().height, bounds().height()));
  context.save();
  context.setFillColor(textColor_);
  drawText(context, text_, area, *font_, LineBreakMode::WordWrapping, alignment_);
  if (editing_ && selection_.length == 0) {
    context.setFillColor(kTextViewCaret);
    context.fillRect(caretRectForPosition(selection_.location));
  }
  context.restore();
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto d = textDelegate();
  if (d && !d->textViewShouldBeginEditing(*this)) return false;
  // The state, the keyboard and the did-begin callback wait for the base class to agree, so a
  // refusal leaves nothing to undo.
  if (!ScrollView::becomeFirstResponder()) return false;
  editing_ = true;
  setNeedsDisplay();
  Keyboard::shared().inputBecameActive();
  if (d) d->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto d = textDelegate();
  if (d && !d->textViewShouldEndEditing(*this)) return false;
  ScrollView::resignFirstResponder();
  editing_ = false;
  setNeedsDisplay();
  Keyboard::shared().inputResigned();
  if (d) d->textViewDidEndEditing(*this);
  return true;
}

void TextView::touchesEnded(const TouchSet& touches, const Event* event) {
  // A touch that scrolled does not start editing, and the one that does start it is not passed on
  // to the scroll view.
  if (editable_ && !isDragging() && !isFirstResponder()) {
    becomeFirstResponder();
    return;
  }
  ScrollView::touchesEnded(touches, event);
}

bool TextView::replaceRange(TextRange range, const std::string& replacement) {
  size_t length = utf16Length(text_);
  // Subtracting instead of adding location and length avoids overflow with huge values. An invalid
  // range changes nothing and the delegate is not asked.
  if (range.location > length || range.length > length - range.location) return false;
  auto d = textDelegate();
  if (d && !d->textViewShouldChangeTextInRange(*this, range, replacement)) return false;
  text_ = replaceUTF16Range(text_, range.location, range.length, replacement);
  // The caret lands behind the new text: replacing {1, 3} of "hello" with "i" gives "hio" and
  // caret 2. The selection callback is not called on this path.
  selection_ = {range.location + utf16Length(replacement), 0};
  textLayoutChanged();
  scrollRangeToVisible(selection_);
  if (d) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, {}, {}, this);
  return true;
}

void TextView::insertText(std::string_view text) {
  if (!editable_) return;
  replaceRange(selection_, std::string(text));
}

void TextView::deleteBackward() {
  if (!editable_) return;
  if (selection_.length > 0) {
    replaceRange(selection_, "");
    return;
  }
  if (selection_.location == 0) return;
  std::string before = utf16SubstringToIndex(text_, selection_.location);
  // A whole character goes, not one unit: an emoji stored as a surrogate pair after "a" has the
  // caret at 3, and {1, 2} is removed.
  size_t last = utf16LengthOfLastCharacter(before);
  replaceRange({selection_.location - last, last}, "");
}

}  // namespace platform
