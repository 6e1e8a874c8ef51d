#pragma once
// AppCommunicate: the pasteboard transport of the messaging-app SDK. A message waits as a binary
// property list in the item "content": on iOS 7 and later on the general pasteboard as {app id:
// message}, the media data inside the message; before that merged into the named pasteboard
// "pelory_data" ({app id: message, …}) with the media data on "pelory_file". Reading takes the
// item away at once, for every app's entry together, so a message is read once.
//
// A payload larger than kMaxPayloadBytes (the largest media data and its message around it) is
// refused unread: the other app's bytes are never parsed beyond that bound.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"
#include "share/sdk/dunami/app_communicate_data.hpp"

namespace platform {
class Pasteboard;
}

class AppCommunicate {
 public:
  static constexpr size_t kMaxPayloadBytes = HJLimits::kDataBytes + 1024 * 1024;

  static std::string_view getDataPasteboardName() { return "pelory_data"; }
  static std::string_view getFilePasteboardName() { return "pelory_file"; }
  static std::shared_ptr<platform::Pasteboard> getDataPasteboard();
  static std::shared_ptr<platform::Pasteboard> getFilePasteboard();
  static std::shared_ptr<platform::Pasteboard> getDataPasteboardForiOS7Plus();

  // Read and clear the data item; nothing when there is no dictionary there.
  static std::optional<platform::Value> propertyListForAllApp();
  static std::optional<platform::Value> propertyListForAllAppForiOS7Plus();
  static std::optional<platform::Value> propertyListForAppID(std::string_view appId);
  static std::optional<platform::Value> propertyListForAppIDForiOS7Plus(std::string_view appId);

  static bool setPropertyList(const platform::Value& message, std::string_view appId);
  static bool setPropertyListForiOS7Plus(const platform::Value& message, std::string_view appId);
  static bool setFileData(const std::optional<platform::Data>& data, std::string_view appId);
  static platform::Data fileDataForAppID(std::string_view appId);

  static bool setAppCommunicateData(const AppCommunicateData* data, std::string_view appId);
  static bool setAppCommunicateDataForiOS7Plus(const AppCommunicateData* data, std::string_view appId);
  static std::unique_ptr<AppCommunicateData> appCommunicateDataForAppID(std::string_view appId);
  static std::unique_ptr<AppCommunicateData> appCommunicateDataForAppIDForiOS7Plus(std::string_view appId);
};
