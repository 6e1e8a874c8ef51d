/*
 * Draws the bar of the web window: a background image chosen from configuration when the view
 * loads, and the title and two buttons of the top page screen. A PZWebViewController reports
 * changes to its navigation item through showNavigationItemOf, which replaces both buttons and
 * places them. Layout passes place them again, as the right button depends on the bar's width.
 */
#include "openplatform/web/pz_web_navigation_controller.hpp"

#include <cmath>
#include <system_error>

#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/web/pz_web_view_controller.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/graphics/image.hpp"

using namespace platform;

PZWebNavigationController::PZWebNavigationController(std::shared_ptr<ViewController> root)
    : NavigationController(std::move(root)) {}

std::optional<std::filesystem::path> PZWebNavigationController::navigationBarImagePath(const Value& configuration) {
  // A configuration that is not a dictionary counts as one without the entry, and so leads to the
  // default image.
  const Value entry = configuration.isDictionary() ? configuration["NavigationBar"] : Value();
  const std::filesystem::path resources = Bundle::main().resourcePath();
  if (entry.isNull()) return resources / "CorvathOpenApi_IOS_Bundle.bundle/corvathSDKNavigationBar.png";
  if (!entry.isString()) return std::nullopt;
  const std::string text = entry.asString();
  // Joined as plain text, so the entry brings its own leading slash. The path operator would treat
  // such an entry as absolute and drop the resource folder.
  if (text.find(".bundle") != std::string::npos) return std::filesystem::path(resources.string() + text);
  if (auto path = Bundle::main().pathForResource(text, "")) return *path;
  // May name a file that does not exist; loadView checks before using it.
  return resources / text;
}

void PZWebNavigationController::loadView() {
  NavigationController::loadView();
  const auto path = navigationBarImagePath(PzApiTool::getAppDefinePath());
  std::error_code error;
  // With the error code, a path that cannot be examined yields false instead of throwing.
  if (!path || !std::filesystem::is_regular_file(*path, error)) return;
  if (auto image = Image::fromFile(*path)) {
    // Stretched over the whole bar, as a cap of the bar's own size leaves nothing to repeat.
    navigationBar().setBackgroundImage(image);
  }
}

void PZWebNavigationController::showNavigationItemOf(PZWebViewController& controller) {
  // A change on a covered screen, or before the view exists, is not drawn; the screen still holds
  // its item for a later call.
  if (topViewController() != &controller || !isViewLoaded()) return;
  navigationBar().setTitle(controller.navigationTitle());
  // The bar holds its subviews too, so replacing only the pointers below would leave the old
  // buttons on screen.
  if (leftButton_) leftButton_->removeFromSuperview();
  if (rightButton_) rightButton_->removeFromSuperview();
  leftButton_ = makeButton(controller.leftBarButtonItem());
  rightButton_ = makeButton(controller.rightBarButtonItem());
  layoutBarButtons();
}

// A null item gives a null button, which layoutBarButtons skips. A system item's title replaces
// the item's own.
std::shared_ptr<Button> PZWebNavigationController::makeButton(const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return nullptr;
  auto button = std::make_shared<Button>();
  std::string title = item->title();
  if (item->systemItem()) title = BarButtonItem::titleForSystemItem(*item->systemItem());
  button->setTitle(title, ControlStateNormal);
  const Color tint = Color::rgb255(0, 122, 255);
  button->setTitleColor(tint, ControlStateNormal);
  button->setTitleColor(tint.withAlpha(0.3), ControlStateHighlighted);
  // An item without a system item compares unequal here, so its style alone decides.
  const bool done = item->style() == BarButtonItemStyle::Done || item->systemItem() == BarButtonSystemItemDone;
  button->titleLabel().setFont(done ? Font::boldSystemFont(16) : Font::systemFont(16));
  if (item->style() == BarButtonItemStyle::Bordered) {
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(tint.withAlpha(0.5));
    button->layer().setCornerRadius(5);
  }
  // Held weakly, so the button does not prolong the item's life; a tap after the item has gone
  // does nothing.
  std::weak_ptr<BarButtonItem> weak = item;
  button->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto it = weak.lock()) it->performAction();
  });
  navigationBar().addSubview(button);
  return button;
}

void PZWebNavigationController::layoutBarButtons() {
  const Rect bar = navigationBar().bounds();
  const double height = 30;
  // Rounded to a whole coordinate: a bar 45 high gives 7.5, hence 8. In a bar 320 wide the right
  // button starts at 320 - 6 - 54 = 260.
  const double y = std::round((bar.height() - height) / 2);
  if (leftButton_) leftButton_->setFrame(Rect(6, y, kBarButtonWidth, height));
  if (rightButton_) rightButton_->setFrame(Rect(bar.width() - 6 - kBarButtonWidth, y, kBarButtonWidth, height));
}

void PZWebNavigationController::viewDidLayoutSubviews() {
  // The base class lays out first, so the bar's bounds are read after its pass.
  NavigationController::viewDidLayoutSubviews();
  layoutBarButtons();
}
