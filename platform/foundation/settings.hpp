#pragma once
// Settings of this installation: server addresses, keys and secrets, and the system version the
// product tests. Values come from, lowest precedence first:
//   1. resources/settings.json (through the main bundle): the defaults;
//   2. the JSON file named by the environment variable VURN_SETTINGS (a dictionary; its keys
//      replace the defaults');
//   3. environment variables VURN_SETTING_<KEY> (the key as written, e.g. VURN_SETTING_SystemVersion),
//      whose values are text;
//   4. overrides set by tests.
// Typed reads convert with Value's rules ("8" reads as the integer 8, 7.0 as the text "7"), so a
// text from the environment serves any kind. An unreadable settings file is logged and skipped.
// Never log a setting's value: some are secrets.
//
// Any thread; the files and the environment are read once, at the first use.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

class Settings {
 public:
  static constexpr std::string_view kSystemVersion = "SystemVersion";

  static Settings& shared();

  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  Value object(std::string_view key) const;  // null when no layer has the key
  std::string string(std::string_view key, std::string_view fallback = {}) const;
  int64_t integer(std::string_view key, int64_t fallback = 0) const;
  double real(std::string_view key, double fallback = 0.0) const;
  bool boolean(std::string_view key, bool fallback = false) const;
  bool contains(std::string_view key) const { return !object(key).isNull(); }

  // Reads the three layers again from scratch (files and environment as they are now).
  void reload();

  // Test hooks: a value that wins over every layer (null removes the key's), and removing all of them.
  void setOverrideForTesting(std::string_view key, Value value);
  void clearOverridesForTesting();

 private:
  void loadIfNeeded() const;  // with mutex_ held

  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable Value merged_;  // layers 1 to 3
  Value overrides_;
};

}  // namespace platform
