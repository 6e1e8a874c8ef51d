// The record store's reads, counts and deletes.
#include <sqlite3.h>

#include <exception>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_record_cipher.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/ana_sqlite_statement.hpp"
#include "platform/foundation/clock.hpp"

namespace {

// getPersistObjectFromResultSet reads these columns by position, from 0 for id to 7 for md5, with
// encodeData at 4. The order here, in kSelectAll and in that method must change together.
constexpr const char* kSelectHead = "select id,type,priority,time,encodeData,encLength,count,md5 from ana_persist where ";
constexpr const char* kSelectAll = "select id,type,priority,time,encodeData,encLength,count,md5 from ana_persist";

// " type = ? " for the first type, " or type = ? " for each further one.
std::string typeList(const std::vector<int>& types, std::vector<AnaPersistScalar>& values) {
  std::string text;
  for (size_t i = 0; i < types.size(); ++i) {
    text += i == 0 ? " type = ? " : " or type = ? ";
    values.emplace_back(int64_t{types[i]});
  }
  return text;
}

}  // namespace

// Turns the row the statement stands on into an object: the plain columns are copied, then the
// blob is opened by the cipher and handed to the object to decode. Null means the row is skipped.
// Its id goes into `unreadable` only when opening or decoding failed, the cases where the stored
// bytes themselves proved unusable.
std::shared_ptr<AnalyticsPersistObject> AnaSqlitePersistHandler::getPersistObjectFromResultSet(
    sqlite3_stmt* row, platform::Error* error, std::vector<int32_t>& unreadable) {
  if (!cipher_) {
    AnaErrorPopulator::populateError(error, 5, "getPersistObjectFromResultSet failed for :error get AnaEncryptUtil");
    return nullptr;
  }
  const int32_t id = sqlite3_column_int(row, 0);
  const int type = sqlite3_column_int(row, 1);
  auto object = getPersistObjectByType(type);
  // The row stays in the table: without a registered type, nothing is known about whether its
  // bytes can be read.
  if (!object) {
    AnaErrorPopulator::populateError(error, 5, "getPersistObjectFromResultSet failed for : error type");
    return nullptr;
  }
  object->setId(id);
  object->setType(type);
  object->setPriority(sqlite3_column_int(row, 2));
  object->setTime(sqlite3_column_int64(row, 3));
  object->setEncLength(sqlite3_column_int(row, 5));
  object->setCount(sqlite3_column_int(row, 6));
  object->setMd5(sqlite3_column_int64(row, 7));
  // The blob is fetched before its size, the order SQLite advises in case the column needs
  // converting. The pointer belongs to the statement and holds only until the next step or reset,
  // so the bytes must be opened before returning.
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(row, 4));
  const int blobSize = sqlite3_column_bytes(row, 4);
  if (blob == nullptr || blobSize <= 0) {
    AnaErrorPopulator::populateError(error, 5, "getPersistObjectFromResultSet failed for : nil data");
    return nullptr;
  }
  const auto plain = cipher_->open(platform::ByteView(blob, static_cast<size_t>(blobSize)));
  std::string failure;
  if (!plain) {
    failure = "getPersistObjectFromResultSet failed for : decrypt data";
  } else {
    // Decoding is the record type's own code and may throw. Catching it here makes a bad record
    // cost only itself, not the rest of the read.
    try {
      if (!object->setEncodeData(*plain)) {
        AnaLog::line("ERROR: setEncodeData got No result");
        failure = "getPersistObjectFromResultSet failed for : in setEncodeData because setEncodeData got No result";
      }
    } catch (const std::exception& exception) {
      failure = std::string("getPersistObjectFromResultSet failed for : in setEncodeData because ") + exception.what();
    }
  }
  if (failure.empty()) return object;
  AnaErrorPopulator::populateError(error, 2, failure);
  unreadable.push_back(id);
  return nullptr;
}

