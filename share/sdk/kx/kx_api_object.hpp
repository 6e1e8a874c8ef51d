/*
 * One base class carries title and description; below it, one branch holds bytes (files and
 * pictures), another holds links (audio, video, news), and a few small classes hold a single kind
 * of content. Static factories create them, and KXApiMessage adds the type that says what the
 * content is for. Objects are shared and mutable: the preview tasks change the URL object inside a
 * message in place, so other holders of that object see the change.
 */
#pragma once
// The share objects sent to the messenger or received from it, and the message that pairs one of
// them with a message type. Plain data held by shared pointers; the kind tests of the archive and
// of the bridge are "is this class or a subclass" (isKindOf). Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

class KXApiObject {
 public:
  virtual ~KXApiObject() = default;
  // A subclass that does not override this reports its parent's name, so a new class needs its own
  // override.
  virtual const char* className() const { return "KXApiObject"; }

  std::string title;
  std::string description;
  uint64_t cflag = 0;
};

class KXApiTextObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiTextObject> objectWithText(std::string text);
  const char* className() const override { return "KXApiTextObject"; }
  std::string text;
};

// Pictures derive from this class, so isKindOf<KXApiExtendObject> is true for them too; use
// isExactly where a plain file is meant.
class KXApiExtendObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiExtendObject> objectWithData(std::optional<platform::Data> data,
                                                           std::optional<platform::Data> previewImageData,
                                                           std::string title, std::string description);
  const char* className() const override { return "KXApiExtendObject"; }
  // Unset means that no bytes were given, which differs from present but empty data.
  std::optional<platform::Data> data;
  std::optional<platform::Data> previewImageData;
  std::vector<platform::Data> imageDataArray;
};

class KXApiImageObject : public KXApiExtendObject {
 public:
  const char* className() const override { return "KXApiImageObject"; }
};

// Holds the outcome of a send, as filled by messageWithResponseFromKX. errorDescription is
// separate from the description inherited from the base, which that function leaves empty.
class KXApiResultObject : public KXApiObject {
 public:
  const char* className() const override { return "KXApiResultObject"; }
  std::optional<std::string> error;
  std::optional<std::string> errorDescription;
  std::optional<std::string> extendInfo;
};

// targetContentType: 0 plain URL, 1 audio, 2 video, 3 news.
class KXApiURLObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiURLObject> objectWithURL(std::string url);
  static std::shared_ptr<KXApiURLObject> objectWithURL(std::string url, std::string title, std::string description,
                                                       std::optional<platform::Data> previewImageData,
                                                       int32_t targetContentType);
  const char* className() const override { return "KXApiURLObject"; }
  std::string url;  // absolute text, "" for none
  // Preview bytes and previewImageURL are two forms of the same picture: the download task fills
  // the bytes from the address, the upload task fills the address from the bytes.
  std::optional<platform::Data> previewImageData;
  int32_t targetContentType = 0;
  // Empty means no address, and the download task then starts no request.
  std::string previewImageURL;
  std::vector<platform::Data> imageDataArray;
  std::vector<std::string> imageUrlArray;

 protected:
  // Creates T itself rather than the base, so className and the kind tests report the derived
  // class. It is protected because T and type must agree: the subclasses' factories pair them, for
  // example KXApiNewsObject with 3.
  template <class T>
  static std::shared_ptr<T> make(std::string url, std::string title, std::string description,
                                 std::optional<platform::Data> preview, int32_t type) {
    auto object = std::make_shared<T>();
    object->url = std::move(url);
    object->title = std::move(title);
    object->description = std::move(description);
    object->previewImageData = std::move(preview);
    object->targetContentType = type;
    return object;
  }
};

class KXApiAudioObject : public KXApiURLObject {
 public:
  // This declaration hides both base overloads, so KXApiAudioObject::objectWithURL cannot be
  // called with a URL alone or with a content type; the 1 is fixed here.
  static std::shared_ptr<KXApiAudioObject> objectWithURL(std::string url, std::string title, std::string description,
                                                         std::optional<platform::Data> previewImageData) {
    return make<KXApiAudioObject>(std::move(url), std::move(title), std::move(description), std::move(previewImageData), 1);
  }
  const char* className() const override { return "KXApiAudioObject"; }
  std::string flashURL;
};

