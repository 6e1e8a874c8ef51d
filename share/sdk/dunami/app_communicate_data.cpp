/*
 * Translates between the SDK's request and response objects and the flat property-list dictionary
 * that AppCommunicate carries. Going out, ReqToData or RespToData picks a command from the
 * object's type, starts the dictionary and lets a Make method check and add the content; a false
 * result can leave it half filled, so it must not be sent. Coming in, the constructor keeps the
 * received dictionary, and DataToReq, DataToResp and the typed readers decode it on demand. Media
 * content passes through MessageHeader and FlatObject in both directions, with its raw data held
 * in fileData or inside the dictionary.
 */
#include "share/sdk/dunami/app_communicate_data.hpp"

#include "platform/foundation/text.hpp"
#include "platform/graphics/image.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"

namespace {

// Counts UTF-16 units, not bytes, so a character outside the basic plane counts as two. A text
// exactly at the limit passes, and so does an absent one; callers that require a value test for it
// themselves.
bool within(const std::optional<std::string>& text, size_t limit) {
  return !text || platform::utf16Length(*text) <= limit;
}
bool within(const std::optional<platform::Data>& data, size_t limit) { return !data || data->size() <= limit; }

// A value of another type counts as absent and is not converted, so an unexpected dictionary gives
// missing fields instead of wrong ones.
std::optional<std::string> textOf(const platform::Value& dictionary, std::string_view key) {
  const platform::Value& value = dictionary[key];
  if (!value.isString()) return std::nullopt;
  return value.asString();
}
std::optional<platform::Data> dataOf(const platform::Value& dictionary, std::string_view key) {
  const platform::Value& value = dictionary[key];
  if (!value.isData()) return std::nullopt;
  return value.asData();
}

// An absent text leaves no key behind and reads back as absent; an empty text is written and stays
// distinct from it.
void setText(platform::Value& dictionary, std::string key, const std::optional<std::string>& text) {
  if (text) dictionary.set(std::move(key), *text);
}

// The texts a media message carries above its object, in the message dictionary.
struct MessageHeader {
  std::optional<std::string> title, description;
  std::optional<platform::Data> thumbData;
  std::optional<std::string> mediaTagName;

  // Applies no limits; withinLimits is a separate step. The braces fill the members by position,
  // so their order must follow the declarations above.
  static MessageHeader read(const platform::Value& dictionary) {
    return {textOf(dictionary, "title"), textOf(dictionary, "description"), dataOf(dictionary, "thumbData"),
            textOf(dictionary, "mediaTagName")};
  }
  bool withinLimits() const {
    return within(title, HJLimits::kTitle) && within(description, HJLimits::kDescription) &&
           within(thumbData, HJLimits::kThumbBytes) && within(mediaTagName, HJLimits::kTagName);
  }
  // Writes whatever is present without checking it, which is why MakeMediaMessage asks
  // withinLimits first.
  void write(platform::Value& dictionary) const {
    setText(dictionary, "title", title);
    setText(dictionary, "description", description);
    if (thumbData) dictionary.set("thumbData", *thumbData);
    setText(dictionary, "mediaTagName", mediaTagName);
  }
};

// A media object in the flat form of the message dictionary.
struct FlatObject {
  // The number sent as "objectType": flatten sets 2 to 8, and 0 means not set.
  uint32_t kind = 0;
  // The kinds share these fields: mediaUrl holds the address of an image, a song, a video, a page
  // or an app extend object, whichever the kind says.
  std::optional<std::string> mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl, extInfo, fileExt;
  std::optional<platform::Data> data;

