/*
 * Fills in bar items from a title, an image, a system item or a custom view, and supplies the
 * fixed titles of system items.
 */
#include "platform/ui/bar_button_item.hpp"

namespace platform {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

// The title is resolved once, here. The item kind is kept as well, since the spaces are recognised
// by it and have no title.
BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : title_(titleForSystemItem(systemItem)),
      style_(systemItem == BarButtonSystemItemDone ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      systemItem_(systemItem),
      action_(std::move(action)) {}

// Starts with the plain style and no action, so performAction does nothing until one is set.
BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

std::string BarButtonItem::titleForSystemItem(BarButtonSystemItem item) {
  // The phone's system titles in the application's language.
  switch (item) {
    case BarButtonSystemItemDone: return "完成";
    case BarButtonSystemItemCancel: return "取消";
    case BarButtonSystemItemEdit: return "编辑";
    case BarButtonSystemItemSave: return "存储";
    case BarButtonSystemItemUndo: return "撤销";
    case BarButtonSystemItemRedo: return "重做";
    case BarButtonSystemItemAdd: return "+";
    // Reached by the spaces and by the items without a text of their own.
    default: return {};
  }
}

}  // namespace platform
