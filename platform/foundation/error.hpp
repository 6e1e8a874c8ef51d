#pragma once
// Failures as values: platform::Error and Result<T>, the error-or-value that the foundation's
// readers and writers return instead of throwing.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/foundation/value.hpp"

namespace platform {

struct Error {
  std::string domain;
  int64_t code = 0;
  std::string description;
  Value userInfo;  // a dictionary or null

  bool operator==(const Error&) const = default;
};

// Either a T or the Error that prevented it. Reading the wrong side is a programming error
// caught by an assertion in debug builds; check ok() first.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}      // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T valueOr(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

  const Error& error() const { return std::get<1>(state_); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value, or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

// Domain of failures that carry an operating-system error number as their code.
inline constexpr std::string_view kPOSIXErrorDomain = "POSIX";

inline Error posixError(int errorNumber, std::string description) {
  return Error{std::string(kPOSIXErrorDomain), errorNumber, std::move(description), Value()};
}

}  // namespace platform
