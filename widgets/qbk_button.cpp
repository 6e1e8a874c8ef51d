/*
 * Gives a button stretchable list backgrounds, or rearranges its image and title. The four piece
 * methods go through makePiece, which builds the file names, to makeButtonBK, which sets both
 * states. makeImageTitleAdjust is separate and reads the button's current image and title frame,
 * so set and lay those out first.
 */
#include "widgets/qbk_button.hpp"

#include <string>

#include "platform/graphics/image_library.hpp"
#include "widgets/gv_image.hpp"

using namespace platform;

namespace {

void makePiece(Button& button, std::string_view piece, bool withEvent, int type) {
  const std::string normal = "info_button_list_" + std::string(piece) + ".png";
  const std::string pressed = "info_button_list_" + std::string(piece) + "_press.png";
  // Passing the same name twice is how makeButtonBK learns that there is no pressed look.
  QBKButton::makeButtonBK(button, normal, withEvent ? pressed : normal, type);
}

}  // namespace

void QBKButton::makeButtonBK(Button& button, std::string_view imageName, std::string_view highlightedImageName, int) {
  ImageRef normal = imageNamed(imageName);
  ImageRef pressed = imageName != highlightedImageName ? imageNamed(highlightedImageName) : nullptr;
  const Size size = normal ? normal->size() : Size{0, 0};
  // The caps leave a 2 by 2 middle to stretch: a 20 by 44 image gives 9 at each side and 21 above
  // and below. The pressed image gets the same caps, so both should match in size.
  const double vertical = (size.height - 2) / 2, horizontal = (size.width - 2) / 2;
  const EdgeInsets caps{vertical, horizontal, vertical, horizontal};
  button.setBackgroundImage(GVImage::imageNamed(imageName, caps), ControlStateNormal);
  // Setting null also clears a pressed background left from an earlier call on a reused button.
  button.setBackgroundImage(pressed ? GVImage::imageNamed(highlightedImageName, caps) : nullptr, ControlStateHighlighted);
}

void QBKButton::makeTopButtonBk(Button& button, bool withEvent) { makePiece(button, "up", withEvent, 0); }
void QBKButton::makeMidVerButtonBk(Button& button, bool withEvent) { makePiece(button, "mid", withEvent, 1); }
void QBKButton::makeBottomButtonBk(Button& button, bool withEvent) { makePiece(button, "down", withEvent, 2); }
void QBKButton::makeSingleVerButtonBk(Button& button, bool withEvent) { makePiece(button, "sol", withEvent, 3); }

void QBKButton::makeImageTitleAdjust(Button& button) {
  const ImageRef image = button.currentImage();
  const Size imageSize = image ? image->size() : Size{0, 0};
  const Size titleSize = button.titleLabel().frame().size;
  // Negative insets extend the title's area left and down by the image's size, and the image's
  // area up and right by the title's.
  button.setTitleEdgeInsets(EdgeInsets{0, -imageSize.width, -imageSize.height, 0});
  button.setImageEdgeInsets(EdgeInsets{-titleSize.height, 0, 0, -titleSize.width});
}
