/*
 * Answers open platform calls by checking the caller's session and then reading or changing an
 * in-memory Space kept for each open id. answerGet and answerPost turn the query or body into an
 * OpenApiForm, split off transfers, reports and sign-in, and hand the rest to answerCall. There
 * the path is looked up in kApis, the HTTP method and the session are checked, and only then is
 * mutex_ taken and the branch for the path run. The mutex guards spaces_ and reports_; cloud
 * storage calls leave before it is locked. A client signs in first, because later calls must send
 * the token and open id it gets.
 */
#include "service/open_api_service.hpp"

#include <algorithm>

#include "platform/foundation/json.hpp"
#include "platform/foundation/text.hpp"
#include "platform/security/digest.hpp"

namespace {

constexpr std::string_view kSignInPrefix = "oauth2.0/";
constexpr std::string_view kStoragePrefix = "sabrin/";
constexpr std::string_view kPolicyPath = "kxconnectopen/openapi/policy_conf";
constexpr std::string_view kReportPath = "report/report";

// A value that cannot be written as JSON becomes "{}", so the client still gets a parsable body.
ServiceAnswer json(const platform::Value& value) {
  const std::string text = platform::writeJSON(value).valueOr(std::string("{}"));
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.begin(), text.end()));
}

// Failures travel inside an ok answer: the client learns of them from "ret", not from the HTTP
// status.
ServiceAnswer fail(int ret, std::string_view message) {
  return json(platform::Value::dictionary({{"ret", ret}, {"msg", std::string(message)}}));
}

// The entries are set after "ret" and "msg", so an entry with one of those keys would replace the
// default.
platform::Value ok(std::initializer_list<std::pair<std::string, platform::Value>> entries = {}) {
  platform::Value value = platform::Value::dictionary({{"ret", 0}, {"msg", ""}});
  for (const auto& [key, entry] : entries) value.set(key, entry);
  return value;
}

// Lowercase hex, high half of the byte first: 0x5e becomes "5e".
std::string md5Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : platform::md5Digest(bytes)) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The fallback applies only when the field is absent. A field sent empty is returned empty, so
// callers that need text still have to check for it.
std::string fieldOr(const OpenApiForm& form, std::string_view name, std::string fallback = {}) {
  const std::string* value = form.field(name);
  return value ? *value : fallback;
}

// The APIs, each with the method it is called with.
struct Api {
  // The path as it stands without the "oauth2.0/" prefix; answerCall strips that before looking
  // here.
  std::string_view path;
  // True when the API must be posted, false when it must be fetched with GET; answerCall refuses
  // the other method.
  bool post;
};
// A new API needs a row here as well as a branch in answerCall. Without the row the path is not
// found; without the branch the call falls through to the final not-found answer. "me" and "token"
// have no row because they are handled before the lookup.
constexpr Api kApis[] = {
    {"user/get_user_info", false},   {"user/get_vip_info", false},    {"user/get_vip_rich_info", false},
    {"user/set_user_face", true},    {"user/get_user_face", false},   {"photo/list_album", false},
    {"photo/add_album", true},       {"photo/upload_pic", true},      {"photo/list_photo", false},
    {"share/add_share", true},       {"blog/add_one_blog", true},     {"relation/check_page_fans", false},
    {"t/add_t", true},               {"t/add_pic_t", true},           {"t/list_t", false},
    {"t/get_intimate_friends", false}, {"friends/get_at_list", false}, {"pub/jscall", true},
    {"share/send_story", true},      {"app/invitation", true},        {"app/challenge", true},
    {"app/gift_request", true},      {"app/list_sent", false},
};

// The pointer goes into the static table, so it stays valid for the life of the program. The
// comparison is exact, with no prefix matching.
const Api* findApi(std::string_view path) {
  for (const auto& api : kApis) {
    if (api.path == path) return &api;
  }
  return nullptr;
}

platform::Value defaultPolicy() {
  return platform::Value::dictionary({
      {"Common_ta_enable", 1},
      {"Common_frequency", 24},
      {"Common_SSO", 1},
      {"Common_SSO_MarfoVersion", "3.5.0"},
      {"Common_SSO_MarfoSchema", "newmarfosdk"},
  });
}

