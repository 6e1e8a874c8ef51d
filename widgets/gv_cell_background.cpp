/*
 * Frames set through setFrame pass through adjustedFrame first: on the iOS 7 look x 10 becomes 0,
 * while zero or negative x stays.
 */
#include "widgets/gv_cell_background.hpp"

#include "core/gv_device.hpp"

using namespace platform;

Rect GVCellBackground::adjustedFrame(const Rect& frame, bool iOS7) {
  if (!iOS7 || frame.x() <= 0) return frame;
  return Rect(0, frame.y(), frame.width(), frame.height());
}

void GVCellBackground::setFrame(const Rect& frame) {
  ImageView::setFrame(adjustedFrame(frame, GVDevice::currentDevice()->isIOS7()));
}
