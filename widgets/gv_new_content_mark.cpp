/*
 * Makes a plain coloured view round: a corner radius of half the side, 4 for 8 points, turns the
 * square into a disc.
 */
#include "widgets/gv_new_content_mark.hpp"

std::shared_ptr<platform::View> GVNewContentMark::markAt(platform::Point origin) {
  auto mark = std::make_shared<platform::View>(platform::Rect(origin.x, origin.y, kSize, kSize));
  mark->setBackgroundColor(platform::Color::rgb255(230, 40, 40));
  mark->layer().setCornerRadius(kSize / 2);
  mark->setUserInteractionEnabled(false);
  return mark;
}
