#include "analytics/strategy/ana_strategy_store.hpp"

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "platform/foundation/clock.hpp"

namespace {

constexpr int kReadLimit = 10;

}  // namespace

std::shared_ptr<AnalyticsPersistObject> AnaStrategyStore::readSingle(int type, const AnaStrategyStoreTexts& texts) {
  const auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  if (!handler) return nullptr;
  platform::Error error;
  const auto records = handler->getObjectsWithCountOfType(type, kReadLimit, &error);
  if (!records) return nullptr;
  if (records->size() == 1) return records->front();
  if (records->empty()) {
    AnaLog::line(texts.noneWarning);
    return nullptr;
  }
  AnaLog::line(texts.manyError);
  platform::Error deleteError;
  if (!handler->deleteObjects(*records, &deleteError)) AnaLog::line(texts.deleteError + " " + deleteError.description);
  return nullptr;
}

bool AnaStrategyStore::persist(AnalyticsPersistObject& object, const AnaStrategyStoreTexts& texts,
                               platform::Error* error) {
  const auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  if (!handler) return AnaErrorPopulator::populateError(error, 2, "analytics persist handler not inited") && false;
  // A stored strategy stays until the next one replaces it: its time is that of its last write,
  // so the store's expiry keeps it while the server keeps answering.
  object.setTime(static_cast<int64_t>(platform::Clock::current()->wallTime()));
  // An object that lost its id (none came with it) replaces the stored one instead of adding a
  // second, which the next reading would have to throw away with both.
  if (object.id() <= 0) {
    if (const auto stored = readSingle(object.type(), texts)) object.setId(stored->id());
  }
  if (object.id() > 0) return handler->updateObject(object, error);
  if (!handler->saveObject(object, error)) return false;
  if (const auto stored = readSingle(object.type(), texts)) object.setId(stored->id());
  return true;
}
