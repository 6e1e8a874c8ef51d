/*
 * Flows a list of texts and images into rows and shows them in labels and image views. Layout
 * comes first: layoutMinCardUI or layoutUI turns objectList_ into picTextItemList_, pieces placed
 * along an x, y cursor. setPicTextViewType then retires the current subviews into objectPool_ and
 * shows the pieces in full, in two rows or in one. Each layout pass repeats the first step, and
 * the second only when the result differs from shown_. Both steps read the bounds, so the pieces
 * must be laid out for the current width before they are shown.
 */
#include "widgets/gv_pic_text_view.hpp"

#include <cmath>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"

using namespace platform;

namespace {

constexpr std::string_view kSeparator = "/";
constexpr std::string_view kAlternativeMarker = "/_/";
constexpr std::string_view kEllipsis = "...";

double widthOf(std::string_view text, const Font& font) { return sizeOfText(text, font).width; }

// "a/b/c" gives three parts, "/a" an empty one and "a", and "" a single empty part, so parts[0]
// can be read without a check.
std::vector<std::string> splitAtSeparator(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t found = text.find(kSeparator, start);
    if (found == std::string::npos) break;
    parts.push_back(text.substr(start, found - start));
    start = found + kSeparator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

// The head is what fits in maxWidth and the tail is the rest. With characters 10 wide, five of
// them split at 35 into 3 and 2, and at 45 into 4 and 1. When not even the first fits, the head
// stays nullopt and the whole text is the tail.
void GVSplitTextToWidth(std::string_view text, const Font& font, int maxWidth, std::optional<std::string>& head,
                        std::optional<std::string>& tail) {
  head.reset();
  tail.reset();
  const size_t n = utf16Length(text);
  if (n == 0) return;
  const double limit = maxWidth;
  // The common case first: all but the last character fit.
  const std::string allButLast = utf16SubstringToIndex(text, n - 1);
  const double allButLastWidth = widthOf(allButLast, font);
  if (widthOf(text, font) > limit && allButLastWidth > 0 && allButLastWidth < limit) {
    head = allButLast;
    tail = utf16SubstringFromIndex(text, n - 1);
    return;
  }
  size_t answer = 0;
  bool stopped = false;
  for (size_t k = 0; k < n; ++k) {
    const double w = widthOf(utf16SubstringToIndex(text, k), font);
    if (w > limit) {
      answer = k == 0 ? 0 : k - 1;
      stopped = true;
      break;
    }
    if (w == limit) {
      answer = k;
      stopped = true;
      break;
    }
  }
  if (!stopped || answer == 0) {
    tail = std::string(text);
    return;
  }
  head = utf16SubstringToIndex(text, answer);
  tail = utf16SubstringFromIndex(text, answer);
}

GVPicTextView::GVPicTextView(const Rect& frame) : View(frame) {
  createPicTextViewBaseData();
  posPicTextView_ = frame.origin;
}

void GVPicTextView::createPicTextViewBaseData() {
  textFont_ = Font::systemFont(16);
  textMiniFont_ = Font::systemFont(10);
  textColor_ = Color::rgba(0.2, 0.2, 0.2, 1);
  picTextViewType_ = 0;
  imageOffsetY_ = 0;
  rowHeight_ = 20;
  // The callback captures this, so the registration must not outlive the view.
  memoryWarningObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      ApplicationDidReceiveMemoryWarningNotification, [this](const Notification&) { handleMemoryWarningNotification(); });
}

void GVPicTextView::handleMemoryWarningNotification() {
  if (!objectPool_.empty()) objectPool_.clear();
}

void GVPicTextView::retireSubviews() {
  auto subviews = this->subviews();  // removal changes the list
  for (auto& subview : subviews) {
    if (std::find(objectPool_.begin(), objectPool_.end(), subview) == objectPool_.end()) objectPool_.push_back(subview);
    subview->removeFromSuperview();
  }
}

void GVPicTextView::reset() {
  assertMainThread("GVPicTextView::reset");
  objectList_.clear();
  picTextItemList_.clear();
  // Forgetting what was shown makes the next layout pass rebuild even when the new items equal the
  // old.
  shown_.reset();
  retireSubviews();
}

void GVPicTextView::addItem(std::optional<std::string> text, ImageRef image, FontRef font, Rect frame) {
  picTextItemList_.push_back(PicTextItem{std::move(text), std::move(image), std::move(font), frame});
}

// An estimate from summed natural widths, whatever the row breaks: at a width of 200 a sum of 401
// is too much and 400 is not. An alternative is charged its own brackets here, though
// layoutMinCardUI puts a text's alternatives into one shared pair.
GVPicTextView::RowJudgement GVPicTextView::judgeMoreThanTwoRow() const {
  RowJudgement judgement;
  double sum = 0;
  const double brackets = widthOf("()", *textMiniFont_);
  for (const auto& object : objectList_) {
    if (const auto* text = std::get_if<std::string>(&object)) {
      const auto parts = splitAtSeparator(*text);
      sum += widthOf(parts[0], *textFont_);
      judgement.list.emplace_back(parts[0]);
      for (size_t i = 1; i < parts.size(); ++i) {
        sum += widthOf(parts[i], *textMiniFont_) + brackets;
        judgement.list.emplace_back(std::string(kAlternativeMarker) + parts[i]);
      }
    } else if (const auto* image = std::get_if<ImageRef>(&object); image && *image) {
      sum += (*image)->size().width;
      judgement.list.emplace_back(*image);
    }
  }
  judgement.moreThanTwoRows = sum > 2 * bounds().width();
  if (judgement.moreThanTwoRows) {
    std::erase_if(judgement.list, [](const Object& o) {
      const auto* text = std::get_if<std::string>(&o);
      return text && text->starts_with(kAlternativeMarker);
    });
  }
  return judgement;
}

// Places one text at the cursor x, y and leaves the cursor where the next item starts; one text
// yields two pieces at most.
void GVPicTextView::textSplite(const std::string& text, const FontRef& font, double& x, double& y, double maxWidth) {
  const double w = widthOf(text, *font);
  const int overflow = static_cast<int>(std::trunc(w + x - maxWidth));
  if (overflow < 1) {
    // Fits, or passes the edge by less than a point: stays whole on this row.
    addItem(text, nullptr, font, Rect(x, y, w, rowHeight_));
    // trunc rounds towards zero, so 0 covers ends from just under a point short of the edge to
    // just under a point past it. In a row of 100, an end at 98 gives -2 and the row goes on; 99.5
    // and 100.5 give 0 and the next item starts a new row.
    if (overflow <= -1) {
      x += w;
    } else {
      x = 0;
      y += rowHeight_;
    }
    return;
  }
  std::optional<std::string> head, tail;
  // After a tail wider than the row, x is past the edge and the room is negative, so no head comes
  // back and the text moves to the next row whole.
  GVSplitTextToWidth(text, *font, static_cast<int>(maxWidth - x), head, tail);
  if (head) addItem(*head, nullptr, font, Rect(x, y, maxWidth - x, rowHeight_));
  if (tail) {
    // The tail starts the next row and is never split again.
    x = 0;
    y += rowHeight_;
    const double tailWidth = widthOf(*tail, *font);
    addItem(*tail, nullptr, font, Rect(0, y, tailWidth, rowHeight_));
    x += tailWidth;
  }
}

void GVPicTextView::layoutMinCardUI() {
  const bool moreThanTwoRows = judgeMoreThanTwoRow().moreThanTwoRows;
  picTextItemList_.clear();
  const double maxWidth = bounds().width();
  double x = 0, y = 0;
  for (const auto& object : objectList_) {
    if (const auto* text = std::get_if<std::string>(&object)) {
      const auto parts = splitAtSeparator(*text);
      textSplite(parts[0], textFont_, x, y, maxWidth);
      // For "a/b/c" the "a" is followed by "(b或c)" in the small font; when the estimate exceeds
      // two rows the alternatives are left out.
      if (!moreThanTwoRows && parts.size() >= 2) {
        std::string alternatives = "(";
        for (size_t i = 1; i < parts.size(); ++i) {
          if (i > 1) alternatives += "或";
          alternatives += parts[i];
        }
        alternatives += ")";
        textSplite(alternatives, textMiniFont_, x, y, maxWidth);
      }
    } else if (const auto* image = std::get_if<ImageRef>(&object); image && *image) {
      const Size size = (*image)->size();
      // Unlike text, an image that would just reach the edge wraps: 80 + 20 in a row of 100 starts
      // the next row.
      if (x + size.width >= maxWidth) {
        x = 0;
        y += rowHeight_;
      }
      addItem(std::nullopt, *image, nullptr, Rect(x, y + imageOffsetY_, size.width, size.height));
      x += size.width;
    }
  }
}

// Differs from layoutMinCardUI in that "/" stays in the text, the whole text is set in textFont_
// and the cursor is cut to whole points after a text. layoutSubviews runs the other layout, so the
// next pass replaces the items made here.
void GVPicTextView::layoutUI() {
  picTextItemList_.clear();
  const double maxWidth = bounds().width();
  double x = 0, y = 0;
  for (const auto& object : objectList_) {
    if (const auto* text = std::get_if<std::string>(&object)) {
      const double w = widthOf(*text, *textFont_);
      const int overflow = static_cast<int>(std::trunc(w + x - maxWidth));
      if (overflow < 1) {
        addItem(*text, nullptr, textFont_, Rect(x, y, w, rowHeight_));
        if (overflow <= -1) {
          x = std::trunc(x + w);
        } else {
          x = 0;
          y += rowHeight_;
        }
        continue;
      }
      std::optional<std::string> head, tail;
      GVSplitTextToWidth(*text, *textFont_, static_cast<int>(maxWidth - x), head, tail);
      if (head) addItem(*head, nullptr, textFont_, Rect(x, y, std::trunc(maxWidth - x), rowHeight_));
      if (tail) {
        x = 0;
        y += rowHeight_;
        const double tailWidth = widthOf(*tail, *textFont_);
        addItem(*tail, nullptr, textFont_, Rect(0, y, tailWidth, rowHeight_));
        x = std::trunc(tailWidth);
      }
    } else if (const auto* image = std::get_if<ImageRef>(&object); image && *image) {
      const Size size = (*image)->size();
      if (x + size.width >= maxWidth) {
        x = 0;
        y += rowHeight_;
      }
      addItem(std::nullopt, *image, nullptr, Rect(x, y + imageOffsetY_, size.width, size.height));
      x += size.width;
    }
  }
}

void GVPicTextView::setPicTextViewType(int32_t type) {
  assertMainThread("GVPicTextView::setPicTextViewType");
  picTextViewType_ = type;
  retireSubviews();
  shown_.emplace(type, picTextItemList_);
  auto show = [this, type](const PicTextItem& item) -> std::shared_ptr<View> {
    if (item.image) {
      auto imageView = objectFromObjectPool<ImageView>();
      imageView->setImage(item.image);
      imageView->setFrame(item.frame);
      if (type == 2) imageView->setBackgroundColor(std::nullopt);
      addSubview(imageView);
      return imageView;
    }
    auto label = objectFromObjectPool<Label>();
    label->setBackgroundColor(std::nullopt);
    label->setFrame(item.frame);
    label->setFont(item.font ? item.font : textFont_);
    label->setTextColor(textColor_);
    label->setText(item.text.value_or(""));
    addSubview(label);
    return label;
  };
  auto ellipsisLabel = [this](const Rect& frame, const std::string& text, const FontRef& font) {
    auto label = objectFromObjectPool<Label>();
    label->setBackgroundColor(std::nullopt);
    label->setFrame(frame);
    label->setFont(font ? font : textFont_);
    label->setTextColor(textColor_);
    label->setText(text);
    addSubview(label);
  };
  const auto& items = picTextItemList_;
  const double rowHeight = rowHeight_;

  if (type == 0) {
    for (const auto& item : items) show(item);
    if (!items.empty()) {
      Rect frame = this->frame();
      // Measured from the first row to the last, not by item count: rows at y 0, 20 and 40 give 40
      // - 0 + 20 = 60.
      frame.size.height = items.size() == 1 ? rowHeight : items.back().frame.y() - items.front().frame.y() + rowHeight;
      setFrame(frame);
    }
    return;
  }

  if (type == 2) {
    std::shared_ptr<View> lastShown;
    for (size_t i = 0; i < items.size(); ++i) {
      // With rows of 20, the first item at y 40 or below belongs to a third row and ends the
      // display.
      if (items[i].frame.y() >= 2 * rowHeight) {
        if (i > 0 && lastShown) {
          const PicTextItem& last = items[i - 1];
          if (last.image) {
            const double d = widthOf(kEllipsis, *textFont_);
            const double e = last.frame.x() + last.frame.width();
            if (e + d > bounds().width()) lastShown->removeFromSuperview();
            ellipsisLabel(Rect(e, last.frame.y(), d, rowHeight), std::string(kEllipsis), textFont_);
          } else if (auto* label = dynamic_cast<Label*>(lastShown.get())) {
            label->setText(std::string(kEllipsis));
          }
        }
        break;
      }
      lastShown = show(items[i]);
    }
    if (!items.empty() && items.front().frame.y() == items.back().frame.y()) {
      // A single row sits lower, in the middle of the two-row space.
      const double rowY = (3 * rowHeight_) / 4;
      for (const auto& subview : subviews()) {
        Rect frame = subview->frame();
        // Rows of 20 move to y 15. The new y replaces one that already held the image offset, so
        // the offset is added again.
        frame.origin.y = dynamic_cast<ImageView*>(subview.get()) ? rowY + imageOffsetY_ : rowY;
        subview->setFrame(frame);
      }
      setNeedsDisplay();
    }
    return;
  }

  // One row.
  Rect frame = this->frame();
  frame.size.height = rowHeight;
  setFrame(frame);
  double sum = 0;
  for (const auto& item : items) {
    // The head of a split text fills the row to its edge, and the strict test catches it: 60 + 40
    // is not less than 100, so that text gets the ellipsis appended.
    if (sum + item.frame.width() < bounds().width()) {
      show(item);
      sum += item.frame.width();
      continue;
    }
    // An item laid out on a later row has no place here, so the ellipsis takes the rest of the
    // first row.
    if (item.frame.y() != 0) {
      ellipsisLabel(Rect(sum, 0, bounds().width() - sum, rowHeight), std::string(kEllipsis), item.font);
    } else {
      ellipsisLabel(item.frame, item.image ? std::string(kEllipsis) : item.text.value_or("") + std::string(kEllipsis),
                    item.font);
    }
    break;
  }
}

void GVPicTextView::layoutSubviews() {
  View::layoutSubviews();
  layoutMinCardUI();
  // Without this test every pass would retire and rebuild the subviews. A new width shows up as
  // different item frames and so leads to a rebuild; the text colour is not compared, so a change
  // of colour alone does not.
  if (shown_ && shown_->first == picTextViewType_ && shown_->second == picTextItemList_ && !subviews().empty()) return;
  setPicTextViewType(picTextViewType_);
}
