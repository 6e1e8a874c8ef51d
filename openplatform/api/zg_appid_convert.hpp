#pragma once
// Converts an open-platform app id between its decimal "connection" form and the messenger's
// "KX" + eight hexadecimal digits form, through the table of pairs whose two forms differ
// (resource "corvath_appid_table.json", at most kMaximumPairs rows, read once and ended by a row
// of zeros). One converter serves the whole process: a conversion replaces the previous result
// for every ZGAppidConvert.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CZGAppidConvert {
 public:
  static constexpr size_t kMaximumPairs = 195;

  static CZGAppidConvert& shared();
  // Rows of {messenger value, connection value}, ended by {0, 0}.
  static const std::vector<std::pair<uint32_t, uint32_t>>& GetAppIdTable();

  int InitWithAppId(const char* appId);
  static int IsConnectionAppId(const char* appId);
  static int IsMKXAppId(const char* appId);
  const char* connectionAppId() const { return connection_.data(); }
  const char* messengerAppId() const { return messenger_.data(); }

 private:
  std::array<char, 12> connection_{};
  std::array<char, 12> messenger_{};
};

class ZGAppidConvert {
 public:
  int InitWithAppId(const std::optional<std::string>& appId);
  std::optional<std::string> GetConnectionAppId() const;
  std::optional<std::string> GetMKXAppId() const;
};
