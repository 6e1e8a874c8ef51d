// The phone dialer: only phone numbers become "tel:" URLs, a call goes to the scheme's handler (or
// is only recorded in a headless run), and every call is recorded.
#include <gtest/gtest.h>

#include "platform/messaging/phone_dialer.hpp"
#include "platform/ui/url_scheme_registry.hpp"

using platform::PhoneDialer;
using platform::URLSchemeRegistry;

namespace {

TEST(PhoneDialerTest, OnlyPhoneNumbersAreDialled) {
  struct Case {
    const char* number;
    const char* url;  // "" when nothing may be dialled
  } cases[] = {
      {"13900139000", "tel:13900139000"},
      {"+8613900139000", "tel:+8613900139000"},
      {"", ""},
      {"+", ""},
      {"139-0013-9000", ""},
      {"139 0013 9000", ""},
      {"13900139000;rm", ""},
      {"13900139000\n", ""},
      {"tel:110", ""},
      {"1390013900013900139001", ""},  // longer than any number
  };
  std::vector<std::string> opened;
  URLSchemeRegistry::shared().registerScheme("tel", [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(PhoneDialer::telURL(c.number), c.url);
    opened.clear();
    PhoneDialer::clearRecentCallsForTesting();
    EXPECT_EQ(PhoneDialer::dial(c.number), *c.url != 0);
    EXPECT_EQ(opened, *c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(PhoneDialer::recentCalls().size(), *c.url ? 1u : 0u);
  }
  URLSchemeRegistry::shared().unregisterScheme("tel");
}

TEST(PhoneDialerTest, AHeadlessRunRecordsTheCallAndStartsNothing) {
  int opened = 0;
  URLSchemeRegistry::shared().registerScheme("tel", [&](const std::string&) { return ++opened, true; });
  PhoneDialer::clearRecentCallsForTesting();
  PhoneDialer::setRecordOnly(true);
  EXPECT_TRUE(PhoneDialer::dial("13900139000"));
  PhoneDialer::setRecordOnly(false);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(PhoneDialer::recentCalls(), std::vector<std::string>{"13900139000"});
  // The record keeps the latest calls only.
  for (size_t i = 0; i < PhoneDialer::kRecentCalls + 5; ++i) PhoneDialer::dial(std::to_string(10000 + i));
  EXPECT_EQ(PhoneDialer::recentCalls().size(), PhoneDialer::kRecentCalls);
  EXPECT_EQ(PhoneDialer::recentCalls().back(), std::to_string(10000 + PhoneDialer::kRecentCalls + 4));
  URLSchemeRegistry::shared().unregisterScheme("tel");
}

}  // namespace
