#pragma once
// Turns a return URL of the messenger (or of the web share page) into a message, and keeps the
// large parts of a share on the large-data pasteboard. The native URL writers are empty: the
// outgoing share URL is built by the open platform's script. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "share/sdk/kx/kx_api_object.hpp"
#include "share/sdk/kx/kx_api_url_decoder.hpp"

struct KXApiMessageAndUrlConverter {
  static std::shared_ptr<KXApiMessage> messageWithUrl(const std::string& url) { return messageWithUrlNoClipboard(url); }
  static std::shared_ptr<KXApiMessage> messageWithUrlNoClipboard(const std::string& url);
  static std::shared_ptr<KXApiMessage> messageWithUrlUsedClipboard(const std::string& url);
  static std::shared_ptr<KXApiMessage> messageWithRequestFromKX(const KXApiURLDecoder& decoder);
  static std::shared_ptr<KXApiMessage> messageWithResponseFromKX(const KXApiURLDecoder& decoder);
  static std::shared_ptr<KXApiObject> getObjectByUrl(const KXApiURLDecoder& decoder);
  // Stores the parts that are present (also when none is) with the datastore; its result code.
  static int setPasteBoardPrevImageData(const std::optional<platform::Data>& preview,
                                        const std::optional<platform::Data>& fileData,
                                        const std::optional<std::vector<platform::Data>>& imageDataArray);
  static std::optional<std::string> urlWithMessage(const KXApiMessage* message) { (void)message; return std::nullopt; }
};

// Large-data dictionary keys.
inline constexpr const char* kKXLargePreview = "previewimagedata";
inline constexpr const char* kKXLargeFile = "file_data";
inline constexpr const char* kKXLargeImageList = "image_data_list";
