#pragma once
// The four cloud-favourite requests of the map user server, as the login manager sends them:
// the query tail after "/?s=2" and the form body, GB 18030 text compressed as a zlib stream.
// The body starts "uin=N&skey=<ST hex>&user_id=…&session_id=…"; then
//   id list      nothing
//   delete       "&reqs=" + "{action=del&cmd_no=fav&id=N}" per id
//   upload       "&reqs=" + "{action=add&cmd_no=fav&data_type=1&fav_type=1&name=…&content=…}" per
//                place ("&" "+" and the yen sign of the name escaped; the content's JSON with
//                every "&" written "\u0026")
//   download     "&ids=" + the ids joined by ","
// Any thread (plain functions).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

struct FavoriteCloudCredentials {
  uint64_t uin = 0;
  std::string hexST;
  std::string userID;
  std::string sessionID;
};

inline constexpr const char* kFavoriteIdListQuery = "&upfm=1&fm=1&action=get&qt=favdown";
inline constexpr const char* kFavoriteUpdateQuery = "&upfm=1&fm=1&action=update&cmd_no=upfavbatch";
inline constexpr const char* kFavoriteGetQuery = "&upfm=1&fm=1&action=get&qt=favbatch";

std::string favoriteCloudBodyHead(const FavoriteCloudCredentials& credentials);
std::string favoriteDeleteText(const FavoriteCloudCredentials& credentials, const std::vector<platform::Value>& ids);
std::string favoriteUploadText(const FavoriteCloudCredentials& credentials,
                               const std::vector<std::shared_ptr<JsonPOIInfo>>& places);
std::string favoriteGetText(const FavoriteCloudCredentials& credentials, const std::vector<platform::Value>& ids);
// "&" → "%26", "+" → "%2B", "¥" → "%A3%A4".
std::string escapeFavoriteName(std::string_view name);
// The text as it goes on the wire; nothing when it cannot be encoded or compressed.
std::optional<platform::Data> compressFavoriteBody(std::string_view text);
