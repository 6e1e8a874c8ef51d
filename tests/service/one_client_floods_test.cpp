// The real program flooded by one client of the location-share and taxi servers: after 10,000
// invitations from one device and 10,000 code requests from one client for 10,000 numbers, another
// user's invitation and code request are served, and the service's memory and its SMS inbox stay
// within their bounds (before, the one device took every session and the one client left 10,000
// inbox files, and the next user was refused).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/json.hpp"
#include "service/taxi_phone_verification.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/sanitizer_allowances.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

constexpr int kFlood = 10'000;
constexpr long kRssGrowthBoundKiB = testsupport::residentGrowthBoundKiB(64 * 1024);

long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

size_t inboxFiles(const std::filesystem::path& folder) {
  size_t files = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    files += entry->path().extension() == ".txt";
  }
  return files;
}

// The service logs a line per request; someone must read them or it waits on a full pipe.
class LogDrain {
 public:
  explicit LogDrain(testsupport::ChildProcess& process)
      : thread_([this, &process] {
          while (!done_) process.readLine(100);
        }) {}
  ~LogDrain() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

int locationShareError(httplib::Client& client, const std::string& imsi) {
  const auto answer = client.Get("/?s=2&pf=3&action=vadd&cmd_no=locshare_create&imsi=" + imsi +
                                 "&b_pho=13800138000&x=117.28&y=31.86&r=30");
  if (!answer || answer->status != 200) return 99;
  const auto reply = platform::parseJSON(answer->body);
  return reply ? static_cast<int>((*reply)["info"]["error"].asInt(99)) : 99;
}

int64_t codeRequest(httplib::Client& client, const std::string& device, const std::string& phone) {
  TaxiProtocolEngine::setClientFieldsSource([device] { return TaxiClientFields{std::nullopt, std::nullopt, device, std::nullopt}; });
  const auto body = TaxiProtocolEngine::getTaxiUserLoginRequestData(phone);
  TaxiProtocolEngine::setClientFieldsSource(nullptr);
  const auto answer = client.Post("/", std::string(body->begin(), body->end()), "application/octet-stream");
  if (!answer || answer->status != 200) return 99;
  return TaxiProtocolEngine::parseTaxiUserLoginResponse(platform::Data(answer->body.begin(), answer->body.end())).iErrNo();
}

TEST(OneClientFloods, AnotherUserIsServedAndTheServiceStaysBounded) {
  testsupport::TemporaryFolder folder;
  const std::filesystem::path inbox = folder / "sms";
  testsupport::ServiceProcess service({"--sms-inbox", inbox.string(), "--user-data", (folder / "users").string()});
  ASSERT_GT(service.port(), 0);
  LogDrain drain(service.process());
  httplib::Client client("127.0.0.1", service.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(10, 0);
  ASSERT_EQ(codeRequest(client, "warm-up", "13600000000"), 0);
  const long rssBefore = residentKiB(service.process().pid());

  int invitations = 0;
  for (int i = 0; i < kFlood; ++i) {
    const int error = locationShareError(client, "flooding-device");
    if (error == 0) ++invitations;
    else ASSERT_EQ(error, -7) << "invitation " << i;
  }
  EXPECT_EQ(invitations, 64) << "the device's own bound";
  EXPECT_EQ(locationShareError(client, "another-device"), 0);

  int codes = 0;
  for (int i = 0; i < kFlood; ++i) {
    const int64_t error = codeRequest(client, "flooding-client", "1380000" + std::to_string(10'000 + i).substr(1));
    if (error == 0) ++codes;
    else ASSERT_EQ(error, TaxiPhoneVerification::kTooManyCodes) << "request " << i;
  }
  EXPECT_EQ(codes, 10) << "the client's codes an hour";
  EXPECT_EQ(codeRequest(client, "real-user", "13912345678"), 0);
  EXPECT_TRUE(std::filesystem::exists(inbox / "13912345678.txt"));

  EXPECT_LE(inboxFiles(inbox), 12u) << "warm-up, the flood's 10 and the real user's";
  EXPECT_LT(residentKiB(service.process().pid()) - rssBefore, kRssGrowthBoundKiB);
  EXPECT_TRUE(service.process().alive());
}

}  // namespace