// Blank parts are dropped: "a, ,b" gives "a" and "b", and an empty text gives no receivers.
std::vector<std::string> splitReceivers(const std::string& text) {
  std::vector<std::string> receivers;
  size_t start = 0;
  // The bound includes text.size() so that a trailing comma still gets a last, empty part: for
  // "a," the second round starts at 2, which substr accepts, and the part is skipped.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    // Without a further comma the count wraps to a huge number, which substr cuts to the rest of
    // the text.
    const std::string part = platform::trimWhitespace(text.substr(start, comma - start));
    if (!part.empty()) receivers.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return receivers;
}

}  // namespace

// A policy that is no dictionary, such as an empty value, gives way to the default one. answerCall
// walks policy_ as a dictionary, so this choice has to be made here.
OpenApiService::OpenApiService(loginservice::LoginAccounts accounts, std::string transferHost, platform::Value policy)
    : accounts_(std::move(accounts)),
      storage_(std::move(transferHost)),
      policy_(policy.isDictionary() ? std::move(policy) : defaultPolicy()) {}

// Whatever starts with the sign-in or storage prefix is claimed, even if no API has that name;
// answerCall or the storage then gives the refusal.
bool OpenApiService::handlesPath(const std::string& path) {
  return path.starts_with(kSignInPrefix) || path.starts_with(kStoragePrefix) || path == kPolicyPath ||
         path == kReportPath || CloudStorageService::handlesTransferPath(path) || findApi(path) != nullptr;
}

bool OpenApiService::acceptsUploads(std::string_view path) {
  // The view is a local copy, so cutting the prefix does not touch the caller's path. It lets
  // "oauth2.0/photo/upload_pic" have the same allowance as "photo/upload_pic".
  if (path.starts_with(kSignInPrefix)) path.remove_prefix(kSignInPrefix.size());
  return path == "ftn_handler" || path.starts_with(kStoragePrefix) || path == "user/set_user_face" ||
         path == "photo/upload_pic" || path == "t/add_pic_t";
}

// The key must be built as answerReport builds it. The newline keeps the pairs "ab", "c" and "a",
// "bc" apart. A pair that was never reported counts 0, and asking creates no entry.
int64_t OpenApiService::reportCount(const std::string& appid, const std::string& action) const {
  std::lock_guard lock(mutex_);
  const auto it = reports_.find(appid + "\n" + action);
  return it == reports_.end() ? 0 : it->second;
}

// Reports are counted only here; one that is posted reaches answerCall and is not found. The token
// path is the reverse: with GET it gets no sign-in and ends as not found.
ServiceAnswer OpenApiService::answerGet(const ServiceRequest& request, int64_t now) {
  if (CloudStorageService::handlesTransferPath(request.path)) return ServiceAnswer::badRequest("transfers are posted");
  const auto form = OpenApiForm::fromQuery(request.query);
  if (request.path == kReportPath) return answerReport(*form);
  return answerCall(request.path, *form, false, now);
}

ServiceAnswer OpenApiService::answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body, int64_t now) {
  // Transfers go to the storage with their raw body, before any attempt to read it as a form.
  if (CloudStorageService::handlesTransferPath(request.path)) return storage_.answerTransfer(request.path, body);
  auto form = OpenApiForm::fromBody(body);
  if (!form) return fail(100001, "the body is no form");
  // Parameters may also stand in the query.
  for (const auto& [key, value] : request.query) form->fields.emplace(key, value);
  if (request.path == "oauth2.0/token") return signIn(*form, now);
  return answerCall(request.path, *form, true, now);
}

ServiceAnswer OpenApiService::signIn(const OpenApiForm& form, int64_t now) {
  // "uin" is used only when "name" is absent; a "name" sent empty does not fall back to it.
  const std::string name = fieldOr(form, "name", fieldOr(form, "uin"));
  const auto session = accounts_.signIn(name, fieldOr(form, "password"), fieldOr(form, "client_id"), now);
  if (!session) {
    // Sign-in failures use "error" and "error_description" instead of "ret" and "msg", as the "me"
    // call does.
    return json(platform::Value::dictionary({{"error", 100013}, {"error_description", "unknown account or wrong password"}}));
  }
  return json(platform::Value::dictionary({{"access_token", session->token},
                                           {"openid", session->openid},
                                           {"expires_in", OpenApiAccounts::kTokenSeconds}}));
}

