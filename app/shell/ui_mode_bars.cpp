/*
 * Builds the title bars for route results and for searches around a point, new on each call and
 * owned by the caller through the returned pointer. Nothing is kept here, and neither bar is added
 * to a view. The route bar's title view combines fixed captions with empty value labels, which
 * other code must find by tag and fill in.
 */
#include "app/shell/ui_mode_bars.hpp"

#include <string>

#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"

namespace {

// The fixed grey text in front of a route end; it has no tag because nothing needs to look it up
// later.
std::shared_ptr<platform::Label> caption(std::string text, const platform::Rect& frame) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(platform::Color::clear());
  label->setFont(platform::Font::systemFont(12));
  label->setTextColor(platform::Color::rgb255(99, 99, 99));
  label->setText(std::move(text));
  return label;
}

// Leaves the text unset, so the label stays blank until someone fills it through its tag. Long
// place names are cut at the end with an ellipsis, and the width follows the parent view when that
// is resized.
std::shared_ptr<platform::Label> routeEnd(int tag, const platform::Rect& frame) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setTag(tag);
  label->setBackgroundColor(platform::Color::clear());
  label->setFont(platform::Font::systemFont(15));
  label->setTextColor(platform::Color::rgb255(66, 66, 66));
  label->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth | platform::ViewAutoresizingFlexibleRightMargin);
  label->setLineBreakMode(platform::LineBreakMode::TruncatingTail);
  return label;
}

}  // namespace

std::shared_ptr<GVNavigationBar> makeRouteDetailTitleBar(double width, const void* target,
                                                         platform::Control::Action back) {
  auto bar = std::make_shared<GVNavigationBar>(platform::Rect(0, 0, width, GVNavigationBar::kHeight));
  bar->setBackBarButtonItem("返回", target, std::move(back));
  // 150 points of the bar's width are left outside the title view: a bar 320 wide gets a title of
  // 170.
  auto title = std::make_shared<platform::View>(platform::Rect(0, 0, width - 150, GVNavigationBar::kHeight));
  title->setBackgroundColor(platform::Color::clear());
  // The two rows are 20 points apart. In the first, the caption's middle is at 8 + 7 = 15 and the
  // value label's at 5 + 9.5 = 14.5, so both texts line up; the second row ends at 25 + 19 = 44,
  // inside the bar's 48.
  title->addSubview(caption("起点", platform::Rect(0, 8, 30, 14)));
  title->addSubview(caption("终点", platform::Rect(0, 28, 30, 14)));
  title->addSubview(routeEnd(kRouteTitleStartLabelTag, platform::Rect(30, 5, width - 110, 19)));
  title->addSubview(routeEnd(kRouteTitleEndLabelTag, platform::Rect(30, 25, width - 110, 19)));
  bar->setTitleView(title);
  return bar;
}

std::shared_ptr<GVNavigationBar> makeMapSearchAroundNavigationBar(double width, const void* target,
                                                                  platform::Control::Action back,
                                                                  platform::Control::Action list) {
  auto bar = std::make_shared<GVNavigationBar>(platform::Rect(0, 0, width, GVNavigationBar::kHeight));
  bar->setBackBarButtonItem("返回", target, std::move(back));
  // Both buttons register under the same target and differ only in their action.
  bar->setRightBarButtonItem("列表", target, std::move(list));
  bar->setTitle("周边");
  return bar;
}
