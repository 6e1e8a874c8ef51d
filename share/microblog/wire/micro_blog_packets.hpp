#pragma once
// The microblog gateway's packets: kib request packets of version 2 to the servant
// "MicroBlogServer" whose open attributes name the client and whose byte list "vantor" holds a
// second, sealed attribute set (see micro_blog_sealing.hpp). Replies are packets of the same form:
// "iRet" (the gateway's verdict) open, and the service's answer ("ret", "sid", "ksid",
// "verifyKey", "verifyByte", "errorstring") sealed in "vantor".
//
// Built here for both ends: the client builds requests and reads replies, the stand-in gateway
// reads requests and builds replies. Malformed bytes give nothing, never an exception.
//
// Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cipher/tea_cipher.hpp"
#include "core/serialization/kib.hpp"
#include "platform/foundation/data.hpp"

namespace microblog {

inline constexpr std::string_view kServantName = "MicroBlogServer";
inline constexpr std::string_view kLoginFunction = "login";
inline constexpr std::string_view kVerifyCodeFunction = "verifyCode";
inline constexpr std::string_view kPostFunction = "postPicMsg";
inline constexpr int32_t kClientVersion = 999;

enum RequestId : int32_t {
  kLoginRequest = 1,
  kVerifyCodeRequest = 2,
  kPostRequest = 3,
};

// What every request says of the client.
struct Client {
  std::string licence;    // the client app key, 16 characters (sent with a zero byte after it)
  std::string userAgent;  // "V-OP"
  std::string imei;       // the device identifier
};

// The open attribute set with its sealed part, as both ends see it.
struct Packet {
  int32_t requestId = 0;
  std::string funcName;
  kib::UniAttribute open;
  kib::UniAttribute sealed;
};

// The request bodies (length-framed packets).
platform::Data loginRequest(const Client& client, int64_t uin, const std::string& pwdMd5, cipher::TeaKey key);
platform::Data verifyCodeRequest(const Client& client, int64_t uin, const std::string& verifyKey,
                                 const std::string& verifyCode, cipher::TeaKey key);
platform::Data postRequest(const Client& client, const std::string& sid, const std::string& ksid,
                           const std::string& content, const platform::Data& jpeg, cipher::TeaKey key);

// Builds a packet's frame: the sealed set (encoded) goes into "vantor".
platform::Data encodePacket(Packet& packet, cipher::TeaKey key);
// Reads a frame. The sealed set is read only when "vantor" is present and `readSealed` says so
// (a reply carries it only with "iRet" 0); nothing when any part is malformed or does not unseal.
std::optional<Packet> decodePacket(platform::ByteView bytes, cipher::TeaKey key, bool requireSealed);

// Typed reads that answer nothing for a missing or mistyped attribute.
std::optional<int32_t> readInt(const kib::UniAttribute& set, std::string_view name);
std::optional<int64_t> readInt64(const kib::UniAttribute& set, std::string_view name);
std::optional<std::string> readString(const kib::UniAttribute& set, std::string_view name);
std::optional<platform::Data> readBytes(const kib::UniAttribute& set, std::string_view name);

// A byte list value from bytes.
std::vector<char> byteList(platform::ByteView bytes);

// What a client reads from a reply.
struct Reply {
  int32_t requestId = 0;
  int32_t iRet = 0;
  // With "iRet" 0 only:
  int32_t ret = 0;
  std::string sid, ksid, verifyKey, errorString;
  platform::Data verifyByte;
};
// Nothing when the reply is malformed, its sealed part does not unseal, or "iRet" is 0 without a "ret".
std::optional<Reply> readReply(platform::ByteView bytes, cipher::TeaKey key);

}  // namespace microblog
