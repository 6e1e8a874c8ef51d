/*
 * Parses compressed favourites requests and applies them to per-account lists held in memory and
 * mirrored to JSON files. parseBody inflates, decodes and splits a body into a Request without
 * touching stored state. answer then takes the mutex, has load fetch the account on first use, and
 * for updates works on a copy that save must write before it replaces the list in memory.
 * encodeAnswer turns the result back into compressed GB 18030 text. load, save and nextStamp take
 * no lock themselves and rely on their caller holding it.
 */
#include "service/favorite_cloud_store.hpp"

#include <chrono>
#include <system_error>

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "service/service_request.hpp"

using platform::Value;

namespace {

// The form fields before the batch part: "uin=…&skey=…&user_id=…&session_id=…".
void readHead(std::string_view head, FavoriteCloudStore::Request& request) {
  while (!head.empty()) {
    const size_t amp = head.find('&');
    const std::string_view field = head.substr(0, amp);
    head = amp == std::string_view::npos ? std::string_view() : head.substr(amp + 1);
    const size_t eq = field.find('=');
    // A field without "=" is skipped and an unknown key ignored; when a key is repeated, the last
    // value wins.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
    // A uin that does not parse becomes 0 instead of failing the request.
    if (key == "uin") request.uin = static_cast<uint64_t>(parseDecimal(value, 0, INT64_MAX).value_or(0));
    if (key == "skey") request.skey = value;
    if (key == "user_id") request.userID = value;
    if (key == "session_id") request.sessionID = value;
  }
}

// The name as the client escapes it: "%26" for "&", "%2B" for "+", "%A3%A4" for the yen sign.
std::string unescapeName(std::string_view text) {
  // A single pass in which other percent sequences stay as they are: "A%26B%20C" becomes
  // "A&B%20C".
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 6) == "%A3%A4") {
      out += "\u00A5";
      i += 6;
    } else if (text.substr(i, 3) == "%26") {
      out += '&';
      i += 3;
    } else if (text.substr(i, 3) == "%2B") {
      out += '+';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The length of the JSON object at the start of `text` (strings and escapes respected); 0 when
// it does not close.
size_t jsonObjectLength(std::string_view text) {
  // Counts braces outside strings only, so {"a":"}"}} gives 9 and leaves the last brace to the
  // caller. The JSON syntax itself is not checked here; readOperations parses the piece
  // afterwards.
  if (text.empty() || text[0] != '{') return 0;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so that an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return i + 1;
  }
  return 0;
}

// Consumes the batch from the front, one request per round, recognising each by its exact opening
// text. The first request that does not fit sets error and refuses the whole batch, so a partly
// read list is never returned.
std::optional<Value> readOperations(std::string_view reqs, std::string& error) {
  Value operations = Value::array();
  while (!reqs.empty()) {
    if (operations.size() >= FavoriteCloudStore::kMaximumRequests) {
      error = "too many requests in one batch";
      return std::nullopt;
    }
    if (reqs.starts_with("{action=del&cmd_no=fav&id=")) {
      reqs.remove_prefix(std::string_view("{action=del&cmd_no=fav&id=").size());
      const size_t end = reqs.find('}');
      // A missing closing brace counts as an invalid id, so end is a real position by the time the
      // prefix is removed below.
      const auto id = end == std::string_view::npos ? std::nullopt : parseDecimal(reqs.substr(0, end), 0, UINT32_MAX);
      if (!id) {
        error = "a deletion without a valid id";
        return std::nullopt;
      }
      operations.push(Value::dictionary({{"action", "del"}, {"id", *id}}));
      reqs.remove_prefix(end + 1);
      continue;
    }
    constexpr std::string_view kAdd = "{action=add&cmd_no=fav&data_type=1&fav_type=1&name=";
    if (!reqs.starts_with(kAdd)) {
      error = "an unknown request in the batch";
      return std::nullopt;
    }
    reqs.remove_prefix(kAdd.size());
    const size_t contentAt = reqs.find("&content=");
    // An escaped name takes up to three characters per byte, so 256 bytes may arrive as 768
    // characters. This bounds the raw text; the unescaped size is checked further down.
    if (contentAt == std::string_view::npos || contentAt > FavoriteCloudStore::kMaximumNameBytes * 3) {
      error = "an addition without content, or with too long a name";
      return std::nullopt;
    }
    std::string name = unescapeName(reqs.substr(0, contentAt));
    reqs.remove_prefix(contentAt + std::string_view("&content=").size());
    // The content holds braces of its own, so the end of the request cannot be found by searching
    // for the next "}".
    const size_t length = jsonObjectLength(reqs);
    // The object must be followed by the brace that closes the request. The size comparison has to
    // stand before reqs[length], which would otherwise read past the end.
    if (length == 0 || length > FavoriteCloudStore::kMaximumContentBytes || reqs.size() <= length ||
        reqs[length] != '}') {
      error = "an addition whose content is no JSON object, or too large";
      return std::nullopt;
    }
    auto content = platform::parseJSON(reqs.substr(0, length));
    if (!content.ok() || !content->isDictionary() || name.size() > FavoriteCloudStore::kMaximumNameBytes) {
      error = "an addition whose content or name cannot be read";
      return std::nullopt;
    }
    operations.push(Value::dictionary({{"action", "add"}, {"name", std::move(name)}, {"content", std::move(*content)}}));
    // The extra one drops the request's own closing brace, leaving the next request at the front.
    reqs.remove_prefix(length + 1);
  }
  return operations;
}

