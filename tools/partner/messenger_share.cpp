// The messenger's share screen: "mkxapi://share/to_fri?title=…&url=…&callback_name=<scheme>" with
// the large parts (the thumbnail) on the share SDK's own pasteboard
// "com.corvath.mkx.api.apiLargeData"; it notes what it read and answers on the caller's scheme
// "<scheme>://response_from_kx?error=…" (0 sent, -4 cancelled, -5 refused; the description is
// Base64 of UTF-8 text). Only the SDK's fixed pasteboard is read: a share never names another.
#include "platform/foundation/keyed_archive.hpp"
#include "platform/ui/pasteboard.hpp"
#include "tools/partner/partner_apps.hpp"

namespace partner {

namespace {

constexpr const char* kLargeData = "com.corvath.mkx.api.apiLargeData";

std::string base64(std::string_view text) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) group |= static_cast<uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) group |= static_cast<uint8_t>(text[i + 2]);
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < text.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < text.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

// The thumbnail's size in bytes, or -1 when the pasteboard holds none (or no valid archive).
int64_t thumbnailBytes() {
  for (bool general : {false, true}) {
    auto board = general ? platform::Pasteboard::generalPasteboard()
                         : platform::Pasteboard::pasteboardWithName(kLargeData, false);
    if (!board) continue;
    auto data = board->dataForPasteboardType(kLargeData);
    if (!data) continue;
    auto large = platform::unarchiveObjectWithData(*data, {});
    if (large && (*large)["previewimagedata"].isData()) return static_cast<int64_t>((*large)["previewimagedata"].asData().size());
  }
  return -1;
}

}  // namespace

int handleMessengerShare(const Settings& settings, const OpenedURL& url) {
  const std::string callback = url.query["callback_name"].asString();
  if (callback.empty()) {
    note(settings, "messenger: a share without a callback scheme");
    return 2;
  }
  const std::string text = url.query["text"].asString();
  note(settings, "messenger: share " + url.query["type"].asString() + " title=" + url.query["title"].asString() +
                     " description=" + url.query["description"].asString() + " url=" + url.query["url"].asString() +
                     (text.empty() ? "" : " text=" + text) + " thumbnail=" + std::to_string(thumbnailBytes()));
  std::string answer;
  switch (settings.behaviour) {
    case Behaviour::Silent:
      note(settings, "messenger: stays silent");
      return 0;
    case Behaviour::Cancel:
      answer = "error=-4&error_description=" + base64("the user cancelled");
      break;
    case Behaviour::Refuse:
      answer = "error=-5&error_description=" + base64("refused");
      break;
    case Behaviour::Damage:
      answer = "error=0&error_description=%%%";
      break;
    case Behaviour::Answer:
      answer = "error=0&error_description=" + base64("sent");
      break;
  }
  note(settings, "messenger: answers " + answer);
  return openURL(callback + "://response_from_kx?" + answer) ? 0 : 1;
}

}  // namespace partner
