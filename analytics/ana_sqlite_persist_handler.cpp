/*
 * Opens, closes and moves the SQLite connection behind the record store, creates or rebuilds its
 * table, and writes records. A directory must be known before initDB, which opens the connection,
 * picks the cipher for that directory and makes the table; until then requireOpen turns writes
 * away. A written object is encoded, sealed into a reused buffer, and bound either to an insert
 * kept prepared between calls or to a one-off replace. The lock is recursive because locked
 * operations call one another. getDefaultHandler opens the shared handler and starts the rebuild
 * that follows a version change.
 */
#include "analytics/ana_sqlite_persist_handler.hpp"

#include <sqlite3.h>

#include <filesystem>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_record_cipher.hpp"
#include "analytics/ana_sqlite_statement.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/sandbox.hpp"

namespace {

// SQLite makes an integer primary key an alias of the rowid, so an insert that leaves id out gets
// one assigned.
constexpr const char* kCreateTable =
    "create table if not exists ana_persist (id integer primary key, type integer, priority integer,encLength "
    "integer,time integer, count integer, md5 integer, encodeData blob)";
constexpr const char* kInsert =
    "insert into ana_persist (type,priority,time,encodeData,encLength,count,md5) values (?,?,?,?,?,?,?)";
// The order of kInsert with id in front; writeOne binds in these orders, so they must change
// together. Replace removes a row with the same id before inserting; with no such row it simply
// inserts.
constexpr const char* kReplace =
    "replace into ana_persist (id,type,priority,time,encodeData,encLength,count,md5) values (?,?,?,?,?,?,?,?)";

// The mutex here is taken before the handler's own lock. Code holding a handler's lock must not
// ask for the shared handler, or two threads could wait on each other.
struct PersistShared {
  std::mutex mutex;
  std::shared_ptr<AnaSqlitePersistHandler> handler;
  bool openedOnce = false;
};

PersistShared& persistShared() {
  static platform::NeverDestroyed<PersistShared> instance;
  return *instance;
}

}  // namespace

std::shared_ptr<AnaSqlitePersistHandler> AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB() {
  PersistShared& s = persistShared();
  std::lock_guard lock(s.mutex);
  if (!s.handler) s.handler = std::make_shared<AnaSqlitePersistHandler>();
  return s.handler;
}

std::shared_ptr<AnaSqlitePersistHandler> AnaSqlitePersistHandler::getDefaultHandler() {
  PersistShared& s = persistShared();
  std::lock_guard lock(s.mutex);
  if (!s.handler) s.handler = std::make_shared<AnaSqlitePersistHandler>();
  if (s.handler->isInited()) return s.handler;
  platform::Error error;
  // A failed opening still returns the handler: its reads and writes fail through requireOpen, and
  // the next call here tries again, since isInited stays false.
  if (!s.handler->initDB(&error)) {
    AnaLog::line("ERROR: init db failed ");
    AnaLog::line("ERROR: init db with err " + error.description);
  }
  if (!s.openedOnce) {
    s.openedOnce = true;
    s.handler->checkDBEnv();
  }
  return s.handler;
}

std::shared_ptr<AnalyticsPersistObject> AnaSqlitePersistHandler::getPersistObjectByType(int type) {
  const auto factory = AnalyticsPersistObjectRegister::sharedInstance().getPersistObjectType(type);
  if (!factory) {
    AnaLog::line("ERROR: did not find peresist object type in AnalyticsPersistObjectRegister");
    return nullptr;
  }
  auto object = factory();
  if (!object) {
    AnaLog::line("ERROR: class get from AnalyticsPersistObjectRegister is not sub class of AnalyticsPersistObject");
    return nullptr;
  }
  object->setType(type);
  return object;
}

void AnaSqlitePersistHandler::resetForTesting() {
  PersistShared& s = persistShared();
  std::lock_guard lock(s.mutex);
  // Closed explicitly, because another holder of the pointer would keep the handler and its
  // connection alive after the reset.
  if (s.handler) s.handler->closeDB(nullptr);
  s.handler.reset();
  s.openedOnce = false;
}

AnaSqlitePersistHandler::AnaSqlitePersistHandler() { initDBFile(); }

// The kept statements must go before the connection. Members are destroyed only after this body
// has run, too late for sqlite3_close.
AnaSqlitePersistHandler::~AnaSqlitePersistHandler() {
  finalizeKept();
  if (database_ != nullptr) sqlite3_close(database_);
}

