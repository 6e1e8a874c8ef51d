#pragma once
// An item of a toolbar or navigation bar: a title, an image, a system item (Done, Cancel, the
// spaces …) or a custom view, with a style, a width, an enabled flag, a tag and an action run
// when it is tapped. The bar that shows it makes the button. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

namespace platform {

enum BarButtonSystemItem : int {
  BarButtonSystemItemDone = 0,
  BarButtonSystemItemCancel = 1,
  BarButtonSystemItemEdit = 2,
  BarButtonSystemItemSave = 3,
  BarButtonSystemItemAdd = 4,
  BarButtonSystemItemFlexibleSpace = 5,
  BarButtonSystemItemFixedSpace = 6,
  BarButtonSystemItemCompose = 7,
  BarButtonSystemItemReply = 8,
  BarButtonSystemItemAction = 9,
  BarButtonSystemItemOrganize = 10,
  BarButtonSystemItemBookmarks = 11,
  BarButtonSystemItemSearch = 12,
  BarButtonSystemItemRefresh = 13,
  BarButtonSystemItemStop = 14,
  BarButtonSystemItemCamera = 15,
  BarButtonSystemItemTrash = 16,
  BarButtonSystemItemPlay = 17,
  BarButtonSystemItemPause = 18,
  BarButtonSystemItemRewind = 19,
  BarButtonSystemItemFastForward = 20,
  BarButtonSystemItemUndo = 21,
  BarButtonSystemItemRedo = 22,
};

enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem& item)>;

  BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
  BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action = {});
  BarButtonItem(BarButtonSystemItem systemItem, Action action = {});
  explicit BarButtonItem(std::shared_ptr<View> customView);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); changed(); }
  const ImageRef& image() const { return image_; }
  void setImage(ImageRef image) { image_ = std::move(image); changed(); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; changed(); }
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItemFlexibleSpace; }
  bool isFixedSpace() const { return systemItem_ == BarButtonSystemItemFixedSpace; }
  // 0: as wide as its content.
  double width() const { return width_; }
  void setWidth(double width) { width_ = width; changed(); }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); changed(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; changed(); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { tintColor_ = color; changed(); }

  void setAction(Action action) { action_ = std::move(action); }
  // What a tap does.
  void performAction() { if (action_ && enabled_) action_(*this); }

  // The title a system item shows (empty for the ones drawn as glyphs and the spaces).
  static std::string titleForSystemItem(BarButtonSystemItem item);

  // The bar showing the item hears of changes through this.
  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void changed() { if (onChange_) onChange_(); }

  std::string title_;
  ImageRef image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> systemItem_;
  double width_ = 0;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  int tag_ = 0;
  std::optional<Color> tintColor_;
  Action action_;
  std::function<void()> onChange_;
};

}  // namespace platform
