/*
 * Answers requests for the SDK's script from the resource bundle by building a cached response on
 * the spot. The file is read again for each such request and nothing is stored. When the request
 * is not a GET for exactly that URL, or the file cannot be found or read, the base cache answers
 * instead.
 */
#include "openplatform/jsbridge/corvath_url_cache.hpp"

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"

CorvathURLCache::CorvathURLCache() : platform::URLCache(platform::URLCache::defaultDirectory()) {}

// The setting is asked on each call, with a built-in address as the default, so no copy is kept
// here that could go stale.
std::string CorvathURLCache::scriptURL() {
  return platform::Settings::shared().string(kScriptURLSetting, "http://open.corvath.invalid/jssdk.js");
}

void CorvathURLCache::install() {
  // One at a time on the cache's folder: a later set-up keeps the one installed.
  if (std::dynamic_pointer_cast<CorvathURLCache>(platform::URLCache::sharedURLCache())) return;
  platform::URLCache::setSharedURLCache(std::make_shared<CorvathURLCache>());
}

std::optional<platform::CachedURLResponse> CorvathURLCache::cachedResponseForRequest(const platform::URLRequest& request) {
  if (request.url() != scriptURL() || request.effectiveMethod() != "GET") return URLCache::cachedResponseForRequest(request);
  const auto path = CorvathSdkBundle::pathForResource("jssdk", "js");
  if (!path) return URLCache::cachedResponseForRequest(request);
  auto bytes = platform::readFile(*path);
  if (!bytes.ok()) return URLCache::cachedResponseForRequest(request);
  // Request and response time are both now, so each answer starts with an age of zero against its
  // max-age of 31536000 seconds, which is 365 days.
  const double now = platform::Clock::current()->wallTime();
  platform::CachedURLResponse cached;
  // Fresh for as long as the process runs: the file is the bundle's, not the server's.
  cached.response = platform::URLResponse(request.url(), 200,
                                          {{"Content-Type", "text/javascript"},
                                           {"Content-Length", std::to_string(bytes.value().size())},
                                           {"Cache-Control", "max-age=31536000"}});
  // Moved out only here, since the Content-Length above still needs the size.
  cached.data = std::move(bytes).value();
  cached.requestTime = now;
  cached.responseTime = now;
  return cached;
}
