/*
 * Defines the plain value types that a strategy reply is decoded into before its settings are
 * used. They share one pattern: member initialisers give the defaults, resetDefautlt restores
 * them, and readFrom and writeTo convert to and from the wire. The number beside each member is
 * its wire tag.
 */
#pragma once
// The strategy records of the SDK's server, in the SDK's copy of the tagged binary format: the
// common strategy (reply 300) with its module and security parts, and the event (301) and crash
// (302) strategies. Values; any thread. Reading raises the copy's decode exception on malformed
// input.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/net/common_packages.hpp"

namespace strategy {

// One entry of CommonStrategy's list. A missing needDetail reads as true.
struct ModuleStrategy : analyticsrul::VsxStructBase {
  int moduleKey = 0;        // 0
  std::string uploadUrl;    // 1
  bool needDetail = true;   // 2, optional

  static std::string_view className() { return "strategy.ModuleStrategy"; }
  // Assigns a fresh object, so the member initialisers are the single place for defaults. Changing
  // one also changes what a missing optional field means.
  void resetDefautlt() { *this = ModuleStrategy(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  // The defaulted comparison covers the base class as well as every member, so the base must stay
  // comparable.
  bool operator==(const ModuleStrategy&) const = default;
};

// All four fields are required, and the two numbers are kept as received, with no range check
// here.
struct SecurityStrategy : analyticsrul::VsxStructBase {
  std::string encKey;     // 0
  std::string encPubKey;  // 1
  int encAlg = 0;         // 2
  int zipAlg = 0;         // 3

  static std::string_view className() { return "strategy.SecurityStrategy"; }
  void resetDefautlt() { *this = SecurityStrategy(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const SecurityStrategy&) const = default;
};

// The first five fields are required. The two switches may be missing and then read as true.
struct CommonStrategy : analyticsrul::VsxStructBase {
  std::vector<ModuleStrategy> moduleStrategy;  // 0
  SecurityStrategy security;                   // 1
  int uploadStrategy = 0;                      // 2
  int queryInterval = 0;                       // 3: hours
  std::string url;                             // 4
  bool enforceQuery = true;                    // 5, optional
  bool useServer = true;                       // 6, optional

  static std::string_view className() { return "strategy.CommonStrategy"; }
  void resetDefautlt() { *this = CommonStrategy(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const CommonStrategy&) const = default;
};

// The zeros never outlast a successful reading, because all three numbers are required; only
// valueMap may keep its default, an empty map.
struct EventStrategy : analyticsrul::VsxStructBase {
  int maxSize = 0;                                   // 0
  int realDelay = 0;                                 // 1: minutes
  int realMax = 0;                                   // 2
  std::map<std::string, std::vector<char>> valueMap;  // 3, optional

  static std::string_view className() { return "strategy.EventStrategy"; }
  void resetDefautlt() { *this = EventStrategy(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const EventStrategy&) const = default;
};

// A body holding only isMerge gives useAssert true, both assertion numbers 0 and an empty map.
struct CrashStrategy : analyticsrul::VsxStructBase {
  bool isMerge = true;                               // 0
  std::map<std::string, std::vector<char>> valueMap;  // 1, optional
  bool useAssert = true;                             // 2, optional
  int assertUploadTime = 0;                          // 3, optional
  int assertUploadCount = 0;                         // 4, optional

  static std::string_view className() { return "strategy.CrashStrategy"; }
  void resetDefautlt() { *this = CrashStrategy(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const CrashStrategy&) const = default;
};

}  // namespace strategy
