// Phone verification of the local taxi server: codes reach the phone's inbox file and verify only
// their number, once, in time and within the tries; the inbox stays bounded.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/file_io.hpp"
#include "service/sms_inbox.hpp"
#include "service/taxi_phone_verification.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

constexpr double kVerifyNow = 1797207300;
const std::string kVerifyPhone = "13800001234";
const std::string kOther = "13900005678";

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

struct Verification {
  testsupport::TemporaryFolder folder;
  std::shared_ptr<SmsInbox> inbox = std::make_shared<SmsInbox>(folder / "sms");
  TaxiPhoneVerification verification{inbox};
  std::string codeFor(const std::string& phone) const {
    const auto messages = inbox->messages(phone);
    return messages.empty() ? std::string() : digitsOf(messages.back()).substr(0, TaxiPhoneVerification::kCodeDigits);
  }
};

TEST(TaxiPhoneVerification, TheCodeLandsInTheInboxFileOfItsNumber) {
  Verification v;
  ASSERT_EQ(v.verification.sendCode(kVerifyPhone, kVerifyNow).code, 0);
  const auto file = v.inbox->inboxFile(kVerifyPhone);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), kVerifyPhone + ".txt");
  const auto bytes = platform::readFile(*file);
  ASSERT_TRUE(bytes.ok());
  const std::string text(bytes.value().begin(), bytes.value().end());
  const std::string code = v.codeFor(kVerifyPhone);
  EXPECT_EQ(code.size(), TaxiPhoneVerification::kCodeDigits);
  EXPECT_NE(text.find(TaxiPhoneVerification::messageFor(code)), std::string::npos) << text;
  EXPECT_TRUE(v.inbox->messages(kOther).empty());
  EXPECT_EQ(v.verification.verify(kVerifyPhone, code, kVerifyNow + 1).code, 0);
  EXPECT_TRUE(v.verification.isVerified(kVerifyPhone));
}

TEST(TaxiPhoneVerification, RefusedCodes) {
  using V = TaxiPhoneVerification;
  struct Case {
    const char* what;
    // Runs against a fresh verification after a code was sent to kVerifyPhone at kVerifyNow; answers the
    // outcome of the last attempt.
    std::function<int(Verification&, const std::string& code)> attempt;
    int expected;
  };
  const std::vector<Case> cases = {
      {"a wrong code", [](Verification& v, const std::string& code) {
         return v.verification.verify(kVerifyPhone, code == "000000" ? "111111" : "000000", kVerifyNow).code;
       }, V::kWrongCode},
      {"after its time", [](Verification& v, const std::string& code) {
         return v.verification.verify(kVerifyPhone, code, kVerifyNow + V::kCodeSeconds + 1).code;
       }, V::kExpired},
      {"after its time, once expiry ran", [](Verification& v, const std::string& code) {
         v.verification.expire(kVerifyNow + V::kCodeSeconds + 1);
         return v.verification.verify(kVerifyPhone, code, kVerifyNow + V::kCodeSeconds + 1).code;
       }, V::kExpired},
      {"for another number", [](Verification& v, const std::string& code) {
         do v.verification.sendCode(kOther, kVerifyNow); while (v.codeFor(kOther) == code);
         return v.verification.verify(kOther, code, kVerifyNow).code;
       }, V::kWrongCode},
      {"to a number that never asked", [](Verification& v, const std::string& code) {
         return v.verification.verify(kOther, code, kVerifyNow).code;
       }, V::kNoCode},
      {"the right code after too many wrong ones", [](Verification& v, const std::string& code) {
         for (int i = 1; i < V::kMaximumTries; ++i) v.verification.verify(kVerifyPhone, "x", kVerifyNow);
         const int last = v.verification.verify(kVerifyPhone, "x", kVerifyNow).code;
         if (last != V::kTooManyTries) return last;
         return v.verification.verify(kVerifyPhone, code, kVerifyNow).code;
       }, V::kNoCode},
      {"a code that a newer one replaced", [](Verification& v, const std::string& code) {
         do v.verification.sendCode(kVerifyPhone, kVerifyNow); while (v.codeFor(kVerifyPhone) == code);
         return v.verification.verify(kVerifyPhone, code, kVerifyNow).code;
       }, V::kWrongCode},
      {"a code used once already", [](Verification& v, const std::string& code) {
         v.verification.verify(kVerifyPhone, code, kVerifyNow);
         return v.verification.verify(kVerifyPhone, code, kVerifyNow).code;
       }, V::kNoCode},
  };
  for (const Case& c : cases) {
    Verification v;
    ASSERT_EQ(v.verification.sendCode(kVerifyPhone, kVerifyNow).code, 0);
    const std::string code = v.codeFor(kVerifyPhone);
    EXPECT_EQ(c.attempt(v, code), c.expected) << c.what;
    if (std::string(c.what) != "a code used once already") {
      EXPECT_FALSE(v.verification.isVerified(kVerifyPhone)) << c.what;
      EXPECT_FALSE(v.verification.isVerified(kOther)) << c.what;
    }
  }
}

