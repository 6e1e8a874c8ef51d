#pragma once
// The bar at the top of a navigation controller: a background (colour or image) and the top
// controller's title, centred. Screens that draw their own bar hide it. Main thread only.
#include <memory>

#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class Label;

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const Rect& frame);

  void setTitle(const std::string& title);
  const std::string& title() const;
  Label& titleLabel() { return *titleLabel_; }
  const ImageRef& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(ImageRef image);

  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;

 private:
  std::shared_ptr<Label> titleLabel_;
  ImageRef backgroundImage_;
};

}  // namespace platform