// A row that cannot be read back is deleted once the query is done with the table.
void AnaSqlitePersistHandler::deleteUnreadable(const std::vector<int32_t>& ids) {
  // deleteObjectById takes the handler's lock again, which the recursive mutex allows. Failures
  // are dropped; a row that stays is met again by a later read.
  for (int32_t id : ids) deleteObjectById(id, nullptr);
}

// A failing row is left out and the read goes on: with ten rows selected and two that cannot be
// decrypted, eight objects come back and those two rows are deleted. Getting fewer objects than
// asked for therefore does not prove that the table is used up, and `error` may be filled although
// a result is returned.
std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::readRows(Statement& statement, platform::Error* error) {
  AnalyticsPersistObjects objects;
  std::vector<int32_t> unreadable;
  while (sqlite3_step(statement.handle) == SQLITE_ROW) {
    if (auto object = getPersistObjectFromResultSet(statement.handle, error, unreadable)) objects.push_back(object);
  }
  sqlite3_reset(statement.handle);
  deleteUnreadable(unreadable);
  return objects;
}

// A count query gives one row even over an empty table, so no row means the step failed. This
// keeps -1 for failure apart from 0 for nothing found.
int AnaSqlitePersistHandler::countRows(Statement& statement) {
  if (sqlite3_step(statement.handle) != SQLITE_ROW) return -1;
  return sqlite3_column_int(statement.handle, 0);
}

// An id with no row gives null and leaves `error` untouched; a row that cannot be decrypted or
// decoded gives null with `error` filled, and is deleted.
std::shared_ptr<AnalyticsPersistObject> AnaSqlitePersistHandler::getObjectById(int32_t id, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return nullptr;
  if (!cipher_) {
    AnaErrorPopulator::populateError(error, 5, "get persist object get encypt util failed");
    return nullptr;
  }
  Statement statement;
  if (!statement.prepare(database_, std::string(kSelectHead) + " id = ? ")) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object query sql pragram error");
    return nullptr;
  }
  sqlite3_bind_int(statement.handle, 1, id);
  std::shared_ptr<AnalyticsPersistObject> object;
  std::vector<int32_t> unreadable;
  if (sqlite3_step(statement.handle) == SQLITE_ROW) object = getPersistObjectFromResultSet(statement.handle, error, unreadable);
  sqlite3_reset(statement.handle);
  deleteUnreadable(unreadable);
  return object;
}

// An id that is not in the table counts as success, since the statement still runs to its end.
bool AnaSqlitePersistHandler::deleteObjectById(int32_t id, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  Statement statement;
  if (!statement.prepare(database_, "delete from ana_persist where id = ? ")) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object delete sql pragram error");
    return false;
  }
  sqlite3_bind_int(statement.handle, 1, id);
  if (!statement.stepDone()) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object delete meet sqilte error");
    return false;
  }
  return true;
}

// "delete from ana_persist where 1=1 and " then one id, or " ( id = ? or ... id = ? )".
bool AnaSqlitePersistHandler::deleteByIdList(const std::vector<int32_t>& ids, platform::Error* error) {
  // `ids` must not be empty: the text would end in "and" and fail to prepare, so both callers
  // check first. Being one statement, it removes all the listed rows or, on an error, none.
  std::string sql = "delete from ana_persist where 1=1 and  ";
  if (ids.size() == 1) {
    sql += " id = ? ";
  } else {
    for (size_t i = 0; i < ids.size(); ++i) {
      // The first id opens the bracket and the last closes it: {4, 9, 12} gives " ( id = ? or  id
      // =  ? or  id = ? )". A single id would be first and last at once and leave the bracket
      // open, hence the separate case above.
      sql += i == 0 ? " ( id = ? or " : (i + 1 == ids.size() ? " id = ? )" : " id =  ? or ");
    }
  }
  Statement statement;
  if (!statement.prepare(database_, sql)) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist objects delete sql pragram error");
    return false;
  }
  // SQLite numbers parameters from 1, the vector from 0. Each id takes a parameter, so a list
  // beyond SQLite's limits already fails at prepare, with nothing deleted.
  for (size_t i = 0; i < ids.size(); ++i) sqlite3_bind_int(statement.handle, static_cast<int>(i + 1), ids[i]);
  if (!statement.stepDone()) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist objects delete meet sqilte error");
    return false;
  }
  return true;
}

