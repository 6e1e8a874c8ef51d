#pragma once
// Shows alert panels and action sheets above everything: each in its own window at the alert
// level, over a dimming view that takes every touch, and keeps the list of those open so that
// all of them can be found and dismissed at once (a launch link that opens a screen does this).
// The window that was key before comes back when the last panel goes. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace platform {

class PanelPresenter {
 public:
  static constexpr double kDimmingAlpha = 0.4;

  // Puts `panel` in a new alert-level window over a dimming view; `dismissForCleanup` is what
  // dismissAll runs for it (the panel's own dismissal with its cancel index).
  static Window& present(const std::shared_ptr<View>& panel, std::function<void()> dismissForCleanup);
  // Takes the panel's window away (after its dismissal animation).
  static void remove(const View& panel);
  // The dimming view behind a shown panel, or null.
  static View* dimmingViewFor(const View& panel);
  static bool isPresented(const View& panel);

  // Every shown alert and sheet, oldest first.
  static std::vector<std::shared_ptr<View>> openPanels();
  // Dismisses them all, newest first, each as its cancel button would (no animation).
  static void dismissAll();
};

}  // namespace platform
