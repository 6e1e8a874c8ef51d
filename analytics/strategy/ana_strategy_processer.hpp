#pragma once
// Processers apply one kind of strategy reply body (keyed by its reply type: 300 common, 301
// event, 302 crash, 303 speed sources); the factory maps reply types to them. Processers are
// process-wide singletons; the factory is any thread.
#include <map>
#include <memory>
#include <mutex>

#include "analytics/net/ana_body_protocols.hpp"

class AnaStrategyProcesser {
 public:
  virtual ~AnaStrategyProcesser() = default;
  virtual int getProcesserKey() const = 0;
  // Applies the body; false for a body of another kind or one that could not be stored.
  virtual bool processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) = 0;
};

class AnaStrategyProcessFactory {
 public:
  static AnaStrategyProcessFactory& sharedInstance();

  // Nothing answers false; a later processer of a key replaces the earlier one.
  bool registProcesser(std::shared_ptr<AnaStrategyProcesser> processer);
  std::shared_ptr<AnaStrategyProcesser> getProcesserForKey(int key) const;
  void resetForTesting();

 private:
  mutable std::mutex mutex_;
  std::map<int, std::shared_ptr<AnaStrategyProcesser>> processers_;
};
