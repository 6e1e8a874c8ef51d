/*
 * Factories that create a share object, move the arguments into it and return it by shared
 * pointer. Most take what they are given unchecked; objectWithDictionary is the one that
 * validates, because its input can come from the pasteboard. toDictionary writes the same keys
 * that objectWithDictionary reads, so the pair must be changed together.
 */
#include "share/sdk/kx/kx_api_object.hpp"

std::shared_ptr<KXApiTextObject> KXApiTextObject::objectWithText(std::string text) {
  auto object = std::make_shared<KXApiTextObject>();
  object->text = std::move(text);
  return object;
}

std::shared_ptr<KXApiExtendObject> KXApiExtendObject::objectWithData(std::optional<platform::Data> data,
                                                                     std::optional<platform::Data> previewImageData,
                                                                     std::string title, std::string description) {
  auto object = std::make_shared<KXApiExtendObject>();
  object->data = std::move(data);
  object->previewImageData = std::move(previewImageData);
  object->title = std::move(title);
  object->description = std::move(description);
  return object;
}

// Title and previews stay empty and targetContentType stays 0, a plain URL.
std::shared_ptr<KXApiURLObject> KXApiURLObject::objectWithURL(std::string url) {
  auto object = std::make_shared<KXApiURLObject>();
  object->url = std::move(url);
  return object;
}

std::shared_ptr<KXApiURLObject> KXApiURLObject::objectWithURL(std::string url, std::string title,
                                                              std::string description,
                                                              std::optional<platform::Data> previewImageData,
                                                              int32_t targetContentType) {
  return make<KXApiURLObject>(std::move(url), std::move(title), std::move(description), std::move(previewImageData),
                              targetContentType);
}

std::shared_ptr<KXApiPayObject> KXApiPayObject::objectWithOrderNo(std::string orderNo) {
  auto object = std::make_shared<KXApiPayObject>();
  object->OrderNo = std::move(orderNo);
  return object;
}

std::shared_ptr<KXApiRKEObject> KXApiRKEObject::objectWithUin(std::string uin) {
  auto object = std::make_shared<KXApiRKEObject>();
  object->uin = std::move(uin);
  return object;
}

// The arrays are stored without a type check, so the caller must pass array values;
// objectWithDictionary would refuse others.
std::shared_ptr<KXApiCommonContentObject> KXApiCommonContentObject::objectWithLayoutType(
    uint32_t layoutType, std::optional<platform::Value> textArray, std::optional<platform::Value> pictureArray,
    std::optional<platform::Data> previewImageData) {
  auto object = std::make_shared<KXApiCommonContentObject>();
  object->layoutType = layoutType;
  object->textArray = std::move(textArray);
  object->pictureDataArray = std::move(pictureArray);
  object->previewImageData = std::move(previewImageData);
  return object;
}

std::shared_ptr<KXApiCommonContentObject> KXApiCommonContentObject::objectWithDictionary(
    const platform::Value& dictionary) {
  if (!dictionary.isDictionary()) return nullptr;
  const bool hasTexts = dictionary.contains("textArray");
  const bool hasPictures = dictionary.contains("pictureArray");
  // One of the two is enough, and presence is what counts: an empty "textArray" alone still gives
  // an object.
  if (!hasTexts && !hasPictures) return nullptr;
  // Wrongly typed entries are refused rather than carried on as something else.
  if ((hasTexts && !dictionary["textArray"].isArray()) || (hasPictures && !dictionary["pictureArray"].isArray())) {
    return nullptr;
  }
  auto object = std::make_shared<KXApiCommonContentObject>();
  if (hasTexts) object->textArray = dictionary["textArray"];
  if (hasPictures) object->pictureDataArray = dictionary["pictureArray"];
  // The cast keeps the low 32 bits, so a stored -1 would become 4294967295.
  object->layoutType = static_cast<uint32_t>(dictionary["layoutType"].asInt(0));
  // A preview of the wrong type is dropped and the object still returned, whereas a wrongly typed
  // array refuses the whole dictionary.
  if (dictionary["previewimageData"].isData()) object->previewImageData = dictionary["previewimageData"].asData();
  return object;
}

// Title, description and cflag are not written, so they do not survive a round trip. An object
// with neither array gives a dictionary that objectWithDictionary refuses, as "layoutType" alone
// is not enough.
platform::Value KXApiCommonContentObject::toDictionary() const {
  platform::Value dictionary = platform::Value::dictionary();
  if (textArray) dictionary.set("textArray", *textArray);
  if (pictureDataArray) dictionary.set("pictureArray", *pictureDataArray);
  // Widened to 64 bits so that values above 2147483647 stay positive.
  dictionary.set("layoutType", static_cast<int64_t>(layoutType));
  if (previewImageData) dictionary.set("previewimageData", *previewImageData);
  return dictionary;
}

// The object may be null, as in a "/pick" request, and the type is stored without a range check.
std::shared_ptr<KXApiMessage> KXApiMessage::messageWithObject(std::shared_ptr<KXApiObject> object, uint32_t type) {
  auto message = std::make_shared<KXApiMessage>();
  message->object = std::move(object);
  message->type = type;
  return message;
}
