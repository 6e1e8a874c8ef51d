/*
 * Turns a return URL into a KXApiMessage and, for the other direction, encodes texts and bytes for
 * a share. A URL goes first to the web share page's kit, then through the decoder, whose host
 * chooses between a request and a response. A view request is rebuilt by getObjectByUrl from two
 * sources: short Base64 texts in the query and large bytes in the datastore.
 * setPasteBoardPrevImageData writes preview and file bytes under the same keys that getObjectByUrl
 * reads. A URL that is not understood gives null.
 */
#include "share/sdk/kx/kx_api_message_and_url_converter.hpp"

#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"
#include "share/sdk/kx/kx_web_view_kit.hpp"

namespace {

// A missing key and a text that fails to decode both give "", so callers cannot tell the two
// apart.
std::string decoded(const KXApiURLDecoder& decoder, const char* key) {
  auto found = decoder.queryItem.find(key);
  if (found == decoder.queryItem.end()) return {};
  return KXOpenApiUtility::UTF8StringWithBase64String(found->second).value_or("");
}

// A missing dictionary, a missing part and a part of another type all become nullopt, which leaves
// the object's field unset.
std::optional<platform::Data> largeData(const std::optional<platform::Value>& large, const char* key) {
  if (!large || !(*large)[key].isData()) return std::nullopt;
  return (*large)[key].asData();
}

}  // namespace

std::shared_ptr<KXApiMessage> KXApiMessageAndUrlConverter::messageWithUrlNoClipboard(const std::string& url) {
  if (KXWebViewKit::canHanleOpenUrlFromSafari(url)) return KXWebViewKit::messageWithSafariUrl(url);
  auto decoder = KXApiURLDecoder::decoderWithUrl(url);
  // The query must not be empty even for "/pick", whose items are not read further on.
  if (!decoder || decoder->host.empty() || decoder->queryItem.empty()) return nullptr;
  if (decoder->host == "request_from_kx") return messageWithRequestFromKX(*decoder);
  if (decoder->host == "response_from_kx") return messageWithResponseFromKX(*decoder);
  return nullptr;
}

// Here the URL is just a signal: the message itself comes from the datastore. The value must be
// exactly "true"; "1" or "TRUE" gives null.
std::shared_ptr<KXApiMessage> KXApiMessageAndUrlConverter::messageWithUrlUsedClipboard(const std::string& url) {
  if (KXWebViewKit::canHanleOpenUrlFromSafari(url)) return KXWebViewKit::messageWithSafariUrl(url);
  auto decoder = KXApiURLDecoder::decoderWithUrl(url);
  if (!decoder) return nullptr;
  auto found = decoder->queryItem.find("NeedToGetData");
  if (found == decoder->queryItem.end() || found->second != "true") return nullptr;
  return KXApiDatastore::instance().getApiMessage();
}

std::shared_ptr<KXApiMessage> KXApiMessageAndUrlConverter::messageWithRequestFromKX(const KXApiURLDecoder& decoder) {
  if (decoder.path == "/pick") return KXApiMessage::messageWithObject(nullptr, 3);
  // The object may be null, for example when "file_type" is missing; the type 1 message is still
  // returned, so receivers must test its object.
  if (decoder.path == "/view") return KXApiMessage::messageWithObject(getObjectByUrl(decoder), 1);
  return nullptr;
}

// The error code is taken as it stands, while the two longer texts are Base64. Items that are
// missing leave their optional unset, and a type 6 message is returned even if none is there. A
// query with just error=5 gives error "5" and no description.
std::shared_ptr<KXApiMessage> KXApiMessageAndUrlConverter::messageWithResponseFromKX(const KXApiURLDecoder& decoder) {
  auto result = std::make_shared<KXApiResultObject>();
  if (auto found = decoder.queryItem.find("error"); found != decoder.queryItem.end()) result->error = found->second;
  if (auto found = decoder.queryItem.find("error_description"); found != decoder.queryItem.end()) {
    result->errorDescription = KXOpenApiUtility::UTF8StringWithBase64String(found->second);
  }
  if (auto found = decoder.queryItem.find("error_extend_info"); found != decoder.queryItem.end()) {
    result->extendInfo = KXOpenApiUtility::UTF8StringWithBase64String(found->second);
  }
  return KXApiMessage::messageWithObject(result, 6);
}