// Takes no session, so the lengths and the number of counters are bounded here: 32 bytes for each
// part and kMaximumReportKeys pairs.
ServiceAnswer OpenApiService::answerReport(const OpenApiForm& form) {
  const std::string* appid = form.field("strValue");
  const std::string* action = form.field("nValue");
  if (!appid || !action || appid->empty() || action->empty() || appid->size() > 32 || action->size() > 32) {
    return fail(100001, "strValue and nValue are needed");
  }
  std::lock_guard lock(mutex_);
  const std::string key = *appid + "\n" + *action;
  auto it = reports_.find(key);
  if (it == reports_.end()) {
    // The limit stops new pairs only; counters that already exist go on counting when the map is
    // full.
    if (reports_.size() >= kMaximumReportKeys) return fail(100003, "too many counters");
    it = reports_.emplace(key, 0).first;
  }
  // Counted before it is answered, so the first report of a pair gives 1.
  return json(ok({{"count", ++it->second}}));
}

// Call with mutex_ held and keep it while using the pointer. Map nodes do not move when others are
// added, so the address stays good. The space is created on first use, even by a call that only
// lists, and null means that kMaximumSpaces accounts already have one.
OpenApiService::Space* OpenApiService::spaceFor(const std::string& openid) {
  auto it = spaces_.find(openid);
  if (it != spaces_.end()) return &it->second;
  if (spaces_.size() >= kMaximumSpaces) return nullptr;
  return &spaces_[openid];
}

// The open id is looked up under the session's own app id, and the caller is no friend of
// themselves. It takes no lock, so answerCall can use it while holding mutex_.
bool OpenApiService::isFriend(const OpenApiAccounts::Session& session, const std::string& openid) const {
  const auto* account = accounts_.byOpenid(session.appid, openid);
  return account && account->uin != session.uin;
}

// An empty match accepts everybody; otherwise the text has to occur in the nick or the account
// name, with case mattering. The list ends at limit entries in the order of the accounts. Open ids
// are computed for the session's app, so they can be sent back as receivers in that app's calls.
platform::Value OpenApiService::friendsOf(const OpenApiAccounts::Session& session, const std::string& match,
                                          size_t limit) const {
  // Everybody else on the login server is a friend.
  platform::Value list = platform::Value::array();
  for (const auto& account : accounts_.accounts().all()) {
    if (account.uin == session.uin || list.size() >= limit) continue;
    const std::string nick = account.nick.empty() ? account.name : account.nick;
    if (!match.empty() && nick.find(match) == std::string::npos && account.name.find(match) == std::string::npos) continue;
    list.push(platform::Value::dictionary(
        {{"nick", nick}, {"name", account.name}, {"openid", OpenApiAccounts::openidFor(session.appid, account.uin)}}));
  }
  return list;
}