class KXApiVideoObject : public KXApiURLObject {
 public:
  static std::shared_ptr<KXApiVideoObject> objectWithURL(std::string url, std::string title, std::string description,
                                                         std::optional<platform::Data> previewImageData) {
    return make<KXApiVideoObject>(std::move(url), std::move(title), std::move(description), std::move(previewImageData), 2);
  }
  const char* className() const override { return "KXApiVideoObject"; }
  std::string flashURL;
};

// Differs from the audio and video classes in having no flashURL.
class KXApiNewsObject : public KXApiURLObject {
 public:
  static std::shared_ptr<KXApiNewsObject> objectWithURL(std::string url, std::string title, std::string description,
                                                        std::optional<platform::Data> previewImageData) {
    return make<KXApiNewsObject>(std::move(url), std::move(title), std::move(description), std::move(previewImageData), 3);
  }
  const char* className() const override { return "KXApiNewsObject"; }
};

class KXApiPayObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiPayObject> objectWithOrderNo(std::string orderNo);
  const char* className() const override { return "KXApiPayObject"; }
  std::string OrderNo;
};

class KXApiRKEObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiRKEObject> objectWithUin(std::string uin);
  const char* className() const override { return "KXApiRKEObject"; }
  std::string uin;
};

// Content made of a layout number plus texts and pictures kept as generic values, so that it can
// travel as one dictionary.
class KXApiCommonContentObject : public KXApiObject {
 public:
  static std::shared_ptr<KXApiCommonContentObject> objectWithLayoutType(uint32_t layoutType,
                                                                        std::optional<platform::Value> textArray,
                                                                        std::optional<platform::Value> pictureArray,
                                                                        std::optional<platform::Data> previewImageData);
  // Null when the dictionary has neither "textArray" nor "pictureArray" or is no dictionary.
  static std::shared_ptr<KXApiCommonContentObject> objectWithDictionary(const platform::Value& dictionary);
  platform::Value toDictionary() const;
  const char* className() const override { return "KXApiCommonContentObject"; }

  uint32_t layoutType = 0;
  std::optional<platform::Data> previewImageData;
  std::optional<platform::Value> textArray;         // array of texts
  std::optional<platform::Value> pictureDataArray;  // array of bytes
};

struct KXApiAdItem {
  std::string title;
  std::string description;
  std::optional<platform::Data> imageData;
  std::string target;  // URL text
  // Compares the fields in order, image bytes included; an absent image equals another absent one
  // but not an empty one.
  friend bool operator==(const KXApiAdItem&, const KXApiAdItem&) = default;
};

template <class T>
bool isKindOf(const KXApiObject* object) {
  // A null object gives false, because dynamic_cast of null is null. A KXApiNewsObject passes for
  // KXApiURLObject here but fails isExactly<KXApiURLObject>.
  return dynamic_cast<const T*>(object) != nullptr;
}
template <class T>
bool isExactly(const KXApiObject* object) {
  // The null test must come first, as typeid of a dereferenced null pointer throws. For a
  // polymorphic class typeid gives the run-time type, so subclasses do not match.
  return object && typeid(*object) == typeid(T);
}

// A declaration is enough for the weak pointer below and spares this header the task's own.
class KXApiTask;

// Message types: 1 show request, 2 show answer, 3 get request, 4 get answer, 5 send to a chat,
// 6 the messenger's answer to a send, 7 send to the social space.
class KXApiMessage {
 public:
  static std::shared_ptr<KXApiMessage> messageWithObject(std::shared_ptr<KXApiObject> object, uint32_t type = 5);

  std::shared_ptr<KXApiObject> object;
  // A message made without the factory has type 0, which is none of the listed types; the factory
  // defaults to 5.
  uint32_t type = 0;

  // The mark a preview task leaves; it does not keep the task alive and is never removed.
  void setAssociatedTask(const std::shared_ptr<KXApiTask>& task) {
    associatedTask_ = task;
    associated_ = true;
  }
  // Reads the flag, not the weak pointer, so the answer stays true after the task has been
  // destroyed.
  bool isAssociatedWithTask() const { return associated_; }

 private:
  // Weak because a preview task holds its message by shared pointer; a strong pointer back could
  // keep both alive.
  std::weak_ptr<KXApiTask> associatedTask_;
  bool associated_ = false;
};