// The slot is filled only after a successful prepare, so a failure is not remembered and the next
// call tries again. The persistent flag tells SQLite that the statement will be held and reused
// for long.
AnaSqlitePersistHandler::Statement* AnaSqlitePersistHandler::kept(std::unique_ptr<Statement>& slot, const char* sql) {
  if (slot) return slot.get();
  auto statement = std::make_unique<Statement>();
  if (database_ == nullptr ||
      sqlite3_prepare_v3(database_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement->handle, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  slot = std::move(statement);
  return slot.get();
}

bool AnaSqlitePersistHandler::runKept(std::unique_ptr<Statement>& slot, const char* sql) {
  Statement* statement = kept(slot, sql);
  if (statement == nullptr) return false;
  const bool done = statement->stepDone();
  sqlite3_reset(statement->handle);
  return done;
}

void AnaSqlitePersistHandler::finalizeKept() {
  insert_.reset();
  begin_.reset();
  commit_.reset();
}

// Fills in only what is empty, so a directory chosen earlier is kept. With "/data/caches" as the
// directory, the file becomes "/data/caches/.analytics.db". Returns 0, or -1 when there is no
// directory to use.
int AnaSqlitePersistHandler::initDBFile() {
  std::lock_guard lock(mutex_);
  if (anaDbPath_.empty()) {
    std::error_code ignored;
    const auto caches = platform::Sandbox::cachesDirectory();
    std::filesystem::create_directories(caches, ignored);
    anaDbPath_ = caches.string();
  }
  if (anaDbPath_.empty()) {
    AnaLog::line("ERROR: fialed to init database,db path nil");
    return -1;
  }
  if (dbFile_.empty()) dbFile_ = (std::filesystem::path(anaDbPath_) / kDatabaseFileName).string();
  return 0;
}

// Opening an already open handler is an error, so callers check isInited or call closeDB first.
bool AnaSqlitePersistHandler::initDB(platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (isInited_) {
    AnaLog::line("ERROR: sqlite handler already initialed");
    AnaErrorPopulator::populateError(error, 5, "sqlite db already initialed");
    return false;
  }
  if (database_ == nullptr) {
    if (dbFile_.empty()) {
      AnaErrorPopulator::populateError(error, 5, "fialed to init database,db path nil");
      return false;
    }
    if (sqlite3_open(dbFile_.c_str(), &database_) != SQLITE_OK) {
      // sqlite3_open usually hands back a connection even when it fails, and that one must be
      // closed too. Setting it to null lets a later initDB open afresh.
      sqlite3_close(database_);
      database_ = nullptr;
      AnaErrorPopulator::populateError(error, 3, "fialed to open database");
      return false;
    }
    // Encoding and auto-vacuum settle the layout of a new file, so both must come before the first
    // table is created; on an existing file they do not convert what is there.
    executeUpdateSQL("PRAGMA encoding = \"UTF-8\"", error);
    executeUpdateSQL("PRAGMA auto_vacuum=1", error);
    // Write-ahead log, synced at checkpoints: a batch is one append to the log instead of two
    // syncs of the file and its journal. A kill of the process never loses a committed batch; a
    // power cut may lose the last batches committed before it, never tear the store.
    executeUpdateSQL("PRAGMA journal_mode=WAL", error);
    executeUpdateSQL("PRAGMA synchronous=NORMAL", error);
  }
  // Chosen again at each opening, so that after a move the cipher belongs to the directory now in
  // use.
  cipher_ = AnaRecordCipher::forDirectory(anaDbPath_);
  buildDBTables(error);
  isInited_ = true;
  return true;
}

bool AnaSqlitePersistHandler::closeDB(platform::Error*) {
  std::lock_guard lock(mutex_);
  finalizeKept();  // a connection with statements left open does not close
  if (database_ != nullptr) {
    sqlite3_close(database_);
    database_ = nullptr;
  }
  isInited_ = false;
  return true;
}

// A changed version drops the table with every record in it and creates an empty one; nothing is
// migrated.
void AnaSqlitePersistHandler::checkDBEnv() {
  if (!AnaModel::getDefualtAnaModel()->isVersionChanged()) return;
  AnaLog::line("ERROR: version hash hash not equal, will rebuid db ");
  platform::Error error;
  if (!rebuildDBTables(&error)) AnaLog::line("ERROR: rebuild db got error :" + error.description);
}

std::string AnaSqlitePersistHandler::getDBPath() const {
  std::lock_guard lock(mutex_);
  return anaDbPath_;
}

std::string AnaSqlitePersistHandler::getDBFile() const {
  std::lock_guard lock(mutex_);
  return dbFile_;
}

// Changes only the names: an open connection stays on its old file until closeDB and initDB have
// run. Null, a path that is not an existing directory, and the current directory are refused with
// nothing changed.
bool AnaSqlitePersistHandler::setDBPathStr(const std::optional<std::string>& path) {
  std::lock_guard lock(mutex_);
  if (!path) {
    AnaLog::line("ERROR: must set not nil dbpath");
    return false;
  }
  std::error_code ignored;
  if (!std::filesystem::is_directory(*path, ignored)) {
    AnaLog::line("ERROR: Must set a directory for dbPAth");
    return false;
  }
  if (anaDbPath_.empty()) {
    anaDbPath_ = *path;
    dbFile_.clear();
    initDBFile();
    return true;
  }
  if (*path == anaDbPath_) {
    AnaLog::line("WARN: error set db path ,same with old path");
    return false;
  }
  anaDbPath_ = *path;
  // initDBFile derives the file name only when it is empty; without this the old file would stay
  // in use.
  dbFile_.clear();
  initDBFile();
  return true;
}

bool AnaSqlitePersistHandler::resetDBWithNewPath(const std::optional<std::string>& path, platform::Error* error) {
  std::lock_guard lock(mutex_);
  // Checked before closing, so a refused path leaves the present connection open. The current
  // directory is refused as well, so this call does not reopen the same store.
  if (!setDBPathStr(path)) return false;
  closeDB(error);
  return initDB(error);
}

bool AnaSqlitePersistHandler::rebuildDBTables(platform::Error* error) {
  std::lock_guard lock(mutex_);
  platform::Error dropError;
  if (!dropDBTables(&dropError)) {
    AnaLog::line("ERROR: qdrop db got error :" + dropError.description);
    if (error) *error = dropError;
    return false;
  }
  return buildDBTables(error);
}

bool AnaSqlitePersistHandler::buildDBTables(platform::Error* error) {
  std::lock_guard lock(mutex_);
  // An existing table is taken as it is, whatever its columns; rebuildDBTables is the way to
  // replace it.
  if (tableExists(kTableName)) return true;
  return executeUpdateSQL(kCreateTable, error);
}

bool AnaSqlitePersistHandler::dropDBTables(platform::Error* error) {
  return executeUpdateSQL(std::string("drop table if exists ") + kTableName, error);
}

bool AnaSqlitePersistHandler::executeUpdateSQL(const std::string& sql, platform::Error* error) {
  std::lock_guard lock(mutex_);
  char* message = nullptr;
  // Without a connection nothing runs and the message stays null, which selects the "database is
  // nil" text below.
  const int result = database_ ? sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) : SQLITE_MISUSE;
  if (result == SQLITE_OK) return true;
  AnaErrorPopulator::populateError(error, 4,
                                   "Failed to execute SQL '" + sql + "' with message '" +
                                       (message ? message : "database is nil") + "'.");
  sqlite3_free(message);
  return false;
}

// The table name is one of our own constants, never outside text.
bool AnaSqlitePersistHandler::tableExists(const std::string& name) {
  std::lock_guard lock(mutex_);
  Statement statement;
  if (database_ == nullptr || !statement.prepare(database_, "pragma table_info(" + name + ");")) return false;
  return sqlite3_step(statement.handle) == SQLITE_ROW;
}

bool AnaSqlitePersistHandler::isInited() const {
  std::lock_guard lock(mutex_);
  return isInited_;
}

// Takes no lock itself: callers hold it, so the answer stays true for the work that follows.
bool AnaSqlitePersistHandler::requireOpen(platform::Error* error) const {
  if (database_ != nullptr && isInited_) return true;
  AnaErrorPopulator::populateError(error, 3, "database is nil");
  return false;
}

// Needs the lock held and a cipher present, both seen to by writeSingle and saveObjects. The
// statement is left unreset, so the caller resets it when done.
bool AnaSqlitePersistHandler::writeOne(Statement& statement, const AnalyticsPersistObject& object, WriteKind kind,
                                       platform::Error* error, const char* stepErrorText) {
  const auto encoded = object.encodeData();
  if (!encoded) {
    AnaErrorPopulator::populateError(error, 5, "analytics persist object insert got nil nsdata ");
    return false;
  }
  platform::Data* sealed = &sealBuffer_;
  if (!cipher_->seal(*encoded, sealBuffer_)) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object encrypt nsdata failed");
    return false;
  }
  sqlite3_stmt* s = statement.handle;
  // SQLite refuses to bind to a statement that was stepped and not reset, as the previous row of a
  // batch leaves it.
  sqlite3_reset(s);
  // Parameters count from 1. An insert binds type at 1 and ends with md5 at 7; a replace binds id
  // at 1, type at 2 and ends with md5 at 8.
  int index = 1;
  if (kind == WriteKind::Replace) sqlite3_bind_int(s, index++, object.id());
  sqlite3_bind_int(s, index++, object.type());
  sqlite3_bind_int(s, index++, object.priority());
  sqlite3_bind_int64(s, index++, object.time());
  // The sealed bytes outlive the step below, so SQLite need not copy them.
  sqlite3_bind_blob(s, index++, sealed->data(), static_cast<int>(sealed->size()), SQLITE_STATIC);
  sqlite3_bind_int(s, index++, static_cast<int>(sealed->size()));
  sqlite3_bind_int(s, index++, object.count());
  sqlite3_bind_int64(s, index++, object.md5());
  if (!statement.stepDone()) {
    AnaErrorPopulator::populateError(error, 4, stepErrorText);
    return false;
  }
  return true;
}

