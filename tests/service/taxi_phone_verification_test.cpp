// Phone verification of the local taxi server: codes reach the phone's inbox file and verify only
// their number, once, in time and within the tries; the inbox stays bounded.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/file_io.hpp"
#include "service/sms_inbox.hpp"
#include "service/taxi_phone_verification.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Each test builds an SmsInbox on a temporary folder, lets TaxiPhoneVerification write a code into
// it, reads that code back from the newest message and hands it to verify. Outcomes are compared
// through the code field of the answer, where 0 means success. Time is an argument in seconds, so
// expiry and hourly limits are reached by adding to kVerifyNow instead of waiting. The last test
// drives the inbox alone.
constexpr double kVerifyNow = 1797207300;
const std::string kVerifyPhone = "13800001234";
const std::string kOther = "13900005678";
const std::string kClient = "device-a";

// Keeps the ASCII digits in their order and joins them, so "a1b23" gives "123".
std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// Reads the code out of the newest message, or gives an empty string when the number has none. It
// takes the first kCodeDigits digits of the text, so message wording that put another number ahead
// of the code would break every test that uses this.
std::string codeOf(const SmsInbox& inbox, const std::string& phone) {
  const auto messages = inbox.messages(phone);
  return messages.empty() ? std::string() : digitsOf(messages.back()).substr(0, TaxiPhoneVerification::kCodeDigits);
}

// Member order matters: the inbox is built from the folder and the verification from the inbox,
// and destruction runs the other way, so the folder outlives both. The inbox is shared, so a test
// reads the same object the verification delivers to.
struct Verification {
  testsupport::TemporaryFolder folder;
  std::shared_ptr<SmsInbox> inbox = std::make_shared<SmsInbox>(folder / "sms");
  TaxiPhoneVerification verification{inbox};
  std::string codeFor(const std::string& phone) const { return codeOf(*inbox, phone); }
};

TEST(TaxiPhoneVerification, TheCodeLandsInTheInboxFileOfItsNumber) {
  Verification v;
  ASSERT_EQ(v.verification.sendCode(kVerifyPhone, kClient, kVerifyNow).code, 0);
  const auto file = v.inbox->inboxFile(kVerifyPhone);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), kVerifyPhone + ".txt");
  const auto bytes = platform::readFile(*file);
  ASSERT_TRUE(bytes.ok());
  const std::string text(bytes.value().begin(), bytes.value().end());
  const std::string code = v.codeFor(kVerifyPhone);
  // codeOf cuts at kCodeDigits, so this catches a message with too few digits; the next check ties
  // those digits to the full expected wording.
  EXPECT_EQ(code.size(), TaxiPhoneVerification::kCodeDigits);
  EXPECT_NE(text.find(TaxiPhoneVerification::messageFor(code)), std::string::npos) << text;
  EXPECT_TRUE(v.inbox->messages(kOther).empty());
  EXPECT_EQ(v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow + 1).code, 0);
  EXPECT_TRUE(v.verification.isVerified(kVerifyPhone, kClient));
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
  // The order of the cases is free, because the loop below gives each one its own Verification
  // with one code already sent.
  const std::vector<Case> cases = {
      {"a wrong code", [](Verification& v, const std::string& code) {
         // The guess must be wrong whatever code was drawn: if it happens to be "000000", "111111"
         // is sent instead.
         return v.verification.verify(kVerifyPhone, code == "000000" ? "111111" : "000000", kClient, kVerifyNow).code;
       }, V::kWrongCode},
      {"after its time", [](Verification& v, const std::string& code) {
         return v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow + V::kCodeSeconds + 1).code;
       }, V::kExpired},
      {"after its time, once expiry ran", [](Verification& v, const std::string& code) {
         // Expiry runs first at the same moment, and the answer must still be kExpired and not
         // kNoCode, so the clean-up may not forget at once that a code existed.
         v.verification.expire(kVerifyNow + V::kCodeSeconds + 1);
         return v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow + V::kCodeSeconds + 1).code;
       }, V::kExpired},
      {"for another number", [](Verification& v, const std::string& code) {
         // Two numbers can draw the same code by chance, which would make the foreign code right;
         // sending is repeated until they differ.
         do v.verification.sendCode(kOther, kClient, kVerifyNow); while (v.codeFor(kOther) == code);
         return v.verification.verify(kOther, code, kClient, kVerifyNow).code;
       }, V::kWrongCode},
      {"to a number that never asked", [](Verification& v, const std::string& code) {
         return v.verification.verify(kOther, code, kClient, kVerifyNow).code;
       }, V::kNoCode},
      {"the right code after too many wrong ones", [](Verification& v, const std::string& code) {
         // Uses up all tries but one. The next wrong guess is the last allowed and must answer
         // kTooManyTries; from then on the code is gone, so even the right digits get kNoCode.
         for (int i = 1; i < V::kMaximumTries; ++i) v.verification.verify(kVerifyPhone, "x", kClient, kVerifyNow);
         const int last = v.verification.verify(kVerifyPhone, "x", kClient, kVerifyNow).code;
         if (last != V::kTooManyTries) return last;
         return v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow).code;
       }, V::kNoCode},
      {"a code that a newer one replaced", [](Verification& v, const std::string& code) {
         // A newer code equal to the old one would verify, so codes are requested until the newest
         // differs from the first.
         do v.verification.sendCode(kVerifyPhone, kClient, kVerifyNow); while (v.codeFor(kVerifyPhone) == code);
         return v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow).code;
       }, V::kWrongCode},
      {"a code used once already", [](Verification& v, const std::string& code) {
         // This first attempt succeeds and uses the code up, leaving nothing for the second to
         // match.
         v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow);
         return v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow).code;
       }, V::kNoCode},
  };
  for (const Case& c : cases) {
    Verification v;
    ASSERT_EQ(v.verification.sendCode(kVerifyPhone, kClient, kVerifyNow).code, 0);
    const std::string code = v.codeFor(kVerifyPhone);
    EXPECT_EQ(c.attempt(v, code), c.expected) << c.what;
    // That case verifies successfully on its first attempt, so kVerifyPhone is rightly verified
    // there; all the others must leave both numbers unverified.
    if (std::string(c.what) != "a code used once already") {
      EXPECT_FALSE(v.verification.isVerified(kVerifyPhone, kClient)) << c.what;
      EXPECT_FALSE(v.verification.isVerified(kOther, kClient)) << c.what;
    }
  }
}