// Compares whole parts only: 120.9 and 120.2 match. Both sides pass through float, so beyond
// 16777216 neighbouring whole numbers can compare equal. If a lacks either coordinate there is no
// match, so an addition without a position becomes a new entry.
bool samePosition(const Value& a, const Value& b) {
  const auto integer = [](const Value& v) { return static_cast<int64_t>(static_cast<float>(v.asDouble())); };
  return !a["pointx"].isNull() && !a["pointy"].isNull() && integer(a["pointx"]) == integer(b["pointx"]) &&
         integer(a["pointy"]) == integer(b["pointy"]);
}

}  // namespace

FavoriteCloudStore::FavoriteCloudStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<FavoriteCloudStore::Request> FavoriteCloudStore::parseBody(Kind kind, const std::vector<uint8_t>& body,
                                                                        std::string& error) {
  // The limit applies to the inflated size, so a small body cannot expand without bound.
  const auto inflated = inflateAll(body, ZlibFormat::Zlib, kMaximumBodyBytes);
  if (!inflated) {
    error = "the body is no zlib stream, or too large";
    return std::nullopt;
  }
  auto text = platform::decodeText(*inflated, platform::TextEncoding::GB18030);
  if (!text.ok()) {
    error = "the body is no GB 18030 text";
    return std::nullopt;
  }
  Request request;
  request.kind = kind;
  std::string_view form = *text;
  std::string_view tail;
  const std::string_view marker = kind == Kind::Update ? "&reqs=" : "&ids=";
  if (kind != Kind::IdList) {
    // The form is cut at the first marker before readHead sees it, because the additions in a
    // batch contain "&" and "=" of their own, which would be taken for head fields.
    const size_t at = form.find(marker);
    if (at == std::string_view::npos) {
      error = "the body has no batch";
      return std::nullopt;
    }
    tail = form.substr(at + marker.size());
    form = form.substr(0, at);
  }
  readHead(form, request);
  if (kind == Kind::Get) {
    while (!tail.empty()) {
      const size_t comma = tail.find(',');
      const auto id = parseDecimal(tail.substr(0, comma), 0, UINT32_MAX);
      if (!id || request.ids.size() >= kMaximumRequests) {
        error = "a bad id list";
        return std::nullopt;
      }
      // Writing the parsed number out again gives plain decimal text, the form in which answer
      // compares it with the stored ids.
      request.ids.push_back(std::to_string(*id));
      tail = comma == std::string_view::npos ? std::string_view() : tail.substr(comma + 1);
    }
  } else if (kind == Kind::Update) {
    auto operations = readOperations(tail, error);
    if (!operations) return std::nullopt;
    request.operations = std::move(*operations);
  }
  return request;
}

// Has no way to report an error: text that cannot be written or encoded is replaced by an empty
// object, and a failed compression gives an empty vector.
std::vector<uint8_t> FavoriteCloudStore::encodeAnswer(const Value& answer) {
  const auto text = platform::writeJSON(answer);
  auto bytes = platform::encodeText(text.ok() ? *text : std::string("{}"), platform::TextEncoding::GB18030, true);
  const platform::Data plain = bytes.ok() ? *bytes : platform::Data{'{', '}'};
  return deflateAll(plain, ZlibFormat::Zlib).value_or(std::vector<uint8_t>{});
}

// Reads the file only on an account's first use; later calls get the entry in accounts_. The
// returned reference stays valid while other accounts are added, as std::map does not move its
// elements. A missing or empty file simply gives an empty account.
FavoriteCloudStore::Account& FavoriteCloudStore::load(const std::string& account) {
  if (auto found = accounts_.find(account); found != accounts_.end()) return found->second;
  Account data;
  const std::filesystem::path file = folder_ / (account + ".json");
  if (auto bytes = platform::readFile(file); bytes.ok() && !bytes->empty()) {
    auto json = platform::parseJSON(*bytes);
    if (json.ok() && (*json)["places"].isArray()) {
      data.places = (*json)["places"];
      data.nextId = (*json)["next_id"].asInt(1);
      data.lastStamp = (*json)["last_stamp"].asInt(0);
    } else {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
      // The unreadable file is moved away because the next save writes to the same name and would
      // replace it.
      std::filesystem::path aside = file;
      aside += ".damaged-" + std::to_string(seconds);
      std::error_code ignored;
      std::filesystem::rename(file, aside, ignored);
    }
  }
  return accounts_.emplace(account, std::move(data)).first->second;
}

