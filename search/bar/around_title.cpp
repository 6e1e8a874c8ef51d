/*
 * Builds the three small labels of one line and places them around a centre's name. addTo comes
 * first, since layout works on the labels it made. layout then sizes the middle label up to a
 * limit the caller passes, such as maxLength's result, and moves the closing words behind it.
 */
#include "search/bar/around_title.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

namespace {

std::shared_ptr<Label> aroundTitleLabel(View& parent, const Rect& frame, const Color& colour, const char* text) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(12));
  label->setTextColor(colour);
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  parent.addSubview(label);
  return label;
}

}  // namespace

AroundTitle AroundTitle::addTo(View& parent) {
  AroundTitle title;
  title.prefix = aroundTitleLabel(parent, Rect(10, kTop, 24, kHeight), Color::white(0.4), "在“");
  title.aroundObject = aroundTitleLabel(parent, Rect(34, kTop, 0, kHeight), Color::rgb255(52, 132, 232), "");
  title.searchLabel = aroundTitleLabel(parent, Rect(34, kTop, 60, kHeight), Color::white(0.4), "”附近搜索");
  return title;
}

// On a 320-wide frame a 320-wide view gives 180: the name starts at 34, so with the gap of 10 and
// 60 for the closing words the line ends by 284.
double AroundTitle::maxLength(Size viewSize) {
  const Rect application = Screen::mainScreen().applicationFrame();
  return (application.width() == 320 ? viewSize.width : viewSize.height) - 140;
}

void AroundTitle::layout(const JsonPOIInfo* centre, double maxLength) const {
  const std::string name = centre ? centre->name() : std::string();
  if (centre) {
    aroundObject->setText(name);
    aroundObject->sizeToFit();
    Rect frame = aroundObject->frame();
    // sizeToFit also changes the height, so the line's own y and height are put back before the
    // width is capped.
    frame.origin.y = kTop;
    frame.size.height = kHeight;
    frame.size.width = std::min(frame.width(), maxLength);
    aroundObject->setFrame(frame);
  }
  // A name cut at the limit is exactly maxLength wide and does not count as fitting.
  const bool fits = aroundObject->frame().width() < maxLength;
  if ((name.empty() || name.find("附近") != std::string::npos) && fits) searchLabel->setText("”搜索");
  const Rect around = aroundObject->frame();
  searchLabel->setFrame(Rect(around.x() + around.width() + 10, kTop, 60, kHeight));
}
