/*
 * Turns the client's requests into gateway frames and reads frames back. A request function fills
 * a Packet's open and sealed attribute sets; encodePacket then encodes and seals the second set,
 * stores it as a byte list in the first, and wraps the result in a frame. decodePacket undoes
 * those steps in reverse. readReply uses it twice on the same bytes, asking for the sealed part
 * once the open verdict is 0. While reading, exceptions from the serializer and failed unsealing
 * both become an empty optional.
 */
#include "share/microblog/wire/micro_blog_packets.hpp"

#include <exception>

#include "share/microblog/wire/micro_blog_sealing.hpp"

namespace microblog {

namespace {

constexpr std::string_view kSealedName = "vantor";

// Fills the open part shared by the three requests. Login and verify code add the device
// attributes; a post leaves them out and names its session instead.
void putClient(kib::UniAttribute& open, const Client& client, bool withDevice) {
  open.put("version", int(kClientVersion));
  std::vector<char> licence(client.licence.begin(), client.licence.end());
  // The zero byte is part of the value, so a 16-character licence travels as 17 bytes.
  licence.push_back('\0');
  open.put("licence", licence);
  open.put("V-OP", client.userAgent);
  if (withDevice) {
    open.put("ct", char(1));
    open.put("imei", client.imei);
  }
}

template <class T>
std::optional<T> read(const kib::UniAttribute& set, std::string_view name) {
  // A std::exception thrown by get ends here, which lets callers chain value_or or test the
  // optional.
  try {
    T value{};
    set.get(name, value);
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<char> byteList(platform::ByteView bytes) { return std::vector<char>(bytes.begin(), bytes.end()); }

std::optional<int32_t> readInt(const kib::UniAttribute& set, std::string_view name) { return read<int>(set, name); }
// On platforms where int64_t is long, long long is a distinct type, so the read names the same
// type the requests put.
std::optional<int64_t> readInt64(const kib::UniAttribute& set, std::string_view name) { return read<long long>(set, name); }
std::optional<std::string> readString(const kib::UniAttribute& set, std::string_view name) {
  return read<std::string>(set, name);
}
std::optional<platform::Data> readBytes(const kib::UniAttribute& set, std::string_view name) {
  const auto bytes = read<std::vector<char>>(set, name);
  if (!bytes) return std::nullopt;
  return platform::Data(bytes->begin(), bytes->end());
}

// Changes the caller's packet: the sealed bytes are added to packet.open. They must be there
// before the open set is copied into the frame, or the frame would go out without them.
platform::Data encodePacket(Packet& packet, cipher::TeaKey key) {
  std::vector<char> inner;
  packet.sealed.encode(inner);
  const platform::Data sealed = seal(std::span(reinterpret_cast<const uint8_t*>(inner.data()), inner.size()), key);
  packet.open.put(kSealedName, byteList(sealed));
  kib::UniPacket frame;
  frame.requestId = packet.requestId;
  frame.servantName = std::string(kServantName);
  frame.funcName = packet.funcName;
  // Assigns just the UniAttribute part of the frame from the open set.
  static_cast<kib::UniAttribute&>(frame) = packet.open;
  std::string out;
  frame.encode(out);
  return platform::Data(out.begin(), out.end());
}

std::optional<Packet> decodePacket(platform::ByteView bytes, cipher::TeaKey key, bool requireSealed) {
  try {
    kib::UniPacket frame;
    frame.decode(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (frame.version != kib::UniAttribute::kTypedVersion) return std::nullopt;
    Packet packet;
    packet.requestId = frame.requestId;
    packet.funcName = frame.funcName;
    packet.open = frame;
    // On this path the key is not used and packet.sealed stays empty, so a reply without a sealed
    // part can still be read.
    if (!requireSealed) return packet;
    const auto sealed = readBytes(packet.open, kSealedName);
    if (!sealed) return std::nullopt;
    const auto plain = unseal(*sealed, key);
    if (!plain) return std::nullopt;
    packet.sealed.decode(reinterpret_cast<const char*>(plain->data()), plain->size());
    return packet;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

platform::Data loginRequest(const Client& client, int64_t uin, const std::string& pwdMd5, cipher::TeaKey key) {
  Packet packet;
  packet.requestId = kLoginRequest;
  packet.funcName = std::string(kLoginFunction);
  putClient(packet.open, client, true);
  packet.sealed.put("uin", static_cast<long long>(uin));
  packet.sealed.put("pwd", pwdMd5);
  return encodePacket(packet, key);
}

platform::Data verifyCodeRequest(const Client& client, int64_t uin, const std::string& verifyKey,
                                 const std::string& verifyCode, cipher::TeaKey key) {
  Packet packet;
  packet.requestId = kVerifyCodeRequest;
  packet.funcName = std::string(kVerifyCodeFunction);
  putClient(packet.open, client, true);
  packet.sealed.put("uin", static_cast<long long>(uin));
  packet.sealed.put("verifyKey", verifyKey);
  packet.sealed.put("verifyCode", verifyCode);
  return encodePacket(packet, key);
}

platform::Data postRequest(const Client& client, const std::string& sid, const std::string& ksid,
                           const std::string& content, const platform::Data& jpeg, cipher::TeaKey key) {
  Packet packet;
  packet.requestId = kPostRequest;
  packet.funcName = std::string(kPostFunction);
  // No device attributes here: the sid and ksid from an earlier reply go into the open set.
  putClient(packet.open, client, false);
  packet.open.put("sid", sid);
  packet.open.put("ksid", ksid);
  // The cast decides the type that is written: a char, not an int. A reader asking for another
  // type gets nothing.
  packet.sealed.put("postType", char(0));
  packet.sealed.put("content", content);
  packet.sealed.put("picData", byteList(jpeg));
  packet.sealed.put("picType", char(0));
  return encodePacket(packet, key);
}

// Check iRet before ret: a reply with iRet 5 comes back with ret still at its default 0 and the
// strings empty.
std::optional<Reply> readReply(platform::ByteView bytes, cipher::TeaKey key) {
  auto head = decodePacket(bytes, key, false);
  if (!head) return std::nullopt;
  Reply reply;
  reply.requestId = head->requestId;
  const auto iRet = readInt(head->open, "iRet");
  if (!iRet) return std::nullopt;
  reply.iRet = *iRet;
  if (reply.iRet != 0) return reply;
  auto full = decodePacket(bytes, key, true);
  if (!full) return std::nullopt;
  const auto ret = readInt(full->sealed, "ret");
  if (!ret) return std::nullopt;
  reply.ret = *ret;
  // From here on a missing attribute becomes an empty value, so it cannot be told from one sent
  // empty; of the sealed attributes, ret alone is required.
  reply.sid = readString(full->sealed, "sid").value_or("");
  reply.ksid = readString(full->sealed, "ksid").value_or("");
  reply.verifyKey = readString(full->sealed, "verifyKey").value_or("");
  reply.errorString = readString(full->sealed, "errorstring").value_or("");
  reply.verifyByte = readBytes(full->sealed, "verifyByte").value_or(platform::Data());
  return reply;
}

}  // namespace microblog
