// Bytes as they would wait on the pasteboard: read as a property list, taken as the message of one
// app and turned into every record the SDK reads. Nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "share/sdk/dunami/app_communicate_data.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  auto plist = PeloryApiUtil::propertyListFromData(platform::ByteView(bytes, size));
  if (!plist) return 0;
  for (const platform::Value& entry : {*plist, (*plist)["hj5c0e2a9d41f7b386"]}) {
    AppCommunicateData message(entry);
    if (entry["fileData"].isData()) message.fileData = entry["fileData"].asData();
    (void)message.DataToReq();
    (void)message.DataToResp();
    (void)message.textMessage();
    (void)message.authRequest();
    (void)message.mediaMessage();
    (void)message.mediaInternalMessage();
  }
  return 0;
}
