#pragma once
// What the user defaults record of the installed script package ("latest_js_version",
// "is_js_updated", "update_frequency", "last_update_time") and the installed package's files in
// load order. Any thread (the defaults are locked; the folder is only read).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.hpp"

struct JsUpdateVersionInfo {
  bool isUpdated = false;
  std::vector<std::filesystem::path> files;  // load order, "init.js" first
  std::filesystem::path folder;
};

class JsUpdateVersionController {
 public:
  explicit JsUpdateVersionController(std::filesystem::path localJsFolderPath);

  const std::filesystem::path& localJsFolderPath() const { return localJsFolderPath_; }

  bool isUpdated() const;
  std::string latestVersion() const;
  static std::string getVersion();  // "latest_js_version", "" when none

  void setVersionInfo(const std::string& version, int64_t frequency, bool updateTime);
  void clearVersionInfo();

  int64_t getFrequency() const;  // 0 when absent
  std::optional<platform::Date> getLastUpdateTime() const;
  int64_t getFinalFrequency() const;  // the frequency, or 30 when it is 0
  // Minutes until the first check: 0 without a recorded install, else what is left of the
  // frequency since the install (truncated), 0 once it has passed.
  uint64_t getTimerDelay() const;

  // The installed package, or nothing when none is recorded or its list is unreadable or empty.
  std::optional<JsUpdateVersionInfo> getJsInfo() const;
  std::vector<std::filesystem::path> getFinalJsPaths() const;

 private:
  std::filesystem::path localJsFolderPath_;
};
