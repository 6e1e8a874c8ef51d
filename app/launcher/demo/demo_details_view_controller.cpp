/*
 * Builds its view in code: a text block over a button that pops this screen off the navigation
 * stack. The frames are worked out once, in loadView, from the application frame.
 */
#include "app/launcher/demo/demo_details_view_controller.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

DemoDetailsViewController::DemoDetailsViewController() { setTitle("合肥 Hefei"); }

void DemoDetailsViewController::loadView() {
  const Rect frame = Screen::mainScreen().applicationFrame();
  auto view = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  view->setBackgroundColor(Color::whiteColor());
  // On a frame 320 wide the text is 280 wide, 20 in from each side, and ends at 180, leaving a gap
  // of 20 above the button.
  auto text = std::make_shared<Label>(Rect(20, 20, frame.width() - 40, 160));
  text->setNumberOfLines(0);
  text->setFont(Font::systemFont(15));
  text->setText(
      "The map on the first screen is drawn by the tile renderer from the sample city data, then shown "
      "through OpenGL ES.\n\n地图数据：合肥市示例数据");
  view->addSubview(text);
  backButton_ = Button::buttonWithType(ButtonType::RoundedRect);
  backButton_->setFrame(Rect(20, 200, frame.width() - 40, 44));
  backButton_->setTitle("Back to the map", ControlStateNormal);
  backButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    // Looked up at the tap rather than at load; without a navigation controller the tap does
    // nothing.
    if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  });
  view->addSubview(backButton_);
  setView(view);
}
