// Any bytes as text: the first byte picks a cut point, the rest is the text. Formatting with the
// text as a format, cutting, trimming, escaping, converting and date parsing never crash, and
// their results are valid UTF-8 where they promise it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/date_format.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/text_encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string formatted = platform::stringWithFormat(text, {"arg", 42, 2.5, platform::Value()});
  (void)formatted;

  std::string repaired = platform::repairUTF8(text);
  if (!platform::isValidUTF8(repaired)) std::abort();
  std::string head = platform::utf16SubstringToIndex(text, cut);
  if (!platform::isValidUTF8(head) || platform::utf16Length(head) > cut) std::abort();
  std::string tail = platform::utf16SubstringFromIndex(text, cut);
  if (!platform::isValidUTF8(tail)) std::abort();
  if (platform::fromUTF16(platform::toUTF16(repaired)) != repaired) std::abort();
  (void)platform::trimWhitespaceAndNewlines(text);

  std::string escaped = platform::escapeURLArgument(text);
  auto unescaped = platform::replacingPercentEscapes(escaped);
  if (!unescaped || *unescaped != repaired) std::abort();
  (void)platform::replacingPercentEscapes(text, platform::TextEncoding::GB18030);

  auto gb = platform::encodeText(text, platform::TextEncoding::GB18030);
  if (gb) {
    auto back = platform::decodeText(*gb, platform::TextEncoding::GB18030);
    if (!back || *back != text) std::abort();
  }
  (void)platform::decodeText(platform::ByteView(data, size), platform::TextEncoding::GBK);

  (void)platform::parseDate(text, "yyyy-MM-dd HH:mm:ss");
  (void)platform::parseDate("2014-03-07", text);
  (void)platform::formatDate(platform::Date(1394154304.25), text);
  return 0;
}
