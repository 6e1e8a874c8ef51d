/*
 * Keeps set values and registered defaults in memory, loads the set values from a property list on
 * first use and writes them back on request. Reads, changes and loading happen under mutex_, and
 * each change raises a generation number. synchronize copies the values under that lock, writes
 * the copy without it, and records the generation it wrote. Code that needs both locks takes
 * writeMutex_ first.
 */
#include "platform/foundation/user_defaults.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"

namespace platform {
namespace {

constexpr std::string_view kFallbackIdentifier = "com.corvath.vurnmap";

std::filesystem::path standardFilePath() {
  std::string identifier = Bundle::main().bundleIdentifier();
  // A slash would make the identifier name a file in some other folder, so it is treated like an
  // empty one.
  if (identifier.empty() || identifier.find('/') != std::string::npos) identifier = kFallbackIdentifier;
  return Sandbox::preferencesDirectory() / (identifier + ".plist");
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // Built on the first call, once even when threads race; the static below registers the exit
  // handler once in the same way.
  static NeverDestroyed<UserDefaults> defaults(standardFilePath());
  // Unsaved changes reach the disk when the process ends normally.
  [[maybe_unused]] static const int registered = std::atexit([] { UserDefaults::standard().synchronize(); });
  return defaults.get();
}

void UserDefaults::resetStandardForTesting() { standard().resetTo(standardFilePath()); }

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

void UserDefaults::resetTo(std::filesystem::path file) {
  // Waits for a write under way to finish. Otherwise synchronize could store its old generation,
  // say 5, after the reset to 0, and the fifth new change would then look already saved.
  std::lock_guard writeLock(writeMutex_);
  std::lock_guard lock(mutex_);
  file_ = std::move(file);
  loaded_ = false;
  values_ = Value();
  registered_ = Value();
  generation_ = savedGeneration_ = 0;
}

void UserDefaults::loadIfNeeded() const {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is not tried again on each access.
  loaded_ = true;
  values_ = Value::dictionary();
  std::error_code error;
  if (!std::filesystem::exists(file_, error)) return;
  Result<Value> stored = readPropertyListFile(file_);
  // A file that parses but holds something other than a dictionary is set aside as unreadable too.
  if (stored && stored->isDictionary()) {
    values_ = std::move(*stored);
    return;
  }
  // Keep what could not be read for inspection instead of overwriting it with the next write.
  std::filesystem::path aside = file_;
  aside += ".unreadable";
  std::filesystem::rename(file_, aside, error);
  log(LogLevel::Warning, "UserDefaults",
      "unreadable defaults file moved to " + aside.string() + (stored ? "" : ": " + stored.error().description));
}

// The value is returned by value and copied under the lock. The typed reads all go through here
// and convert their own copy after the lock is released.
Value UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  if (const Value* value = values_.asDictionary().find(key)) return *value;
  if (const Value* value = registered_.asDictionary().find(key)) return *value;
  return Value();
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).asBool(false); }
int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).asInt(0); }
double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).asDouble(0.0); }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  Value value = objectForKey(key);
  if (value.isString() || value.isNumber()) return value.asString();
  return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  Value value = objectForKey(key);
  if (!value.isData()) return std::nullopt;
  return value.asData();
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const { return objectForKey(key).asDate(); }

std::optional<Value> UserDefaults::arrayForKey(std::string_view key) const {
  Value value = objectForKey(key);
  if (!value.isArray()) return std::nullopt;
  return value;
}

std::optional<Value> UserDefaults::dictionaryForKey(std::string_view key) const {
  Value value = objectForKey(key);
  if (!value.isDictionary()) return std::nullopt;
  return value;
}

void UserDefaults::setObject(std::string_view key, Value value) {
  // Handed over before locking: removeObject takes mutex_ itself, and locking it twice on one
  // thread is not allowed.
  if (value.isNull()) {
    removeObject(key);
    return;
  }
  std::lock_guard lock(mutex_);
  // Must come before the change, or a later first load would replace values_ and lose it.
  loadIfNeeded();
  values_.set(std::string(key), std::move(value));
  ++generation_;
}

void UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  // Removing an absent key leaves the generation alone and so causes no write.
  if (values_.remove(key)) ++generation_;
}

void UserDefaults::registerDefaults(const Value& dictionary) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : dictionary.asDictionary()) {
    // Null withdraws an earlier registration. The generation is not touched, since these values
    // are not saved.
    if (value.isNull()) {
      registered_.remove(key);
    } else {
      registered_.set(key, value);
    }
  }
}

bool UserDefaults::synchronize() {
  // Held for the whole write, while mutex_ is held only briefly, so reads and changes need not
  // wait for the disk.
  std::lock_guard writeLock(writeMutex_);
  Value snapshot;
  uint64_t generation;
  std::filesystem::path file;
  {
    std::lock_guard lock(mutex_);
    // Every change loads first, so an instance not yet loaded has nothing to save.
    if (!loaded_ || generation_ == savedGeneration_) return true;
    snapshot = values_;
    generation = generation_;
    file = file_;
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  Status written = writePropertyListFile(file, snapshot, PropertyListFormat::Binary);
  if (!written) {
    log(LogLevel::Error, "UserDefaults", "cannot save the defaults: " + written.error().description);
    // savedGeneration_ stays behind, so the next call tries again.
    return false;
  }
  std::lock_guard lock(mutex_);
  // Records the generation of the snapshot, not the current one. If a change raised it from 7 to 8
  // during the write, 7 is stored and the next call writes again.
  savedGeneration_ = generation;
  return true;
}

Value UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  // Before anything is registered, registered_ is null, so the merge starts from an empty
  // dictionary.
  Value merged = registered_.isDictionary() ? registered_ : Value::dictionary();
  for (const auto& [key, value] : values_.asDictionary()) merged.set(key, value);
  return merged;
}

std::filesystem::path UserDefaults::filePath() const {
  // resetTo can replace file_, so even this read needs the lock.
  std::lock_guard lock(mutex_);
  return file_;
}

}  // namespace platform