  // Everything but the kind; the data travels beside the dictionary.
  static FlatObject read(const platform::Value& dictionary, std::optional<platform::Data> data) {
    // The kind stays 0 for the caller to fill in. The values go by position, and since most share
    // one type, swapping two of them would still compile and silently mix up the fields.
    return {0,
            textOf(dictionary, "mediaUrl"),
            textOf(dictionary, "mediaLowBandUrl"),
            textOf(dictionary, "mediaDataUrl"),
            textOf(dictionary, "mediaLowBandDataUrl"),
            textOf(dictionary, "extInfo"),
            textOf(dictionary, "fileExt"),
            std::move(data)};
  }
  // Something to link to, and every part within its limit.
  bool linkable() const {
    // One of these three is required. A song with just a low-band address, or a file with an
    // extension but no data, is refused.
    if (!mediaUrl && !data && !extInfo) return false;
    // Loops over pointers so that the optional strings are not copied.
    for (const auto* url : {&mediaUrl, &mediaLowBandUrl, &mediaDataUrl, &mediaLowBandDataUrl}) {
      if (!within(*url, HJLimits::kURL)) return false;
    }
    return within(extInfo, HJLimits::kExtInfo) && within(fileExt, HJLimits::kFileExtension) &&
           within(data, HJLimits::kDataBytes);
  }
  // The texts only: the data goes where the running system carries it.
  void writeTexts(platform::Value& dictionary) const {
    setText(dictionary, "mediaUrl", mediaUrl);
    setText(dictionary, "mediaLowBandUrl", mediaLowBandUrl);
    setText(dictionary, "mediaDataUrl", mediaDataUrl);
    setText(dictionary, "mediaLowBandDataUrl", mediaLowBandDataUrl);
    setText(dictionary, "extInfo", extInfo);
    setText(dictionary, "fileExt", fileExt);
  }
};

// The first cast that succeeds decides the kind. The numbers must match the switch in unflatten,
// since the receiving side rebuilds the object from the number alone. A null object or an unlisted
// type gives nothing.
std::optional<FlatObject> flatten(const std::shared_ptr<HJMediaObject>& object) {
  FlatObject flat;
  if (auto image = std::dynamic_pointer_cast<HJImageObject>(object)) {
    flat.kind = 2;
    flat.mediaUrl = image->imageUrl;
    flat.data = image->imageData;
  } else if (auto music = std::dynamic_pointer_cast<HJMusicObject>(object)) {
    flat.kind = 3;
    flat.mediaUrl = music->musicUrl;
    flat.mediaLowBandUrl = music->musicLowBandUrl;
    flat.mediaDataUrl = music->musicDataUrl;
    flat.mediaLowBandDataUrl = music->musicLowBandDataUrl;
  } else if (auto video = std::dynamic_pointer_cast<HJVideoObject>(object)) {
    flat.kind = 4;
    flat.mediaUrl = video->videoUrl;
    flat.mediaLowBandUrl = video->videoLowBandUrl;
  } else if (auto page = std::dynamic_pointer_cast<HJWebpageObject>(object)) {
    flat.kind = 5;
    flat.mediaUrl = page->webpageUrl;
  } else if (auto file = std::dynamic_pointer_cast<HJFileObject>(object)) {
    flat.kind = 6;
    flat.fileExt = file->fileExtension;
    flat.data = file->fileData;
  } else if (auto extend = std::dynamic_pointer_cast<HJAppExtendObject>(object)) {
    flat.kind = 7;
    flat.mediaUrl = extend->url;
    flat.extInfo = extend->extInfo;
    flat.data = extend->fileData;
  } else if (auto emoticon = std::dynamic_pointer_cast<HJEmoticonObject>(object)) {
    flat.kind = 8;
    flat.data = emoticon->emoticonData;
  } else {
    return std::nullopt;
  }
  return flat;
}

// The inverse of flatten. Fields that the kind does not use are dropped: a page (5) keeps mediaUrl
// and loses a stray fileExt. A new kind needs a case here, a branch in flatten and a wider range
// check in mediaMessage.
std::shared_ptr<HJMediaObject> unflatten(const FlatObject& flat) {
  switch (flat.kind) {
    case 2: {
      auto image = HJImageObject::object();
      image->imageUrl = flat.mediaUrl;
      image->imageData = flat.data;
      return image;
    }
    case 3: {
      auto music = HJMusicObject::object();
      music->musicUrl = flat.mediaUrl;
      music->musicLowBandUrl = flat.mediaLowBandUrl;
      music->musicDataUrl = flat.mediaDataUrl;
      music->musicLowBandDataUrl = flat.mediaLowBandDataUrl;
      return music;
    }
    case 4: {
      auto video = HJVideoObject::object();
      video->videoUrl = flat.mediaUrl;
      video->videoLowBandUrl = flat.mediaLowBandUrl;
      return video;
    }
    case 5: {
      auto page = HJWebpageObject::object();
      page->webpageUrl = flat.mediaUrl;
      return page;
    }
    case 6: {
      auto file = HJFileObject::object();
      file->fileExtension = flat.fileExt;
      file->fileData = flat.data;
      return file;
    }
    case 7: {
      auto extend = HJAppExtendObject::object();
      extend->url = flat.mediaUrl;
      extend->extInfo = flat.extInfo;
      extend->fileData = flat.data;
      return extend;
    }
    case 8: {
      auto emoticon = HJEmoticonObject::object();
      emoticon->emoticonData = flat.data;
      return emoticon;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// Without a dictionary or a "command" the members keep their defaults and dictionary_ stays unset.
// The constructor does not fill fileData; AppCommunicate does so afterwards, and that must happen
// before the media is decoded.
AppCommunicateData::AppCommunicateData(const platform::Value& propertList) {
  if (!propertList.isDictionary() || !propertList.contains("command")) return;
  command_ = static_cast<uint32_t>(propertList["command"].asInt());
  conversationAccount = textOf(propertList, "account");
  // A missing key counts as true; when the key is there, "1" means true and "0" false.
  returnFromApp = !propertList.contains("returnFromApp") || propertList["returnFromApp"].asString() == "1";
  openID = textOf(propertList, "openID");
  sdkVer = textOf(propertList, "sdkver");
  // 0 is the fallback for result and for scene below.
  result = static_cast<int32_t>(propertList["result"].asInt(0));
  scene = static_cast<int32_t>(propertList["scene"].asInt(0));
  // Kept whole because text, authorisation and media fields are decoded later, each by its own
  // reader.
  dictionary_ = propertList;
}

// Starts a fresh dictionary and drops what an earlier call put there, so it must run before the
// Make methods add content. The values of returnFromApp, result and conversationAccount are copied
// here; setting them after ReqToData or RespToData no longer changes the message. Numbers go out
// as decimal text, so a result of -2 becomes "-2".
void AppCommunicateData::initCommonField(uint32_t command) {
  command_ = command;
  dictionary_ = platform::Value::dictionary();
  dictionary_.set("command", std::to_string(command));
  dictionary_.set("returnFromApp", returnFromApp ? "1" : "0");
  dictionary_.set("result", std::to_string(result));
  if (conversationAccount) dictionary_.set("account", *conversationAccount);
  // Sends this SDK's own version; the sdkVer member holds the one read from a received message.
  dictionary_.set("sdkver", std::string(kHJApiVersion));
}

void AppCommunicateData::setText(std::string key, const std::optional<std::string>& text) {
  if (text) dictionary_.set(std::move(key), *text);
}

void AppCommunicateData::setFileData(const std::optional<platform::Data>& data) {
  // Before iOS 7 the data travels on the file pasteboard, afterwards inside the message.
  if (PeloryApiUtil::isiOS7plus()) {
    // With absent data the key is left out here, while the other branch overwrites fileData and so
    // clears an earlier value.
    if (data) dictionary_.set("fileData", *data);
  } else {
    fileData = data;
  }
}

// The request's dynamic type selects the command. A null request fails every cast and ends in
// false, like an unknown type. The second argument is used just for ShowMessageFromHJReq, whose
// content comes from it and not from the request.
bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& request,
                                   const std::shared_ptr<HJMediaInternalMessage>& internal) {
  if (auto auth = std::dynamic_pointer_cast<SendAuthReq>(request)) {
    initCommonField(HJCommandAuthRequest);
    return MakeAuthRequest(*auth);
  }
  if (auto send = std::dynamic_pointer_cast<SendMessageToHJReq>(request)) {
    bool ok;
    // bText decides which of the two contents is sent; the other one is ignored even if it is set.
    if (send->bText) {
      initCommonField(HJCommandTextMessage);
      ok = MakeTextMessage(send->text);
    } else {
      initCommonField(HJCommandMediaMessage);
      ok = MakeMediaMessage(send->message);
    }
    if (!ok) return false;
    // Scene and openID are added once the content has been accepted.
    dictionary_.set("scene", std::to_string(send->scene));
    setText("openID", send->openID);
    return true;
  }
  if (std::dynamic_pointer_cast<GetMessageFromHJReq>(request)) {
    initCommonField(HJCommandGetMessage);
  } else if (std::dynamic_pointer_cast<ShowMessageFromHJReq>(request)) {
    initCommonField(HJCommandMediaMessage);
    // Without an internal message the dictionary has the common fields but no "objectType", and a
    // receiver's mediaMessage then returns nothing.
    if (internal) MakeMediaInternalMessage(*internal);
  } else if (std::dynamic_pointer_cast<LaunchFromHJReq>(request)) {
    initCommonField(HJCommandLaunch);
  } else {
    return false;
  }
  setText("openID", request->openID);
  return true;
}

// The answers to an authorisation and to a message request carry content that can be refused; the
// other two consist of a command alone. A null or unknown response gives false. The result code
// must be in this object's result beforehand, because initCommonField copies it from there.
bool AppCommunicateData::RespToData(const std::shared_ptr<BaseResp>& response) {
  if (auto auth = std::dynamic_pointer_cast<SendAuthResp>(response)) {
    initCommonField(HJCommandAuthAnswer);
    return MakeAuthResp(*auth);
  }
  if (auto get = std::dynamic_pointer_cast<GetMessageFromHJResp>(response)) {
    if (get->bText) {
      initCommonField(HJCommandTextMessage);
      return MakeTextMessage(get->text);
    }
    initCommonField(HJCommandMediaMessage);
    return MakeMediaMessage(get->message);
  }
  if (std::dynamic_pointer_cast<ShowMessageFromHJResp>(response)) return MakeCommand(HJCommandShowMessageAnswer);
  if (std::dynamic_pointer_cast<SendMessageToHJResp>(response)) return MakeCommand(HJCommandSendMessageAnswer);
  return false;
}

// Builds a request from a received message for three commands and returns null for the rest; text
// and authorisation contents have their own readers, textMessage and authRequest.
std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const {
  std::shared_ptr<BaseReq> request;
  if (command_ == HJCommandLaunch) {
    request = std::make_shared<LaunchFromHJReq>();
  } else if (command_ == HJCommandGetMessage) {
    request = std::make_shared<GetMessageFromHJReq>();
  } else if (command_ == HJCommandMediaMessage) {
    auto message = mediaMessage();
    // Among media messages just the app extend object (7) makes a request. An "objectType" of 5
    // decodes to a page, the cast fails and the answer is null.
    if (!message || !std::dynamic_pointer_cast<HJAppExtendObject>(message->mediaObject)) return nullptr;
    auto show = std::make_shared<ShowMessageFromHJReq>();
    show->message = message;
    request = show;
  } else {
    return nullptr;
  }
  request->openID = openID;
  return request;
}

std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const {
  std::shared_ptr<BaseResp> response;
  // The old and the current command number lead to the same response type, so either form of the
  // answer is understood.
  if (command_ == HJCommandSendMessageAnswerOld || command_ == HJCommandSendMessageAnswer) {
    response = std::make_shared<SendMessageToHJResp>();
  } else if (command_ == HJCommandAuthAnswer) {
    response = std::make_shared<SendAuthResp>();
  } else {
    return nullptr;
  }
  // The result is 0 if the message named none.
  response->errCode = result;
  return response;
}

bool AppCommunicateData::MakeTextMessage(const std::optional<std::string>& text) {
  // Refused here, but the dictionary has already been started by the caller.
  if (!text || text->empty() || platform::utf16Length(*text) > HJLimits::kText) return false;
  // The text shares the key "title" with the title of a media message; the command tells the two
  // apart.
  dictionary_.set("title", *text);
  return true;
}

std::optional<std::string> AppCommunicateData::textMessage() const {
  // Tested first because a media message also has a "title", which must not be taken for a text.
  if (command_ != HJCommandTextMessage) return std::nullopt;
  auto text = textOf(dictionary_, "title");
  // The limit is applied again on reading, since a received dictionary need not have been built by
  // MakeTextMessage.
  if (!text || !within(text, HJLimits::kText)) return std::nullopt;
  return text;
}

bool AppCommunicateData::MakeAuthRequest(const SendAuthReq& request) {
  // The scope is required and the state is optional: an absent state passes the limit and leaves
  // no key.
  if (!request.scope || !within(request.scope, HJLimits::kScope) || !within(request.state, HJLimits::kState)) return false;
  setText("scope", request.scope);
  setText("state", request.state);
  return true;
}

std::shared_ptr<HJAuthInternal> AppCommunicateData::authRequest() const {
  if (command_ != HJCommandAuthRequest) return nullptr;
  auto auth = std::make_shared<HJAuthInternal>();
  auth->scope = textOf(dictionary_, "scope");
  auth->state = textOf(dictionary_, "state");
  // The same conditions as in MakeAuthRequest; a failure returns null and not a half-filled
  // object.
  if (!auth->scope || !within(auth->scope, HJLimits::kScope) || !within(auth->state, HJLimits::kState)) return nullptr;
  return auth;
}

bool AppCommunicateData::MakeAuthResp(const SendAuthResp& response) {
  if (!within(response.state, HJLimits::kState)) return false;
  setText("state", response.state);
  return true;
}

bool AppCommunicateData::MakeMediaMessage(const std::shared_ptr<HJMediaMessage>& message) {
  if (!message) return false;
  const MessageHeader header{message->title, message->description, message->thumbData, message->mediaTagName};
  // Sizes are checked before the thumbnail is decoded, so an oversized one never reaches the image
  // decoder.
  if (!header.withinLimits()) return false;
  // The thumbnail must decode as an image; the decoded image is thrown away and the original bytes
  // are sent.
  if (message->thumbData && !platform::Image::fromData(*message->thumbData)) return false;
  header.write(dictionary_);
  // The header is already written at this point, so a refused object leaves its texts in the
  // dictionary.
  return MakeLinkObject(message->mediaObject);
}

bool AppCommunicateData::MakeLinkObject(const std::shared_ptr<HJMediaObject>& object) {
  auto flat = object ? flatten(object) : std::nullopt;
  // Everything is checked before the first write, so a refused object adds nothing of its own.
  if (!flat || !flat->linkable()) return false;
  // The receiver needs this number to choose the object type: a page goes out as "5", a file as
  // "6".
  dictionary_.set("objectType", std::to_string(flat->kind));
  flat->writeTexts(dictionary_);
  setFileData(flat->data);
  return true;
}

// Does not look at the command; DataToReq has tested it before calling.
std::shared_ptr<HJMediaMessage> AppCommunicateData::mediaMessage() const {
  if (!dictionary_.contains("objectType")) return nullptr;
  const int64_t kind = dictionary_["objectType"].asInt(0);
  // The range is tested on the 64-bit value, before the cast below: 4294967298 would otherwise be
  // cut down to 2 and pass for an image.
  if (kind < 2 || kind > 8) return nullptr;
  // fileData is copied, so this object keeps its data and can be decoded again.
  FlatObject flat = FlatObject::read(dictionary_, fileData);
  flat.kind = static_cast<uint32_t>(kind);
  MessageHeader header = MessageHeader::read(dictionary_);
  auto message = HJMediaMessage::message();
  message->title = std::move(header.title);
  message->description = std::move(header.description);
  message->thumbData = std::move(header.thumbData);
  message->mediaTagName = std::move(header.mediaTagName);
  // The range check above keeps unflatten away from its null default.
  message->mediaObject = unflatten(flat);
  return message;
}

bool AppCommunicateData::MakeMediaInternalMessage(const HJMediaInternalMessage& message) {
  // ReqToData has already started the dictionary; this covers a call made on its own.
  if (dictionary_.isNull()) initCommonField(HJCommandMediaMessage);
  // The internal message is flat already, so its fields are copied without a conversion by kind,
  // and its objectType goes out as given.
  MessageHeader{message.title, message.description, message.thumbData, message.mediaTagName}.write(dictionary_);
  dictionary_.set("objectType", std::to_string(message.objectType));
  // The values go by position in the order of FlatObject's members. The data is left empty because
  // writeTexts skips it; setFileData below puts it where the running system expects it.
  FlatObject{message.objectType,   message.mediaUrl, message.mediaLowBandUrl, message.mediaDataUrl,
             message.mediaLowBandDataUrl, message.extInfo, message.fileExt, {}}
      .writeTexts(dictionary_);
  setFileData(message.fileData);
  return true;
}

// Returns the fields flat, without building a media object. The message is created after both
// checks have passed, so a caller gets null or a complete message.
std::shared_ptr<HJMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const {
  if (command_ != HJCommandMediaMessage || !dictionary_.contains("objectType")) return nullptr;
  MessageHeader header = MessageHeader::read(dictionary_);
  FlatObject flat = FlatObject::read(dictionary_, fileData);
  // The flat kind is still 0 here, which does no harm because linkable does not look at it. A
  // message with an "objectType" of 3 and nothing but a title is refused for lack of a link, data
  // or extra info.
  if (!header.withinLimits() || !flat.linkable()) return nullptr;
  auto message = HJMediaInternalMessage::message();
  message->title = std::move(header.title);
  message->description = std::move(header.description);
  message->thumbData = std::move(header.thumbData);
  message->mediaTagName = std::move(header.mediaTagName);
  message->objectType = static_cast<uint32_t>(dictionary_["objectType"].asInt(0));
  message->mediaUrl = std::move(flat.mediaUrl);
  message->mediaLowBandUrl = std::move(flat.mediaLowBandUrl);
  message->mediaDataUrl = std::move(flat.mediaDataUrl);
  message->mediaLowBandDataUrl = std::move(flat.mediaLowBandDataUrl);
  message->extInfo = std::move(flat.extInfo);
  message->fileExt = std::move(flat.fileExt);
  // Moves out of the local copy made by read; the member fileData is unchanged.
  message->fileData = std::move(flat.data);
  return message;
}
