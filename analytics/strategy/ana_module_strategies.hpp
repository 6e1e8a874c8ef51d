#pragma once
// The strategies the server gives single modules: the event module's package and real-time
// limits (reply 301, persist type 202) and the crash module's merge and assertion settings
// (reply 302, persist type 203). A malformed reply body is refused whole: the object keeps its
// fields. One thread at a time; an installed object is not changed again.
#include <map>
#include <optional>
#include <string>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "platform/foundation/data.hpp"

class AnaEventStrategy : public AnalyticsPersistObject, public AnaLocalObjInitWithKibProtocol {
 public:
  AnaEventStrategy() { setType(AnaPersistTypeEventStrategy); }

  bool initLocalObjWithKibBuffer(common::InStream& in) override;
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;

  int maxSize = 50;
  int realDelay = 1;   // minutes
  int realMax = 10;
  std::map<std::string, platform::Data> valueMap;  // never filled
};

class AnaCrashStrategy : public AnalyticsPersistObject, public AnaLocalObjInitWithKibProtocol {
 public:
  AnaCrashStrategy() { setType(AnaPersistTypeCrashStrategy); }

  bool initLocalObjWithKibBuffer(common::InStream& in) override;
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;

  bool isMerge = false;
  std::optional<std::map<std::string, platform::Data>> valueMap;
  bool useAssert = false;
  int assertUploadTime = 0;
  int assertUploadCount = 0;
};
