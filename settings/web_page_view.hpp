#pragma once
// The view of the settings' web pages (terms, featured apps): a white root filling the screen and
// a web view below the 48-point navigation bar, both growing with it.
#include <memory>

#include "platform/ui/view_controller.hpp"
#include "platform/web/web_view.hpp"

// Sets the controller's view and returns the web view on it.
std::shared_ptr<platform::WebView> loadWebPageView(platform::ViewController& controller);