bool AnaSqlitePersistHandler::saveObject(const AnalyticsPersistObject& object, platform::Error* error) {
  return writeSingle(object, WriteKind::Insert, error);
}

bool AnaSqlitePersistHandler::updateObject(const AnalyticsPersistObject& object, platform::Error* error) {
  return writeSingle(object, WriteKind::Replace, error);
}

bool AnaSqlitePersistHandler::writeSingle(const AnalyticsPersistObject& object, WriteKind kind, platform::Error* error) {
  const bool insert = kind == WriteKind::Insert;
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  // A row of an unregistered type could not be read back, as reading needs the type's factory.
  if (!AnalyticsPersistObjectRegister::sharedInstance().getPersistObjectType(object.type())) {
    AnaErrorPopulator::populateError(error, 5, "unsupported persist type ,must regist in AnalyticsPersistObjectRegister");
    return false;
  }
  if (!cipher_) {
    AnaErrorPopulator::populateError(
        error, 5, insert ? "insert persist object get encypt util failed" : "updateObject get encypt util failed");
    return false;
  }
  Statement replace;
  Statement* statement = insert ? kept(insert_, kInsert) : (replace.prepare(database_, kReplace) ? &replace : nullptr);
  if (statement == nullptr) {
    AnaErrorPopulator::populateError(error, 4, insert ? "analytics persist object insert sql pragram error"
                                                      : "analytics persist object update sql pragram error");
    return false;
  }
  const bool written = writeOne(*statement, object, kind, error,
                                insert ? "analytics persist object insert ip sql meet sqlite error"
                                       : "analytics persist object update  sql meet sqlite error");
  sqlite3_reset(statement->handle);
  return written;
}

