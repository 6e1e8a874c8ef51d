/*
 * Wraps statistics and configuration records in the common package and unwraps the replies. Both
 * request encoders share one template and differ in protocol, command and body type. Both reply
 * readers first decode the outer package, check its protocol, and only then decode the record in
 * its body and look at the result code.
 */
#include "stats/protocol/userop_packets.hpp"

#include "core/serialization/package_exchange.hpp"

namespace userop {

// The cast drops the high half: 4294967297 (2^32 + 1) becomes "1".
std::string packetUserId(uint64_t uin) { return std::to_string(static_cast<uint32_t>(uin)); }

namespace {
// The Raise policy lets an encoding error reach the caller as an exception, so callers of both
// request encoders must be ready for it.
template <class Record>
std::vector<char> encodeRequest(int protocol, const char* command, const Record& body, long long headSeconds,
                                uint64_t uin) {
  PackageHead head;
  head.lTime = headSeconds;
  const PackageRequestFields fields{.protocol = protocol, .command = command, .source = {}, .userId = packetUserId(uin)};
  return encodePackageRequest(fields, head, body, rul::VsxErrorPolicy::Raise);
}
}  // namespace

std::vector<char> encodeUserActionPacket(const UserActionRequest& body, long long headSeconds, uint64_t uin) {
  return encodeRequest(PackageProtocolUserAction, kUserActionCommand, body, headSeconds, uin);
}

std::vector<char> encodeConfCheckPacket(const ConfCheckRequest& body, long long headSeconds, uint64_t uin) {
  return encodeRequest(PackageProtocolConfigCheck, kConfCheckCommand, body, headSeconds, uin);
}

// The body is already encoded bytes here, unlike in the requests, and the user id is fixed at "0".
std::vector<char> encodeReplyPacket(int protocol, const std::string& command, long long serverSeconds,
                                    const std::vector<char>& body) {
  PackageHead head;
  head.lTime = serverSeconds;
  const PackageRequestFields fields{.protocol = protocol, .command = command, .source = {}, .userId = "0"};
  return encodePackage(fields, head, body, rul::VsxErrorPolicy::Catch);
}

// A failed decode also leaves the package reset, because decodeRecord clears it.
int parsePacketData(std::span<const char> bytes, Package& package) {
  if (!decodeRecord(package, bytes)) return -1;
  return package.iProtocol;
}

}  // namespace userop

namespace userop {

std::optional<UserActionResponse> acceptUserActionReply(std::span<const char> bytes) {
  Package package;
  // An undecodable packet yields -1, which differs from the expected protocol, so this one
  // comparison covers both failures.
  if (parsePacketData(bytes, package) != PackageProtocolUserAction) return std::nullopt;
  UserActionResponse response;
  if (!decodeRecord(response, package.vBody) || response.iResult != 0) return std::nullopt;
  return response;
}

ConfCheckReply decodeConfCheckReply(std::span<const char> bytes) {
  // The outcome starts as Undecodable, so the early returns for a packet or body that fails to
  // decode need not set it.
  ConfCheckReply reply;
  Package package;
  const int protocol = parsePacketData(bytes, package);
  if (protocol == -1) return reply;
  if (protocol != PackageProtocolConfigCheck) {
    reply.outcome = ConfCheckReply::Outcome::Refused;
    return reply;
  }
  if (!decodeRecord(reply.response, package.vBody)) return reply;
  reply.outcome = reply.response.iResult == 0 ? ConfCheckReply::Outcome::Accepted : ConfCheckReply::Outcome::Refused;
  // Entries sent along with a nonzero result are discarded, so a refused reply hands its caller an
  // empty response.
  if (reply.outcome == ConfCheckReply::Outcome::Refused) reply.response = {};
  return reply;
}

}  // namespace userop
