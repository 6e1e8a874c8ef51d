// App-to-app requests: a played app sends a request record to an app (on the general pasteboard
// under the MD5 of its bundle identifier, then that app's URL), and reads the response it gets.
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/foundation/keyed_archive.hpp"
#include "platform/security/digest.hpp"
#include "platform/ui/pasteboard.hpp"
#include "tools/partner/partner_apps.hpp"

namespace partner {
namespace {

// Gives 32 lowercase hex digits. The 02 in the format keeps leading zeros, so byte 5 becomes "05",
// and the buffer holds two digits plus the terminator.
std::string md5Hex(const std::string& text) {
  const auto digest = platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::string hex;
  char digits[3];
  for (uint8_t b : digest) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// Class names passed to the decoder when readAppResponse unpacks a response.
const std::set<std::string, std::less<>> kRecordClasses = {
    "CorvathApiReq", "CorvathApiResp", "CorvathBaseMessageObj", "CorvathTextMessageObjV1", "CorvathImageMessageObjV1",
    "CorvathAudioMessageObjV1", "CorvathVideoMessageV1", "CorvathImageAndVideoMessageObjV1"};

}  // namespace

// Puts the archived request on the pasteboard first and opens the URL last, because the URL only
// tells the receiver where to look. Returns 0 when the URL was opened and 3 when archiving, the
// pasteboard or the opening failed.
int sendAppRequest(const Settings& settings, const std::string& scheme, int platform) {
  // The same string serves as pasteboard type and as kPastboardType in the URL; the two must match
  // for the record to be found. Without a bundle identifier a fixed text is hashed instead.
  const std::string type = md5Hex(settings.bundleId.empty() ? "kCorvathApiPastBoard" : settings.bundleId);
  platform::Value text = platform::archivedObject("CorvathTextMessageObjV1", {{"nVersion", 0}, {"sName", "greeting"},
                                                                                {"dictExpandInfo", platform::Value::dictionary()},
                                                                                {"sText", "来自伙伴应用的问候"}});
  // Lists the class chain from the object's own class up to the root, as keyed archives record it.
  text.set("$classes", platform::Value::array({"CorvathTextMessageObjV1", "CorvathBaseMessageObj", "NSObject"}));
  // The process id serves as request number, so requests sent by one process share it. The mask
  // keeps it non-negative.
  const int seq = static_cast<int>(getpid() & 0x7fffffff);
  platform::Value request = platform::archivedObject(
      "CorvathApiReq", {{"nMessageType", 1}, {"nPlatform", platform}, {"nSdkVersion", 1}, {"nSeq", seq},
                        {"arrMessage", platform::Value::array({text})}, {"sAppID", "222222"}, {"description", "partner request"}});
  auto archive = platform::archivedDataWithRootObject(request, "object");
  if (!archive.ok()) return 3;
  if (!platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(*archive, type).ok()) return 3;
  const std::string url = scheme + "://kCorvthReqContent/kCorvathReqContent?kPastboardName=" +
                          std::string(platform::Pasteboard::kGeneralPasteboardName) + "&kPastboardType=" + type;
  note(settings, "request " + std::to_string(seq) + " sent to " + scheme);
  return openURL(url) ? 0 : 3;
}

// Returns 0 for a response that decodes, whatever its nRetCode says, and 2 otherwise, with a note
// in each case.
int readAppResponse(const Settings& settings, const std::string& app, const OpenedURL& url) {
  if (url.path.size() != 1 || url.path[0] != "kCorvathRespContent") {
    note(settings, app + ": an app-to-app URL that is no response");
    return 2;
  }
  // The pasteboard type is taken from the URL, not computed again from a bundle identifier.
  const std::string type = url.query["kPastboardType"].asString();
  auto data = platform::Pasteboard::generalPasteboard()->takeDataForPasteboardType(type);
  if (!data) {
    note(settings, app + ": no response on the pasteboard");
    return 2;
  }
  auto response = platform::unarchiveObjectWithData(*data, kRecordClasses, "object");
  // The ok() test must come first, since the record can only be read after a successful decode.
  if (!response.ok() || (*response)["$class"].asString() != "CorvathApiResp") {
    note(settings, app + ": a response that does not decode");
    return 2;
  }
  // The response carries the request it answers; its nSeq lets the reader of the notes pair it
  // with the number sendAppRequest noted.
  note(settings, app + ": response " + std::to_string((*response)["nRetCode"].asInt()) + " to request " +
                     std::to_string((*response)["objReq"]["nSeq"].asInt()));
  return 0;
}

}  // namespace partner
