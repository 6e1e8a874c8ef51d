#pragma once
// An image view: shows its image (or its highlighted image while highlighted) placed by the
// content mode. Sized to its image when made from one. Takes no touches unless told to.
// Main thread only.
#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect());
  explicit ImageView(ImageRef image, ImageRef highlightedImage = nullptr);

  const ImageRef& image() const { return image_; }
  void setImage(ImageRef image);
  const ImageRef& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(ImageRef image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The image drawn now.
  const ImageRef& currentImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  ImageRef image_;
  ImageRef highlightedImage_;
  bool highlighted_ = false;
};

}  // namespace platform
