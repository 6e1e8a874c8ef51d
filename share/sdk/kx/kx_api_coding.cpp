/*
 * Converts messages, share objects and ad items to keyed archives and back. Writing a message
 * works from the inside out: the object is archived to bytes first, and these become one field of
 * the message's archive; reading opens the outer archive first and then the inner one. The
 * object's kind travels as a class name taken from one table that serves both directions. Failures
 * of either layer are returned to the caller as errors, while a readable archive with an
 * unsupported version or an unknown kind gives an empty or partly empty result instead.
 */
#include "share/sdk/kx/kx_api_coding.hpp"

#include "platform/foundation/keyed_archive.hpp"

namespace {

using platform::Value;

platform::Error codingError(int code, std::string description) {
  return platform::Error{std::string(kKXApiCodingErrorDomain), code, std::move(description), Value()};
}

// The object wrapper's class is not listed, because the outer archive carries the object as plain
// bytes that are decoded separately with objectClasses().
const std::set<std::string, std::less<>>& messageClasses() {
  static const std::set<std::string, std::less<>> classes = {"KXApiMessage"};
  return classes;
}
// "NSURL" is needed beside the wrapper because the "url" field of a URL object is an archived URL
// within the same archive.
const std::set<std::string, std::less<>>& objectClasses() {
  static const std::set<std::string, std::less<>> classes = {"KXApiObjectCoderImpl", "NSURL"};
  return classes;
}

void setText(Value& archived, const char* key, const std::string& text) { archived.set(key, text); }
// An absent value leaves its key out, and optionalText gives absent again for a missing key, so
// "no error text" and "empty error text" stay distinct across a round trip. setText, in contrast,
// writes empty texts too.
void setOptionalText(Value& archived, const char* key, const std::optional<std::string>& text) {
  if (text) archived.set(key, *text);
}
void setOptionalData(Value& archived, const char* key, const std::optional<platform::Data>& data) {
  if (data) archived.set(key, *data);
}
std::optional<platform::Data> optionalData(const Value& value) {
  if (!value.isData()) return std::nullopt;
  return value.asData();
}
std::optional<std::string> optionalText(const Value& value) {
  if (!value.isString()) return std::nullopt;
  return value.asString();
}

// The kinds in the order they are tested: the first one the object is of decides.
enum class Kind { Text, Image, Extend, Audio, Video, News, URL, Result, Other };
struct KindName {
  Kind kind;
  const char* name;
};
// Needs a row for each kind. A kind without one would be archived without "objectType", and
// unarchiveKXApiObject would then give null for it.
constexpr KindName kKinds[] = {{Kind::Text, "KXApiTextObject"},   {Kind::Image, "KXApiImageObject"},
                               {Kind::Extend, "KXApiExtendObject"}, {Kind::Audio, "KXApiAudioObject"},
                               {Kind::Video, "KXApiVideoObject"},  {Kind::News, "KXApiNewsObject"},
                               {Kind::URL, "KXApiURLObject"},      {Kind::Result, "KXApiResultObject"},
                               {Kind::Other, "KXApiObject"}};

Kind kindOf(const KXApiObject* o) {
  if (isKindOf<KXApiTextObject>(o)) return Kind::Text;
  if (isKindOf<KXApiImageObject>(o)) return Kind::Image;
  if (isKindOf<KXApiExtendObject>(o)) return Kind::Extend;
  if (isKindOf<KXApiAudioObject>(o)) return Kind::Audio;
  if (isKindOf<KXApiVideoObject>(o)) return Kind::Video;
  if (isKindOf<KXApiNewsObject>(o)) return Kind::News;
  if (isKindOf<KXApiURLObject>(o)) return Kind::URL;
  if (isKindOf<KXApiResultObject>(o)) return Kind::Result;
  return Kind::Other;
}

std::shared_ptr<KXApiObject> makeObject(Kind kind) {
  switch (kind) {
    case Kind::Text: return std::make_shared<KXApiTextObject>();
    case Kind::Image: return std::make_shared<KXApiImageObject>();
    case Kind::Extend: return std::make_shared<KXApiExtendObject>();
    case Kind::Audio: return std::make_shared<KXApiAudioObject>();
    case Kind::Video: return std::make_shared<KXApiVideoObject>();
    case Kind::News: return std::make_shared<KXApiNewsObject>();
    case Kind::URL: return std::make_shared<KXApiURLObject>();
    case Kind::Result: return std::make_shared<KXApiResultObject>();
    case Kind::Other: return std::make_shared<KXApiObject>();
  }
  return nullptr;
}

}  // namespace

Value archivedURL(const std::string& url) { return platform::archivedObject("NSURL", {{"NS.relative", url}}); }

std::string urlFromArchived(const Value& value) { return value["NS.relative"].asString(); }

platform::Result<platform::Data> archiveKXApiObject(const KXApiObject* object) {
  Value coder = platform::archivedObject("KXApiObjectCoderImpl");
  if (object) {
    const Kind kind = kindOf(object);
    for (const KindName& entry : kKinds) {
      if (entry.kind == kind) coder.set("objectType", entry.name);
    }
    coder.set("ApiVersion", 1);
    setText(coder, "title", object->title);
    setText(coder, "description", object->description);
    // The branches go by cast, not by the kind found above, so an object of a class derived from
    // one of these gets the fields of that base too. An object that matches no branch keeps only
    // its title and description. unarchiveKXApiObject repeats the same branches in the same order;
    // a field added here has to be added there as well.
    if (auto* text = dynamic_cast<const KXApiTextObject*>(object)) {
      setText(coder, "text", text->text);
    } else if (auto* extend = dynamic_cast<const KXApiExtendObject*>(object)) {
      setOptionalData(coder, "data", extend->data);
      setOptionalData(coder, "previewImageData", extend->previewImageData);
    } else if (auto* url = dynamic_cast<const KXApiURLObject*>(object)) {
      coder.set("targetContentType", url->targetContentType);
      if (!url->url.empty()) coder.set("url", archivedURL(url->url));
      setOptionalData(coder, "previewImageData", url->previewImageData);
    } else if (auto* result = dynamic_cast<const KXApiResultObject*>(object)) {
      setOptionalText(coder, "error", result->error);
      setOptionalText(coder, "errorDescription", result->errorDescription);
    }
  }
  return platform::archivedDataWithRootObject(coder);
}

