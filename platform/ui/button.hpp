#pragma once
// A button: a control with a title, an image and a background image for each state (normal,
// highlighted, disabled, selected; a state without its own value shows the normal one), title
// colours and shadow colours per state, and edge insets that move the content, the image and
// the title. Without a highlighted image, a highlighted button darkens its image and background
// (adjustsImageWhenHighlighted); a disabled one fades them (adjustsImageWhenDisabled).
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"

namespace platform {

enum class ButtonType { Custom, System, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  explicit Button(const Rect& frame = Rect());

  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, unsigned state);
  std::optional<std::string> titleForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(this->state()).value_or(""); }
  void setTitleColor(std::optional<Color> color, unsigned state);
  std::optional<Color> titleColorForState(unsigned state) const;
  void setTitleShadowColor(std::optional<Color> color, unsigned state);
  std::optional<Color> titleShadowColorForState(unsigned state) const;
  void setImage(ImageRef image, unsigned state);
  ImageRef imageForState(unsigned state) const;
  void setBackgroundImage(ImageRef image, unsigned state);
  ImageRef backgroundImageForState(unsigned state) const;
  // What is shown in the current state, after the highlight and disabled adjustments.
  ImageRef currentImage() const;
  ImageRef currentBackgroundImage() const;

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets insets) { contentEdgeInsets_ = insets; setNeedsLayout(); }
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(EdgeInsets insets) { titleEdgeInsets_ = insets; setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(EdgeInsets insets) { imageEdgeInsets_ = insets; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; stateChanged(); }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool adjusts) { adjustsImageWhenDisabled_ = adjusts; stateChanged(); }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }

  // The title label and image view, for their font and other settings (their text and image
  // follow the state).
  Label& titleLabel() { return *titleLabel_; }
  ImageView& imageView() { return *imageView_; }

  Rect contentRectForBounds(const Rect& bounds) const;
  Rect titleRectForContentRect(const Rect& contentRect) const;
  Rect imageRectForContentRect(const Rect& contentRect) const;

  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 protected:
  void stateChanged() override;

 private:
  template <typename T>
  static std::optional<T> lookUp(const std::map<unsigned, T>& values, unsigned state);
  ImageRef adjusted(const ImageRef& image, unsigned state, bool hasOwnImage) const;
  Size titleSize() const;
  Size imageSize() const;
  void updateContent();

  ButtonType type_ = ButtonType::Custom;
  std::map<unsigned, std::optional<std::string>> titles_;
  std::map<unsigned, std::optional<Color>> titleColors_;
  std::map<unsigned, std::optional<Color>> titleShadowColors_;
  std::map<unsigned, ImageRef> images_;
  std::map<unsigned, ImageRef> backgroundImages_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
};

}  // namespace platform
