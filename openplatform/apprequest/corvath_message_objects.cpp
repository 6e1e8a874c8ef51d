/*
 * Implements the message kinds a request can carry: their size checks, their archive form and the
 * decoding that picks a class by name. Each archive() starts from archiveBase, which writes the
 * common fields, and adds its own keys; fromArchive creates the matching class, reads those keys
 * and then calls readBase for the common part. isVaild likewise begins with the base check.
 * Decoding does not validate, so a decoded message may still fail isVaild. The combined image and
 * video message also keeps its two halves exclusive through its setters.
 */
#include "openplatform/apprequest/corvath_message_objects.hpp"

#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/image.hpp"

using platform::Value;

namespace {

// Counts UTF-16 units, not bytes: an accented letter such as "é" counts once although UTF-8 needs
// two bytes, and a character outside the basic plane counts twice.
bool textFits(const std::string& text) { return platform::utf16Length(text) <= kCorvathMessageFieldLimit; }
// Counts bytes. Thumbnails and previews use the default limit, the same number as for text; only
// the full image passes a limit of its own.
bool dataFits(const platform::Data& data, size_t limit = kCorvathMessageFieldLimit) { return data.size() <= limit; }

// Lists the classes from the concrete one up to the root. For a text message that is its own name,
// "CorvathBaseMessageObj" and "NSObject".
Value chainOf(std::initializer_list<std::string> chain) {
  Value array = Value::array();
  for (const auto& name : chain) array.push(name);
  array.push("NSObject");
  return array;
}

float floatOf(const Value& v) { return static_cast<float>(v.asDouble()); }

}  // namespace

// Decides by actually decoding the bytes, so it costs as much as loading the image; empty data is
// turned away before that.
bool corvathDataIsImage(const platform::Data& data) {
  return !data.empty() && platform::Image::fromData(data) != nullptr;
}

Value CorvathBaseMessageObj::archiveBase(const std::string& name, std::initializer_list<std::string> chain) const {
  Value object = platform::archivedObject(name, {{"nVersion", nVersion}, {"sName", sName}, {"dictExpandInfo", dictExpandInfo}});
  // An empty name is archived as null instead of an empty string, overwriting the entry just made.
  if (sName.empty()) object.set("sName", Value());
  object.set("$classes", chainOf(chain));
  return object;
}

void CorvathBaseMessageObj::readBase(const Value& object) {
  nVersion = static_cast<int32_t>(object["nVersion"].asInt());
  sName = object["sName"].asString();
  // Anything but a dictionary is replaced by an empty Value, so dictExpandInfo never holds another
  // type after decoding.
  dictExpandInfo = object["dictExpandInfo"].isDictionary() ? object["dictExpandInfo"] : Value();
}

bool CorvathBaseMessageObj::isVaild() const { return textFits(sName); }

Value CorvathBaseMessageObj::archive() const { return archiveBase(className(), {"CorvathBaseMessageObj"}); }

// Returns null for a class name outside this list, which callers use to skip the object. A new
// message class needs a branch here, or its archives are dropped on reading.
std::shared_ptr<CorvathBaseMessageObj> CorvathBaseMessageObj::fromArchive(const Value& object) {
  const std::string name = object["$class"].asString();
  std::shared_ptr<CorvathBaseMessageObj> made;
  if (name == "CorvathBaseMessageObj") {
    made = std::make_shared<CorvathBaseMessageObj>();
  } else if (name == "CorvathTextMessageObjV1") {
    auto text = std::make_shared<CorvathTextMessageObjV1>();
    text->sText = object["sText"].asString();
    made = text;
  } else if (name == "CorvathImageMessageObjV1") {
    auto image = std::make_shared<CorvathImageMessageObjV1>();
    image->read(object);
    made = image;
  } else if (name == "CorvathAudioMessageObjV1") {
    auto audio = std::make_shared<CorvathAudioMessageObjV1>();
    audio->read(object);
    made = audio;
  } else if (name == "CorvathVideoMessageV1") {
    auto video = std::make_shared<CorvathVideoMessageV1>();
    video->read(object);
    made = video;
  } else if (name == "CorvathImageAndVideoMessageObjV1") {
    auto both = std::make_shared<CorvathImageAndVideoMessageObjV1>();
    both->read(object);
    made = both;
  } else {
    return nullptr;
  }
  // Runs for each class after its own fields are read, so the read() methods need not touch the
  // version, name or expand info.
  made->readBase(object);
  return made;
}

