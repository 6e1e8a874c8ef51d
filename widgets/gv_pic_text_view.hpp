#pragma once
// A short run of texts and small pictures shown as one flowing paragraph: placed left to right
// in rows of `rowHeight`, wrapped at the view's width, and cut with "..." where the display type
// allows only one (type 1) or two rows (type 2); type 0 shows every row and fits the view's
// height to them. A text may carry alternatives after "/" ("2路/3路/5路"): they follow the main
// text in the smaller font as "(3路或5路)", unless the whole content would need more than two rows.
//
// Two stages: `layoutMinCardUI` turns the content into positioned items, `setPicTextViewType`
// turns the items into labels and image views taken from a pool of retired ones (emptied on a
// memory warning). `layoutSubviews` runs both. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

// One positioned run: a text in its font, or a picture.
struct PicTextItem {
  std::optional<std::string> text;
  platform::ImageRef image;
  platform::FontRef font;
  platform::Rect frame;
  bool operator==(const PicTextItem&) const = default;
};

// Splits `text` where it passes `maxWidth` points in `font`: the head that fits and the tail
// (nullopt for an empty part). When not even the first character fits, the head is empty and the
// tail is the whole text.
void GVSplitTextToWidth(std::string_view text, const platform::Font& font, int maxWidth,
                        std::optional<std::string>& head, std::optional<std::string>& tail);

class GVPicTextView : public platform::View {
 public:
  // A piece of content: a text, a picture, or something else (skipped).
  using Object = std::variant<std::monostate, std::string, platform::ImageRef>;

  explicit GVPicTextView(const platform::Rect& frame = platform::Rect());

  std::vector<Object>& objectList() { return objectList_; }
  void setObjectList(std::vector<Object> list) { objectList_ = std::move(list); }
  const platform::FontRef& textFont() const { return textFont_; }
  void setTextFont(platform::FontRef font) { textFont_ = std::move(font); }
  const platform::FontRef& textMiniFont() const { return textMiniFont_; }
  void setTextMiniFont(platform::FontRef font) { textMiniFont_ = std::move(font); }
  const platform::Color& textColor() const { return textColor_; }
  void setTextColor(const platform::Color& color) { textColor_ = color; }
  int32_t picTextViewType() const { return picTextViewType_; }
  double imageOffsetY() const { return imageOffsetY_; }
  void setImageOffsetY(double offset) { imageOffsetY_ = offset; }
  int32_t rowHeight() const { return rowHeight_; }
  void setRowHeight(int32_t height) { rowHeight_ = height; }
  // The view's origin when it was made.
  platform::Point posPicTextView() const { return posPicTextView_; }

  // Empties the content and the items; every subview goes to the pool.
  void reset();
  void addTextOrImage(Object object) { objectList_.push_back(std::move(object)); }

  // The layout stage: the items of the current content at the current width.
  void layoutMinCardUI();
  // The older layout stage: every text whole in `textFont`, positions in whole points.
  void layoutUI();
  // The display stage for type 0 (all rows), 2 (two rows) or any other (one row).
  void setPicTextViewType(int32_t type);
  void layoutSubviews() override;

  const std::vector<PicTextItem>& picTextItemList() const { return picTextItemList_; }
  const std::vector<std::shared_ptr<platform::View>>& objectPool() const { return objectPool_; }

  // Whether the content needs more than two rows, and the content with each alternative marked
  // by the prefix "/_/" (dropped when it does).
  struct RowJudgement {
    bool moreThanTwoRows = false;
    std::vector<Object> list;
  };
  RowJudgement judgeMoreThanTwoRow() const;

  // Places one text at the running position (x, y) within `maxWidth` and moves the position on.
  void textSplite(const std::string& text, const platform::FontRef& font, double& x, double& y, double maxWidth);

  // A retired view of type T from the pool, or a new one.
  template <typename T>
  std::shared_ptr<T> objectFromObjectPool() {
    for (auto it = objectPool_.begin(); it != objectPool_.end(); ++it) {
      if (auto typed = std::dynamic_pointer_cast<T>(*it)) {
        objectPool_.erase(it);
        return typed;
      }
    }
    return std::make_shared<T>();
  }
  void handleMemoryWarningNotification();

 private:
  void createPicTextViewBaseData();
  void retireSubviews();
  void addItem(std::optional<std::string> text, platform::ImageRef image, platform::FontRef font, platform::Rect frame);

  std::vector<Object> objectList_;
  platform::FontRef textFont_;
  platform::FontRef textMiniFont_;
  platform::Color textColor_;
  int32_t picTextViewType_ = 0;
  double imageOffsetY_ = 0;
  int32_t rowHeight_ = 20;
  std::vector<std::shared_ptr<platform::View>> objectPool_;
  std::vector<PicTextItem> picTextItemList_;
  platform::Point posPicTextView_;
  // What the display stage last showed, so that a layout pass that changes nothing leaves the
  // subviews alone (re-adding them would ask for yet another pass).
  std::optional<std::pair<int32_t, std::vector<PicTextItem>>> shown_;
  platform::ObserverToken memoryWarningObserver_;
};
