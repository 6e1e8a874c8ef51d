#pragma once
// Apply the strategies of single modules: the event strategy (reply 301) and the crash strategy
// (reply 302). Each processer keeps the strategy in force for its module (restored from the
// store when the module switches on, replaced by each reply, which keeps the stored record's id
// so the store holds one record per kind) and stores every new one.
//
// Any thread: a processer applies one strategy at a time under its own lock; the strategy in
// force is handed out as an object that is never changed again.
#include <memory>
#include <mutex>

#include "analytics/strategy/ana_module_strategies.hpp"
#include "analytics/strategy/ana_strategy_processer.hpp"

// Where the event strategy's limits take effect: the mixed uploader's package size and the
// real-time handler's duration and count. The event module connects them.
class AnaEventStrategyTarget {
 public:
  virtual ~AnaEventStrategyTarget() = default;
  virtual void setMaxPkgSize(int records) = 0;
  virtual void setRealEventDuration(int minutes) = 0;
  virtual void setRealEventMaxCount(int count) = 0;
};

class AnaEventStrategyProcesser : public AnaStrategyProcesser {
 public:
  static constexpr int kProcesserKey = 301;
  static std::shared_ptr<AnaEventStrategyProcesser> sharedInstance();

  int getProcesserKey() const override { return kProcesserKey; }
  bool processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) override;

  std::shared_ptr<const AnaEventStrategy> strategy() const;
  // The stored event strategy becomes the one in force and its limits are applied; false when
  // none is stored.
  bool restoreFromStore();
  void setTarget(std::weak_ptr<AnaEventStrategyTarget> target);
  void resetForTesting();

 private:
  void applyLimits(const AnaEventStrategy& strategy);

  mutable std::mutex lock_;
  std::shared_ptr<const AnaEventStrategy> strategy_;
  std::weak_ptr<AnaEventStrategyTarget> target_;
};

class AnaCrashStrategyProcesser : public AnaStrategyProcesser {
 public:
  static constexpr int kProcesserKey = 302;
  static std::shared_ptr<AnaCrashStrategyProcesser> sharedInstance();

  int getProcesserKey() const override { return kProcesserKey; }
  bool processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) override;

  std::shared_ptr<const AnaCrashStrategy> strategy() const;
  bool restoreFromStore();
  void resetForTesting();

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const AnaCrashStrategy> strategy_;
};
