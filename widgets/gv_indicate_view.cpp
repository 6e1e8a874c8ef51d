/*
 * Discards the old cells on each setSelectIndex call and builds new ones, so an image set through
 * the setters shows only from the next call on.
 */
#include "widgets/gv_indicate_view.hpp"

#include <cmath>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"

using namespace platform;

GVIndicateView::GVIndicateView(const Rect& frame) : View(frame) { createBaseData(); }

void GVIndicateView::createBaseData() {
  normalImage_ = imageNamed("control_page_normal.png");
  selectImage_ = imageNamed("control_page_select.png");
}

void GVIndicateView::setSelectIndex(int selectIndex, int totalItemCount) {
  assertMainThread("GVIndicateView::setSelectIndex");
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
  if (totalItemCount < 2) {
    setHidden(true);
    return;
  }
  // A row that hid for a single page shows again once there are pages to choose from.
  setHidden(false);
  // The normal image's size, cut to whole points, spaces the cells, the selected one included:
  // 10.5 wide with 3 dots puts them at 0, 10 and 20 and makes the bounds 30 wide. Without that
  // image the cells have no size.
  const Size dot = normalImage_ ? normalImage_->size() : Size{};
  const double w = std::trunc(dot.width), h = std::trunc(dot.height);
  for (int i = 0; i < totalItemCount; ++i) {
    auto view = std::make_shared<ImageView>(Rect(w * i, 0, w, h));
    view->setImage(i == selectIndex ? selectImage_ : normalImage_);
    addSubview(view);
  }
  setBounds(Rect(0, 0, totalItemCount * w, h));
}
