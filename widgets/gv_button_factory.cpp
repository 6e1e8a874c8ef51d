/*
 * Builds callout buttons from a fixed table. kindForType turns the type number into image names
 * and a sizing rule, and bubbleButtonWithType applies that entry to a new custom button, then adds
 * the action and the frame.
 */
#include "widgets/gv_button_factory.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;

namespace {

// Fixed gives 52 × 56; PressedImage takes the size of the highlighted image, falling back to 52 ×
// 56 when that image is not found.
enum class BubbleSize { Fixed, PressedImage };

struct BubbleButtonKind {
  const char* normal;
  const char* pressed;  // null: no highlighted image
  BubbleSize size;
};

// The entries are static, so the returned pointer stays valid; null means the type has no button.
const BubbleButtonKind* kindForType(int type) {
  static const BubbleButtonKind details{"bubble_icon_info.png", "bubble_icon_info_press.png", BubbleSize::Fixed};
  static const BubbleButtonKind message{"bubble_message.png", "bubble_message_press.png", BubbleSize::PressedImage};
  static const BubbleButtonKind phone{"bubble_phone.png", "bubble_phone_press.png", BubbleSize::PressedImage};
  static const BubbleButtonKind messageOnly{"bubble_nophone_message.png", nullptr, BubbleSize::Fixed};
  static const BubbleButtonKind phoneOnly{"bubble_nophone_phone.png", nullptr, BubbleSize::Fixed};
  static const BubbleButtonKind route{"bubble_route.png", "bubble_route_press.png", BubbleSize::PressedImage};
  static const BubbleButtonKind taxiVoice{"taxi_icon_voice.png", "taxi_icon_voice.png", BubbleSize::Fixed};
  switch (type) {
    case 1: return &details;
    case 2: return &message;
    case 3: return &phone;
    case 4: return &messageOnly;
    case 5: return &phoneOnly;
    case 7: return &route;
    case 8: return &taxiVoice;
    default: return nullptr;
  }
}

}  // namespace

std::shared_ptr<Button> GVButtonFactory::bubbleButtonWithType(int type, const void* target,
                                                              Control::Action upInSideAction) {
  assertMainThread("GVButtonFactory::bubbleButtonWithType");
  const BubbleButtonKind* kind = kindForType(type);
  if (!kind) return nullptr;
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setImage(imageNamed(kind->normal), ControlStateNormal);
  // A highlighted image that is not found is skipped, leaving the button with its normal image.
  ImageRef pressed = kind->pressed ? imageNamedIfPresent(kind->pressed) : nullptr;
  if (pressed) button->setImage(pressed, ControlStateHighlighted);
  Size size{kDefaultWidth, kDefaultHeight};
  if (kind->size == BubbleSize::PressedImage && pressed) size = pressed->size();
  // The negative top inset extends the image area 8 points upwards.
  if (type == 8) button->setImageEdgeInsets(EdgeInsets{-8, 0, 0, 0});
  // An empty action registers nothing, but the button is still returned.
  if (upInSideAction) button->addTarget(target, ControlEventTouchUpInside, std::move(upInSideAction));
  button->setFrame(Rect(0, 0, size.width, size.height));
  return button;
}
