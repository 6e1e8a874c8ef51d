#pragma once
// Building request Packages and accepting reply Packages, the steps every user of the common
// packet repeats. What the command's own records hold belongs to each protocol. Any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/package.hpp"

// The product word that group-buy and taxi requests carry in Package tag 5.
inline constexpr std::string_view PackageSourceVurn = "vurn";

// Error numbers of an accepted or refused reply (the protocols' iErrNo).
enum PackageReplyError : int {
  PackageReplyAccepted = 0,
  PackageReplyRefused = -1,
  PackageReplyWrongCommand = -2,
};

// What a request Package carries besides the two encoded records.
struct PackageRequestFields {
  int protocol = 0;
  std::string command;
  std::string source;  // PackageSourceVurn for group-buy and taxi, empty otherwise
  std::string userId;  // "0", or the signed-in account number in decimal
};

// A request time: seconds since 1970 with the fraction dropped.
long long packageTimeFromSeconds(double secondsSince1970);

// Wraps the encoded head and body into a Package and encodes it. Group-buy and taxi pass
// VsxErrorPolicy::Catch (a failure gives an empty vector); the statistics manager passes Raise.
std::vector<char> encodePackage(const PackageRequestFields& fields, const PackageHead& head,
                                std::vector<char> body, rul::VsxErrorPolicy policy);

template <vsx::VsxRecordOf<rul::CopyTraits> Request>
std::vector<char> encodePackageRequest(const PackageRequestFields& fields, const PackageHead& head,
                                       const Request& request, rul::VsxErrorPolicy policy) {
  std::vector<char> body;
  rul::structToBytes(request, body, policy);
  return encodePackage(fields, head, std::move(body), policy);
}

// A reply taken apart. The command's reply record is decoded from package.vBody by its user
// (rul::bytesToStruct) once iErrNo is PackageReplyAccepted.
struct PackageReply {
  int iErrNo = PackageReplyRefused;
  Package package;
  PackageHead head;
};

// Group-buy: accepted only for protocol 11 with head result 0; a missing head counts as refused.
PackageReply acceptGroupBuyReply(std::span<const char> body);

// Taxi: accepted only for protocol 10 with head result 0 (a missing head passes) and the
// command name that was sent.
PackageReply acceptTaxiReply(std::span<const char> body, std::string_view commandSent);

// Statistics and configuration: decodes the reply into package and answers its protocol number,
// or -1 for an empty body. Nothing else is checked here.
int decodeReplyPackage(std::span<const char> body, Package& package);
