#pragma once
// Turns a return URL of the messenger (or of the web share page) into a message, and keeps the
// large parts of a share on the large-data pasteboard. The native URL writers are empty: the
// outgoing share URL is built by the open platform's script. Main thread.
#include <map>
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

  // The query items of a share URL, each the Base64 of its UTF-8 text (or of its bytes), each put
  // only when present: "title", "description", "thirdAppDisplayName", "previewimageData".
  using QueryItem = std::map<std::string, std::string>;
  static void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                       const std::optional<std::string>& appName, QueryItem& queryItem);
  static void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                       QueryItem& queryItem) {
    setTitle(title, description, std::nullopt, queryItem);
  }
  static void setPreviewImageData(const std::optional<platform::Data>& preview, QueryItem& queryItem);
  static void setString(const std::optional<std::string>& text, const std::optional<std::string>& key, QueryItem& queryItem);
  // A URL's absolute text.
  static void setURL(const std::optional<std::string>& url, const std::optional<std::string>& key, QueryItem& queryItem) {
    setString(url, key, queryItem);
  }
};

// Large-data dictionary keys.
inline constexpr const char* kKXLargePreview = "previewimagedata";
inline constexpr const char* kKXLargeFile = "file_data";
inline constexpr const char* kKXLargeImageList = "image_data_list";
