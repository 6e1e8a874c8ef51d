/*
 * Presents a place held as nested dictionaries: the service's fields sit under "content", while
 * the name, id, edit time and stored category sit beside it in the outer dictionary. Getters look
 * values up on each call instead of caching them, so a change to the dictionary shows at once. The
 * category and image file name are members of their own; the category enters the dictionary only
 * when the record is saved to an array and is taken out again on loading.
 */
#include "core/place/json_poi_info.hpp"

#include <any>
#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/gv_json_serialization.hpp"
#include "platform/foundation/notification_center.hpp"

namespace {

// A text of the service: strings as they are, numbers in decimal; nothing for other kinds.
std::optional<std::string> textOf(const platform::Value& value) {
  if (value.isString() || value.isInteger() || value.isReal()) return value.asString();
  return std::nullopt;
}

// The server's coordinates are read as 32-bit floats and cut toward zero, as the service's
// clients always have; the float step moves some positions by one unit.
int32_t serverUnitOf(const platform::Value& value) {
  // A float holds 24 significant bits, so 16777217 is read as 16777216.
  const float reading = static_cast<float>(value.asDouble());
  // Converting a value outside the 32-bit range, an infinity or a NaN to an integer is undefined,
  // so these give 0. The bound is 2^31.
  if (!std::isfinite(reading) || std::fabs(reading) >= 2147483648.0F) return 0;
  return static_cast<int32_t>(reading);
}

// Favourites keep their content as JSON text; it is parsed, nulls removed, in the caller's
// dictionary. Text that does not parse stays as it is rather than losing the stored place.
void parseStoredContent(platform::Value& dictionary) {
  // Content that is already parsed passes through untouched, which lets copy() send a live
  // record's dictionary through here again.
  if (!dictionary["content"].isString()) return;
  std::optional<platform::Value> parsed =
      GVJSONSerialization::objectFilterNullWithString(dictionary["content"].asStringView());
  if (parsed) dictionary.set("content", std::move(*parsed));
}

}  // namespace

std::shared_ptr<JsonPOIInfo> JsonPOIInfo::initWithContent(platform::Value& content) {
  auto record = std::make_shared<JsonPOIInfo>();
  record->updateWithContent(content);
  return record;
}

// Unlike initWithContent, this takes the whole outer dictionary, so an id, edit time or other
// outer key survives.
std::shared_ptr<JsonPOIInfo> JsonPOIInfo::initWithDictionary(platform::Value& dictionary) {
  parseStoredContent(dictionary);
  auto record = std::make_shared<JsonPOIInfo>();
  record->dictionary_ = dictionary;
  return record;
}

void JsonPOIInfo::updateWithContent(platform::Value& content) {
  // The caller's content gains the empty uid too, since it is changed before being stored.
  if (!content.contains("uid")) content.set("uid", "");
  platform::Value outer = platform::Value::dictionary();
  outer.set("content", content);
  // The name is lifted to the outer dictionary because name() reads only there. The outer
  // dictionary is built afresh, so an update drops any earlier id, edit time and name.
  const platform::Value& name = content["name"];
  if (!name.isNull()) outer.set("name", name);
  dictionary_ = std::move(outer);
}

// Gives writers a content dictionary whatever the record held before: a missing outer or inner
// dictionary is created, and one of another kind is replaced by an empty one.
platform::Value& JsonPOIInfo::mutableContent() {
  if (!dictionary_.isDictionary()) dictionary_ = platform::Value::dictionary();
  platform::Value* content = dictionary_.mutableValue("content");
  if (content == nullptr || !content->isDictionary()) {
    dictionary_.set("content", platform::Value::dictionary());
    // Looked up again because the earlier pointer was null or referred to the value just replaced.
    content = dictionary_.mutableValue("content");
  }
  return *content;
}

std::string JsonPOIInfo::uid() const { return textOf(content()["uid"]).value_or(""); }

std::string JsonPOIInfo::name() const {
  std::string name = textOf(dictionary_["name"]).value_or("");
  return name.empty() ? kUnknownPlaceName : name;
}

// An absent name changes nothing, whereas an empty one is stored and makes name() return the
// unknown-place text.
void JsonPOIInfo::setName(const std::optional<std::string>& name) {
  if (!name) return;
  if (!dictionary_.isDictionary()) dictionary_ = platform::Value::dictionary();
  dictionary_.set("name", *name);
}

std::string JsonPOIInfo::addr() const { return textOf(content()["addr"]).value_or(""); }

void JsonPOIInfo::setAddr(const std::optional<std::string>& addr) {
  if (!addr) return;
  // The address belongs to the service's content, so unlike the name it becomes part of
  // jsonString().
  mutableContent().set("addr", *addr);
}

std::optional<std::string> JsonPOIInfo::phone() const { return textOf(content()["phone"]); }

int JsonPOIInfo::poitype() const { return static_cast<int>(content()["poitype"].asInt()); }

std::string JsonPOIInfo::typeName() const {
  switch (poitype()) {
    case 1:
      return "公交站";
    case 2:
      return "地铁站";
    case 3:
      return "公交线路";
    default:
      return "";
  }
}

// A richInfo of another kind, such as a text, reads as having no entries instead of being indexed.
const platform::Value& JsonPOIInfo::richInfoValue(std::string_view key) const {
  const platform::Value& richInfo = content()["richInfo"];
  return richInfo.isDictionary() ? richInfo[key] : platform::Value::null();
}

const platform::Value& JsonPOIInfo::xpinfoValue(std::string_view key) const {
  const platform::Value& xpinfo = content()["xpinfo"];
  return xpinfo.isDictionary() ? xpinfo[key] : platform::Value::null();
}

