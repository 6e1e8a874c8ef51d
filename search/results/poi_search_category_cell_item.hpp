#pragma once
// POISearchCategoryCellItem: one entry of a category grid, a picture and the category word
// ("category_bus.png", "公交站"). The grid decides what a chosen entry does. Main thread only.
#include <memory>
#include <string>

class POISearchCategoryCellItem {
 public:
  static std::shared_ptr<POISearchCategoryCellItem> itemWithImageName(std::string image, std::string text);

  const std::string& image() const { return image_; }
  void setImage(std::string image) { image_ = std::move(image); }
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

 private:
  std::string image_;
  std::string text_;
};
