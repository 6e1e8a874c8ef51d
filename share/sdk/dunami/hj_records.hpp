#pragma once
// The records the application and the messaging app exchange: requests (BaseReq and its
// subclasses), responses (BaseResp and its subclasses) and the media message HJMediaMessage with
// its seven kinds of media object. They carry no behaviour: AppCommunicateData checks and converts
// them when a message is written or read. Kinds are told apart by dynamic_pointer_cast, as the
// phone tells them apart by class.
//
// Main thread only, like the SDK.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

namespace platform {
class Image;
}

class BaseReq {
 public:
  virtual ~BaseReq() = default;
  int32_t type = 0;
  std::optional<std::string> openID;
};

class BaseResp {
 public:
  virtual ~BaseResp() = default;
  int32_t errCode = 0;
  std::optional<std::string> errStr;
  int32_t type = 0;
};

// The media objects; the kind code is the message's "objectType".
class HJMediaObject {
 public:
  virtual ~HJMediaObject() = default;
};

class HJImageObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJImageObject> object() { return std::make_shared<HJImageObject>(); }
  std::optional<std::string> imageUrl;
  std::optional<platform::Data> imageData;
};

class HJMusicObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJMusicObject> object() { return std::make_shared<HJMusicObject>(); }
  std::optional<std::string> musicUrl, musicLowBandUrl, musicDataUrl, musicLowBandDataUrl;
};

class HJVideoObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJVideoObject> object() { return std::make_shared<HJVideoObject>(); }
  std::optional<std::string> videoUrl, videoLowBandUrl;
};

class HJWebpageObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJWebpageObject> object() { return std::make_shared<HJWebpageObject>(); }
  std::optional<std::string> webpageUrl;
};

class HJFileObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJFileObject> object() { return std::make_shared<HJFileObject>(); }
  std::optional<std::string> fileExtension;
  std::optional<platform::Data> fileData;
};

class HJAppExtendObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJAppExtendObject> object() { return std::make_shared<HJAppExtendObject>(); }
  std::optional<std::string> url, extInfo;
  std::optional<platform::Data> fileData;
};

class HJEmoticonObject : public HJMediaObject {
 public:
  static std::shared_ptr<HJEmoticonObject> object() { return std::make_shared<HJEmoticonObject>(); }
  std::optional<platform::Data> emoticonData;
};

class HJMediaMessage {
 public:
  static std::shared_ptr<HJMediaMessage> message() { return std::make_shared<HJMediaMessage>(); }
  // Stores the image as JPEG of quality 0.6; a null image changes nothing.
  void setThumbImage(const std::shared_ptr<const platform::Image>& image);

  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<platform::Data> thumbData;
  std::optional<std::string> mediaTagName;
  std::shared_ptr<HJMediaObject> mediaObject;
};

// Requests.
class SendMessageToHJReq : public BaseReq {
 public:
  std::optional<std::string> text;
  std::shared_ptr<HJMediaMessage> message;
  bool bText = false;
  int32_t scene = 0;  // 0 a chat, 1 the timeline
};
class SendAuthReq : public BaseReq {
 public:
  std::optional<std::string> scope, state;
};
class PayReq : public BaseReq {
 public:
  std::optional<std::string> partnerId, prepayId, nonceStr;
  uint32_t timeStamp = 0;
  std::optional<std::string> package, sign;
};
class GetMessageFromHJReq : public BaseReq {};
class ShowMessageFromHJReq : public BaseReq {
 public:
  std::shared_ptr<HJMediaMessage> message;
};
class LaunchFromHJReq : public BaseReq {};

// Responses.
class SendMessageToHJResp : public BaseResp {};
class SendAuthResp : public BaseResp {
 public:
  std::optional<std::string> code, state;
};
class PayResp : public BaseResp {
 public:
  std::optional<std::string> returnKey;
};
class GetMessageFromHJResp : public BaseResp {
 public:
  std::optional<std::string> text;
  std::shared_ptr<HJMediaMessage> message;
  bool bText = false;
};
class ShowMessageFromHJResp : public BaseResp {};