TEST(TaxiPhoneVerification, TheLastAllowedTryStillVerifies) {
  Verification v;
  v.verification.sendCode(kVerifyPhone, kVerifyNow);
  for (int i = 1; i < TaxiPhoneVerification::kMaximumTries; ++i) {
    EXPECT_EQ(v.verification.verify(kVerifyPhone, "x", kVerifyNow).code, TaxiPhoneVerification::kWrongCode);
  }
  EXPECT_EQ(v.verification.verify(kVerifyPhone, v.codeFor(kVerifyPhone), kVerifyNow).code, 0);
}

TEST(TaxiPhoneVerification, NumbersThatNameNoInboxAreRefused) {
  Verification v;
  for (const std::string& phone : std::vector<std::string>{"", "+", "12ab", "../13800001234", "138 0000 1234", std::string(21, '1')}) {
    EXPECT_EQ(v.verification.sendCode(phone, kVerifyNow).code, TaxiPhoneVerification::kBadNumber) << phone;
  }
  EXPECT_EQ(v.verification.sendCode("+8613800001234", kVerifyNow).code, 0);
  EXPECT_EQ(v.verification.sendCode("008613800001234", kVerifyNow).code, 0);
  std::error_code error;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(v.folder.path(), error)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST(TaxiPhoneVerification, WithoutAnInboxNoCodeIsSent) {
  TaxiPhoneVerification verification(nullptr);
  EXPECT_EQ(verification.sendCode(kVerifyPhone, kVerifyNow).code, TaxiPhoneVerification::kNotDelivered);
  EXPECT_EQ(verification.verify(kVerifyPhone, "000000", kVerifyNow).code, TaxiPhoneVerification::kNoCode);
}

TEST(TaxiPhoneVerification, ASeedRepeatsTheCodes) {
  testsupport::TemporaryFolder a, b;
  TaxiPhoneVerification first(std::make_shared<SmsInbox>(a / "sms"), 7), second(std::make_shared<SmsInbox>(b / "sms"), 7);
  first.sendCode(kVerifyPhone, kVerifyNow);
  second.sendCode(kVerifyPhone, kVerifyNow);
  EXPECT_EQ(SmsInbox(a / "sms").messages(kVerifyPhone), SmsInbox(b / "sms").messages(kVerifyPhone));
}

TEST(SmsInbox, KeepsTheNewestMessagesOfANumber) {
  testsupport::TemporaryFolder folder;
  SmsInbox inbox(folder / "sms");
  for (size_t i = 0; i < SmsInbox::kMaximumMessages + 5; ++i) {
    ASSERT_TRUE(inbox.deliver(kVerifyPhone, "message " + std::to_string(i), kVerifyNow + i));
  }
  const auto messages = inbox.messages(kVerifyPhone);
  ASSERT_EQ(messages.size(), SmsInbox::kMaximumMessages);
  EXPECT_EQ(messages.front(), "message 5");
  EXPECT_EQ(messages.back(), "message " + std::to_string(SmsInbox::kMaximumMessages + 4));
  EXPECT_FALSE(inbox.deliver(kVerifyPhone, "two\nlines", kVerifyNow));
}

}  // namespace
