/*
 * Packs event texts into one body, posts it and reports the outcome. `send` does the work on the
 * serial queue: build the body, run the blocking request, call back, then hand a JSON answer to
 * the configuration holder. A body that can't be built and a request that fails look the same to
 * the callback.
 */
#include "openplatform/lightstats/brq4xn_dispatcher.hpp"

#include <algorithm>
#include <cctype>

#include "openplatform/lightstats/brq4xn_data_config.hpp"
#include "openplatform/lightstats/brq4xn_event.hpp"
#include "openplatform/lightstats/brq4xn_helper.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"

namespace {

constexpr double kTimeoutSeconds = 10;
// 1 MiB, the limit passed for the answer's size.
constexpr uint64_t kMaximumAnswerBytes = 1 << 20;

// Goes through `unsigned char` because `std::tolower` is undefined for negative values.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::shared_ptr<BRQ4XNDispatcher> BRQ4XNDispatcher::getInstance() {
  static platform::NeverDestroyed<std::shared_ptr<BRQ4XNDispatcher>> instance(std::make_shared<BRQ4XNDispatcher>());
  return *instance;
}

BRQ4XNDispatcher::BRQ4XNDispatcher() = default;

std::optional<std::pair<platform::Data, std::string>> BRQ4XNDispatcher::buildBody(
    const std::vector<std::string>& eventTexts) {
  std::string joined = "[";
  for (size_t i = 0; i < eventTexts.size(); ++i) {
    if (i) joined += ",";
    joined += eventTexts[i];
  }
  joined += "]";
  platform::Data body(joined.begin(), joined.end());
  std::string encoding = "rc4";
  // The size tested is that of the whole array, brackets and commas included.
  if (body.size() >= kCompressFromBytes) {
    platform::Data compressed;
    if (BRQ4XNHelper::GZip(body, compressed) != 0) return std::nullopt;
    const auto length = static_cast<uint32_t>(body.size());
    // The uncompressed length, high byte first: 300 bytes give 00 00 01 2C. It goes in before
    // enciphering, so a reader must decipher first, then take off four bytes and decompress the
    // rest.
    platform::Data prefixed = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    prefixed.insert(prefixed.end(), compressed.begin(), compressed.end());
    body = std::move(prefixed);
    encoding = "rc4,gzip";
  }
  BRQ4XNHelper::ChiperRC4(body);
  return std::make_pair(std::move(body), encoding);
}

// The callback comes before the answer is parsed, so it still sees the old configuration. An empty
// or unreadable answer doesn't turn a success into a failure.
void BRQ4XNDispatcher::send(std::vector<std::string> eventTexts, std::function<void(bool success)> callback) {
  if (eventTexts.empty()) return;
  queue_.async([this, eventTexts = std::move(eventTexts), callback = std::move(callback)] {
    auto built = buildBody(eventTexts);
    std::optional<platform::Data> answer;
    const bool success = built && nsRequest(built->first, built->second, answer);
    if (callback) callback(success);
    if (!success || !answer || answer->empty()) return;
    auto parsed = platform::parseJSON(platform::ByteView(*answer));
    if (!parsed.ok() || !parsed.value().isDictionary()) return;
    if (auto holder = BRQ4XNDataConfigHolder::getInstance()) holder->updateOnlineConfig(parsed.value());
  });
}

// The event becomes text on the calling thread, so neither it nor the context has to outlive this
// call.
void BRQ4XNDispatcher::sendEvent(const BRQ4XNEvent& event, const BRQ4XNEventContext& context,
                                 std::function<void(bool)> callback) {
  send({event.toJsonString(context)}, std::move(callback));
}

// Without a configured server it fails at once, which lets the caller keep its events. Only status
// 200 counts as success, and `answer` stays unset when the body is empty.
bool BRQ4XNDispatcher::nsRequest(const platform::Data& body, const std::string& contentEncoding,
                                 std::optional<platform::Data>& answer) {
  std::string base = platform::Settings::shared().string(kReportServerSetting);
  if (base.empty()) return false;
  // Lets the setting be written with or without its final slash.
  if (base.back() != '/') base += '/';
  platform::URLRequest request(base + "kxconnectutil/sdk",
                               platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutSeconds);
  request.setHTTPMethod("POST");
  request.setValue("keep-alive", "Connection");
  request.setValue("json", "Content-Type");
  request.setValue(contentEncoding, "Content-Encoding");
  request.setHTTPBody(body);
  auto result = platform::URLConnection::sendSynchronousRequest(request, {}, kMaximumAnswerBytes);
  if (!result.ok()) return false;
  if (result.value().response.statusCode() != 200) return false;
  platform::Data data = std::move(result.value().data);
  if (!data.empty()) {
    const auto encoding = result.value().response.valueForHTTPHeaderField("Content-Encoding");
    // RC4 is symmetric, so the call that enciphers the request also deciphers the answer. The
    // header is matched as lowercase text, so "RC4,gzip" counts as well.
    if (encoding && lowercase(*encoding).find("rc4") != std::string::npos) BRQ4XNHelper::ChiperRC4(data);
    answer = std::move(data);
  }
  return true;
}