std::shared_ptr<KXApiObject> KXApiMessageAndUrlConverter::getObjectByUrl(const KXApiURLDecoder& decoder) {
  auto type = decoder.queryItem.find("file_type");
  if (type == decoder.queryItem.end()) return nullptr;
  const std::string& kind = type->second;
  const std::string title = decoded(decoder, "title");
  const std::string description = decoded(decoder, "description");
  const std::string url = decoded(decoder, "url");
  // Read once for whichever kind follows, after "file_type" is known to be present.
  const auto large = KXApiDatastore::instance().getApiLargeData();
  if (kind == "text") {
    auto text = KXApiTextObject::objectWithText(decoded(decoder, "file_data"));
    text->title = title;
    text->description = description;
    return text;
  }
  if (kind == "img" || kind == "image" || kind == "file") {
    // Pictures and files are filled alike; the class alone tells them apart later, since
    // KXApiImageObject adds no fields.
    std::shared_ptr<KXApiExtendObject> object =
        kind == "file" ? std::make_shared<KXApiExtendObject>() : std::make_shared<KXApiImageObject>();
    object->data = largeData(large, kKXLargeFile);
    object->previewImageData = largeData(large, kKXLargePreview);
    object->title = title;
    object->description = description;
    return object;
  }
  if (kind == "audio") return KXApiAudioObject::objectWithURL(url, title, description, largeData(large, kKXLargePreview));
  if (kind == "video") return KXApiVideoObject::objectWithURL(url, title, description, largeData(large, kKXLargePreview));
  if (kind == "news") return KXApiNewsObject::objectWithURL(url, title, description, largeData(large, kKXLargePreview));
  // The trailing 0 marks a plain URL; the three factories above set 1, 2 and 3 themselves.
  if (kind == "url") return KXApiURLObject::objectWithURL(url, title, description, largeData(large, kKXLargePreview), 0);
  if (kind == "common") return large ? KXApiCommonContentObject::objectWithDictionary(*large) : nullptr;
  return nullptr;
}

// An absent image list leaves its key out, while a present but empty one is stored as an empty
// array. With no parts at all an empty dictionary is still handed to the datastore.
int KXApiMessageAndUrlConverter::setPasteBoardPrevImageData(
    const std::optional<platform::Data>& preview, const std::optional<platform::Data>& fileData,
    const std::optional<std::vector<platform::Data>>& imageDataArray) {
  platform::Value large = platform::Value::dictionary();
  if (preview) large.set(kKXLargePreview, *preview);
  if (fileData) large.set(kKXLargeFile, *fileData);
  if (imageDataArray) {
    platform::Value list = platform::Value::array();
    for (const auto& bytes : *imageDataArray) list.push(bytes);
    large.set(kKXLargeImageList, std::move(list));
  }
  return KXApiDatastore::instance().setApiLargeData(large);
}

void KXApiMessageAndUrlConverter::setString(const std::optional<std::string>& text, const std::optional<std::string>& key,
                                            QueryItem& queryItem) {
  // A missing text or key leaves the query untouched; otherwise an earlier value under the same
  // key is replaced.
  if (!text || !key) return;
  if (auto encoded = KXOpenApiUtility::base64EncodedStringWithUTF8String(text)) queryItem[*key] = *encoded;
}

void KXApiMessageAndUrlConverter::setTitle(const std::optional<std::string>& title,
                                           const std::optional<std::string>& description,
                                           const std::optional<std::string>& appName, QueryItem& queryItem) {
  setString(title, std::string("title"), queryItem);
  setString(description, std::string("description"), queryItem);
  setString(appName, std::string("thirdAppDisplayName"), queryItem);
}

void KXApiMessageAndUrlConverter::setPreviewImageData(const std::optional<platform::Data>& preview, QueryItem& queryItem) {
  // This query key has a capital D, unlike kKXLargePreview, which is all lower case; the two are
  // not interchangeable.
  if (preview) queryItem["previewimageData"] = KXOpenApiUtility::base64EncodedStringWithData(*preview);
}