TEST(TaxiPhoneVerification, TheLastAllowedTryStillVerifies) {
  Verification v;
  v.verification.sendCode(kVerifyPhone, kClient, kVerifyNow);
  // Starting at 1 makes kMaximumTries - 1 wrong guesses, so the right code below is sent on
  // exactly the last allowed try.
  for (int i = 1; i < TaxiPhoneVerification::kMaximumTries; ++i) {
    EXPECT_EQ(v.verification.verify(kVerifyPhone, "x", kClient, kVerifyNow).code, TaxiPhoneVerification::kWrongCode);
  }
  EXPECT_EQ(v.verification.verify(kVerifyPhone, v.codeFor(kVerifyPhone), kClient, kVerifyNow).code, 0);
}

// A client that asks for code after code and guesses at each: every code takes kMaximumTries
// guesses at most, and the number gets `codesPerNumberPerHour` codes an hour, so the loop is
// stopped after that many guesses (before, each new code brought fresh tries without end); an
// hour later it may ask again.
TEST(TaxiPhoneVerification, AGuessingLoopIsStoppedByTheCodesANumberGetsAnHour) {
  using V = TaxiPhoneVerification;
  testsupport::TemporaryFolder folder;
  auto inbox = std::make_shared<SmsInbox>(folder / "sms");
  // The first limit, 3, is the codes one number gets an hour; it is the one this loop runs into.
  V verification(inbox, std::nullopt, V::Limits{3, 10, 100});
  int codes = 0, guesses = 0;
  // Rounds are one second apart, so all 1000 fall within one hour and only the first three get a
  // code.
  for (int round = 0; round < 1000; ++round) {
    const int sent = verification.sendCode(kVerifyPhone, kClient, kVerifyNow + round).code;
    if (sent == V::kTooManyCodes) continue;
    ASSERT_EQ(sent, 0);
    ++codes;
    for (int guess = 0; guess < 100; ++guess) {
      const int answer = verification.verify(kVerifyPhone, "x", kClient, kVerifyNow + round).code;
      // Guesses count until the code is gone: the one answered kTooManyTries is included, the
      // kNoCode after it is not. That gives kMaximumTries for each code.
      if (answer == V::kNoCode) break;
      ++guesses;
    }
  }
  EXPECT_EQ(codes, 3);
  EXPECT_EQ(guesses, 3 * V::kMaximumTries);
  EXPECT_FALSE(verification.isVerified(kVerifyPhone, kClient));
  EXPECT_EQ(inbox->messages(kVerifyPhone).size(), 3u);
  // Other clients asking for the same number count towards its hour too.
  EXPECT_EQ(verification.sendCode(kVerifyPhone, "device-b", kVerifyNow + 1000).code, V::kTooManyCodes);
  // The first code was sent at kVerifyNow, so a full hour has passed since then and the number may
  // have another.
  verification.expire(kVerifyNow + 3600);
  EXPECT_EQ(verification.sendCode(kVerifyPhone, kClient, kVerifyNow + 3600).code, 0);
}

