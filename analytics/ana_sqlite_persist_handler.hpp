#pragma once
// The record store: one SQLite table, ana_persist, in ".analytics.db" of the Caches directory
// (or a directory set by setDBPathStr). Each row holds a record's base fields in columns and its
// own encoding, sealed with the install's record key (AnaRecordCipher), as a blob.
//
// Every value reaches SQLite as a bound parameter; columns named by query conditions must be the
// table's own. A batch of records is written in one transaction that commits the rows before a
// failing one, so a kill during a batch leaves every earlier batch and a readable database.
//
// Any thread: every operation runs under the handler's lock on its one connection.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_data_persiter.hpp"
#include "platform/foundation/data.hpp"

struct sqlite3;
struct sqlite3_stmt;
class AnaRecordCipher;

class AnaSqlitePersistHandler : public AnalyticsDataPersiter {
 public:
  static constexpr const char* kTableName = "ana_persist";
  static constexpr const char* kDatabaseFileName = ".analytics.db";
  // Rows older than this many seconds are expired.
  static constexpr int64_t kExpireSeconds = 604800;

  // The shared handler, made on first use without opening anything.
  static std::shared_ptr<AnaSqlitePersistHandler> getDefaultHandlerWithOutInitDB();
  // The shared handler, opened; after the first opening of the process, the version check.
  static std::shared_ptr<AnaSqlitePersistHandler> getDefaultHandler();
  // A new empty record of a registered type, with its type set; nothing (and a log line) else.
  static std::shared_ptr<AnalyticsPersistObject> getPersistObjectByType(int type);
  // Tests: close and forget the shared handler, as a new run of the process would.
  static void resetForTesting();

  AnaSqlitePersistHandler();
  ~AnaSqlitePersistHandler() override;

  int initDBFile();
  bool initDB(platform::Error* error);
  bool closeDB(platform::Error* error);
  void checkDBEnv();
  std::string getDBPath() const;
  std::string getDBFile() const;
  bool setDBPathStr(const std::optional<std::string>& path);
  bool resetDBWithNewPath(const std::optional<std::string>& path, platform::Error* error);
  bool rebuildDBTables(platform::Error* error);
  bool buildDBTables(platform::Error* error);
  bool dropDBTables(platform::Error* error);
  bool executeUpdateSQL(const std::string& sql, platform::Error* error);
  bool tableExists(const std::string& name);

  // The condition text after the select head, with the values to bind in order.
  struct ConditionSQL {
    std::string text;
    std::vector<AnaPersistScalar> values;
  };
  std::optional<ConditionSQL> createQuerySqlByCondition(const AnaPersistCondition& condition, platform::Error* error);

  // AnalyticsDataPersiter
  bool isInited() const override;
  bool saveObject(const AnalyticsPersistObject& object, platform::Error* error) override;
  bool updateObject(const AnalyticsPersistObject& object, platform::Error* error) override;
  std::shared_ptr<AnalyticsPersistObject> getObjectById(int32_t id, platform::Error* error) override;
  bool saveObjects(const AnalyticsPersistObjects& objects, platform::Error* error) override;
  bool deleteObjectById(int32_t id, platform::Error* error) override;
  bool deleteObjectsByIds(const std::vector<int32_t>& ids, platform::Error* error) override;
  bool deleteObjects(const AnalyticsPersistObjects& objects, platform::Error* error) override;
  bool deleteObjectsByType(int type, platform::Error* error) override;
  int getObjectCount(platform::Error* error) override;
  std::optional<AnalyticsPersistObjects> getObjectsWithCount(int count, platform::Error* error) override;
  int getObjectCountOfType(int type, platform::Error* error) override;
  std::optional<AnalyticsPersistObjects> getObjectsWithCountOfType(int type, int count, platform::Error* error) override;
  int getObjectCountOfTypes(const std::vector<int>& types, platform::Error* error) override;
  std::optional<AnalyticsPersistObjects> getObjectsWithCountOfTypes(const std::vector<int>& types, int count,
                                                                   platform::Error* error) override;
  std::optional<AnalyticsPersistObjects> getObjectsByCondition(const AnaPersistCondition& condition,
                                                              platform::Error* error) override;
  int getObjectcountsByCondition(const AnaPersistCondition& condition, platform::Error* error) override;
  bool cleanExpireDatas(platform::Error* error) override;

 private:
  struct Statement;
  enum class WriteKind { Insert, Replace };

  bool requireOpen(platform::Error* error) const;
  // The statement of `slot`, prepared on first use and kept until the database closes; null
  // when it cannot be prepared.
  Statement* kept(std::unique_ptr<Statement>& slot, const char* sql);
  // Runs a kept statement that returns no rows (begin, commit); true when it is done.
  bool runKept(std::unique_ptr<Statement>& slot, const char* sql);
  void finalizeKept();
  // One object saved or updated on its own, with the error texts of each.
  bool writeSingle(const AnalyticsPersistObject& object, WriteKind kind, platform::Error* error);
  bool writeOne(Statement& statement, const AnalyticsPersistObject& object, WriteKind kind, platform::Error* error,
                const char* stepErrorText);
  // Reads the current row; a row that cannot be read back is queued in `unreadable` for deletion.
  std::shared_ptr<AnalyticsPersistObject> getPersistObjectFromResultSet(sqlite3_stmt* row, platform::Error* error,
                                                                        std::vector<int32_t>& unreadable);
  std::optional<AnalyticsPersistObjects> readRows(Statement& statement, platform::Error* error);
  // Prepares `sql` (its text is the error when it cannot be), binds `values` and reads the rows.
  std::optional<AnalyticsPersistObjects> selectRows(const std::string& sql, const std::vector<AnaPersistScalar>& values,
                                                    platform::Error* error);
  // The checks every counted read makes first: a positive count and a cipher to read rows with.
  bool canReadCount(int count, const char* noCipherText, platform::Error* error) const;
  int countRows(Statement& statement);
  void deleteUnreadable(const std::vector<int32_t>& ids);
  bool deleteByIdList(const std::vector<int32_t>& ids, platform::Error* error);
  std::optional<std::string> createPropSQL(const std::string& column, const AnaPersistConditionValue& value,
                                           std::vector<AnaPersistScalar>& values, platform::Error* error);

  mutable std::recursive_mutex mutex_;
  std::string anaDbPath_;
  std::string dbFile_;
  sqlite3* database_ = nullptr;
  bool isInited_ = false;
  std::shared_ptr<AnaRecordCipher> cipher_;
  platform::Data sealBuffer_;  // reused by every write, under the lock
  std::unique_ptr<Statement> insert_, begin_, commit_;
};