bool AnaSqlitePersistHandler::deleteObjectsByIds(const std::vector<int32_t>& ids, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  if (ids.empty()) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist objects delete,ids or count is nil");
    return false;
  }
  return deleteByIdList(ids, error);
}

bool AnaSqlitePersistHandler::deleteObjects(const AnalyticsPersistObjects& objects, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  if (objects.empty()) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist objects delete,src array is nnil");
    return false;
  }
  // All ids are gathered before anything is deleted, so a null entry part way through leaves the
  // table untouched. Rows are matched by id alone; the other fields are not compared.
  std::vector<int32_t> ids;
  for (const auto& object : objects) {
    if (!object) {
      AnaErrorPopulator::populateError(error, 5,
                                       "deleteObjectsByIds:arr have object that not instance of AnalyticsPersistObject");
      return false;
    }
    ids.push_back(object->id());
  }
  return deleteByIdList(ids, error);
}

// The type need not be registered, so this can also remove rows that reads skip for lack of a
// factory.
bool AnaSqlitePersistHandler::deleteObjectsByType(int type, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  Statement statement;
  if (!statement.prepare(database_, "delete from ana_persist where 1=1 and  type = ? ")) {
    AnaErrorPopulator::populateError(error, 4, "deleteObjectsByType: delete sql pragram error");
    return false;
  }
  sqlite3_bind_int(statement.handle, 1, type);
  if (!statement.stepDone()) {
    AnaErrorPopulator::populateError(error, 4, "deleteObjectsByType: delete meet sqilte error");
    return false;
  }
  return true;
}

// Nothing is decrypted, so no cipher is needed, and rows that could not be read back are counted
// too.
int AnaSqlitePersistHandler::getObjectCount(platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return -1;
  Statement statement;
  if (!statement.prepare(database_, "select count(*) from ana_persist")) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object count query sql pragram error");
    return -1;
  }
  return countRows(statement);
}

int AnaSqlitePersistHandler::getObjectCountOfType(int type, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return -1;
  Statement statement;
  if (!statement.prepare(database_, "select count(*) from ana_persist where type = ? ")) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object count query sql pragram error");
    return -1;
  }
  sqlite3_bind_int(statement.handle, 1, type);
  return countRows(statement);
}

int AnaSqlitePersistHandler::getObjectCountOfTypes(const std::vector<int>& types, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return -1;
  if (types.empty()) {
    AnaErrorPopulator::populateError(error, 3, "must set one typs");
    return -1;
  }
  std::vector<AnaPersistScalar> values;
  Statement statement;
  // typeList fills `values` while this text is built, so they can be bound only afterwards. A type
  // listed twice does not count its rows twice.
  if (!statement.prepare(database_, "select count(*) from ana_persist where " + typeList(types, values))) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object count query sql pragram error");
    return -1;
  }
  statement.bindAll(values);
  return countRows(statement);
}

// Runs under the caller's lock. Values are matched to placeholders by position, so callers must
// append them in the order the text uses them.
std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::selectRows(const std::string& sql,
                                                                       const std::vector<AnaPersistScalar>& values,
                                                                       platform::Error* error) {
  Statement statement;
  if (!statement.prepare(database_, sql)) {
    AnaErrorPopulator::populateError(error, 4, sql);
    return std::nullopt;
  }
  statement.bindAll(values);
  return readRows(statement, error);
}

bool AnaSqlitePersistHandler::canReadCount(int count, const char* noCipherText, platform::Error* error) const {
  // SQLite takes a negative limit as no limit at all, so without this check a count of -1 would
  // load the whole table.
  if (count < 1) {
    AnaErrorPopulator::populateError(error, 5, "count must > 0");
    return false;
  }
  if (!cipher_) {
    AnaErrorPopulator::populateError(error, 5, noCipherText);
    return false;
  }
  return true;
}

