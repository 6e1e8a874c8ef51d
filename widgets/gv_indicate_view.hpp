#pragma once
// A row of page dots: one image per page, the selected page's dot in the select image. Hidden
// when there are fewer than two pages. Main thread only.
#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

class GVIndicateView : public platform::View {
 public:
  explicit GVIndicateView(const platform::Rect& frame = platform::Rect());

  // Lays out `totalItemCount` dots with dot `selectIndex` selected (none when out of range).
  void setSelectIndex(int selectIndex, int totalItemCount);

  const platform::ImageRef& normalImage() const { return normalImage_; }
  void setNormalImage(platform::ImageRef image) { normalImage_ = std::move(image); }
  const platform::ImageRef& selectImage() const { return selectImage_; }
  void setSelectImage(platform::ImageRef image) { selectImage_ = std::move(image); }

 private:
  void createBaseData();

  platform::ImageRef normalImage_;
  platform::ImageRef selectImage_;
};
