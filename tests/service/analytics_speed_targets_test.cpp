// The speed probes' targets on the service: the strategy names the quick page, the slow page and
// a port that refuses; the pages answer at once or after their delay; the logs keep what the SDK
// delivers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "service/analytics_speed_log.hpp"
#include "service/analytics_speed_targets.hpp"
#include "service/analytics_strategy_source.hpp"
#include "service/analytics_user_info_log.hpp"

namespace {

// Tries one TCP connection to the loopback address and returns 0 when it succeeds, or the errno of
// the failed connect. The socket is closed either way, so nothing stays open between checks.
int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // errno is saved before close, because close may overwrite it and the caller compares the exact
  // code.
  const int error = result == 0 ? 0 : errno;
  close(fd);
  return error;
}

TEST(AnalyticsSpeedTargets, TheStrategyNamesThePagesAndARefusingPort) {
  AnalyticsSpeedTargets targets;
  ASSERT_GT(targets.refusingPort(), 0);
  // ECONNREFUSED is asked for by name, since a timeout or an unreachable host would also be a
  // failed connect but not a refusal.
  EXPECT_EQ(connectTo(targets.refusingPort()), ECONNREFUSED);
  // The base address ends in a slash, and the expected URLs show that it must not be doubled
  // before the page's path.
  const auto source = targets.source("http://127.0.0.1:8080/");
  EXPECT_EQ(source.domainList, (std::vector<std::string>{"http://127.0.0.1:8080/analytics/speed/quick",
                                                         "http://127.0.0.1:8080/analytics/speed/slow?ms=400"}));
  ASSERT_EQ(source.ipList.size(), 1u);
  EXPECT_EQ(source.ipList[0].ip, "127.0.0.1");
  EXPECT_EQ(source.ipList[0].port, targets.refusingPort());

  const auto reply = answerAnalyticsStrategy(203, "", source);
  ASSERT_TRUE(std::holds_alternative<AnaUploadReply>(reply));
  const auto& answer = std::get<AnaUploadReply>(reply);
  // The reply command is the query command plus 100, here 203 to 303.
  EXPECT_EQ(answer.cmd, 303);
  strategy::SpeedMonitorSource read;
  analyticsrul::bytesToStruct(read, std::span<const char>(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()),
                              analyticsrul::VsxErrorPolicy::Raise);
  // The body is decoded back into a record and compared as a whole with the source, so a field
  // lost or changed in the encoding fails here without a check of its own.
  EXPECT_EQ(read, source);
}

TEST(AnalyticsSpeedTargets, TheSlowPageWaitsItsDelayWithinItsBound) {
  AnalyticsSpeedTargets targets;
  struct Case {
    const char* target;
    int status;
    int atLeastMs;
  } cases[] = {
      {"/analytics/speed/quick", 200, 0},
      {"/analytics/speed/slow?ms=150", 200, 150},
      {"/analytics/speed/slow?ms=3001", 400, 0},
      {"/analytics/speed/slow?ms=soon", 400, 0},
  };
  // A delay of 150 is waited out, while 3001 and the word "soon" get status 400. The time is
  // checked from below only, so a slow machine cannot fail the test; for the refused targets the
  // bound of 0 makes the status the real check.
  for (const auto& c : cases) {
    const auto request = ServiceRequest::parse(c.target);
    ASSERT_TRUE(request) << c.target;
    // The steady clock is used because a change of the system time during the wait would distort
    // the measured span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(targets.answer(*request).status, c.status) << c.target;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), c.atLeastMs) << c.target;
  }
}

TEST(AnalyticsSpeedTargets, LogsKeepDeliveredResultsAndRefuseBodiesThatDoNotRead) {
  speedmonitor::SpeedMonitorPackage package;
  package.ipList.emplace_back().destIp = "127.0.0.1";
  package.domainList.emplace_back().destDomain = "http://127.0.0.1/x";
  common::OutStream part;
  package.writeTo(part);
  // The package is encoded on its own first and its bytes then become entry 2 of the mixed map,
  // the part that the speed log reads from command 207.
  std::map<int, std::vector<char>> mix{{2, part.release()}};
  common::OutStream body;
  body.write(mix, 0);
  AnalyticsSpeedLog speed;
  // take gives a false value when it accepts a body and a true one when it refuses it, which is
  // why success is expected to be false here and the broken body below to be true.
  EXPECT_FALSE(speed.take(207, body.release()));
  EXPECT_EQ(speed.ipResults().size(), 1u);
  EXPECT_EQ(speed.domainResults().at(0).destDomain, "http://127.0.0.1/x");
  std::map<int, std::vector<char>> broken{{2, {'\x7f'}}};
  common::OutStream brokenBody;
  brokenBody.write(broken, 0);
  EXPECT_TRUE(speed.take(207, brokenBody.release()));
  // The count is still the 1 from the good body before it: the refused one neither added a result
  // nor cleared the earlier one.
  EXPECT_EQ(speed.ipResults().size(), 1u) << "nothing kept from a body that does not read";

  AnalyticsUserInfoLog users;
  EXPECT_TRUE(users.take(110, {'\x01'}));
  EXPECT_TRUE(users.uploads().empty());
}

}  // namespace