std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::getObjectsWithCount(int count, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return std::nullopt;
  if (!canReadCount(count, "get persist objects get encypt util failed", error)) return std::nullopt;
  // Without an "order by", SQLite decides which rows fall within the limit; callers cannot count
  // on getting the oldest or the newest.
  return selectRows(std::string(kSelectAll) + " limit ?", {int64_t{count}}, error);
}

std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::getObjectsWithCountOfType(int type, int count,
                                                                                       platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return std::nullopt;
  if (!canReadCount(count, "iget persist objects get encypt util failed", error)) return std::nullopt;
  return selectRows(std::string(kSelectHead) + "type = ? limit ?", {int64_t{type}, int64_t{count}}, error);
}

std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::getObjectsWithCountOfTypes(
    const std::vector<int>& types, int count, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return std::nullopt;
  // A bad count is reported before a missing type list.
  if (count >= 1 && types.empty()) {
    AnaErrorPopulator::populateError(error, 3, "must set one typs");
    return std::nullopt;
  }
  if (!canReadCount(count, "get persist objects get encypt util failed", error)) return std::nullopt;
  std::vector<AnaPersistScalar> values;
  // For types {3, 7} and a count of 20, the condition is "( type = ?  or type = ? ) limit ?" and
  // the values are 3, 7, 20. The count is appended after typeList has run because its placeholder
  // comes last.
  const std::string sql = std::string(kSelectHead) + "(" + typeList(types, values) + ") limit ?";
  values.emplace_back(int64_t{count});
  return selectRows(sql, values, error);
}

std::optional<AnalyticsPersistObjects> AnaSqlitePersistHandler::getObjectsByCondition(
    const AnaPersistCondition& condition, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return std::nullopt;
  if (!cipher_) {
    AnaErrorPopulator::populateError(error, 5, "getObjectsByCondition get encypt util failed");
    return std::nullopt;
  }
  // A separate error lets the reason be logged even when the caller passed null.
  platform::Error conditionError;
  const auto where = createQuerySqlByCondition(condition, &conditionError);
  if (!where) {
    AnaLog::line("ERROR: getObjectsByCondition meet error:createQuerySqlByCondition failed for " + conditionError.description);
    if (error) *error = conditionError;
    return std::nullopt;
  }
  return selectRows(kSelectHead + where->text, where->values, error);
}

// Gives -1 when the store is not open or the count step fails, and 0 with `error` filled when the
// condition cannot be turned into SQL or the query does not prepare.
int AnaSqlitePersistHandler::getObjectcountsByCondition(const AnaPersistCondition& condition, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return -1;
  platform::Error conditionError;
  const auto where = createQuerySqlByCondition(condition, &conditionError);
  if (!where) {
    AnaLog::line("ERROR: getObjectcountsByCondition meet error:createQuerySqlByCondition failed for " +
                 conditionError.description);
    if (error) *error = conditionError;
    return 0;
  }
  Statement statement;
  if (!statement.prepare(database_, "select count(*) from ana_persist where " + where->text)) {
    AnaErrorPopulator::populateError(error, 4, "getObjectcountsByCondition query sql pragram error");
    return 0;
  }
  statement.bindAll(where->values);
  return countRows(statement);
}

bool AnaSqlitePersistHandler::cleanExpireDatas(platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  Statement statement;
  if (!statement.prepare(database_, "delete from ana_persist where time < ?")) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object clean expire date sql pragram error");
    return false;
  }
  const auto now = static_cast<int64_t>(platform::Clock::current()->wallTime());
  // The cutoff lies 604800 seconds, seven days, before now. With the clock at 1700000000 it is
  // 1699395200: a row stamped 1699395199 goes, one stamped exactly 1699395200 stays. Record times
  // must therefore be in seconds on the same clock.
  sqlite3_bind_int64(statement.handle, 1, now - kExpireSeconds);
  if (!statement.stepDone()) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object clean expire date meet sqilte error");
    return false;
  }
  return true;
}
