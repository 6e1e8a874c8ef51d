#pragma once
// The configuration records the upload server returns (`BRQ4XNDataConfig`: type 1 the SDK's,
// 2 the app's) and their holder (`BRQ4XNDataConfigHolder`), which applies them: a report strategy
// and hibernation from the SDK's record, properties from the app's. Any thread (under a lock).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.hpp"

class BRQ4XNStore;

struct BRQ4XNDataConfig {
  uint32_t type = 0;
  uint32_t version = 0;
  std::string md5;
  std::string content;  // a JSON object's text

  // From {"c": {...}, "v": n, "m": "..."}; false when any is missing or of another kind.
  bool decode(const platform::Value& dictionary);
  void encodeWithNoContent(platform::Value& dictionary) const;
};

class BRQ4XNDataConfigHolder {
 public:
  // Creates the holder once, loading and applying the stored records, then runs `done`.
  static void initSingleton(std::shared_ptr<BRQ4XNStore> store, const std::function<void()>& done);
  static std::shared_ptr<BRQ4XNDataConfigHolder> getInstance();  // null before initSingleton
  static void resetForTesting();

  explicit BRQ4XNDataConfigHolder(std::shared_ptr<BRQ4XNStore> store);

  void setConfig(const BRQ4XNDataConfig& record);
  void updateConfig(const platform::Value& dictionary, uint32_t type);
  void updateOnlineConfig(const platform::Value& answer);
  // Adds "cfg" with the versions held to a session event's dictionary.
  void encode(platform::Value& dictionary) const;
  platform::Value encodedVersions() const;
  std::optional<BRQ4XNDataConfig> getConfig(uint32_t type) const;
  platform::Value getAppProperty(std::string_view key) const;

  // Numeric comparison of dotted version texts: <0, 0, >0.
  static int compareVersions(std::string_view a, std::string_view b);

 private:
  std::shared_ptr<BRQ4XNStore> store_;
  mutable std::mutex mutex_;
  std::optional<BRQ4XNDataConfig> sdkCfg_;
  std::optional<BRQ4XNDataConfig> appCfg_;
  platform::Value appProperties_;
};
