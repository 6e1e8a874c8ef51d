/*
 * Converts touch positions from window to view coordinates and picks an event's touches for a
 * view.
 */
#include "platform/ui/touch.hpp"

#include "platform/ui/view.hpp"

namespace platform {

Point Touch::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet result;
  for (auto& t : all_) {
    // A touch that hit no view has a null view and is left out.
    if (t->view() && t->view()->isDescendantOfView(view)) result.push_back(t);
  }
  return result;
}

}  // namespace platform
