#pragma once
// Helpers of the serialisation tests: hex byte strings, the two copies as a type list, and the
// error that an operation raised, told apart by class.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/analyticsrul.hpp"
#include "core/serialization/rul.hpp"
#include "tests/core/serialization/sample_records.hpp"

namespace vsxtest {

using Copies = ::testing::Types<rul::CopyTraits, analyticsrul::CopyTraits>;

// "0C 10 0B" → its bytes.
inline std::vector<char> hex(std::string_view text) {
  std::vector<char> bytes;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else continue;
    value = value << 4 | static_cast<unsigned>(digit);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return bytes;
}

inline std::string hexOf(const char* data, size_t size) {
  std::string text;
  char piece[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", static_cast<unsigned char>(data[i]));
    text += piece;
  }
  return text;
}
inline std::string hexOf(const std::vector<char>& bytes) { return hexOf(bytes.data(), bytes.size()); }
inline std::string hexOf(const std::string& bytes) { return hexOf(bytes.data(), bytes.size()); }

inline std::vector<char> concat(std::initializer_list<std::vector<char>> parts) {
  std::vector<char> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
inline std::vector<char> textBytes(std::string_view text) { return {text.begin(), text.end()}; }

// The application's error classes; the analytics copy raises VsxDecodeException for all of them.
enum class Raised { Nothing, Decode, Mismatch, RequireNotExist, InvalidValue, RuntimeError };

inline const char* nameOf(Raised raised) {
  switch (raised) {
    case Raised::Nothing: return "nothing";
    case Raised::Decode: return "VsxDecodeException";
    case Raised::Mismatch: return "VsxDecodeMismatch";
    case Raised::RequireNotExist: return "VsxDecodeRequireNotExist";
    case Raised::InvalidValue: return "VsxDecodeInvalidValue";
    case Raised::RuntimeError: return "runtime_error";
  }
  return "?";
}

struct Outcome {
  Raised raised = Raised::Nothing;
  std::string message;
};

template <class Copy, class Operation>
Outcome outcomeOf(Operation operation) {
  try {
    operation();
    return {};
  } catch (const rul::VsxDecodeMismatch& e) {
    return {Raised::Mismatch, e.what()};
  } catch (const rul::VsxDecodeRequireNotExist& e) {
    return {Raised::RequireNotExist, e.what()};
  } catch (const rul::VsxDecodeInvalidValue& e) {
    return {Raised::InvalidValue, e.what()};
  } catch (const typename Copy::DecodeError& e) {
    return {Raised::Decode, e.what()};
  } catch (const typename Copy::Exception& e) {
    return {Raised::RuntimeError, std::string("VsxException: ") + e.what()};
  } catch (const std::exception& e) {
    return {Raised::RuntimeError, e.what()};
  }
}

// What the copy raises for an error that the application's copy raises as `raised`.
template <class Copy>
Raised expectedIn(Raised raised) {
  if constexpr (std::is_same_v<Copy, analyticsrul::CopyTraits>) {
    if (raised != Raised::Nothing && raised != Raised::RuntimeError) return Raised::Decode;
  }
  return raised;
}

template <class Copy>
using In = sample::In<Copy>;

// A read that must fail: the input, the read, and what the application's copy raises.
template <class Copy>
struct DecodeErrorCase {
  const char* what;
  const char* bytes;
  std::function<void(In<Copy>&)> read;
  Raised raised;  // as the application's copy raises it
  std::string message;
};

// Runs each case on a fresh input and checks the error class (as this copy raises it) and text.
template <class Copy>
void expectDecodeErrors(const std::vector<DecodeErrorCase<Copy>>& cases) {
  for (const auto& c : cases) {
    const std::vector<char> bytes = hex(c.bytes);
    In<Copy> in(bytes.data(), bytes.size());
    const Outcome outcome = outcomeOf<Copy>([&] { c.read(in); });
    EXPECT_EQ(nameOf(outcome.raised), nameOf(expectedIn<Copy>(c.raised))) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
  }
}
template <class Copy>
using Out = sample::Out<Copy>;

template <class Copy>
std::vector<char> bytesOf(const Out<Copy>& out) {
  return out.bytes();
}

}  // namespace vsxtest
