#pragma once
// The shared URL cache once the SDK's script runtime is set up: it answers the SDK's fixed script
// URL (the setting "OpenPlatformJsSdkURL", exactly that text) with the file "jssdk.js" of the SDK's
// resource bundle, so that script never travels over the network; every other request gets the
// ordinary cache's answer (the same folder as the default shared cache, so nothing stored is lost).
//
// Any thread (the URL loading asks from wherever a request starts).
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/url_cache.hpp"

class CorvathURLCache : public platform::URLCache {
 public:
  static constexpr std::string_view kScriptURLSetting = "OpenPlatformJsSdkURL";

  CorvathURLCache();

  std::optional<platform::CachedURLResponse> cachedResponseForRequest(const platform::URLRequest& request) override;

  static std::string scriptURL();
  // Makes one the process-wide shared cache unless one already is (the runtime's set-up does it).
  static void install();
};
