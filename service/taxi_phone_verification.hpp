#pragma once
// The taxi server's phone verification: a client (the device id in the request's head) asks for a
// code for a number (CMD_USER_LOGIN), which is sent as a text message to the number's inbox
// (sms_inbox.hpp), and sends it back (CMD_VERIFY_USER). A code belongs to the number and the
// client that asked for it: another client cannot use it, guess at it or replace it. A client has
// one code a number at a time (a new request replaces it); a code is good for kCodeSeconds and
// kMaximumTries tries, after which it is gone. A number gets at most `codesPerNumberPerHour`
// codes an hour, from all clients together, and a client at most `codesPerClientPerHour`, for all
// numbers together: so a number falls to guessing only after months, and one client cannot fill
// the inbox. A verification ties the number to the client that sent the right code (a later one
// by another client moves it there); it lasts kVerifiedSeconds. Every table is bounded by
// `phones` entries; a full one drops its oldest entry, so a flood never turns a real user away.
// Codes are kCodeDigits random digits; a seed makes the sequence repeatable (scripted sessions).
// Refusals answer the verification screen's own text ("验证失败，请重试", "请输入有效的手机号码").
//
// Not locked itself: the taxi server calls it under its mutex.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

class SmsInbox;

// How much the verification keeps and allows (TaxiPhoneVerification::Limits).
struct TaxiVerificationLimits {
  size_t codesPerNumberPerHour = 5;
  size_t codesPerClientPerHour = 10;
  size_t phones = 10000;  // entries of each table
};

class TaxiPhoneVerification {
 public:
  static constexpr double kCodeSeconds = 600;
  static constexpr double kVerifiedSeconds = 30 * 86400.0;
  static constexpr int kMaximumTries = 5;
  static constexpr size_t kCodeDigits = 6;

  using Limits = TaxiVerificationLimits;

  // The taxi reply's result codes and texts.
  struct Outcome {
    int code = 0;
    std::string message;
  };
  enum : int {
    kBadNumber = 1,
    kWrongCode = 2,
    kExpired = 9,
    kTooManyTries = 10,
    kNoCode = 11,
    kNotDelivered = 12,
    kTooManyCodes = 13,
    kNoClient = 14,
  };

  // Without an inbox no code can be delivered and every request for one fails.
  TaxiPhoneVerification(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> seed = std::nullopt,
                        Limits limits = {});

  Outcome sendCode(const std::string& phone, const std::string& client, double now);
  Outcome verify(const std::string& phone, const std::string& code, const std::string& client, double now);
  // Whether the number is verified by this client.
  bool isVerified(const std::string& phone, const std::string& client) const;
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
  struct Verified {
    std::string client;
    double at = 0;
  };
  // The times of the codes sent in the last hour, by number or by client.
  class HourlyCount {
   public:
    explicit HourlyCount(size_t entries) : entries_(entries) {}
    size_t count(const std::string& key, double now) const;
    void record(const std::string& key, double now);
    void expire(double now);

   private:
    size_t entries_;
    std::map<std::string, std::deque<double>> times_;
  };
  std::string nextCode();

  std::shared_ptr<SmsInbox> inbox_;
  std::mt19937_64 generator_;
  Limits limits_;
  std::map<std::pair<std::string, std::string>, PendingCode> pending_;  // (phone, client) → its code
  std::map<std::string, Verified> verified_;                            // phone → by whom, when
  HourlyCount codesToNumber_{limits_.phones};
  HourlyCount codesByClient_{limits_.phones};
};
