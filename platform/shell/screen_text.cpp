/*
 * Answers questions about the screen by walking the view tree from each window down. showsText()
 * stops at the first settled match, busy() at the first thing still moving, and describeLabels()
 * visits the whole tree to explain each match. The first two drop a branch at a hidden or nearly
 * transparent view; the third goes on, since those are the views it has to report on.
 */
#include "platform/shell/screen_text.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

constexpr double kInvisibleAlpha = 0.01;
// Half a point of rounding at the window's edges.
constexpr double kEdgeTolerance = 0.5;

bool settledAndVisible(const View& view) {
  return !view.isHidden() && view.alpha() > kInvisibleAlpha && view.layer().animationKeys().empty();
}

// Wholly inside `bounds` (both in the window's coordinates), give or take half a point of rounding.
bool inside(const Rect& rect, const Rect& bounds) {
  // An empty rectangle counts as outside. With bounds starting at x 0, a view at -0.4 still passes
  // and one at -0.6 does not.
  return rect.size.width > 0 && rect.size.height > 0 && rect.origin.x >= bounds.origin.x - kEdgeTolerance &&
         rect.origin.y >= bounds.origin.y - kEdgeTolerance &&
         rect.origin.x + rect.size.width <= bounds.origin.x + bounds.size.width + kEdgeTolerance &&
         rect.origin.y + rect.size.height <= bounds.origin.y + bounds.size.height + kEdgeTolerance;
}

// Inside the window and inside every view above it that clips (a scroll view's content scrolled
// out of it is out of sight).
bool insideWindow(const View& view, const Window& window) {
  const Rect rect = view.convertRectToView(view.bounds(), &window);
  for (const View* v = view.superview(); v && v != &window; v = v->superview()) {
    // Both rectangles are brought into the window's coordinates, as views at different depths
    // could not be compared otherwise.
    if (v->clipsToBounds() && !inside(rect, v->convertRectToView(v->bounds(), &window))) return false;
  }
  return inside(rect, window.bounds());
}

// The text a label, a text field or a text view shows (a secure field its dots); nothing for
// other views.
std::optional<std::string> textOf(const View& view) {
  if (const auto* label = dynamic_cast<const Label*>(&view)) return label->text();
  if (const auto* field = dynamic_cast<const TextField*>(&view)) return field->displayedText();
  if (const auto* textView = dynamic_cast<const TextView*>(&view)) return textView->text();
  return std::nullopt;
}

bool holds(const View& view, std::string_view text) {
  const std::optional<std::string> own = textOf(view);
  // A case-sensitive substring is enough: "Save" holds "Sav".
  return own && own->find(text) != std::string::npos;
}

bool showsText(const View& view, const Window& window, std::string_view text) {
  // Checked on the way down, so one animating or hidden ancestor rules out everything beneath it.
  if (!settledAndVisible(view)) return false;
  // A match outside the window does not end the search; another view further down may hold the
  // text in full sight.
  if (holds(view, text) && insideWindow(view, window)) return true;
  for (const auto& subview : view.subviews()) {
    if (showsText(*subview, window, text)) return true;
  }
  return false;
}

// Position plays no part here: an indicator scrolled out of sight still keeps the screen from
// counting as settled.
bool busy(const View& view) {
  if (view.isHidden() || view.alpha() <= kInvisibleAlpha) return false;
  if (!view.layer().animationKeys().empty()) return true;
  if (const auto* indicator = dynamic_cast<const ActivityIndicatorView*>(&view); indicator && indicator->isAnimating()) {
    return true;
  }
  for (const auto& subview : view.subviews()) {
    if (busy(*subview)) return true;
  }
  return false;
}

std::string rectText(const Rect& r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g,%g %gx%g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
  return text;
}

// What keeps `view` itself from counting as settled and visible; empty when nothing.
std::string unsettled(const View& view) {
  std::string why;
  if (view.isHidden()) why += " hidden";
  if (view.alpha() <= kInvisibleAlpha) why += " transparent";
  for (const auto& key : view.layer().animationKeys()) why += " animating " + key;
  return why;
}

void describeLabels(const View& view, const Window& window, std::string_view text, std::string& out) {
  if (holds(view, text)) {
    std::string why;
    int depth = 0;
    // Climbs to the window and gathers every obstacle, not just the first. Depth 0 is the view
    // itself, 1 its superview, and so on.
    for (const View* v = &view; v; v = v->superview(), ++depth) {
      if (const std::string own = unsettled(*v); !own.empty()) {
        why += " " + (depth == 0 ? std::string("itself") : "the view " + std::to_string(depth) + " up at " + rectText(v->frame())) +
               ":" + own + ";";
      }
    }
    if (!insideWindow(view, window)) why += " outside the window (or a clipping view above it) at " + rectText(view.convertRectToView(view.bounds(), &window)) + ";";
    // No obstacle found means the view counts as showing, and the line says so.
    out += "\n  \"" + *textOf(view) + "\":" + (why.empty() ? " shows" : why);
  }
  for (const auto& subview : view.subviews()) describeLabels(*subview, window, text, out);
}

}  // namespace

std::string whyTextDoesNotShow(std::string_view text) {
  std::string out;
  for (Window* window : Window::allWindows()) {
    if (window) describeLabels(*window, *window, text, out);
  }
  return out.empty() ? "\n  no label, field or text view holds it" : out;
}

bool screenIsSettled() {
  for (Window* window : Window::allWindows()) {
    if (window && busy(*window)) return false;
  }
  return true;
}

bool screenShowsText(std::string_view text) {
  for (Window* window : Window::allWindows()) {
    if (window && showsText(*window, *window, text)) return true;
  }
  return false;
}

}  // namespace platform