// The directory error is not examined, since a folder that could not be created makes the write
// fail, and that result is returned.
bool FavoriteCloudStore::save(const std::string& account, const Account& data) {
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  const Value file = Value::dictionary({{"places", data.places}, {"next_id", data.nextId}, {"last_stamp", data.lastStamp}});
  const auto text = platform::writeJSON(file);
  return text.ok() && platform::writeFileAtomically(folder_ / (account + ".json"), std::string_view(*text)).ok();
}

// Takes the clock unless it has not moved past the last stamp. With a last stamp of 5000, a clock
// of 7000 gives 7000, while a clock set back to 3000 gives 5001.
int64_t FavoriteCloudStore::nextStamp(Account& data, int64_t unixMilliseconds) {
  data.lastStamp = std::max(data.lastStamp + 1, unixMilliseconds);
  return data.lastStamp;
}

Value FavoriteCloudStore::answer(const std::string& account, const Request& request, int64_t unixMilliseconds) {
  std::lock_guard lock(mutex_);
  Account& data = load(account);
  if (request.kind == Kind::IdList) {
    Value list = Value::array();
    for (const Value& place : data.places.asArray()) {
      list.push(Value::dictionary({{"id", place["id"]}, {"last_edit_time", place["last_edit_time"]}}));
    }
    return Value::dictionary({{"error", 0}, {"detail", Value::dictionary({{"fav_list", std::move(list)}})}});
  }
  if (request.kind == Kind::Get) {
    Value list = Value::array();
    // Places come back in the order of the requested ids; an id that is not stored is left out
    // without an error.
    for (const std::string& id : request.ids) {
      for (const Value& place : data.places.asArray()) {
        if (place["id"].asString() == id) list.push(place);
      }
    }
    return Value::dictionary({{"error", 0}, {"detail", Value::dictionary({{"fav_list", std::move(list)}})}});
  }
  // Updates: applied to a copy, which replaces the list only once it is on the disk.
  Account updated = data;
  Value info = Value::array();
  for (const Value& operation : request.operations.asArray()) {
    if (operation["action"].asStringView() == "del") {
      const int64_t id = operation["id"].asInt();
      // Removing an entry does not lower nextId, so the id is not handed out again.
      std::erase_if(updated.places.mutableArray(), [id](const Value& place) { return place["id"].asInt() == id; });
      info.push(Value::dictionary({{"error", 0}, {"id", id}}));
      continue;
    }
    Value* existing = nullptr;
    for (size_t i = 0; i < updated.places.size(); ++i) {
      Value* place = updated.places.mutableElement(i);
      // The pointer stays usable because the list is not changed between this search and the
      // assignment below.
      if (samePosition((*place)["content"], operation["content"])) existing = place;
    }
    // A full list refuses only places at a new position; updates still pass, and a deletion
    // earlier in the same batch makes room. The refusal fills this request's info element and the
    // rest of the batch goes on.
    if (!existing && updated.places.size() >= kMaximumPlaces) {
      info.push(Value::dictionary({{"error", 1}, {"msg", "favourites full"}}));
      continue;
    }
    const int64_t stamp = nextStamp(updated, unixMilliseconds);
    // nextId advances on the copy only, so a batch that cannot be saved uses up no ids.
    const int64_t id = existing ? (*existing)["id"].asInt() : updated.nextId++;
    Value place = Value::dictionary({{"id", id},
                                     {"last_edit_time", stamp},
                                     {"name", operation["name"]},
                                     {"content", operation["content"]}});
    if (existing) {
      *existing = std::move(place);
    } else {
      updated.places.push(std::move(place));
    }
    info.push(Value::dictionary({{"error", 0}, {"id", id}, {"op_time", stamp}}));
  }
  // Returning here drops the copy, so places, nextId and lastStamp in memory still agree with the
  // last state loaded or saved, and the client can repeat the batch.
  if (!save(account, updated)) return Value::dictionary({{"error", -3}, {"msg", "the favourites cannot be stored"}});
  data = std::move(updated);
  return Value::dictionary({{"error", 0}, {"info", std::move(info)}});
}

Value FavoriteCloudStore::entries(const std::string& account) {
  std::lock_guard lock(mutex_);
  return load(account).places;
}