// One transaction for the batch: much faster than a commit per row, and a kill mid-batch rolls
// back only this batch. A failing row ends the batch; the rows before it are committed.
bool AnaSqlitePersistHandler::saveObjects(const AnalyticsPersistObjects& objects, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!requireOpen(error)) return false;
  if (!cipher_) {
    AnaErrorPopulator::populateError(error, 5, "insert persist objects get encypt util failed");
    return false;
  }
  Statement* statement = kept(insert_, kInsert);
  if (statement == nullptr) {
    AnaErrorPopulator::populateError(error, 4, "analytics persist object insert sql pragram error");
    return false;
  }
  // When begin fails the rows are still written, each committed on its own in SQLite's autocommit
  // mode, and the commit below is skipped.
  const bool inTransaction = runKept(begin_, "begin");
  bool ok = true;
  for (const auto& object : objects) {
    if (!object) {
      AnaErrorPopulator::populateError(error, 5, "analytics persist objects insert have object no matched ");
      ok = false;
      break;
    }
    if (!writeOne(*statement, *object, WriteKind::Insert, error, "analytics persist object insert ip sql meet sqlite error")) {
      ok = false;
      break;
    }
  }
  // The insert must be at rest before the commit, which SQLite refuses while a write is in
  // progress.
  sqlite3_reset(statement->handle);
  if (inTransaction && !runKept(commit_, "commit")) {
    // A failed commit can leave the transaction open, and the next begin would then fail, so the
    // batch is rolled back.
    sqlite3_exec(database_, "rollback", nullptr, nullptr, nullptr);
    AnaErrorPopulator::populateError(error, 4, "analytics persist object insert ip sql meet sqlite error");
    return false;
  }
  return ok;
}
