/*
 * Runs one link conversion at a time and answers through a stored callback. Both connection
 * methods end in complete, which empties handler_ before calling it, so a callback runs at most
 * once.
 */
#include "share/gv_short_url_converter.hpp"

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"

std::shared_ptr<GVShortURLConverter> GVShortURLConverter::sharedConverter() {
  static platform::NeverDestroyed<std::shared_ptr<GVShortURLConverter>> instance(std::make_shared<GVShortURLConverter>());
  return *instance;
}

void GVShortURLConverter::convertURL(std::string_view longURL, Completion completion) {
  const std::string url = serverURL(kShortLinkServerSetting, "api/shorten?url=" + platform::escapeURLArgument(longURL));
  // addTask cancels a running conversion, whose answer is then never heard.
  if (!url.empty()) {
    GVConnectionPool::defaultConnectionPool().addTask(GVConnectionItem::itemWithCmd(kCommand, url, shared_from_this(), {}));
  }
  // Answers the earlier caller before its handler is overwritten; otherwise it would never hear
  // back.
  complete(std::nullopt);
  handler_ = std::move(completion);
  // Without an address no request runs, so the caller is answered within this call.
  if (url.empty()) complete(std::nullopt);
}

std::optional<std::string> GVShortURLConverter::parseResponse(std::string_view answer) {
  auto json = platform::parseJSON(answer);
  if (!json.ok() || !json->isDictionary()) return std::nullopt;
  // An answer without "error" counts as a success.
  if ((*json)["error"].asInt(0) != 0) return std::nullopt;
  const platform::Value& shortURL = (*json)["short_url"];
  if (!shortURL.isString()) return std::nullopt;
  return shortURL.asString() + "?m";
}

void GVShortURLConverter::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  auto text = item->responseString(false);
  complete(text ? parseResponse(*text) : std::nullopt);
}

void GVShortURLConverter::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const platform::Error&) {
  complete(std::nullopt);
}

void GVShortURLConverter::complete(const std::optional<std::string>& shortURL) {
  // Moved out first, so a callback that starts a new conversion does not have its new handler
  // cleared.
  Completion handler = std::move(handler_);
  handler_ = nullptr;
  if (handler) handler(shortURL);
}
