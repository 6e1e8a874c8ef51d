/*
 * Wraps the life of one SQLite statement: prepare compiles the text, bindAll fills the parameters
 * and stepDone runs it, in that order. All of them share the raw handle, which the destructor
 * releases.
 */
#pragma once
// One prepared SQLite statement, finalised when it goes away. Used under the store's lock.
#include <sqlite3.h>

#include <string>
#include <variant>
#include <vector>

#include "analytics/ana_persist_condition.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"

struct AnaSqlitePersistHandler::Statement {
  sqlite3_stmt* handle = nullptr;

  Statement() = default;
  // A copy would finalise the same handle a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(handle); }

  // Meant for one call per object: a second would overwrite the handle without finalising the
  // first statement.
  bool prepare(sqlite3* database, const std::string& sql) {
    return sqlite3_prepare_v2(database, sql.c_str(), -1, &handle, nullptr) == SQLITE_OK;
  }

  // Binds the values from parameter `first` on.
  void bindAll(const std::vector<AnaPersistScalar>& values, int first = 1) {
    // SQLite numbers parameters from 1. With first = 3, two values go to parameters 3 and 4.
    int index = first;
    for (const AnaPersistScalar& value : values) {
      if (const auto* number = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(handle, index++, *number);
      } else {
        const std::string& text = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the values may go away before the step.
        sqlite3_bind_text(handle, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
  }

  // A statement that yields a row answers SQLITE_ROW, which counts as false here.
  bool stepDone() { return sqlite3_step(handle) == SQLITE_DONE; }
};
