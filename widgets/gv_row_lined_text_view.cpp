/*
 * Rules the text with one-point-high subviews. layoutSubviews compares the end caret, view size
 * and content size with the last build, then drops the old lines, walks the carets to put a line
 * under each row of text, and carries on downwards at the last row height. setLineLength clears
 * that record, so the next layout builds again.
 */
#include "widgets/gv_row_lined_text_view.hpp"

#include <algorithm>

#include "platform/foundation/text.hpp"

using namespace platform;

GVRowLinedTextView::GVRowLinedTextView(const Rect& frame) : TextView(frame) {}

void GVRowLinedTextView::setLineLength(double length) {
  lineLength_ = length;
  yPositionOfLastCharacter_ = 0;
  built_.reset();
  setNeedsLayout();
}

std::shared_ptr<View> GVRowLinedTextView::generateOnelineView() {
  if (lineLength_ == 0) lineLength_ = contentSize().width;
  auto line = std::make_shared<View>(Rect(0, 0, lineLength_, 1));
  line->setBackgroundColor(Color::rgb255(241, 240, 241));
  return line;
}

void GVRowLinedTextView::addLine(double y) {
  auto line = generateOnelineView();
  Rect frame = line->frame();
  frame.origin.y = y;
  line->setFrame(frame);
  addSubview(line);
  lines_.push_back(line);
}

void GVRowLinedTextView::layoutSubviews() {
  TextView::layoutSubviews();
  const size_t length = utf16Length(text());
  // Rebuilt only when the end of the text, the view or the content changed size: adding the
  // lines asks for another layout, which must not rebuild them again.
  const Built now{caretRectForPosition(length).y(), bounds().size, contentSize()};
  if (yPositionOfLastCharacter_ > 0 && yPositionOfLastCharacter_ == now.endCaretTop) return;
  if (built_ && *built_ == now) return;
  built_ = now;

  double rowHeight = font()->lineHeight();
  for (const auto& line : lines_) line->removeFromSuperview();
  lines_.clear();
  lines_.reserve(4);

  double lastBottom = 0;
  std::optional<double> previousBottom;
  for (size_t position = 0; position < length; ++position) {
    const Rect caret = caretRectForPosition(position);
    // Positions on one row share a caret bottom, so only the first of them adds a line.
    if (previousBottom && caret.maxY() == *previousBottom) continue;
    previousBottom = caret.maxY();
    rowHeight = caret.height();
    addLine(caret.maxY());
    lastBottom = caret.maxY();
  }
  yPositionOfLastCharacter_ = lastBottom;

  const double bottom = std::max(contentSize().height, bounds().height());
  // With a last row bottom of 40, a row height of 20 and a bottom of 90, this adds lines at 60, 80
  // and 100. Empty text starts from 0 with the font's line height.
  for (double y = lastBottom; y < bottom;) {
    y += rowHeight;
    addLine(y);
  }
}
