#pragma once
// The base of every card a GVCardContainerView carries, and the protocol through which a card
// tells its container about its own inner scroll view (so that pulling the card's list moves the
// sheet until it is full). Main thread only.
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"

class GVCardViewController;
namespace platform {
class Button;
}

class GVCardViewControllerDelegate {
 public:
  virtual ~GVCardViewControllerDelegate() = default;
  virtual void cardViewControllerDidClickTopButton(GVCardViewController& card, platform::Button* button) = 0;
  virtual void cardViewControllerDidScroll(GVCardViewController& card, platform::ScrollView& scrollView) = 0;
  virtual void cardViewControllerDidEndDragging(GVCardViewController& card, platform::ScrollView& scrollView,
                                                bool willDecelerate) = 0;
  virtual void cardViewControllerWillBeginDecelerating(GVCardViewController& card, platform::ScrollView& scrollView) = 0;
};

class GVCardViewController : public platform::ViewController {
 public:
  using ViewController::ViewController;

  // The container while the card is loaded in one, else null. Not owned: the container clears it
  // when it lets the card go.
  GVCardViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(GVCardViewControllerDelegate* delegate) { delegate_ = delegate; }

  // Set by the owning screen; the container does not read it.
  bool isVisible() const { return visible_; }
  void setIsVisible(bool visible) { visible_ = visible; }

  // A card turns its own inner scrolling on or off; the container sends true only when full.
  virtual void setScrollEnabled(bool enabled) {}
  // The container's vertical offset after every vertical movement.
  virtual void verticalDidScroll(platform::Point offset) {}

 private:
  GVCardViewControllerDelegate* delegate_ = nullptr;
  bool visible_ = false;
};
