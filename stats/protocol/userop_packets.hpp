#pragma once
// The common packets of the statistics upload and the configuration channel: the request as the
// app sends it, the reply as the statistics server answers it, and the decoding of either with
// every serialisation error caught. Plain functions; any thread.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/serialization/package.hpp"
#include "stats/protocol/userop_records.hpp"

namespace userop {

inline constexpr const char* kUserActionCommand = "CMD_USER_ACTION";
inline constexpr const char* kConfCheckCommand = "CMD_ConfCheck";

// The account number as the packets carry it: the low 32 bits in decimal, "0" for none.
std::string packetUserId(uint64_t uin);

// A request Package of the given protocol (9 or 8) with a head whose time is headSeconds and the
// encoded body. Encoding errors are not caught.
std::vector<char> encodeUserActionPacket(const UserActionRequest& body, long long headSeconds, uint64_t uin);
std::vector<char> encodeConfCheckPacket(const ConfCheckRequest& body, long long headSeconds, uint64_t uin);

// A reply Package as the statistics server sends it: the protocol, the command name, a head of
// the server's time and result 0, and the encoded reply record.
std::vector<char> encodeReplyPacket(int protocol, const std::string& command, long long serverSeconds,
                                    const std::vector<char>& body);

// Decodes a Package; -1 when the bytes are empty or do not decode, else the packet's protocol.
int parsePacketData(std::span<const char> bytes, Package& package);

}  // namespace userop

namespace userop {

// The reply of an upload, when it is one: protocol 9, a body that decodes, result 0.
std::optional<UserActionResponse> acceptUserActionReply(std::span<const char> bytes);

// The reply of a configuration request taken apart. Undecodable: the packet or its body does not
// decode (the wrapped reading then leaves no data); Refused: another protocol or a result other
// than 0 (the raw reply stays); Accepted: the entries are in `response`.
struct ConfCheckReply {
  enum class Outcome { Undecodable, Refused, Accepted };
  Outcome outcome = Outcome::Undecodable;
  ConfCheckResponse response;
};
ConfCheckReply decodeConfCheckReply(std::span<const char> bytes);

}  // namespace userop
