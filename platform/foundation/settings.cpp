/*
 * Merges a bundled JSON file, a file named by the environment and prefixed environment variables
 * into one dictionary, at the first lookup that no override answers. Later layers overwrite
 * earlier ones key by key. Overrides live in a separate dictionary that is searched first, so
 * reload() leaves them in place. The typed readers go through object(), which locks for the lookup
 * only; the conversion runs on the returned Value.
 */
#include "platform/foundation/settings.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings_file.hpp"

namespace platform {
namespace {

constexpr std::string_view kEnvironmentPrefix = "VURN_SETTING_";

// Reads a JSON dictionary file; anything else is logged and gives an empty dictionary.
Value settingsLayer(const std::filesystem::path& path) {
  Result<Value> contents = readSettingsFile(path);
  if (!contents) {
    log(LogLevel::Error, "Settings", "settings file skipped: " + contents.error().description);
    // An empty dictionary adds no keys, so the layers below stay in force.
    return Value::dictionary();
  }
  return std::move(*contents);
}

// Works on top-level keys only: a nested dictionary replaces the earlier one whole.
void overlay(Value& target, const Value& layer) {
  for (const auto& [key, value] : layer.asDictionary()) target.set(key, value);
}

}  // namespace

Settings& Settings::shared() {
  static NeverDestroyed<Settings> settings;
  return settings.get();
}

void Settings::loadIfNeeded() const {
  if (loaded_) return;
  // Set before reading, so a missing or bad file is not tried again until reload().
  loaded_ = true;
  // Starting empty lets a reload drop keys that have gone from their layer.
  merged_ = Value::dictionary();
  if (auto defaults = Bundle::main().pathForResource("settings", "json")) {
    overlay(merged_, settingsLayer(*defaults));
  } else {
    log(LogLevel::Warning, "Settings", "no settings.json among the resources");
  }
  if (const char* file = std::getenv("VURN_SETTINGS"); file && *file) overlay(merged_, settingsLayer(file));
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view variable(*entry);
    if (!variable.starts_with(kEnvironmentPrefix)) continue;
    // The first '=' ends the name, so the value may hold more of them. For
    // VURN_SETTING_SystemVersion=8 the prefix is 13 long and equals is 26, giving the key
    // SystemVersion and the text 8.
    size_t equals = variable.find('=');
    if (equals == std::string_view::npos || equals == kEnvironmentPrefix.size()) continue;
    std::string key(variable.substr(kEnvironmentPrefix.size(), equals - kEnvironmentPrefix.size()));
    merged_.set(std::move(key), Value(std::string(variable.substr(equals + 1))));
  }
}

Value Settings::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  // Searched before loading, so an overridden key needs no file access.
  if (const Value* value = overrides_.asDictionary().find(key)) return *value;
  loadIfNeeded();
  if (const Value* value = merged_.asDictionary().find(key)) return *value;
  return Value();
}

std::string Settings::string(std::string_view key, std::string_view fallback) const {
  return object(key).asString(fallback);
}
int64_t Settings::integer(std::string_view key, int64_t fallback) const { return object(key).asInt(fallback); }
double Settings::real(std::string_view key, double fallback) const { return object(key).asDouble(fallback); }
bool Settings::boolean(std::string_view key, bool fallback) const { return object(key).asBool(fallback); }

void Settings::reload() {
  std::lock_guard lock(mutex_);
  // Reloading under the same lock keeps other threads from seeing a half-merged dictionary.
  loaded_ = false;
  loadIfNeeded();
}

void Settings::setOverrideForTesting(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  if (value.isNull()) {
    overrides_.remove(key);
  } else {
    overrides_.set(std::string(key), std::move(value));
  }
}

void Settings::clearOverridesForTesting() {
  std::lock_guard lock(mutex_);
  overrides_ = Value();
}

}  // namespace platform
