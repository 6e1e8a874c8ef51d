/*
 * Turns spaced hex digits or plain text into the byte vectors used as inputs and expected results.
 */
#pragma once
// Byte helpers for the login SDK's wire tests.
#include <string>
#include <vector>

#include "loginsdk/quvok_crypto.hpp"

namespace logintest {

inline loginsdk::Data hex(const std::string& text) {
  loginsdk::Data bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  // Digits are taken in pairs, so a single one at the end is ignored.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline loginsdk::Data bytesOf(const std::string& text) { return loginsdk::Data(text.begin(), text.end()); }

}  // namespace logintest
