#pragma once
// The five-star rating of a place (in the map's callout bubble): a level from 0 to 100, each
// star worth 20, shown bright, half or dark. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/image_view.hpp"
#include "platform/ui/view.hpp"

class GVStarsView : public platform::View {
 public:
  static constexpr int kStarCount = 5;
  static constexpr double kStarSize = 12;
  static constexpr double kStarStep = 13;

  explicit GVStarsView(const platform::Rect& frame = platform::Rect());
  // A 64 × 12 view at (0, 0) showing `level`.
  static std::shared_ptr<GVStarsView> createWithLevel(int level);

  int level() const { return level_; }
  void setLevel(int level);
  const std::vector<std::shared_ptr<platform::ImageView>>& starArray() const { return starArray_; }

  // The image name of star `index` (0 to 4) at `level`.
  static const char* starImageName(int level, int index);

 private:
  std::vector<std::shared_ptr<platform::ImageView>> starArray_;
  int level_ = 0;
};
