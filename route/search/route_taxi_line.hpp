#pragma once
// RouteTaxiLine: the taxi line under the route search screen's result list (its footer view): the
// taxi icon, the label "打车", the distance and fee of a taxi ride along the route, and the button
// under them that hails a taxi between the route's ends. The texts come from the answer's taxi
// object as the route answer keeps it (compact JSON text): the integer after "dist" is the
// distance in metres, the value after the next key the fee.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "widgets/gv_label_image_label_view.hpp"

class RouteTaxiLine {
 public:
  static constexpr double kHeight = 56;

  // The distance text (" %.1f公里", at least 0.1 km) and the fee text ("共%@元"); both empty when
  // the text holds no "dist".
  static std::pair<std::string, std::string> texts(std::string_view taxiFeeString);

  // `onTap` runs when the button is pressed.
  RouteTaxiLine(double width, std::function<void()> onTap);

  const std::shared_ptr<platform::View>& footView() const { return footView_; }
  // Fills the fee text and centres icon, label and fee text inside the button's width.
  void fill(std::string_view taxiFeeString);

  platform::ImageView& taxiIcon() { return *taxiIcon_; }
  platform::Label& taxiCallLabel() { return *taxiCallLabel_; }
  GVLabelImageLabelView& taxiStr() { return *taxiStr_; }
  platform::Button& taxiButton() { return *taxiButton_; }

 private:
  std::shared_ptr<platform::View> footView_;
  std::shared_ptr<platform::Button> taxiButton_;
  std::shared_ptr<platform::ImageView> taxiIcon_;
  std::shared_ptr<platform::Label> taxiCallLabel_;
  std::shared_ptr<GVLabelImageLabelView> taxiStr_;
};
