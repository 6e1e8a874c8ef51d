#pragma once
// One request as the handlers see it: the path without its leading "/" and the query's keys and
// values, all percent-decoded. Parsing is strict, because every request comes from outside: a
// bad escape, a key without "=" or a key given twice makes the whole request malformed.
//
// Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/text_encoding.hpp"

struct ServiceRequest {
  std::string path;  // "mobile_map", "sateTiles/12/210/83/3370_1333.jpg", "" for the root
  std::vector<std::pair<std::string, std::string>> query;

  // From an HTTP request target ("/path?query"); nothing when it is malformed. Escaped bytes
  // are read in the given encoding (a few services send GB 18030).
  static std::optional<ServiceRequest> parse(std::string_view target,
                                             platform::TextEncoding encoding = platform::TextEncoding::UTF8);

  // The value of a key, or null when the query lacks it.
  const std::string* value(std::string_view key) const;
};

// A whole decimal number (digits, an optional leading "-", nothing else) within [minimum,
// maximum]; nothing otherwise.
std::optional<int64_t> parseDecimal(std::string_view text, int64_t minimum, int64_t maximum);
