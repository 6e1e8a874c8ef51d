#pragma once
// The light analytics kit's uploader: posts a JSON array of events to the report service
// ("kxconnectutil/sdk" below the setting "OpenPlatformReportServer"), compressed with a length
// prefix from 256 bytes on, and always RC4-enciphered. An answer that deciphers to a JSON object
// goes to the configuration holder. Uploads run one after another on the serial queue
// "BRQ4XNHttpDispatcher" and block it while the request runs; callbacks come on that queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/lightstats/brq4xn_serial_queue.hpp"
#include "platform/foundation/data.hpp"

class BRQ4XNEvent;
struct BRQ4XNEventContext;

class BRQ4XNDispatcher {
 public:
  static constexpr std::string_view kReportServerSetting = "OpenPlatformReportServer";
  static constexpr size_t kCompressFromBytes = 256;

  static std::shared_ptr<BRQ4XNDispatcher> getInstance();
  BRQ4XNDispatcher();

  BRQ4XNSerialQueue& queue() { return queue_; }

  // Nothing at all (not even the callback) for an empty list.
  void send(std::vector<std::string> eventTexts, std::function<void(bool success)> callback);
  void sendEvent(const BRQ4XNEvent& event, const BRQ4XNEventContext& context, std::function<void(bool)> callback);
  // The request on the calling thread; the answer body (deciphered when marked so) when one came.
  bool nsRequest(const platform::Data& body, const std::string& contentEncoding, std::optional<platform::Data>& answer);
  void close() {}

  // The enciphered body and its "Content-Encoding"; nothing when compression failed.
  static std::optional<std::pair<platform::Data, std::string>> buildBody(const std::vector<std::string>& eventTexts);

 private:
  BRQ4XNSerialQueue queue_{"BRQ4XNHttpDispatcher"};
};
