#pragma once
// AppCommunicateData: one message between the application and the messaging app, as the message
// dictionary that travels on a pasteboard: the command code, the common fields ("command",
// "returnFromApp", "result", "account", "sdkver", "openID", "scene", "fileData") and the fields of
// the record it carries. It converts the request and response records to that dictionary, with
// the length checks of each record, and back. HJMediaInternalMessage is the flat form of a media
// message; HJAuthInternal the fields of an authorisation request.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"
#include "share/sdk/dunami/hj_records.hpp"

enum HJCommand : uint32_t {
  HJCommandMediaMessage = 1010,
  HJCommandTextMessage = 1020,
  HJCommandAuthRequest = 1030,
  HJCommandShowMessageAnswer = 1070,
  HJCommandGetMessage = 2000,
  HJCommandSendMessageAnswerOld = 2010,
  HJCommandSendMessageAnswer = 2020,
  HJCommandAuthAnswer = 2030,
  HJCommandLaunch = 2040,
};

// Limits of the fields, in characters (UTF-16 units, as the phone counts) or bytes.
struct HJLimits {
  static constexpr size_t kText = 10240;
  static constexpr size_t kScope = 1024;
  static constexpr size_t kState = 1024;
  static constexpr size_t kTitle = 512;
  static constexpr size_t kDescription = 1024;
  static constexpr size_t kThumbBytes = 32768;
  static constexpr size_t kTagName = 64;
  static constexpr size_t kURL = 10240;
  static constexpr size_t kExtInfo = 2048;
  static constexpr size_t kFileExtension = 64;
  static constexpr size_t kDataBytes = 10485760;
};

class HJMediaInternalMessage {
 public:
  static std::shared_ptr<HJMediaInternalMessage> message() { return std::make_shared<HJMediaInternalMessage>(); }
  std::optional<std::string> title, description;
  std::optional<platform::Data> thumbData;
  std::optional<std::string> mediaTagName;
  uint32_t objectType = 0;
  std::optional<std::string> mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl, extInfo, fileExt;
  std::optional<platform::Data> fileData;
};

class HJAuthInternal {
 public:
  std::optional<std::string> scope, state;
};

class AppCommunicateData {
 public:
  AppCommunicateData() = default;
  // Reads a message dictionary; one without "command" gives an empty message of command 0.
  explicit AppCommunicateData(const platform::Value& propertList);

  uint32_t command() const { return command_; }
  const platform::Value& propertList() const { return dictionary_; }

  // Starts a new dictionary for the code with the common fields.
  void initCommonField(uint32_t command);
  bool MakeCommand(uint32_t command) {
    initCommonField(command);
    return true;
  }

  bool ReqToData(const std::shared_ptr<BaseReq>& request) { return ReqToData(request, nullptr); }
  bool ReqToData(const std::shared_ptr<BaseReq>& request, const std::shared_ptr<HJMediaInternalMessage>& internal);
  bool RespToData(const std::shared_ptr<BaseResp>& response);
  std::shared_ptr<BaseReq> DataToReq() const;
  std::shared_ptr<BaseResp> DataToResp() const;

  bool MakeTextMessage(const std::optional<std::string>& text);
  std::optional<std::string> textMessage() const;
  bool MakeAuthRequest(const SendAuthReq& request);
  std::shared_ptr<HJAuthInternal> authRequest() const;
  bool MakeAuthResp(const SendAuthResp& response);
  bool MakeMediaMessage(const std::shared_ptr<HJMediaMessage>& message);
  // Writes the media object's fields (after the message's own have been written).
  bool MakeLinkObject(const std::shared_ptr<HJMediaObject>& object);
  std::shared_ptr<HJMediaMessage> mediaMessage() const;
  bool MakeMediaInternalMessage(const HJMediaInternalMessage& message);
  std::shared_ptr<HJMediaInternalMessage> mediaInternalMessage() const;

  std::optional<platform::Data> fileData;
  bool returnFromApp = false;
  std::optional<std::string> conversationAccount;
  int32_t result = 1;
  int32_t scene = 0;
  std::optional<std::string> openID;
  std::optional<std::string> sdkVer;

 private:
  void setText(std::string key, const std::optional<std::string>& text);
  void setFileData(const std::optional<platform::Data>& data);

  uint32_t command_ = 0;
  platform::Value dictionary_;
};
