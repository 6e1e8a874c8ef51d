// Feeds arbitrary bytes to every reader of untrusted login data: the reply prefix and rest, the
// engine's record list (with its sealed nested list), each record class, a sealed password ticket
// and the login server's request parser. None may crash, read out of bounds or loop.
#include <cstddef>
#include <cstdint>

#include "loginsdk/mem_sig.hpp"
#include "loginsdk/quvok_frame.hpp"
#include "loginsdk/quvok_protocol.hpp"

namespace {

class SilentDelegate : public loginsdk::QuvokProtocolDelegate {
 public:
  void loginSuccessSig(const loginsdk::MemSigList*, const loginsdk::QuvokUserInfo*, const loginsdk::Data*) override {}
  void loginFailed(int, const std::optional<std::string>&) override {}
  void showPicture(const loginsdk::Data*) override {}
  void networkInfo(const loginsdk::QuvokNetworkStepInfo&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const loginsdk::ByteView bytes(data, size);
  loginsdk::QuvokKey key{};

  loginsdk::QuvokServerPkgHead head;
  if (size >= loginsdk::kQuvokReplyPrefixLength) {
    (void)loginsdk::readReplyPrefix(bytes.first(loginsdk::kQuvokReplyPrefixLength), head);
  }
  (void)loginsdk::unsealReplyRest(bytes, key);
  (void)loginsdk::parseRequestFrame(bytes);

  static SilentDelegate delegate;
  static auto engine = std::make_shared<loginsdk::QuvokProtocol>(8001, 1, 1, &delegate);
  const uint8_t* cursor = data;
  int32_t left = loginsdk::countOf(bytes);
  (void)engine->decodeTlvList(cursor, left);

  for (uint16_t tag : {0x2, 0xa, 0x17, 0x18, 0x100, 0x105, 0x107, 0x113, 0x116, 0x118, 0x11a, 0x11d, 0x11f, 0x130,
                       0x140, 0x141, 0x109, 0x106, 0x11b}) {
    auto record = loginsdk::QuvokTlvFactory::initTlvWithTag(tag);
    const uint8_t* recordCursor = data;
    int32_t recordLeft = loginsdk::countOf(bytes);
    (void)record->decode(recordCursor, recordLeft);
  }

  loginsdk::MemUserAppidSig cache;
  loginsdk::MemSig sig;
  (void)cache.decodeUserPwdSigData(bytes, 0, nullptr, std::nullopt, sig);
  const loginsdk::Data shortKey;
  (void)cache.decodeUserPwdSigData(bytes, 0, &shortKey, key, sig);
  return 0;
}
