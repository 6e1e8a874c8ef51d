/*
 * Each shown panel has an entry in one process-wide list, oldest first, which owns the panel, its
 * window and its dimming view until remove takes the entry out. The order of the list decides
 * which window becomes key after a removal and which panel dismissAll closes next.
 */
#include "platform/ui/panel_presenter.hpp"

#include <algorithm>

#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/screen.hpp"

namespace platform {

namespace {

struct Entry {
  std::shared_ptr<View> panel;
  std::shared_ptr<Window> window;
  std::shared_ptr<View> dimming;
  std::function<void()> dismiss;
  // A plain pointer that keeps nothing alive, so remove looks it up among the live windows before
  // using it.
  Window* previousKey = nullptr;
};

std::vector<Entry>& entries() {
  static NeverDestroyed<std::vector<Entry>> list;
  return *list;
}

std::vector<Entry>::iterator find(const View& panel) {
  auto& list = entries();
  return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.panel.get() == &panel; });
}

}  // namespace

Window& PanelPresenter::present(const std::shared_ptr<View>& panel, std::function<void()> dismissForCleanup) {
  // A panel already shown keeps its window and its first callback; the new one is dropped.
  if (auto it = find(*panel); it != entries().end()) return *it->window;
  Entry entry;
  entry.panel = panel;
  // Read before makeKeyAndVisible, which would make the new window the answer.
  entry.previousKey = Window::keyWindow();
  entry.window = std::make_shared<Window>(Screen::mainScreen().bounds());
  entry.window->setWindowLevel(WindowLevelAlert);
  entry.window->setBackgroundColor(std::nullopt);
  entry.window->setOpaque(false);
  entry.dimming = std::make_shared<View>(entry.window->bounds());
  entry.dimming->setBackgroundColor(Color::black().withAlpha(kDimmingAlpha));
  entry.dimming->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  entry.window->addSubview(entry.dimming);
  entry.window->addSubview(panel);
  entry.window->makeKeyAndVisible();
  entry.dismiss = std::move(dismissForCleanup);
  entries().push_back(std::move(entry));
  return *entries().back().window;
}

void PanelPresenter::remove(const View& panel) {
  auto it = find(panel);
  if (it == entries().end()) return;
  // The entry leaves the list before any view is touched, so code called from here already finds
  // the panel gone.
  Entry entry = std::move(*it);
  entries().erase(it);
  entry.panel->removeFromSuperview();
  entry.window->setHidden(true);
  if (entry.window->isKeyWindow()) {
    // The window that was key before, if it still exists; else the newest remaining panel's.
    auto windows = Window::allWindows();
    Window* next = nullptr;
    // A remaining panel's window goes first; previousKey is tried only once the list is empty.
    if (!entries().empty()) next = entries().back().window.get();
    if (!next && std::find(windows.begin(), windows.end(), entry.previousKey) != windows.end()) next = entry.previousKey;
    if (next) {
      next->makeKeyWindow();
    } else {
      entry.window->resignFirstResponder();
    }
  }
  // The window may be the one delivering the touch that dismissed it: let it go afterwards.
  RunLoop::main().perform([window = std::move(entry.window), dimming = std::move(entry.dimming)] {});
}

View* PanelPresenter::dimmingViewFor(const View& panel) {
  auto it = find(panel);
  return it == entries().end() ? nullptr : it->dimming.get();
}

bool PanelPresenter::isPresented(const View& panel) { return find(panel) != entries().end(); }

std::vector<std::shared_ptr<View>> PanelPresenter::openPanels() {
  std::vector<std::shared_ptr<View>> panels;
  for (auto& e : entries()) panels.push_back(e.panel);
  return panels;
}

void PanelPresenter::dismissAll() {
  // Newest first; a dismissal may open or close others, so the list is read afresh each time.
  for (size_t guard = entries().size() * 2 + 1; !entries().empty() && guard > 0; --guard) {
    Entry& newest = entries().back();
    View* panel = newest.panel.get();
    // Copied, because the dismissal may erase the entry that holds the function being run. The
    // guard around this allows 7 rounds for 3 panels, which ends the loop even if dismissals keep
    // opening new ones.
    auto dismiss = newest.dismiss;
    if (dismiss) dismiss();
    if (auto it = find(*panel); it != entries().end()) remove(*panel);
  }
}

}  // namespace platform
