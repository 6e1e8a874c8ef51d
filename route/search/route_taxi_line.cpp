/*
 * Shows a tappable taxi line with an icon, a label and the distance and fee of a ride. The
 * constructor builds the views with their sizes and vertical positions but leaves x at 0. Each
 * fill then parses the fee string, sets the text and centres the group in the button, so fill has
 * to run before the line looks right.
 */
#include "route/search/route_taxi_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

namespace {

constexpr double kTaxiTextSize = 16;
constexpr double kIconGap = 8;

}  // namespace

// Reads by position after "dist": the first value is the distance in metres and the next one the
// fee, whatever its key is. "dist:5300,fee:18" gives " 5.3公里" and "共18元". Without "dist", its
// colon or the comma after it, both texts are empty.
std::pair<std::string, std::string> RouteTaxiLine::texts(std::string_view text) {
  const size_t dist = text.find("dist");
  if (dist == std::string_view::npos) return {};
  const std::string_view from = text.substr(dist);
  const size_t colon = from.find(':');
  const size_t comma = colon == std::string_view::npos ? std::string_view::npos : from.find(',', colon + 1);
  if (comma == std::string_view::npos) return {};
  const std::string metresText(from.substr(colon + 1, comma - colon - 1));
  // strtol yields 0 for text without leading digits, and the floor of 0.1 then applies, as it does
  // for 40 metres.
  const float kilometres = std::max(static_cast<float>(std::strtol(metresText.c_str(), nullptr, 10)) / 1000.0f, 0.1f);
  const std::string distance = stringWithFormat(" %.1f公里", {static_cast<double>(kilometres)});
  const std::string_view rest = from.substr(comma + 1);
  const size_t feeColon = rest.find(':');
  if (feeColon == std::string_view::npos) return {distance, std::string()};
  const size_t feeEnd = rest.find(',', feeColon + 1);
  // The fee may be the last value; with no comma after it, the rest of the string is taken.
  const std::string fee(rest.substr(feeColon + 1, feeEnd == std::string_view::npos ? std::string_view::npos
                                                                                    : feeEnd - feeColon - 1));
  return {distance, stringWithFormat("共%@元", {fee})};
}

RouteTaxiLine::RouteTaxiLine(double width, std::function<void()> onTap) {
  footView_ = std::make_shared<View>(Rect(0, 0, width, kHeight));
  footView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  taxiButton_ = Button::buttonWithType(ButtonType::Custom);
  taxiButton_->setFrame(Rect(10, 8, width - 20, kHeight - 16));
  taxiButton_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  if (auto normal = imageNamedIfPresent("button_route_normal.png")) {
    taxiButton_->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
  }
  if (auto pressed = imageNamedIfPresent("button_route_press.png")) {
    taxiButton_->setBackgroundImage(pressed->stretchableImage(4, 0), ControlStateHighlighted);
  }
  taxiButton_->addTarget(this, ControlEventTouchUpInside, [tap = std::move(onTap)](Control&, const Event*) {
    if (tap) tap();
  });
  footView_->addSubview(taxiButton_);

  const double height = taxiButton_->bounds().height();
  auto icon = imageNamedIfPresent("taxi_map_icon_taxi.png");
  // The fallback size keeps the icon's place in the row when the image is missing.
  const Size iconSize = icon ? icon->size() : Size{20, 20};
  taxiIcon_ = std::make_shared<ImageView>(Rect(0, (height - iconSize.height) / 2, iconSize.width, iconSize.height));
  taxiIcon_->setImage(icon);
  taxiCallLabel_ = std::make_shared<Label>(Rect(0, (height - 20) / 2, 36, 20));
  taxiCallLabel_->setText("打车");
  taxiCallLabel_->setFont(Font::systemFont(kTaxiTextSize));
  taxiCallLabel_->setTextColor(Color::rgb255(46, 123, 228));
  taxiCallLabel_->setBackgroundColor(Color::clear());
  taxiStr_ = std::make_shared<GVLabelImageLabelView>(Rect(0, (height - 20) / 2, width - 120, 20));
  taxiStr_->setTextColor(Color::rgb255(102, 102, 102));
  taxiStr_->setFontSize(kTaxiTextSize);
  taxiStr_->setImageName("routedetail_mini_line.png");
  for (const auto& view : std::initializer_list<std::shared_ptr<View>>{taxiIcon_, taxiCallLabel_, taxiStr_}) {
    // The subviews lie over the button, so they must not take touches themselves or taps on them
    // would miss it.
    view->setUserInteractionEnabled(false);
    taxiButton_->addSubview(view);
  }
}

void RouteTaxiLine::fill(std::string_view taxiFeeString) {
  const auto [distance, fee] = texts(taxiFeeString);
  taxiStr_->setTitleList({distance, fee});
  // The group (icon, gap, label, fee text) centred in the button; only the x positions change.
  const double group =
      std::trunc(sizeOfText(stringWithFormat("%@ | %@", {distance, fee}), *Font::systemFont(kTaxiTextSize)).width);
  const double iconWidth = taxiIcon_->frame().width();
  const double labelWidth = taxiCallLabel_->frame().width();
  // With a button 300 wide, text 120, icon 20, gap 8 and label 36, the group is 184 wide and x is
  // 58; the label then starts at 86 and the text at 122. Truncation keeps positions on whole
  // points.
  const double x = std::trunc((taxiButton_->bounds().width() - std::trunc(group + iconWidth + kIconGap + labelWidth)) / 2);
  auto moveTo = [](View& view, double left) {
    const Rect frame = view.frame();
    view.setFrame(Rect(left, frame.y(), frame.width(), frame.height()));
  };
  moveTo(*taxiIcon_, x);
  moveTo(*taxiCallLabel_, std::trunc(x + iconWidth + kIconGap));
  // This reads the label's new frame, so the label has to be moved first.
  moveTo(*taxiStr_, std::trunc(taxiCallLabel_->frame().x() + labelWidth));
}
