#include "map/render/utf16_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// One conversion descriptor per call: iconv handles keep shift state and are not shareable
// across threads, and these conversions are rare (city names, not per-frame text).
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  // Converts all of input; returns the iconv result, output appended to out.
  size_t convert(const char* input, size_t length, std::string& out) {
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    size_t result = 0;
    while (inLeft > 0) {
      char buffer[64];
      char* outPointer = buffer;
      size_t outLeft = sizeof(buffer);
      result = iconv(handle_, &in, &inLeft, &outPointer, &outLeft);
      out.append(buffer, sizeof(buffer) - outLeft);
      if (result == static_cast<size_t>(-1) && errno != E2BIG) return result;
    }
    return result;
  }

 private:
  iconv_t handle_;
};

}  // namespace

size_t utf16_length(const uint16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int utf16_to_gbk(char* destination, const uint16_t* text, size_t size) {
  if (destination == nullptr || text == nullptr || size < 1) return -1;
  destination[0] = '\0';
  Converter converter("GBK", "UTF-16LE");
  size_t used = 0;
  int lastResult = 0;
  for (size_t i = 0; text[i] != 0; ++i) {
    std::string encoded;
    size_t result = static_cast<size_t>(-1);
    if (converter.valid()) {
      // A surrogate pair is one character: hand both units to the encoder together.
      const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      const uint8_t units[4] = {static_cast<uint8_t>(text[i] & 0xFF), static_cast<uint8_t>(text[i] >> 8),
                                static_cast<uint8_t>(pair ? text[i + 1] & 0xFF : 0),
                                static_cast<uint8_t>(pair ? text[i + 1] >> 8 : 0)};
      result = converter.convert(reinterpret_cast<const char*>(units), pair ? 4 : 2, encoded);
      // A pair is one character: one "?" stands for both units when the encoder refuses it.
      if (pair) ++i;
    }
    if (result == static_cast<size_t>(-1)) encoded = "?";
    if (used + encoded.size() > size - 1) break;
    std::memcpy(destination + used, encoded.data(), encoded.size());
    used += encoded.size();
    destination[used] = '\0';
    lastResult = static_cast<int>(result);
  }
  return lastResult;
}

std::string gbk_to_utf8(std::string_view gbk) {
  std::string out;
  Converter converter("UTF-8", "GBK");
  if (!converter.valid()) return std::string(gbk);
  size_t offset = 0;
  while (offset < gbk.size()) {
    // Try a one-byte then a two-byte character, so a bad byte costs one replacement character.
    const size_t width = static_cast<uint8_t>(gbk[offset]) < 0x80 ? 1 : 2;
    if (offset + width <= gbk.size() && converter.convert(gbk.data() + offset, width, out) != static_cast<size_t>(-1)) {
      offset += width;
    } else {
      out += "\xEF\xBF\xBD";
      offset += 1;
    }
  }
  return out;
}

std::string utf8_to_gbk(std::string_view utf8) {
  std::string out;
  Converter converter("GBK", "UTF-8");
  if (!converter.valid()) return std::string(utf8);
  size_t offset = 0;
  while (offset < utf8.size()) {
    const uint8_t lead = static_cast<uint8_t>(utf8[offset]);
    const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t available = std::min(width, utf8.size() - offset);
    if (converter.convert(utf8.data() + offset, available, out) == static_cast<size_t>(-1)) out += '?';
    offset += available;
  }
  return out;
}
