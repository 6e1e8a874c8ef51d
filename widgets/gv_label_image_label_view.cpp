/*
 * Builds labels and separator images from the title list and, for exactly two titles, shares out
 * the width when they do not fit. setTitleList lays the row out at natural widths; the mode
 * setters and layoutSubviews then resize and move those same subviews through placeTwo. They rely
 * on the order label, separator, label, so hasTwoTitles has to be true before rowWidth,
 * splitInProportion or placeTwo runs.
 */
#include "widgets/gv_label_image_label_view.hpp"

#include <cmath>

#include "core/gv_nsstring.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "widgets/gv_image.hpp"

using namespace platform;

GVLabelImageLabelView::GVLabelImageLabelView(const Rect& frame) : View(frame) {}

void GVLabelImageLabelView::setTitleList(const std::vector<std::string>& titles) {
  // An equal list keeps the labels and separators already built, so a new colour, font size or
  // image reaches them only with a different list.
  if (titlesSet_ && titles == titleList_) return;
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
  titleList_ = titles;
  titlesSet_ = true;
  const double height = bounds().height();
  double x = 0;
  for (size_t i = 0; i < titleList_.size(); ++i) {
    const std::string& title = titleList_[i];
    if (title.empty()) continue;
    auto font = Font::systemFont(fontSize_);
    const double width = GVNSString::sizeWithFont(*font, title).width;
    auto label = std::make_shared<Label>(Rect(x, 0, width, height));
    label->setBackgroundColor(Color::clear());
    label->setFont(font);
    label->setTextColor(textColor_);
    label->setText(title);
    addSubview(label);
    x += width + labelImageDistance_;
    if (i + 1 == titleList_.size()) continue;
    auto separator = std::make_shared<ImageView>(image_, image_);
    const double imageWidth = image_ ? image_->size().width : 0;
    separator->setFrame(Rect(x, 0, imageWidth, height));
    addSubview(separator);
    x += imageWidth + labelImageDistance_;
  }
}

ImageRef GVLabelImageLabelView::stretchImageWithName(const std::string& name) {
  auto image = imageNamed(name);
  if (!image) return nullptr;
  // The caps leave 2 points in the middle to stretch: a 30-wide image gets 14 on each side.
  const double cap = (image->size().width - 2) / 2;
  return GVImage::imageNamed(name, EdgeInsets{0, cap, 0, cap});
}

void GVLabelImageLabelView::setImageName(const std::string& name) { image_ = stretchImageWithName(name); }

// An empty title gets no label, so {"A", ""} has two entries but only two subviews; the second
// test keeps the indexes 0 to 2 valid.
bool GVLabelImageLabelView::hasTwoTitles() const { return titleList_.size() == 2 && subviews().size() == 3; }

double GVLabelImageLabelView::textWidth(size_t index) const {
  return std::trunc(GVNSString::sizeWithFont(*Font::systemFont(fontSize_), titleList_[index]).width);
}

double GVLabelImageLabelView::rowWidth() const {
  const auto& views = subviews();
  return views[0]->frame().width() + views[1]->frame().width() + 2 * labelImageDistance_ + views[2]->frame().width();
}

void GVLabelImageLabelView::placeTwo(double firstWidth, double secondWidth) {
  const auto& views = subviews();
  const double separatorWidth = views[1]->frame().width();
  Rect first = views[0]->frame();
  first.size.width = firstWidth;
  views[0]->setFrame(first);
  Rect separator = views[1]->frame();
  separator.origin.x = firstWidth + labelImageDistance_;
  views[1]->setFrame(separator);
  Rect second = views[2]->frame();
  second.origin.x = firstWidth + separatorWidth + 2 * labelImageDistance_;
  second.size.width = secondWidth;
  views[2]->setFrame(second);
}

void GVLabelImageLabelView::splitInProportion() {
  const double available = std::trunc(bounds().width() - subviews()[1]->frame().width() - 2 * labelImageDistance_);
  const auto t1 = static_cast<long>(textWidth(0));
  const auto t2 = static_cast<long>(textWidth(1));
  // Natural widths 60 and 140 in 100 available points give 60 * 100 / 200 = 30, and the second
  // label takes the other 70. The test avoids a division by zero when neither title has width.
  const long first = t1 + t2 > 0 ? (t1 * static_cast<long>(available)) / (t1 + t2) : 0;
  placeTwo(static_cast<double>(first), available - static_cast<double>(first));
}

void GVLabelImageLabelView::setIsForceStartEndMode(bool force) {
  isForceStartEndMode_ = force;
  // At a width of 200 a row of 204 is left alone and one of 206 is split.
  if (force && hasTwoTitles() && rowWidth() > bounds().width() + kFitAllowance) splitInProportion();
}

void GVLabelImageLabelView::setIsForceStartMode(bool force) {
  isForceStartMode_ = force;
  if (!force || !hasTwoTitles() || !(rowWidth() > bounds().width() + kFitAllowance)) return;
  const double available = std::trunc(bounds().width() - subviews()[1]->frame().width() - 2 * labelImageDistance_);
  const double second = textWidth(1);
  // With 150 points available and a second title of 60, the first is cut to 90.
  placeTwo(available - second, second);
}

void GVLabelImageLabelView::layoutSubviews() {
  View::layoutSubviews();
  if (!isForceStartEndMode_ || !hasTwoTitles()) return;
  // Judged on the titles' own widths: judged on the shortened ones, every other layout would
  // undo the previous one.
  const double natural = textWidth(0) + subviews()[1]->frame().width() + 2 * labelImageDistance_ + textWidth(1);
  // The allowance does not apply here. Once the view is wide enough again, the else branch gives
  // both titles their full widths back.
  if (natural >= bounds().width()) {
    splitInProportion();
  } else {
    placeTwo(textWidth(0), textWidth(1));
  }
}
