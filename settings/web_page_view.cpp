/*
 * Builds the page's views in code at a nominal 320 by 480 and leaves further growth to the
 * autoresizing masks.
 */
#include "settings/web_page_view.hpp"

using namespace platform;

std::shared_ptr<WebView> loadWebPageView(ViewController& controller) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  controller.setView(root);
  // A 480-point root leaves 432 points under the bar.
  auto webView = std::make_shared<WebView>(Rect(0, 48, root->bounds().width(), root->bounds().height() - 48));
  webView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(webView);
  return webView;
}
