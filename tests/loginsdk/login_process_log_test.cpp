/*
 * Checks the log that UserLoginProcess keeps of pings, logins and exchanges. Beginning a process
 * opens an entry, network steps are added under its "log", and ending it writes the result as
 * "rst1". The tests look at the entries in memory, at the property list in the sandbox, and at the
 * compressed report made from the state at the last end. Clearing after a report must keep what
 * began since.
 */
#include "loginsdk/user_login_process.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/foundation/json.hpp"
#include "platform/foundation/property_list.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using loginsdk::UserLoginProcess;

// The log's constructor takes a delegate, but these tests never look at what it is told.
class NoDelegate : public loginsdk::QuvokCallbackProtocol {
 public:
  void loginSuccessSig(const loginsdk::MemSigList*, const loginsdk::QuvokUserInfo*, const loginsdk::Data*) override {}
  void loginFailed(int, const std::optional<std::string>&) override {}
  void showPicture(const loginsdk::Data*) override {}
};

class LoginProcessLogTest : public ::testing::Test {
 protected:
  // Reads the file afresh on each call. A file that cannot be read gives an empty value, so the
  // size checks fail instead of the read.
  platform::Value fileEntries() {
    return platform::readPropertyListFile(UserLoginProcess::dataSafeFilePathWithName("quvok_login_log")).valueOr({});
  }
  // Must stay above `log`, whose constructor already reads the entries of an earlier run from the
  // sandbox.
  testsupport::TemporarySandbox sandbox;
  NoDelegate delegate;
  UserLoginProcess log{8001, "4.0.0.0", 1, 1, &delegate};
};

TEST_F(LoginProcessLogTest, ALoginBegunDuringThePingSwapsPlacesWhenItEndsFirst) {
  log.setProcessBegin("ping");
  log.setProcessBegin("login");
  // The result goes to the open entry of the named type: the login at index 1 gets "0" while the
  // ping at index 0 stays open until its own end. The call returns 1 when it closed an entry and 0
  // when none of that type was open.
  EXPECT_EQ(log.setProcessEnd("login", 0), 1);
  auto entries = log.loginArray();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["type"].asString(), "login");
  EXPECT_EQ(entries[1]["rst1"].asString(), "0");
  EXPECT_FALSE(entries[0].contains("rst1")) << "the ping is still open";
  EXPECT_EQ(log.setProcessEnd("ping", 1), 1);
  EXPECT_EQ(log.loginArray()[0]["rst1"].asString(), "1");
  EXPECT_EQ(log.setProcessEnd("exchg", 0), 0) << "nothing of that type is open";
}

TEST_F(LoginProcessLogTest, ANewLoginLeavesAnUnfinishedExchangeInTheLog) {
  log.setProcessBegin("exchg");
  log.setProcessBegin("login");
  // Without a type the process begun last is ended, so 16 goes to the login and not to the
  // exchange that is still open.
  log.setProcessEnd(std::nullopt, 16);
  const auto entries = log.loginArray();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].contains("rst1"));
  EXPECT_EQ(entries[1]["rst1"].asString(), "16");
}

TEST_F(LoginProcessLogTest, TheFileKeepsTheLastTwentyEntries) {
  for (int i = 0; i < 25; ++i) {
    log.setProcessBegin(i % 2 ? "login" : "exchg");
    // The loop index serves as the result, which makes entries recognisable: of 0 to 24 the first
    // five are dropped, leaving 5 at index 0 and 24 at index 19.
    log.setProcessEnd(std::nullopt, static_cast<int16_t>(i));
  }
  const auto entries = fileEntries();
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries[0]["rst1"].asString(), "5");
  EXPECT_EQ(entries[19]["rst1"].asString(), "24");
  UserLoginProcess reread(8001, "4.0.0.0", 1, 1, &delegate);
  EXPECT_EQ(reread.loginArray().size(), 20u);
}

TEST_F(LoginProcessLogTest, StepsRecordTheirServerOnlyWhenTheyConnected) {
  log.setProcessBegin("login");
  loginsdk::QuvokNetworkStepInfo refused;
  refused.wCmd = 0x810;
  refused.wSubCmd = 1;
  refused.wRst = -2001;
  // Set on purpose although the step failed: a result other than 0 must keep "conn" and "ip" out
  // of the entry all the same.
  refused.cConn = 1;
  refused.acHostName = "login.test";
  refused.acErrorStr = "refused";
  log.networkInfo(refused);
  loginsdk::QuvokNetworkStepInfo connected = refused;
  connected.wRst = 0;
  connected.wTry = 1;
  connected.acHostName = "127.0.0.1";
  connected.acHostIp = "127.0.0.1";
  connected.wPort = 443;
  connected.acErrorStr.clear();
  log.networkInfo(connected);
  log.setProcessEnd("login", 0);
  const auto steps = log.loginArray()[0]["log"];
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FALSE(steps[0].contains("conn"));
  EXPECT_FALSE(steps[0].contains("ip"));
  EXPECT_EQ(steps[0]["str"].asString(), "refused");
  EXPECT_EQ(steps[0]["cmd"].asString(), "0x810");
  EXPECT_EQ(steps[1]["conn"].asString(), "1");
  EXPECT_EQ(steps[1]["port"].asString(), "443");
  EXPECT_EQ(steps[1]["try"].asString(), "1");
  EXPECT_FALSE(steps[1].contains("host")) << "the name equals the address";
}

TEST_F(LoginProcessLogTest, TheReportIsCompressedJsonOfTheLastSnapshot) {
  EXPECT_FALSE(log.jsonLoginData()) << "no process has ended";
  log.setKsidForReport(loginsdk::Data{1, 2, 3});
  log.setProcessBegin("login");
  log.setProcessEnd("login", 0);
  auto report = log.jsonLoginData();
  ASSERT_TRUE(report);
  ASSERT_GT(report->size(), 4u);
  EXPECT_EQ((*report)[0], 0x00);
  EXPECT_EQ((*report)[1], 0x01);
  // The length is big-endian and leaves out the four header bytes: 01 2C would mean 300 compressed
  // bytes in a report of 304.
  const size_t length = (size_t{(*report)[2]} << 8) | (*report)[3];
  ASSERT_EQ(length, report->size() - 4);
  std::vector<uint8_t> text(4096);
  // Goes in as the room available and comes back as the size of the text; uncompress fails if the
  // room is too small.
  uLongf textLength = text.size();
  ASSERT_EQ(uncompress(text.data(), &textLength, report->data() + 4, length), Z_OK);
  auto json = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(text.data()), textLength));
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json.value()["ksid"].asString(), "AQID");
  EXPECT_EQ(json.value()["lst"].size(), 1u);

  log.setProcessBegin("exchg");  // begun after the snapshot: kept by the clearing
  // Removes the login that the report covered and drops the snapshot too, so there is nothing left
  // to report.
  log.clearLoginLog();
  ASSERT_EQ(fileEntries().size(), 1u);
  EXPECT_EQ(fileEntries()[0]["type"].asString(), "exchg");
  EXPECT_FALSE(log.jsonLoginData());
}

}  // namespace
