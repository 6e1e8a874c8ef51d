/*
 * Encodes UTF-8 text to bytes and decodes bytes to UTF-8, checking UTF-8 directly and using iconv
 * for the other encodings. Each call makes its own Converter, tests that it opened, and runs the
 * whole input through a loop that fills a fixed buffer and appends it to the result. Failures come
 * back as errors in one domain, and a lossy encoding puts a question mark in place of what the
 * target cannot hold.
 */
#include "platform/foundation/text_encoding.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/text.hpp"

namespace platform {
namespace {

enum TextEncodingErrorCode : int64_t { kUnavailable = 1, kNotEncodable = 2, kInvalidInput = 3 };

Error encodingError(int64_t code, std::string description) {
  return Error{std::string(kTextEncodingErrorDomain), code, std::move(description), Value()};
}

const char* iconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8: return "UTF-8";
    case TextEncoding::GBK: return "GBK";
    case TextEncoding::GB18030: return "GB18030";
  }
  return "UTF-8";
}

// Owns one iconv handle and closes it once, which is why copying is deleted. Check valid() before
// calling convert.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of input. replacement, when given, stands in for input that cannot be converted;
  // the unconvertible input is skipped one character (or, for broken input, one byte) at a time.
  Result<std::string> convert(std::string_view input, const std::string* replacement) {
    std::string output;
    output.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    for (;;) {
      char* out = buffer;
      size_t outLeft = sizeof(buffer);
      size_t result = inLeft > 0 ? iconv(handle_, &in, &inLeft, &out, &outLeft) : iconv(handle_, nullptr, nullptr, &out, &outLeft);
      // Saved at once, because the append below may allocate and change errno.
      int error = errno;
      // Done before the result is examined: even a failing call may have converted a good stretch,
      // and iconv has already moved in and inLeft past it.
      output.append(buffer, static_cast<size_t>(out - buffer));
      if (result != static_cast<size_t>(-1)) {
        if (inLeft == 0) return output;
        continue;
      }
      // The buffer is full, not the input bad; the next round continues from in with an empty
      // buffer.
      if (error == E2BIG) continue;
      // EILSEQ reports input that is invalid or cannot be converted, EINVAL a sequence cut off at
      // the end of the input.
      if ((error == EILSEQ || error == EINVAL) && replacement) {
        output += *replacement;
        size_t skip = skipLength(std::string_view(in, inLeft));
        in += skip;
        inLeft -= skip;
        continue;
      }
      size_t offset = input.size() - inLeft;
      // encodeText has its UTF-8 checked or repaired beforehand, so there this means a character
      // the target lacks. decodeText replaces the code with kInvalidInput.
      return encodingError(error == EILSEQ || error == EINVAL ? kNotEncodable : kInvalidInput,
                           "cannot convert the text at byte " + std::to_string(offset));
    }
  }

  void setSkipUTF8Characters(bool on) { skipUTF8Characters_ = on; }

 private:
  size_t skipLength(std::string_view rest) const {
    if (!skipUTF8Characters_) return 1;
    // Skip the whole character the target cannot hold.
    auto lead = static_cast<uint8_t>(rest[0]);
    // Without this, a four-byte emoji lossily encoded to GBK would be skipped byte by byte and
    // leave several question marks instead of one.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    return length <= rest.size() && isValidUTF8(rest.substr(0, length)) ? length : 1;
  }

  iconv_t handle_;
  bool skipUTF8Characters_ = false;
};

}  // namespace

Result<Data> encodeText(std::string_view text, TextEncoding encoding, bool allowLossyConversion) {
  // Strict mode refuses broken text up front, while lossy mode repairs it on the next line, so
  // from there on source is well-formed.
  if (!allowLossyConversion && !isValidUTF8(text)) return encodingError(kInvalidInput, "text is not valid UTF-8");
  std::string source = allowLossyConversion ? repairUTF8(text) : std::string(text);
  if (encoding == TextEncoding::UTF8) return dataFromString(source);
  Converter converter(iconvName(encoding), "UTF-8");
  if (!converter.valid()) return encodingError(kUnavailable, std::string("no converter for ") + iconvName(encoding));
  converter.setSkipUTF8Characters(true);
  const std::string questionMark = "?";
  Result<std::string> converted = converter.convert(source, allowLossyConversion ? &questionMark : nullptr);
  if (!converted) return converted.error();
  return dataFromString(*converted);
}

Result<std::string> decodeText(ByteView bytes, TextEncoding encoding) {
  std::string_view input = stringView(bytes);
  if (encoding == TextEncoding::UTF8) {
    if (!isValidUTF8(input)) return encodingError(kInvalidInput, "bytes are not valid UTF-8");
    return std::string(input);
  }
  Converter converter("UTF-8", iconvName(encoding));
  if (!converter.valid()) return encodingError(kUnavailable, std::string("no converter for ") + iconvName(encoding));
  Result<std::string> converted = converter.convert(input, nullptr);
  // Keeps the description with its byte offset but changes the code, since when decoding the fault
  // lies in the bytes.
  if (!converted) return encodingError(kInvalidInput, converted.error().description);
  return converted;
}

}  // namespace platform
