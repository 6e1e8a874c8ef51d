#pragma once
// The seam to the SDK's web window (the in-app sign-in page): the window kit of the SDK's web
// screens plugs in a factory; tests plug in a stand-in that walks the page over HTTP. The sign-in
// kit is the window's delegate. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"

class CorvathWebWindowDelegate {
 public:
  virtual ~CorvathWebWindowDelegate() = default;
  // Each navigation the page asks for (the first load too): allowed or refused.
  virtual bool webWindowShouldStartLoad(const std::string& url) = 0;
  // The window closed (by the user, or by close()); the error when a load failed.
  virtual void webWindowDidFinish(const std::optional<platform::Error>& error) = 0;
  virtual void webWindowDidLoadWithNetworkError(const platform::Error& error) = 0;
};

class CorvathWebWindow {
 public:
  virtual ~CorvathWebWindow() = default;
  // Shows the window and loads the URL; a shown window loads it in place.
  virtual void load(const std::string& url, const std::string& title, CorvathWebWindowDelegate* delegate) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual void evaluateScript(const std::string& script) = 0;
};

using CorvathWebWindowFactory = std::function<std::shared_ptr<CorvathWebWindow>()>;

// The process-wide factory (none: the in-app page cannot open and the sign-in says so).
void setCorvathWebWindowFactory(CorvathWebWindowFactory factory);
std::shared_ptr<CorvathWebWindow> makeCorvathWebWindow();
bool hasCorvathWebWindowFactory();
