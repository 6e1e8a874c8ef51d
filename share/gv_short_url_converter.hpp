#pragma once
// GVShortURLConverter: turns a long link into a short one through the map server's short-link
// service ("api/shorten?url=<the link as one escaped query value>", command 221) before it goes
// into a text message or to the messenger. At most one conversion is pending: a new one cancels
// the running request and completes the earlier caller with nothing at once. The completion gets
// the short link followed by "?m", or nothing when the service failed or refused.
//
// Main thread only; the completion comes on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"

// The short-link service's base address (a setting of the application).
inline constexpr std::string_view kShortLinkServerSetting = "ShortLinkServer";

class GVShortURLConverter : public GVConnectionItemDelegate, public std::enable_shared_from_this<GVShortURLConverter> {
 public:
  static constexpr int32_t kCommand = 221;
  using Completion = std::function<void(const std::optional<std::string>& shortURL)>;

  static std::shared_ptr<GVShortURLConverter> sharedConverter();

  void convertURL(std::string_view longURL, Completion completion);
  // The "short_url" of a successful answer ({"error": 0, "short_url": …}), else nothing.
  static std::optional<std::string> parseResponse(std::string_view answer);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

 private:
  void complete(const std::optional<std::string>& shortURL);

  Completion handler_;
  GVScopedRequester requester_{this};
};
