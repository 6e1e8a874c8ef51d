/*
 * Wraps a command's encoded record into a request packet and judges the packets that come back.
 * Encoding runs from the inside out, head before package; decoding runs the other way, and the
 * verdict rests on the protocol number and the head's result code. The reply's own record stays
 * encoded in vBody.
 */
#include "core/serialization/package_exchange.hpp"

#include <cmath>

long long packageTimeFromSeconds(double secondsSince1970) {
  // A clock that is not a finite number would make the conversion undefined.
  if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) >= 9.2e18) return 0;
  // The fraction is cut off: 1700000000.9 becomes 1700000000.
  return static_cast<long long>(secondsSince1970);
}

std::vector<char> encodePackage(const PackageRequestFields& fields, const PackageHead& head,
                                std::vector<char> body, rul::VsxErrorPolicy policy) {
  Package package;
  package.reservedTag0 = 0;
  package.iProtocol = fields.protocol;
  package.strCmd = fields.command;
  package.reservedTag4 = 0;
  package.strSource = fields.source;
  package.strUserId = fields.userId;
  rul::structToBytes(head, package.vHead, policy);
  package.vBody = std::move(body);
  std::vector<char> bytes;
  rul::structToBytes(package, bytes, policy);
  return bytes;
}

namespace {

// A reply that cannot be decoded keeps iProtocol 1 from the constructor and is refused.
PackageReply decodeReply(std::span<const char> body, int presetResultCode) {
  PackageReply reply;
  rul::bytesToStruct(reply.package, body);
  // The preset must precede the head's decoding, which leaves it alone when no result is sent: -1
  // then means refused, 0 accepted.
  reply.head.stResult.iCode = presetResultCode;
  rul::bytesToStruct(reply.head, reply.package.vHead);
  return reply;
}

}  // namespace

PackageReply acceptGroupBuyReply(std::span<const char> body) {
  PackageReply reply = decodeReply(body, -1);
  const bool accepted =
      reply.package.iProtocol == PackageProtocolGroupBuy && reply.head.stResult.iCode == 0;
  reply.iErrNo = accepted ? PackageReplyAccepted : PackageReplyRefused;
  return reply;
}

PackageReply acceptTaxiReply(std::span<const char> body, std::string_view commandSent) {
  PackageReply reply = decodeReply(body, 0);
  if (reply.package.iProtocol != PackageProtocolTaxi || reply.head.stResult.iCode != 0) {
    // Refusal is tested first, so a reply with iCode 5 and another command counts as refused, not
    // as a wrong command.
    reply.iErrNo = PackageReplyRefused;
  } else if (reply.package.strCmd != commandSent) {
    reply.iErrNo = PackageReplyWrongCommand;
  } else {
    reply.iErrNo = PackageReplyAccepted;
  }
  return reply;
}

int decodeReplyPackage(std::span<const char> body, Package& package) {
  // An empty body leaves package untouched. If decoding stops before the protocol is read, the
  // number package already held is returned.
  if (body.empty()) return -1;
  rul::bytesToStruct(package, body);
  return package.iProtocol;
}
