#pragma once
// The SDK's copy of the server's common strategy: which modules run (one module strategy per
// module the server switches on), where requests go, how bodies are protected, how stored records
// are uploaded and how often the SDK asks again. Stored in the record store as persist type 200,
// and read from reply bodies of type 300.
//
// One thread at a time while it is being filled; once the SDK state has installed an object it is
// never changed again (a change installs a changed copy), so readers on any thread may share it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "platform/foundation/value.hpp"

namespace strategy {
struct CommonStrategy;
}

// One module's part of the common strategy.
struct AnaModuleStrategy {
  int moduleKey = 0;
  bool needDetail = false;
  std::optional<std::string> uploadUrl;

  platform::Value archive() const;
  // Applies each key that is present.
  void unarchive(const platform::Value& keys);
  bool operator==(const AnaModuleStrategy&) const = default;
};

class AnaLocalStrategy : public AnalyticsPersistObject, public AnaLocalObjInitWithKibProtocol {
 public:
  static constexpr int kDefaultZipAlg = 2;
  static constexpr int kDefaultEncAlg = 1;
  static constexpr int kDefaultUploadStrategy = 3;
  static constexpr int kDefaultQueryIntervalHours = 6;
  static constexpr int kDefaultDbMaxSize = 400;

  // The defaults: keys and URL from the settings of this installation; md5 the identity model's
  // version uuid.
  static std::shared_ptr<AnaLocalStrategy> getObjWithDefaultSet();

  AnaLocalStrategy();  // the defaults, without the model's md5

  // Reads a strategy::CommonStrategy and copies it in. A malformed body logs its error and is
  // refused whole (false): the object keeps every field it had.
  bool initLocalObjWithKibBuffer(common::InStream& in) override;
  void copyFrom(const strategy::CommonStrategy& record);

  // Nothing (false) for nothing; otherwise stored under its key, replacing one of the same key.
  bool addModuleStrategy(const std::optional<AnaModuleStrategy>& module);
  std::optional<AnaModuleStrategy> getStrategyForKey(int key) const;
  bool isModuleEnabled(int key) const;
  bool hasModuleStrategies() const { return moduleStrategys.has_value() && !moduleStrategys->empty(); }

  // Brings a stored strategy's values back inside what this SDK can use.
  void checkSafe();

  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;

  int zipAlg = kDefaultZipAlg;
  int encAlg = kDefaultEncAlg;
  std::optional<std::string> encKey;
  std::optional<std::string> encPubKey;
  int uploadStrategy = kDefaultUploadStrategy;
  int queryInterval = kDefaultQueryIntervalHours;
  std::optional<std::string> url;
  bool enforceQuery = false;
  bool useServer = false;
  // Nothing until the first module strategy is added.
  std::optional<std::map<int, AnaModuleStrategy>> moduleStrategys;
  int dbMaxSize = kDefaultDbMaxSize;  // never sent by the server, never stored
};
