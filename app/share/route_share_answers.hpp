#pragma once
// What the share picker sends for a route card's share (car or transit): the route's text and the
// application icon, with no title and no link. Main thread only, like the picker.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "share/picker/gv_share_view_controller.hpp"

class RouteShareAnswers : public GVShareViewControllerDelegate {
 public:
  static constexpr std::string_view kIconName = "icon@2x.png";

  explicit RouteShareAnswers(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

  std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController&, std::string_view) override { return text_; }
  std::shared_ptr<const platform::Image> shareViewControllerImageForChannel(GVShareViewController&, std::string_view) override;

 private:
  std::string text_;
};
