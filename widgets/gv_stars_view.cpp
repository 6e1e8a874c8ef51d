/*
 * Shows a level as a row of star images. The image views are made by the first setLevel and kept,
 * so later calls only swap their pictures; before that call the view is empty.
 */
#include "widgets/gv_stars_view.hpp"

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;

GVStarsView::GVStarsView(const Rect& frame) : View(frame) {
  starArray_.reserve(kStarCount);
  setBackgroundColor(std::nullopt);
  setOpaque(false);
}

std::shared_ptr<GVStarsView> GVStarsView::createWithLevel(int level) {
  auto view = std::make_shared<GVStarsView>(Rect(0, 0, 64, 12));
  view->setLevel(level);
  return view;
}

// The full threshold must be tested before the half one. At level 50, stars 0 and 1 are bright,
// star 2 is half (50 reaches 20 × 2 + 10) and stars 3 and 4 are dark.
const char* GVStarsView::starImageName(int level, int index) {
  if (level >= 20 * (index + 1)) return "icon_score_bright.png";
  if (level >= 20 * index + 10) return "icon_score_bright_half.png";
  return "icon_score_dark.png";
}

void GVStarsView::setLevel(int level) {
  assertMainThread("GVStarsView::setLevel");
  level_ = level;
  if (starArray_.size() != kStarCount) {
    for (int i = 0; i < kStarCount; ++i) {
      auto star = std::make_shared<ImageView>(Rect(kStarStep * i, 0, kStarSize, kStarSize));
      addSubview(star);
      starArray_.push_back(star);
    }
  }
  for (int i = 0; i < kStarCount; ++i) starArray_[static_cast<size_t>(i)]->setImage(imageNamed(starImageName(level, i)));
}