int JsonPOIInfo::cmtNum() const { return static_cast<int>(richInfoValue("comment_num").asInt()); }
int JsonPOIInfo::cmtLevel() const { return static_cast<int>(richInfoValue("star_level").asInt()); }
int JsonPOIInfo::avPrice() const { return static_cast<int>(richInfoValue("price").asInt()); }
int JsonPOIInfo::m_has_rich() const { return static_cast<int>(richInfoValue("m_has_rich").asInt()); }

std::optional<std::string> JsonPOIInfo::m_poiInfo() const {
  const platform::Value& info = richInfoValue("m_poi_info");
  if (!info.isString() || info.asStringView().empty()) return std::nullopt;
  return info.asString();
}

const platform::Value& JsonPOIInfo::m_best_comment() const {
  const platform::Value& comment = richInfoValue("m_best_comment");
  return comment.isDictionary() ? comment : platform::Value::null();
}

// An empty richInfo dictionary does not count as rich.
bool JsonPOIInfo::isRich() const {
  const platform::Value& richInfo = content()["richInfo"];
  return richInfo.isDictionary() && richInfo.size() > 0;
}

std::optional<std::string> JsonPOIInfo::svid() const { return textOf(xpinfoValue("svid")); }
int JsonPOIInfo::svsrc() const { return static_cast<int>(xpinfoValue("src").asInt()); }

bool JsonPOIInfo::hasStreetview() const {
  std::optional<std::string> id = svid();
  return id && !id->empty();
}

// One of a positive price, a positive star level or a non-empty info text is enough; the comment
// count plays no part.
bool JsonPOIInfo::isSpecialPoi() const { return avPrice() > 0 || cmtLevel() > 0 || m_poiInfo().has_value(); }

void JsonPOIInfo::setIdentify(const platform::Value& identify) {
  // A null removes the key, so no null entry is left in the dictionary that saveToArray stores.
  if (identify.isNull()) {
    dictionary_.remove("id");
  } else {
    dictionary_.set("id", identify);
  }
}

void JsonPOIInfo::setLastEditTime(const platform::Value& time) {
  if (time.isNull()) {
    dictionary_.remove("last_edit_time");
  } else {
    dictionary_.set("last_edit_time", time);
  }
}

// Strips the id, edit time, any saved category and every other outer key. The service's own fields
// stay, as they live inside the content.
void JsonPOIInfo::removeServerInformation() {
  if (!dictionary_.isDictionary()) return;
  for (const std::string& key : dictionary_.asDictionary().keys()) {
    if (key != "content" && key != "name") dictionary_.remove(key);
  }
}

_ZGMapPoint JsonPOIInfo::coordinate() const {
  return {CoordinateTransformer::serverToClientX(serverUnitOf(pointx())),
          CoordinateTransformer::serverToClientY(serverUnitOf(pointy()))};
}

// A stop without an address shows its kind instead: poitype 1 gives "公交站". Other places without an
// address give an empty text.
std::string JsonPOIInfo::address() const {
  std::string address = addr();
  return address.empty() ? typeName() : address;
}

std::optional<std::string> JsonPOIInfo::jsonString() const {
  std::optional<std::string> text = GVJSONSerialization::stringWithObject(content());
  if (!text) return std::nullopt;
  std::string escaped;
  escaped.reserve(text->size());
  for (char c : *text) {
    if (c == '&') {
      escaped += "\\u0026";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::shared_ptr<JsonPOIInfo> JsonPOIInfo::copy() const {
  // initWithDictionary may parse the content in place, so it is given a local value and this const
  // record is not handed over for change.
  platform::Value outer = dictionary_;
  auto record = initWithDictionary(outer);
  record->imageFileName_ = imageFileName_;
  record->category_ = category_;
  return record;
}

void JsonPOIInfo::setChanged(bool /*changed*/) {
  // A record not owned by a shared_ptr has no self to lock; the notification then goes out with an
  // empty object. It is posted whatever the flag says.
  std::shared_ptr<JsonPOIInfo> self = weak_from_this().lock();
  platform::NotificationCenter::defaultCenter().post(GVJsonPOIInfoInfoDidUpdateNotification,
                                                     self ? std::any(self) : std::any());
}

void JsonPOIInfo::saveToArray(platform::Value& array) {
  if (!dictionary_.isDictionary()) dictionary_ = platform::Value::dictionary();
  if (category_) {
    dictionary_.set(std::string(POICategoryPersistentStoreKey), *category_);
  } else {
    // An earlier save may have left a category in the dictionary, so it is removed when the record
    // no longer has one.
    dictionary_.remove(POICategoryPersistentStoreKey);
  }
  array.push(dictionary_);
}

bool JsonPOIInfo::loadFromArray(platform::Value& array, size_t index) {
  platform::Value* stored = array.mutableElement(index);
  if (stored == nullptr || !stored->isDictionary()) return false;
  // The category moves from the stored element into the member before the dictionary is taken
  // over, so the array's element loses the key as well. A bad index or an element that is not a
  // dictionary returns earlier and leaves the record unchanged.
  category_ = textOf((*stored)[POICategoryPersistentStoreKey]);
  stored->remove(POICategoryPersistentStoreKey);
  dictionary_ = *stored;
  return true;
}

bool JsonPOIInfo::isEqual(const JsonPOIInfo& other) const {
  const platform::Value& id = identify();
  // Matching ids settle equality at once. Differing or missing ids do not rule it out: two records
  // with ids 1 and 2 at the same server position are still equal.
  if (!id.isNull() && !other.identify().isNull() && id == other.identify()) return true;
  return pointx().asInt() == other.pointx().asInt() && pointy().asInt() == other.pointy().asInt();
}
