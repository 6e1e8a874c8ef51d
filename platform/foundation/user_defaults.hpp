#pragma once
// User defaults: the settings the product keeps under named keys, stored as a binary property
// list in the sandbox's Library/Preferences, named after the bundle identifier.
//
// Reads look in the values set here, then in the registered defaults. Typed reads convert as the
// phone does (Value's rules): boolForKey is NO, integerForKey 0 and doubleForKey 0.0 when the key
// is absent or holds no number or text; stringForKey gives a string or a number as text;
// dataForKey, dateForKey, arrayForKey and dictionaryForKey give nothing unless the stored value
// has that kind. Setting null removes the key.
//
// The file is read at the first use. synchronize() writes the values atomically when they have
// changed; the standard instance also writes unsaved changes when the process exits normally. A
// file that cannot be read is moved aside to "<name>.unreadable" and the defaults start empty.
// Any thread: every operation takes the instance's lock.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/date.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

class UserDefaults {
 public:
  static UserDefaults& standard();
  // Points the standard instance at the current sandbox again, dropping unsaved changes and
  // registered defaults (tests that switch sandboxes call it).
  static void resetStandardForTesting();

  explicit UserDefaults(std::filesystem::path file);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  Value objectForKey(std::string_view key) const;  // null when absent
  bool boolForKey(std::string_view key) const;
  int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  float floatForKey(std::string_view key) const { return static_cast<float>(doubleForKey(key)); }
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<Data> dataForKey(std::string_view key) const;
  std::optional<Date> dateForKey(std::string_view key) const;
  std::optional<Value> arrayForKey(std::string_view key) const;
  std::optional<Value> dictionaryForKey(std::string_view key) const;

  void setObject(std::string_view key, Value value);
  void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
  void setInteger(std::string_view key, int64_t value) { setObject(key, Value(value)); }
  void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
  void setFloat(std::string_view key, float value) { setObject(key, Value(value)); }
  void removeObject(std::string_view key);

  // Values read when a key has not been set; registering again adds to or replaces earlier ones.
  // Registered defaults are never written to the file.
  void registerDefaults(const Value& dictionary);

  // Writes the values if they changed since the last write; false when the write failed.
  bool synchronize();

  Value dictionaryRepresentation() const;  // registered defaults overlaid with the set values
  std::filesystem::path filePath() const;

 private:
  void loadIfNeeded() const;  // with mutex_ held
  void resetTo(std::filesystem::path file);

  mutable std::mutex mutex_;
  std::mutex writeMutex_;  // keeps writes in order: a later snapshot never lands before an earlier one
  std::filesystem::path file_;
  mutable bool loaded_ = false;
  mutable Value values_;
  Value registered_;
  uint64_t generation_ = 0;       // bumped on every change
  uint64_t savedGeneration_ = 0;  // the generation last written
};

}  // namespace platform