// The order of the steps matters: the policy and "me" are answered before the full session check,
// since the first needs no token and the second needs nothing else. The API and its method are
// checked next, so an unknown path is not found whether or not the caller is signed in.
ServiceAnswer OpenApiService::answerCall(const std::string& fullPath, const OpenApiForm& form, bool post, int64_t now) {
  if (fullPath == kPolicyPath) {
    platform::Value answer = ok();
    // Policy entries are laid over the success answer and stand beside "ret" and "msg", not in a
    // nested object.
    for (const auto& [key, value] : policy_.asDictionary()) answer.set(key, value);
    return json(answer);
  }
  std::string path = fullPath;
  // After this "oauth2.0/user/get_user_info" and "user/get_user_info" take the same branch.
  if (path.starts_with(kSignInPrefix)) path = path.substr(kSignInPrefix.size());
  if (path == "me") {
    const auto session = accounts_.verifyToken(fieldOr(form, "access_token"), now);
    if (!session) return json(platform::Value::dictionary({{"error", 100014}, {"error_description", "token is invalid"}}));
    return json(platform::Value::dictionary({{"client_id", session->appid}, {"openid", session->openid}}));
  }
  const bool storage = path.starts_with(kStoragePrefix);
  const Api* api = storage ? nullptr : findApi(path);
  if (!storage && !api) return ServiceAnswer::notFound("no open API here");
  if (api && api->post != post) return fail(100001, api->post ? "this API is posted" : "this API is no post");
  // Token, app id and open id are verified together; a missing one is passed on as an empty
  // string.
  const auto session =
      accounts_.verify(fieldOr(form, "access_token"), fieldOr(form, "oauth_consumer_key"), fieldOr(form, "openid"), now);
  if (!session) return fail(100014, "sign in again");
  // The storage gets the path without its prefix and the open id from the verified session. It is
  // called before mutex_ is locked, so transfers of files do not hold up the other APIs.
  if (storage) return storage_.answerApi(path.substr(kStoragePrefix.size()), form, session->openid, now);
  const auto* account = accounts_.account(session->uin);
  if (!account) return fail(100014, "sign in again");

  // Held until the method returns, because space and the lambdas below work on shared data. The
  // mutex is not recursive, so nothing called from here on may lock it again, as reportCount and
  // answerReport do.
  std::lock_guard lock(mutex_);
  Space* space = spaceFor(session->openid);
  if (!space) return fail(100003, "too many accounts");
  // One counter serves albums, photos and published items, so an id is unique within the account
  // across those kinds.
  auto nextId = [space] { return std::to_string(space->nextId++); };
  // Only tests whether the picture fits; the caller adds its size to space->bytes. An empty file
  // is refused. With 4 MiB for a picture and 32 MiB for a space, eight pictures of full size fill
  // an account.
  auto keepPicture = [space](const OpenApiForm::File& file) -> bool {
    return !file.bytes.empty() && file.bytes.size() <= kMaximumFileBytes &&
           space->bytes + file.bytes.size() <= kMaximumSpaceBytes;
  };
  // Shared end of the publishing calls. The limit is tested before an id is drawn, so a refused
  // item uses up no number. The id is answered both at the top and inside "data".
  auto record = [&](std::vector<platform::Value>& list, platform::Value item) -> ServiceAnswer {
    if (list.size() >= kMaximumItems) return fail(100003, "too many items");
    const std::string id = nextId();
    item.set("id", id);
    item.set("time", now);
    list.push_back(std::move(item));
    return json(ok({{"id", id}, {"data", platform::Value::dictionary({{"id", id}, {"time", now}})}}));
  };

  if (path == "user/get_user_info") {
    return json(ok({{"nickname", account->nick.empty() ? account->name : account->nick},
                    {"gender", account->gender == 1 ? "男" : "女"},
                    {"face", int64_t(account->face)},
                    {"has_face", space->face.empty() ? 0 : 1}}));
  }
  if (path == "user/get_vip_info" || path == "user/get_vip_rich_info") {
    // VIP status is derived from the account: employees have level 1, others 0. The paid months
    // come from the age, so 30 gives 6.
    const int vip = account->employee ? 1 : 0;
    platform::Value answer = ok({{"is_vip", vip}, {"vip_level", vip}, {"is_year_vip", 0}});
    if (path == "user/get_vip_rich_info") answer.set("pay_months", int64_t(account->age % 12));
    return json(answer);
  }
  if (path == "user/set_user_face") {
    const auto* picture = form.file("picture");
    if (!picture) return fail(100001, "picture is needed");
    // A picture no larger than the present face passes even when the space is full, since
    // replacing it cannot raise the total. A larger one must fit beside the old face, which is
    // still counted at this point.
    if (!keepPicture(*picture) && picture->bytes.size() > space->face.size()) return fail(100003, "picture too large");
    // The old face is already part of the total, so taking it off first cannot go below zero. This
    // has to run before space->face is overwritten.
    space->bytes = space->bytes - space->face.size() + picture->bytes.size();
    space->face = picture->bytes;
    space->faceName = picture->fileName;
    return json(ok({{"size", int64_t(picture->bytes.size())}, {"md5", md5Hex(picture->bytes)}, {"filename", picture->fileName}}));
  }
  if (path == "user/get_user_face") {
    if (space->face.empty()) return fail(100002, "no head picture");
    return ServiceAnswer::ok("image/jpeg", space->face);
  }
  if (path == "photo/list_album") {
    platform::Value albums = platform::Value::array();
    for (const auto& album : space->albums) {
      albums.push(platform::Value::dictionary({{"albumid", album.albumid}, {"name", album.name}, {"desc", album.desc},
                                               {"priv", album.priv}, {"picnum", int64_t(album.photos.size())},
                                               {"createtime", album.time}}));
    }
    return json(ok({{"albumnum", int64_t(albums.size())}, {"album", albums}}));
  }
  if (path == "photo/add_album") {
    const std::string name = platform::trimWhitespaceAndNewlines(fieldOr(form, "albumname"));
    // The name is measured in UTF-16 units after trimming, so one made of blanks counts as
    // missing.
    if (name.empty() || platform::utf16Length(name) > 100) return fail(100001, "albumname is needed");
    if (space->albums.size() >= 50) return fail(100003, "too many albums");
    Album album{nextId(), name, fieldOr(form, "albumdesc"), fieldOr(form, "priv", "1"), now, {}};
    space->albums.push_back(album);
    return json(ok({{"albumid", album.albumid}, {"name", album.name}, {"priv", album.priv}}));
  }
  if (path == "photo/upload_pic") {
    const auto* picture = form.file("picture");
    if (!picture) return fail(100001, "picture is needed");
    if (!keepPicture(*picture)) return fail(100003, "picture too large");
    const std::string albumid = fieldOr(form, "albumid");
    Album* album = nullptr;
    for (auto& candidate : space->albums) {
      // Without an albumid the first album is taken; with one, only an exact match will do.
      if (albumid.empty() || candidate.albumid == albumid) {
        album = &candidate;
        break;
      }
    }
    if (!album && !albumid.empty()) return fail(100002, "no such album");
    if (!album) {
      // Reached only when the account has no album and named none. In a new space this album gets
      // id "1" and the photo below "2". The pointer is taken after the push, once the element has
      // its place.
      space->albums.push_back(Album{nextId(), "默认相册", "", "1", now, {}});
      album = &space->albums.back();
    }
    if (album->photos.size() >= kMaximumItems) return fail(100003, "album full");
    // The file name serves as title only if no "title" was sent.
    Photo photo{nextId(), fieldOr(form, "title", picture->fileName), fieldOr(form, "photodesc"), picture->bytes, now};
    // Charged only after the last check has passed, so a refused upload leaves the total as it
    // was.
    space->bytes += photo.bytes.size();
    album->photos.push_back(photo);
    return json(ok({{"albumid", album->albumid}, {"lloc", photo.lloc}, {"size", int64_t(photo.bytes.size())},
                    {"md5", md5Hex(photo.bytes)}}));
  }
  if (path == "photo/list_photo") {
    const std::string albumid = fieldOr(form, "albumid");
    for (const auto& album : space->albums) {
      // Unlike the upload there is no default album: a missing albumid matches nothing, as the ids
      // handed out are never empty.
      if (album.albumid != albumid) continue;
      platform::Value photos = platform::Value::array();
      for (const auto& photo : album.photos) {
        photos.push(platform::Value::dictionary({{"lloc", photo.lloc}, {"name", photo.name}, {"desc", photo.desc},
                                                 {"size", int64_t(photo.bytes.size())}, {"md5", md5Hex(photo.bytes)},
                                                 {"uploaded_time", photo.time}}));
      }
      return json(ok({{"total", int64_t(photos.size())}, {"photos", photos}}));
    }
    return fail(100002, "no such album");
  }
  if (path == "share/add_share") {
    const std::string title = fieldOr(form, "title");
    const std::string url = fieldOr(form, "url");
    if (title.empty() || url.empty()) return fail(100001, "title and url are needed");
    platform::Value item = platform::Value::dictionary();
    // Only these keys are kept, and one that was not sent is left out instead of stored empty.
    for (const char* key : {"title", "url", "comment", "summary", "images", "type", "playurl", "site", "fromurl", "nswb"}) {
      if (form.field(key)) item.set(key, *form.field(key));
    }
    return record(space->shares, std::move(item));
  }
  if (path == "blog/add_one_blog") {
    const std::string title = fieldOr(form, "title");
    const std::string content = fieldOr(form, "content");
    if (title.empty() || content.empty()) return fail(100001, "title and content are needed");
    return record(space->blogs, platform::Value::dictionary({{"title", title}, {"content", content}}));
  }
  if (path == "relation/check_page_fans") {
    const std::string page = fieldOr(form, "page_id");
    if (page.empty()) return fail(100001, "page_id is needed");
    // The page id is read as an open id: the caller is a fan of a page if it belongs to another
    // account on this server.
    return json(ok({{"isfans", isFriend(*session, page) ? 1 : 0}}));
  }
  if (path == "t/add_t" || path == "t/add_pic_t") {
    const std::string content = fieldOr(form, "content");
    // Counted in UTF-16 units, so a character outside the basic plane, such as many emoji, takes
    // two of the 140.
    if (content.empty() || platform::utf16Length(content) > 140) return fail(100001, "content of 1 to 140 characters");
    platform::Value item = platform::Value::dictionary({{"content", content}});
    for (const char* key : {"clientip", "longitude", "latitude", "compatibleflag"}) {
      if (form.field(key)) item.set(key, *form.field(key));
    }
    if (path == "t/add_pic_t") {
      const auto* picture = form.file("pic");
      if (!picture) return fail(100001, "pic is needed");
      if (!keepPicture(*picture)) return fail(100003, "picture too large");
      space->bytes += picture->bytes.size();
      item.set("pic_size", int64_t(picture->bytes.size()));
      item.set("pic_md5", md5Hex(picture->bytes));
    }
    return record(space->posts, std::move(item));
  }
  if (path == "t/list_t") {
    platform::Value list = platform::Value::array();
    for (const auto& post : space->posts) list.push(post);
    return json(ok({{"data", platform::Value::dictionary({{"info", list}})}}));
  }
  if (path == "t/get_intimate_friends" || path == "friends/get_at_list") {
    // A missing reqnum means 10. When no number from 1 to 100 can be read, -1 marks the error,
    // which no valid value can equal.
    const int64_t limit = parseDecimal(fieldOr(form, "reqnum", "10"), 1, 100).value_or(-1);
    if (limit < 0) return fail(100001, "reqnum is 1 to 100");
    return json(ok({{"data", platform::Value::dictionary({{"info", friendsOf(*session, fieldOr(form, "match"), size_t(limit))}})}}));
  }
  if (path == "pub/jscall") {
    platform::Value echoed = platform::Value::dictionary();
    for (const auto& [key, value] : form.fields) {
      // Session and SDK parameters are left out, so the echo holds only what the page itself
      // passed and does not repeat the token.
      if (key == "access_token" || key == "openid" || key == "oauth_consumer_key" || key == "format" ||
          key.starts_with("status_") || key == "sdkv" || key == "sdkp") {
        continue;
      }
      echoed.set(key, value);
    }
    return json(ok({{"data", echoed}}));
  }
  if (path == "share/send_story" || path == "app/invitation" || path == "app/challenge" || path == "app/gift_request") {
    const auto receivers = splitReceivers(fieldOr(form, "receiver"));
    // One unknown receiver refuses the whole call before anything is stored. An empty list passes
    // here; only app/challenge insists on a receiver.
    for (const auto& receiver : receivers) {
      if (!isFriend(*session, receiver)) return fail(100001, "a receiver is no friend");
    }
    // The four kinds share space->sent, and "iface" tells them apart when app/list_sent returns
    // them.
    platform::Value item = platform::Value::dictionary({{"iface", path}});
    if (path == "share/send_story") {
      // Trimmed only for the check; the stored title is the one that was sent.
      const std::string title = platform::trimWhitespaceAndNewlines(fieldOr(form, "title"));
      if (title.empty()) return fail(100001, "title is needed");
      for (const char* key : {"title", "summary", "description", "pics", "act", "shareurl", "source"}) {
        if (form.field(key)) item.set(key, *form.field(key));
      }
    } else if (path == "app/challenge") {
      const std::string type = fieldOr(form, "type");
      if (receivers.empty() || (type != "pk" && type != "brag")) return fail(100001, "a receiver and type pk or brag");
      for (const char* key : {"type", "img", "msg", "source"}) {
        if (form.field(key)) item.set(key, *form.field(key));
      }
    } else if (path == "app/gift_request") {
      const std::string type = fieldOr(form, "type");
      if (type != "request" && type != "freegift") return fail(100001, "type request or freegift");
      for (const char* key : {"type", "title", "img", "msg", "source", "exclude", "specified", "only"}) {
        if (form.field(key)) item.set(key, *form.field(key));
      }
    } else {
      for (const char* key : {"desc", "picurl", "source"}) {
        if (form.field(key)) item.set(key, *form.field(key));
      }
    }
    platform::Value to = platform::Value::array();
    for (const auto& receiver : receivers) to.push(receiver);
    item.set("receivers", to);
    return record(space->sent, std::move(item));
  }
  if (path == "app/list_sent") {
    platform::Value list = platform::Value::array();
    for (const auto& item : space->sent) list.push(item);
    return json(ok({{"data", platform::Value::dictionary({{"info", list}})}}));
  }
  // Every path in kApis has a branch above, so only a row added without one gets here.
  return ServiceAnswer::notFound("no open API here");
}
