#pragma once
// Between the program and the web engine module (the WebKit engine, which the program opens the
// first time it makes a web view, so that a start that shows no web page loads none of WebKit's
// libraries). The module links none of our libraries: their shared instances, the main run loop
// first, live once, in the program, and the module reaches them through the host it is lent.
// Both sides are built together from one tree; nothing else implements this.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image.hpp"
#include "platform/web/web_engine.hpp"

namespace platform {

// What the program lends the module. Main thread only, like the engines.
class WebEngineHost {
 public:
  // Runs `fn` on a later pass of the main run loop.
  virtual void perform(std::function<void()> fn) = 0;
  // Adds descriptors and a time-out to every pass of the main run loop.
  virtual void addPollParticipant(std::shared_ptr<PollParticipant> participant) = 0;
  virtual void log(LogLevel level, std::string_view tag, std::string_view message) = 0;
  // The scheme of `url`, lower-cased; nothing when it has none.
  virtual std::optional<std::string> schemeOf(std::string_view url) = 0;
  // Hands `url` to the application registered for its scheme.
  virtual void openURL(std::string_view url) = 0;
  // Packed rows of premultiplied R, G, B, A bytes.
  virtual std::shared_ptr<const Image> imageFromRgba(int pixelWidth, int pixelHeight, ByteView rgba, double scale) = 0;
  // A failure in the URL-loading domain (platform/net/url_error.hpp).
  virtual Error urlError(int code, std::string description, std::string_view url) = 0;

 protected:
  ~WebEngineHost() = default;
};

// The one symbol the module exports: makes an engine reporting to `client` into `engine`.
inline constexpr const char* kWebEngineModuleEntry = "vurnMakeWebEngine";
using WebEngineModuleEntry = void (*)(WebEngineHost& host, WebEngineClient& client, std::unique_ptr<WebEngine>& engine);

}  // namespace platform