// A code is the asking client's: another client can neither use nor guess at it nor replace it,
// and the verification is the client's that sent the right code.
TEST(TaxiPhoneVerification, ACodeAndTheVerificationBelongToTheClientThatAsked) {
  Verification v;
  ASSERT_EQ(v.verification.sendCode(kVerifyPhone, kClient, kVerifyNow).code, 0);
  const std::string code = v.codeFor(kVerifyPhone);
  // The right code from the wrong client, twice as often as the tries allow: these attempts must
  // not count against the owner, or the owner's verify below would fail.
  for (int i = 0; i < 2 * TaxiPhoneVerification::kMaximumTries; ++i) {
    EXPECT_EQ(v.verification.verify(kVerifyPhone, code, "device-b", kVerifyNow).code, TaxiPhoneVerification::kNoCode);
  }
  EXPECT_EQ(v.verification.verify(kVerifyPhone, code, "", kVerifyNow).code, TaxiPhoneVerification::kNoCode);
  EXPECT_EQ(v.verification.sendCode(kVerifyPhone, "", kVerifyNow).code, TaxiPhoneVerification::kNoClient);
  EXPECT_EQ(v.verification.verify(kVerifyPhone, code, kClient, kVerifyNow).code, 0);
  EXPECT_TRUE(v.verification.isVerified(kVerifyPhone, kClient));
  EXPECT_FALSE(v.verification.isVerified(kVerifyPhone, "device-b"));
  EXPECT_FALSE(v.verification.isVerified(kVerifyPhone, ""));
  // The number's owner verifying on another device moves the verification there.
  ASSERT_EQ(v.verification.sendCode(kVerifyPhone, "device-b", kVerifyNow).code, 0);
  EXPECT_EQ(v.verification.verify(kVerifyPhone, v.codeFor(kVerifyPhone), "device-b", kVerifyNow).code, 0);
  EXPECT_TRUE(v.verification.isVerified(kVerifyPhone, "device-b"));
  EXPECT_FALSE(v.verification.isVerified(kVerifyPhone, kClient));
}

// One client asking codes for number after number is stopped at its hour's bound and the inbox
// keeps at most its bound of files, the oldest dropped, while other clients are served (before,
// 10,000 numbers left 10,000 files and the next real user was refused).
TEST(TaxiPhoneVerification, AFloodOfNumbersFromOneClientLeavesOthersServedAndTheInboxBounded) {
  using V = TaxiPhoneVerification;
  testsupport::TemporaryFolder folder;
  constexpr size_t kFiles = 4;
  auto inbox = std::make_shared<SmsInbox>(folder / "sms", kFiles);
  // The second limit, 3, is what stops the flooder: each request names a new number, so the limit
  // of 5 for one number is never reached.
  V verification(inbox, std::nullopt, V::Limits{5, 3, 8});
  int delivered = 0;
  for (int i = 0; i < 100; ++i) {
    const int sent = verification.sendCode("1380000" + std::to_string(1000 + i), "flooder", kVerifyNow).code;
    if (sent == 0) ++delivered;
    else EXPECT_EQ(sent, V::kTooManyCodes);
  }
  EXPECT_EQ(delivered, 3);
  // Many clients with a number each: the files stay bounded, the newest kept.
  for (int i = 0; i < 20; ++i) {
    // All twenty must be served although the inbox holds only four files, so a full inbox makes
    // room by dropping old files and does not refuse.
    ASSERT_EQ(verification.sendCode("1390000" + std::to_string(1000 + i), "client-" + std::to_string(i), kVerifyNow).code, 0);
  }
  ASSERT_EQ(verification.sendCode(kVerifyPhone, kClient, kVerifyNow).code, 0);
  EXPECT_EQ(verification.verify(kVerifyPhone, codeOf(*inbox, kVerifyPhone), kClient, kVerifyNow).code, 0);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "sms")) files += entry.path().extension() == ".txt";
  // Files were written for 3 + 20 + 1 = 24 numbers, and four remain: kVerifyPhone's and those of
  // the last three clients, up to 13900001019.
  EXPECT_EQ(files, kFiles);
  EXPECT_TRUE(inbox->messages("13800001000").empty()) << "the oldest file was dropped";
  EXPECT_EQ(inbox->messages("13900001019").size(), 1u);
}

