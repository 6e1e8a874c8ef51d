#pragma once
// What the bridge reads of a message the messenger share SDK hands it: the share object's kind
// (the class tests the share record makes) and its fields. The share SDK fills it from its own
// message objects. Plain data; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"

enum class PZOSDKShareObjectKind {
  Text,          // exactly a text object
  Image,         // exactly an image object
  URL,           // a URL object or a subclass
  Extend,        // exactly an extend object
  Pay,           // a pay object or a subclass
  ChatPresence,  // a chat-presence object or a subclass
  Other,
};

struct PZOSDKShareMessage {
  int messageType = 0;
  PZOSDKShareObjectKind kind = PZOSDKShareObjectKind::Other;
  std::string objectClassName;  // the share object's class name, as the script receives it
  std::string appName;          // the application's name as the share SDK registered it, or ""
  std::string title;
  std::string objectDescription;
  std::string text;                        // text objects
  std::vector<std::string> imageURLs;      // URL objects
  std::string previewImageURL;             // URL objects: absolute text, or ""
  std::string url;                         // URL objects: absolute text
  std::optional<std::string> flashURL;     // URL objects that have one
  std::string orderNumber;                 // pay objects
  std::string uin;                         // chat-presence objects
  uint64_t cflag = 0;
  std::optional<platform::Data> previewImageData;
  std::optional<platform::Data> fileData;
  std::vector<platform::Data> imageDataList;
};

// The request the share SDK sends: only an exact message request is shared by the bridge.
struct PZOSDKShareRequest {
  bool isSendMessageToKXReq = false;
  PZOSDKShareMessage message;
};
