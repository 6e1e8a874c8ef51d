/*
 * Builds the form bodies of the cloud-favourite requests as text and packs them for the wire. The
 * delete, upload and download builders append their own part to the same credentials head.
 * compressFavoriteBody takes the finished text, encodes it as GB 18030 and deflates it into a zlib
 * stream.
 */
#include "account/favorites/favorite_cloud_requests.hpp"

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/text_encoding.hpp"

namespace {

std::string idText(const platform::Value& id) {
  // The id's integer value, as "%u".
  return std::to_string(static_cast<uint32_t>(id.asInt()));
}

}  // namespace

std::string favoriteCloudBodyHead(const FavoriteCloudCredentials& credentials) {
  return "uin=" + std::to_string(credentials.uin) + "&skey=" + credentials.hexST + "&user_id=" + credentials.userID +
         "&session_id=" + credentials.sessionID;
}

std::string escapeFavoriteName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // A raw "&" would end the form field, and a form decoder reads "+" as a space.
    if (name[i] == '&') {
      out += "%26";
    } else if (name[i] == '+') {
      // The yen sign is two bytes in UTF-8, C2 A5, so two bytes are compared and the extra ++i
      // steps over the second. On the last byte substr yields one byte, which cannot match.
      out += "%2B";
    } else if (name.substr(i, 2) == "\u00A5") {
      out += "%A3%A4";
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string favoriteDeleteText(const FavoriteCloudCredentials& credentials, const std::vector<platform::Value>& ids) {
  std::string text = favoriteCloudBodyHead(credentials) + "&reqs=";
  for (const auto& id : ids) text += "{action=del&cmd_no=fav&id=" + idText(id) + "}";
  return text;
}

std::string favoriteUploadText(const FavoriteCloudCredentials& credentials,
                               const std::vector<std::shared_ptr<JsonPOIInfo>>& places) {
  std::string text = favoriteCloudBodyHead(credentials) + "&reqs=";
  for (const auto& place : places) {
    text += "{action=add&cmd_no=fav&data_type=1&fav_type=1&name=" + escapeFavoriteName(place->name()) +
            "&content=" + place->jsonString().value_or("{}") + "}";
  }
  return text;
}

std::string favoriteGetText(const FavoriteCloudCredentials& credentials, const std::vector<platform::Value>& ids) {
  std::string text = favoriteCloudBodyHead(credentials) + "&ids=";
  // Ids 7, 8 and 9 give "7,8,9".
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + idText(ids[i]);
  return text;
}

std::optional<platform::Data> compressFavoriteBody(std::string_view text) {
  auto bytes = platform::encodeText(text, platform::TextEncoding::GB18030);
  if (!bytes.ok()) return std::nullopt;
  return deflateAll(*bytes, ZlibFormat::Zlib);
}
