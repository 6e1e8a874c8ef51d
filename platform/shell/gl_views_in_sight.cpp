/*
 * Walks the view tree of each window and collects the GL views that are neither hidden nor nearly
 * transparent. A view that fails this ends the walk there, so its subviews are left out however
 * opaque they are.
 */
#include "platform/shell/gl_views_in_sight.hpp"

#include <algorithm>

#include "platform/ui/window.hpp"

namespace platform {
namespace {

constexpr double kUnseenAlpha = 0.01;

void collectGLViews(const View& view, std::vector<const OpenGLView*>& out) {
  if (view.isHidden() || view.alpha() <= kUnseenAlpha) return;
  if (const auto* gl = dynamic_cast<const OpenGLView*>(&view)) out.push_back(gl);
  for (const auto& subview : view.subviews()) collectGLViews(*subview, out);
}

}  // namespace

std::vector<const OpenGLView*> glViewsInSight() {
  std::vector<const OpenGLView*> views;
  for (Window* window : Window::allWindows()) {
    if (window) collectGLViews(*window, views);
  }
  return views;
}

int mostDrawnInSight(std::string_view kind) {
  // Counts are compared between views, not added: 12 and 30 give 30.
  int most = 0;
  for (const OpenGLView* view : glViewsInSight()) {
    for (const auto& drawn : view->drawnCounts()) {
      if (drawn.kind == kind) most = std::max(most, drawn.count);
    }
  }
  return most;
}

}  // namespace platform
