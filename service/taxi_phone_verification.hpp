#pragma once
// The taxi server's phone verification: a number asks for a code (CMD_USER_LOGIN), which is sent
// as a text message to the number's inbox (sms_inbox.hpp), and sends it back (CMD_VERIFY_USER).
// A number has one code at a time (a new request replaces it); a code is good for kCodeSeconds
// and for kMaximumTries wrong guesses, after which it is gone and a new one must be asked for; it
// verifies only the number it was sent to. Codes are kCodeDigits random digits; a seed makes the
// sequence repeatable for scripted sessions. Verifications last kVerifiedSeconds. At most
// kMaximumPhones numbers hold codes and as many hold verifications.
//
// Not locked itself: the taxi server calls it under its mutex.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

class SmsInbox;

class TaxiPhoneVerification {
 public:
  static constexpr double kCodeSeconds = 600;
  static constexpr double kVerifiedSeconds = 30 * 86400.0;
  static constexpr int kMaximumTries = 5;
  static constexpr size_t kCodeDigits = 6;
  static constexpr size_t kMaximumPhones = 10000;

  // The taxi reply's result codes and texts.
  struct Outcome {
    int code = 0;
    std::string message;
  };
  enum : int {
    kBadNumber = 1,
    kWrongCode = 2,
    kBusy = 6,
    kExpired = 9,
    kTooManyTries = 10,
    kNoCode = 11,
    kNotDelivered = 12,
  };

  // Without an inbox no code can be delivered and every request for one fails.
  TaxiPhoneVerification(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> seed = std::nullopt);

  Outcome sendCode(const std::string& phone, double now);
  Outcome verify(const std::string& phone, const std::string& code, double now);
  bool isVerified(const std::string& phone) const { return verified_.count(phone) != 0; }
  // Drops what has aged out.
  void expire(double now);

  static bool isPhoneNumber(const std::string& phone);
  // The text message that carries a code.
  static std::string messageFor(const std::string& code);

 private:
  struct PendingCode {
    std::string code;
    double sentAt = 0;
    int wrongTries = 0;
  };
  std::string nextCode();

  std::shared_ptr<SmsInbox> inbox_;
  std::mt19937_64 generator_;
  std::map<std::string, PendingCode> pending_;  // phone → the code sent to it
  std::map<std::string, double> verified_;      // phone → when
};
