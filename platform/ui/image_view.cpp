/*
 * Draws the normal or highlighted image into the view's bounds. The setters only store their value
 * and request a redraw; drawRect later picks the current image and its rectangle, drawing nothing
 * when there is none.
 */
#include "platform/ui/image_view.hpp"

#include "platform/ui/content_mode.hpp"

namespace platform {

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

// The frame takes its size from the image before the body moves it; a null image gives a zero
// size.
ImageView::ImageView(ImageRef image, ImageRef highlightedImage)
    : ImageView(Rect(Point{}, image ? image->size() : Size{})) {
  image_ = std::move(image);
  highlightedImage_ = std::move(highlightedImage);
}

void ImageView::setImage(ImageRef image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImageRef image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void ImageView::drawRect(BitmapContext& context, const Rect&) {
  const ImageRef& image = currentImage();
  if (!image) return;
  Rect b = bounds();
  // Resizable images stretch over the whole view, whatever the mode.
  Rect target = image->isResizable() ? b : rectForContentMode(contentMode(), image->size(), b);
  context.drawImage(*image, target);
}

// Measures the normal image even while highlighted.
Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

}  // namespace platform