bool CorvathTextMessageObjV1::isVaild() const { return CorvathBaseMessageObj::isVaild() && textFits(sText); }

Value CorvathTextMessageObjV1::archive() const {
  Value object = archiveBase(className(), {className(), "CorvathBaseMessageObj"});
  object.set("sText", sText);
  return object;
}

// Sets only the data and leaves the type at its default; initWithImageUrl does the same for the
// URL. The type comes from initWithType or from an archive.
std::shared_ptr<CorvathImageMessageObjV1> CorvathImageMessageObjV1::initWithImageData(platform::Data data) {
  auto image = std::make_shared<CorvathImageMessageObjV1>();
  image->dataImage = std::move(data);
  return image;
}

std::shared_ptr<CorvathImageMessageObjV1> CorvathImageMessageObjV1::initWithImageUrl(std::string url) {
  auto image = std::make_shared<CorvathImageMessageObjV1>();
  image->sUrl = std::move(url);
  return image;
}

std::shared_ptr<CorvathImageMessageObjV1> CorvathImageMessageObjV1::initWithType(int32_t type) {
  auto image = std::make_shared<CorvathImageMessageObjV1>();
  image->nType_ = type;
  return image;
}

// Checks the limits first and the type rules last, so oversized data is refused before the costly
// decoding. Type 1 needs a URL and type 2 needs data that decodes as an image; other types only
// have to keep within the limits.
bool CorvathImageMessageObjV1::isVaild() const {
  if (!CorvathBaseMessageObj::isVaild() || !dataFits(dataImage, kCorvathImageDataLimit)) return false;
  if (!textFits(sUrl) || !dataFits(dataThumbImage) || !textFits(sDescription)) return false;
  if (nType_ == 1 && sUrl.empty()) return false;
  if (nType_ == 2 && !corvathDataIsImage(dataImage)) return false;
  return true;
}

Value CorvathImageMessageObjV1::archive() const {
  // archiveBase has to come first because it creates the object that the following calls add to.
  Value object = archiveBase(className(), {className(), "CorvathBaseMessageObj"});
  object.set("dataImage", Value(dataImage));
  object.set("sUrl", sUrl);
  object.set("dataThumbImage", Value(dataThumbImage));
  object.set("description", sDescription);
  object.set("imageWidth", imageWidth);
  object.set("imageHeight", imageHeight);
  object.set("nType", nType_);
  return object;
}

// Must read the same keys that archive() writes, including "description" for sDescription. The
// private type is restored here as well, which isVaild depends on.
void CorvathImageMessageObjV1::read(const Value& object) {
  dataImage = object["dataImage"].asData();
  sUrl = object["sUrl"].asString();
  dataThumbImage = object["dataThumbImage"].asData();
  sDescription = object["description"].asString();
  imageWidth = floatOf(object["imageWidth"]);
  imageHeight = floatOf(object["imageHeight"]);
  nType_ = static_cast<int32_t>(object["nType"].asInt());
}

bool CorvathAudioMessageObjV1::isVaild() const {
  return CorvathBaseMessageObj::isVaild() && textFits(sUrl) && textFits(sImagePreviewUrl) && dataFits(dataImagePreview) &&
         textFits(sDescription);
}

Value CorvathAudioMessageObjV1::archive() const {
  Value object = archiveBase(className(), {className(), "CorvathBaseMessageObj"});
  object.set("sUrl", sUrl);
  object.set("sImagePreviewUrl", sImagePreviewUrl);
  object.set("dataImagePreview", Value(dataImagePreview));
  object.set("description", sDescription);
  return object;
}

void CorvathAudioMessageObjV1::read(const Value& object) {
  sUrl = object["sUrl"].asString();
  sImagePreviewUrl = object["sImagePreviewUrl"].asString();
  dataImagePreview = object["dataImagePreview"].asData();
  sDescription = object["description"].asString();
}

std::shared_ptr<CorvathVideoMessageV1> CorvathVideoMessageV1::initWithVideoUrl(std::string url, int32_t type) {
  auto video = std::make_shared<CorvathVideoMessageV1>();
  video->sUrl = std::move(url);
  video->nType_ = type;
  return video;
}

// Does not look at the type or ask for a URL, so a video message with an empty sUrl still passes.
bool CorvathVideoMessageV1::isVaild() const {
  return CorvathBaseMessageObj::isVaild() && textFits(sUrl) && textFits(sImagePreviewUrl) && dataFits(dataImagePreview) &&
         textFits(sDescription);
}

