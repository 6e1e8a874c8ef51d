/*
 * Keeps one strategy in force for each of the two modules and replaces it as a whole object, never
 * field by field. A reply is cast to the expected type, then installed and stored under the
 * processer's lock; a restore reads the store first and takes the lock only to swap the result in.
 * Event strategies also push their limits to the connected target on both paths. Readers take a
 * shared pointer under the lock and can use it after the lock is released.
 */
#include "analytics/sdk/ana_module_strategy_processers.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

// Allocated once and never freed, so the texts stay readable for work still running while the
// process exits.
const AnaStrategyStoreTexts& eventTexts() {
  static const auto* texts = new AnaStrategyStoreTexts{"WARN: got 0 EventStrategy record",
                                                       "ERROR: got more than one EventStrategy record, now clean all",
                                                       "ERROR: delete EventStrategy failed"};
  return *texts;
}

const AnaStrategyStoreTexts& crashTexts() {
  static const auto* texts = new AnaStrategyStoreTexts{"WARN: got 0 CrashStrategy record",
                                                       "ERROR: got more than one CrashStrategy record, now clean all",
                                                       "ERROR: delete CrashStrategy failed"};
  return *texts;
}

// Installs a copy of `received` (keeping the id of the one in force), then stores it; the
// stored id reaches the copy in force. Under the processer's lock.
template <class Strategy>
bool installAndStore(std::shared_ptr<const Strategy>& current, const Strategy& received,
                     const AnaStrategyStoreTexts& texts, const char* persistError) {
  auto next = std::make_shared<Strategy>(received);
  // With id 7 in force, a reply is stored under id 7 whatever id it came with. With nothing in
  // force, or an id of 0, the received id stands.
  if (current && current->id() > 0) next->setId(current->id());
  // In force before the write, so a strategy that cannot be stored still applies for the rest of
  // this run.
  current = next;
  // persist gets its own copy. If it fails, `next` stays in force untouched by anything done to
  // that copy.
  auto stored = std::make_shared<Strategy>(*next);
  platform::Error error;
  if (!AnaStrategyStore::persist(*stored, texts, &error)) {
    AnaLog::line(std::string(persistError) + " " + error.description);
    return false;
  }
  current = stored;
  return true;
}

}  // namespace

std::shared_ptr<AnaEventStrategyProcesser> AnaEventStrategyProcesser::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaEventStrategyProcesser>> instance(
      std::make_shared<AnaEventStrategyProcesser>());
  return *instance;
}

bool AnaEventStrategyProcesser::processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) {
  const auto received = std::dynamic_pointer_cast<AnaEventStrategy>(body);
  if (!received) return false;
  std::lock_guard lock(lock_);
  // Limits take effect before the write, so a store failure does not hold them back.
  applyLimits(*received);
  return installAndStore(strategy_, *received, eventTexts(), "ERROR: error when persist event strategy");
}

// Called with lock_ held, so a target's setters must not call back into this processer: the mutex
// is not recursive. Each limit is judged alone and is ignored, not clamped, when out of range. A
// maxSize of 150 leaves the target's package size as it was, while a realDelay of 5 in the same
// strategy is applied.
void AnaEventStrategyProcesser::applyLimits(const AnaEventStrategy& strategy) {
  const auto target = target_.lock();
  if (!target) return;
  if (strategy.maxSize >= 20 && strategy.maxSize <= 100) target->setMaxPkgSize(strategy.maxSize);
  if (strategy.realDelay >= 1 && strategy.realDelay <= 10) target->setRealEventDuration(strategy.realDelay);
  if (strategy.realMax >= 5 && strategy.realMax <= 50) target->setRealEventMaxCount(strategy.realMax);
}

std::shared_ptr<const AnaEventStrategy> AnaEventStrategyProcesser::strategy() const {
  std::lock_guard lock(lock_);
  return strategy_;
}

bool AnaEventStrategyProcesser::restoreFromStore() {
  const auto stored = std::dynamic_pointer_cast<AnaEventStrategy>(
      AnaStrategyStore::readSingle(AnaPersistTypeEventStrategy, eventTexts()));
  if (!stored) return false;
  std::lock_guard lock(lock_);
  // The stored object keeps its id, which the next reply then takes over in installAndStore.
  strategy_ = stored;
  applyLimits(*stored);
  return true;
}

// Connecting a target does not send it the limits already in force; it gets them with the next
// restore or reply.
void AnaEventStrategyProcesser::setTarget(std::weak_ptr<AnaEventStrategyTarget> target) {
  std::lock_guard lock(lock_);
  target_ = std::move(target);
}

void AnaEventStrategyProcesser::resetForTesting() {
  std::lock_guard lock(lock_);
  strategy_.reset();
  target_.reset();
}

std::shared_ptr<AnaCrashStrategyProcesser> AnaCrashStrategyProcesser::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<AnaCrashStrategyProcesser>> instance(
      std::make_shared<AnaCrashStrategyProcesser>());
  return *instance;
}

bool AnaCrashStrategyProcesser::processStrategy(const std::shared_ptr<AnaLocalObjInitWithKibProtocol>& body) {
  const auto received = std::dynamic_pointer_cast<AnaCrashStrategy>(body);
  if (!received) return false;
  std::lock_guard lock(lock_);
  return installAndStore(strategy_, *received, crashTexts(), "ERROR: error when persist crash strategy");
}

std::shared_ptr<const AnaCrashStrategy> AnaCrashStrategyProcesser::strategy() const {
  std::lock_guard lock(lock_);
  return strategy_;
}

bool AnaCrashStrategyProcesser::restoreFromStore() {
  const auto stored = std::dynamic_pointer_cast<AnaCrashStrategy>(
      AnaStrategyStore::readSingle(AnaPersistTypeCrashStrategy, crashTexts()));
  if (!stored) return false;
  std::lock_guard lock(lock_);
  strategy_ = stored;
  return true;
}

void AnaCrashStrategyProcesser::resetForTesting() {
  std::lock_guard lock(lock_);
  strategy_.reset();
}
