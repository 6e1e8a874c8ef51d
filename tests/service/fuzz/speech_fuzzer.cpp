// The local speech server's input, chosen by the first byte: a whole request as sent (target line,
// then the body); a request whose arguments carry a valid time signature and whose body is a
// well-formed header and AES block around the fuzzed plain text, so the arguments and the
// commands behind the cipher are reached; and Speex frames for the decoder. Any bytes are
// answered or refused, never a crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/speech_decoder.hpp"
#include "service/speech_service.hpp"
#include "voice/dvx_aes_block.hpp"
#include "voice/dvx_bin_header.hpp"
#include "voice/dvx_http_texts.hpp"

namespace {

const DVXCipherKey kKey{"0123456789abc", 9};
const std::string kSecret = "0badf00d";
constexpr double kNow = 1797207300;
const std::string kTime = "1797207300";

SpeechService& service() {
  static SpeechService* instance = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "speech-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return new SpeechService(pattern, kKey, kSecret);
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 4), size - 4);
  const size_t newline = input.find('\n');
  const std::string_view line = input.substr(0, newline);
  const std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const platform::ByteView restBytes(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
  switch (data[0] % 3) {
    case 0: (void)service().answer(line, restBytes, kNow); break;
    case 1: {
      const std::string target = "/cloud/cgi-bin/speech_stream?" + std::string(line) + "&time=" + kTime +
                                 "&veri_str=" + genVerifyString("VURN_MAP", kSecret, kTime);
      platform::Data body;
      appendBinHeader({"", "", "VURN_MAP", data[1], static_cast<uint16_t>(data[2] % 12), 0}, body);
      appendAESBlock(kKey, restBytes, body);
      (void)service().answer(target, body, kNow);
      break;
    }
    default: {
      SpeechDecoder decoder;
      std::vector<int16_t> pcm;
      (void)decoder.decode(platform::ByteView(data + 4, size - 4), pcm);
      break;
    }
  }
  return 0;
}