Value CorvathVideoMessageV1::archive() const {
  Value object = archiveBase(className(), {className(), "CorvathBaseMessageObj"});
  object.set("sUrl", sUrl);
  object.set("nType", nType_);
  object.set("sImagePreviewUrl", sImagePreviewUrl);
  object.set("dataImagePreview", Value(dataImagePreview));
  object.set("description", sDescription);
  return object;
}

void CorvathVideoMessageV1::read(const Value& object) {
  sUrl = object["sUrl"].asString();
  nType_ = static_cast<int32_t>(object["nType"].asInt());
  sImagePreviewUrl = object["sImagePreviewUrl"].asString();
  dataImagePreview = object["dataImagePreview"].asData();
  sDescription = object["description"].asString();
}

// Creates both halves but fills just one. Image data that decodes wins and videoUrl is then
// ignored; otherwise the data is discarded and the URL is used.
std::shared_ptr<CorvathImageAndVideoMessageObjV1> CorvathImageAndVideoMessageObjV1::initWithMessage(const platform::Data& imageData,
                                                                                                      const std::string& videoUrl) {
  auto both = std::make_shared<CorvathImageAndVideoMessageObjV1>();
  both->image_ = std::make_shared<CorvathImageMessageObjV1>();
  both->video_ = CorvathVideoMessageV1::initWithVideoUrl({}, 0);
  if (corvathDataIsImage(imageData)) {
    both->image_->dataImage = imageData;
  } else {
    both->video_->sUrl = videoUrl;
  }
  return both;
}

void CorvathImageAndVideoMessageObjV1::setObjImageMessage(std::shared_ptr<CorvathImageMessageObjV1> image) {
  image_ = std::move(image);
  // Only data that decodes as an image displaces the video; an image given by URL alone leaves the
  // video's URL in place. The video object is shared, so its other holders see the cleared URL
  // too.
  if (image_ && video_ && corvathDataIsImage(image_->dataImage)) video_->sUrl.clear();
}

void CorvathImageAndVideoMessageObjV1::setObjVideoMessage(std::shared_ptr<CorvathVideoMessageV1> video) {
  video_ = std::move(video);
  // The reverse rule: a video with a URL empties the image's data but keeps the image object and
  // its other fields. A video without a URL changes nothing in the image.
  if (video_ && image_ && !video_->sUrl.empty()) image_->dataImage.clear();
}

// Stores the data even if it does not decode as an image, but then leaves the video's URL alone. A
// missing image half is created first.
void CorvathImageAndVideoMessageObjV1::setDataImage(const platform::Data& data) {
  if (!image_) image_ = std::make_shared<CorvathImageMessageObjV1>();
  image_->dataImage = data;
  if (video_ && corvathDataIsImage(data)) video_->sUrl.clear();
}

// An empty URL clears the video without touching the image, so it can be used to remove the video
// alone.
void CorvathImageAndVideoMessageObjV1::setVideoUrl(const std::string& url) {
  if (!video_) video_ = std::make_shared<CorvathVideoMessageV1>();
  video_->sUrl = url;
  if (image_ && !url.empty()) image_->dataImage.clear();
}

bool CorvathImageAndVideoMessageObjV1::isVaild() const {
  // A missing half counts as valid, so a message with neither half passes on its base fields
  // alone.
  return CorvathBaseMessageObj::isVaild() && (!image_ || image_->isVaild()) && (!video_ || video_->isVaild());
}

Value CorvathImageAndVideoMessageObjV1::archive() const {
  Value object = archiveBase(className(), {className(), "CorvathBaseMessageObj"});
  // An absent half is written as an empty Value under its key, which read() finds undecodable and
  // so leaves unset.
  object.set("imageMessage", image_ ? image_->archive() : Value());
  object.set("videoMessage", video_ ? video_->archive() : Value());
  return object;
}

void CorvathImageAndVideoMessageObjV1::read(const Value& object) {
  if (auto image = CorvathBaseMessageObj::fromArchive(object["imageMessage"])) {
    // fromArchive can build any of the message classes, so the cast is needed: an object of
    // another class under this key gives a null image_ instead of a wrong pointer.
    image_ = std::dynamic_pointer_cast<CorvathImageMessageObjV1>(image);
  }
  if (auto video = CorvathBaseMessageObj::fromArchive(object["videoMessage"])) {
    video_ = std::dynamic_pointer_cast<CorvathVideoMessageV1>(video);
  }
}