platform::Result<std::shared_ptr<KXApiObject>> unarchiveKXApiObject(platform::ByteView data) {
  auto decoded = platform::unarchiveObjectWithData(data, objectClasses());
  if (!decoded) return decoded.error();
  const Value& coder = *decoded;
  // The allowed classes include "NSURL", so an archive whose root is a URL could decode without
  // error; this test turns it away.
  if (coder["$class"].asStringView() != "KXApiObjectCoderImpl") {
    return codingError(1, "the archive holds no share object wrapper");
  }
  std::optional<Kind> kind;
  for (const KindName& entry : kKinds) {
    if (coder["objectType"].asStringView() == entry.name) {
      kind = entry.kind;
      break;
    }
  }
  // A success that holds null, not an error: unarchiveKXApiMessage goes on and returns a message
  // without an object.
  if (!kind) return std::shared_ptr<KXApiObject>();
  std::shared_ptr<KXApiObject> object = makeObject(*kind);
  // A missing version reads as 0. The object then has its right kind but none of its fields filled
  // in; versions above 1 are read like version 1.
  if (coder["ApiVersion"].asInt(0) < 1) return object;
  object->title = coder["title"].asString();
  object->description = coder["description"].asString();
  if (auto* text = dynamic_cast<KXApiTextObject*>(object.get())) {
    text->text = coder["text"].asString();
  } else if (auto* extend = dynamic_cast<KXApiExtendObject*>(object.get())) {
    extend->data = optionalData(coder["data"]);
    extend->previewImageData = optionalData(coder["previewImageData"]);
  } else if (auto* url = dynamic_cast<KXApiURLObject*>(object.get())) {
    url->targetContentType = static_cast<int32_t>(coder["targetContentType"].asInt(0));
    url->url = urlFromArchived(coder["url"]);
    url->previewImageData = optionalData(coder["previewImageData"]);
  } else if (auto* result = dynamic_cast<KXApiResultObject*>(object.get())) {
    result->error = optionalText(coder["error"]);
    result->errorDescription = optionalText(coder["errorDescription"]);
  }
  return object;
}

platform::Result<platform::Data> archiveKXApiMessage(const KXApiMessage& message) {
  // A null object still gives bytes, those of an empty wrapper, so the "object" field is written
  // in either case and is read back as null.
  auto object = archiveKXApiObject(message.object.get());
  if (!object) return object.error();
  Value archived = platform::archivedObject("KXApiMessage", {{"ApiVersion", 1},
                                                             {"type", static_cast<int64_t>(message.type)},
                                                             {"object", std::move(*object)}});
  return platform::archivedDataWithRootObject(archived);
}

platform::Result<std::shared_ptr<KXApiMessage>> unarchiveKXApiMessage(platform::ByteView data) {
  auto decoded = platform::unarchiveObjectWithData(data, messageClasses());
  if (!decoded) return decoded.error();
  const Value& archived = *decoded;
  if (archived["$class"].asStringView() != "KXApiMessage") {
    return codingError(2, "the archive holds no share message");
  }
  auto message = std::make_shared<KXApiMessage>();
  if (archived["ApiVersion"].asInt(0) <= 0) return message;
  const int64_t type = archived["type"].asInt(0);
  // Tested before the cast, which keeps only the low 32 bits: without the test 4294967297 would
  // turn into type 1. The largest accepted type is 4294967295.
  if (type < 0 || type > UINT32_MAX) return codingError(3, "the message type is out of range");
  message->type = static_cast<uint32_t>(type);
  // A missing "object" is allowed and leaves the pointer null, but one that is present must be
  // bytes. An error from the inner archive is returned unchanged, so its code is that of the
  // object reader, such as 1 for a wrong root class.
  if (archived.contains("object")) {
    if (!archived["object"].isData()) return codingError(4, "the message's object is no archive");
    auto object = unarchiveKXApiObject(archived["object"].asData());
    if (!object) return object.error();
    message->object = std::move(*object);
  }
  return message;
}

// Unlike a message's object, the item is returned as a value for the caller to store, not as
// finished archive bytes. A missing image or an empty target leaves its key out.
Value archivedKXApiAdItem(const KXApiAdItem& item) {
  Value archived = platform::archivedObject("KXApiAdItem", {{"version", 1}, {"title", item.title}, {"desc", item.description}});
  if (item.imageData) archived.set("imgdata", *item.imageData);
  if (!item.target.empty()) archived.set("target", archivedURL(item.target));
  return archived;
}

KXApiAdItem kxApiAdItemFromArchived(const Value& value) {
  KXApiAdItem item;
  // The second test requires the stored value itself to be an integer, whatever asInt makes of
  // other types.
  if (value["version"].asInt(0) != 1 || !value["version"].isInteger()) return item;
  item.title = value["title"].asString();
  item.description = value["desc"].asString();
  item.imageData = optionalData(value["imgdata"]);
  item.target = urlFromArchived(value["target"]);
  return item;
}