TEST(TaxiPhoneVerification, NumbersThatNameNoInboxAreRefused) {
  Verification v;
  // The number becomes a file name, so path parts, letters and spaces are refused, as are an empty
  // number, a lone plus and 21 digits.
  for (const std::string& phone : std::vector<std::string>{"", "+", "12ab", "../13800001234", "138 0000 1234", std::string(21, '1')}) {
    EXPECT_EQ(v.verification.sendCode(phone, kClient, kVerifyNow).code, TaxiPhoneVerification::kBadNumber) << phone;
  }
  EXPECT_EQ(v.verification.sendCode("+8613800001234", kClient, kVerifyNow).code, 0);
  EXPECT_EQ(v.verification.sendCode("008613800001234", kClient, kVerifyNow).code, 0);
  std::error_code error;
  size_t files = 0;
  // Walks the whole temporary folder, not just "sms", so a file that "../13800001234" placed
  // beside the inbox would be counted too. The two accepted spellings, with + and with 00, each
  // get their own file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(v.folder.path(), error)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST(TaxiPhoneVerification, WithoutAnInboxNoCodeIsSent) {
  TaxiPhoneVerification verification(nullptr);
  EXPECT_EQ(verification.sendCode(kVerifyPhone, kClient, kVerifyNow).code, TaxiPhoneVerification::kNotDelivered);
  // A code that could not be delivered is not kept either: the answer is kNoCode, not kWrongCode.
  EXPECT_EQ(verification.verify(kVerifyPhone, "000000", kClient, kVerifyNow).code, TaxiPhoneVerification::kNoCode);
}

TEST(TaxiPhoneVerification, ASeedRepeatsTheCodes) {
  testsupport::TemporaryFolder a, b;
  // The seed, 7, is all the two share; each writes to its own folder.
  TaxiPhoneVerification first(std::make_shared<SmsInbox>(a / "sms"), 7), second(std::make_shared<SmsInbox>(b / "sms"), 7);
  first.sendCode(kVerifyPhone, kClient, kVerifyNow);
  second.sendCode(kVerifyPhone, kClient, kVerifyNow);
  // New inbox objects are opened on the folders, so the messages compared are those stored on
  // disk.
  EXPECT_EQ(SmsInbox(a / "sms").messages(kVerifyPhone), SmsInbox(b / "sms").messages(kVerifyPhone));
}

TEST(SmsInbox, KeepsTheNewestMessagesOfANumber) {
  testsupport::TemporaryFolder folder;
  SmsInbox inbox(folder / "sms");
  // Delivers five more than the inbox keeps, so messages 0 to 4 drop out and "message 5" becomes
  // the oldest.
  for (size_t i = 0; i < SmsInbox::kMaximumMessages + 5; ++i) {
    ASSERT_TRUE(inbox.deliver(kVerifyPhone, "message " + std::to_string(i), kVerifyNow + i));
  }
  const auto messages = inbox.messages(kVerifyPhone);
  ASSERT_EQ(messages.size(), SmsInbox::kMaximumMessages);
  EXPECT_EQ(messages.front(), "message 5");
  EXPECT_EQ(messages.back(), "message " + std::to_string(SmsInbox::kMaximumMessages + 4));
  // A text with a line break is refused, even for a number that already has messages.
  EXPECT_FALSE(inbox.deliver(kVerifyPhone, "two\nlines", kVerifyNow));
}

}  // namespace
