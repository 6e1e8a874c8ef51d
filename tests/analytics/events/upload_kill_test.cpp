// A process killed during a mixed upload neither loses nor sends again a record that the server
// acknowledged: a batch leaves the store when it is taken, so what the server received is never
// sent twice, and a batch the server acknowledged is gone from the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "analytics/ana_record_cipher.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/security/keychain_item.hpp"
#include "tests/analytics/events/events_test_support.hpp"
#include "tests/support/child_process.hpp"

namespace {

using eventtest::EventsTest;

// Names its stored events as uploadable, whether or not the SDK runs.
class StoredEventsModule : public AnalyticsModuleBase {
 public:
  StoredEventsModule() : AnalyticsModuleBase(AnaModuleKeyEvent) {}
  bool respondsTo(AnalyticsModuleMessage message) const override {
    return message == AnalyticsModuleMessage::GetModuleUploadPersistTypes || AnalyticsModuleBase::respondsTo(message);
  }
  std::vector<int> getModuleUploadPersistTypes() const override { return {AnaPersistTypeEventRecord}; }
};

// Each run of the app is this program started again with only this case: a fresh process, as a
// later run of the app is. (Forked from the test, a child inherited the locks that the test's other
// threads, the server's and the loader's, held at that moment: under the address checker, whose
// allocator takes no care of a fork, a child now and then hung in its first allocation.) Without a
// Secret Service the records' key lives in the test's memory only; each child is handed it, as
// the keychain hands it to a later run.
constexpr const char* kUploadURLVariable = "VURN_MIX_UPLOAD_URL";
constexpr const char* kUploadSandboxVariable = "VURN_MIX_UPLOAD_SANDBOX";
constexpr const char* kUploadKeyVariable = "VURN_MIX_UPLOAD_KEY";

// The keychain item of the records' key in the current sandbox.
platform::KeychainItem recordKeyItem() {
  const auto folder = std::filesystem::absolute(platform::Sandbox::cachesDirectory()).lexically_normal();
  return platform::KeychainItem(AnaRecordCipher::kKeyItemIdentifier, folder.string());
}

std::string hexOf(const platform::Data& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
  return hex;
}

platform::Data bytesOfHex(const std::string& hex) {
  platform::Data bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::unique_ptr<testsupport::ChildProcess> startUpload(const std::string& url) {
  const auto key = recordKeyItem().objectForKey(platform::kSecValueData);
  EXPECT_TRUE(key.ok() && key.value().isData()) << "the records' key";
  return std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{"/proc/self/exe", "--gtest_filter=MixUploadKill.*"},
      testsupport::ChildOptions{{std::string(kUploadURLVariable) + "=" + url,
                                 std::string(kUploadSandboxVariable) + "=" + platform::Sandbox::root().string(),
                                 std::string(kUploadKeyVariable) + "=" + (key.ok() ? hexOf(key.value().asData()) : "")}});
}

// The child: one mixed upload of what the test's sandbox holds, to `url`; its exit status once
// settled (10: nothing to send, 11: the upload failed).
int uploadOnce(const std::string& url, const std::filesystem::path& sandbox, const std::string& key) {
  platform::Sandbox::setRoot(sandbox);
  platform::UserDefaults::resetStandardForTesting();  // the test's, where the model keeps its version
  if (!recordKeyItem().setObjectForKey(platform::kSecValueData, platform::Value(bytesOfHex(key))).ok()) return 12;
  AnalyticsEventModule::sharedInstance();  // the record kinds
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWWAN);  // 50 records a package
  AnaSqlitePersistHandler::resetForTesting();
  AnaModel::resetForTesting();
  const auto uploader = AnaMixDataUploader::sharedInstance();
  uploader->registMixUploadModule(1, std::make_shared<StoredEventsModule>());
  uploader->setUploadUrl(url);
  if (!uploader->doUpload()) return 10;
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  return uploader->failureCount() == 0 ? 0 : 11;
}

class MixUploadKill : public EventsTest {};

TEST_F(MixUploadKill, AKillDuringAnUploadNeitherLosesNorRepeatsAnAcknowledgedRecord) {
  if (const char* url = std::getenv(kUploadURLVariable)) {
    const int status = uploadOnce(url, std::getenv(kUploadSandboxVariable), std::getenv(kUploadKeyVariable));
    std::filesystem::remove_all(sandbox_.root());  // the child's own, which it never used
    _exit(status);
  }
  module();  // the record kinds
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWWAN);  // 50 records a package
  AnalyticsPersistObjects records;
  for (int i = 0; i < 60; ++i) {
    records.push_back(NSEventRecord::initWithEName("e" + std::to_string(i), "", "", "", i, 0, 0, true));
  }
  platform::Error error;
  ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->saveObjects(records, &error));
  // Each child opens the store itself, as a later run of the app would.
  AnaSqlitePersistHandler::resetForTesting();
  AnaModel::resetForTesting();

  // The server: holds its answer to the first upload (the child is killed meanwhile) and
  // acknowledges the later ones.
  std::mutex mutex;
  std::map<std::string, int> received;
  std::atomic<int> uploads{0};
  std::atomic<bool> release{false};
  testsupport::HTTPTestServer server;
  server.setHandler([&](const testsupport::RecordedHTTPRequest& posted) {
    const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
    const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
    testsupport::HTTPTestResponse response;
    const auto* request = std::get_if<AnaUploadRequest>(&decoded);
    if (!request) return response.status = 400, response;
    const std::vector<char> body(request->body.begin(), request->body.end());
    common::InStream in(body.data(), body.size());
    std::map<int, std::vector<char>> mix;
    in.read(mix, 0, true);
    {
      std::lock_guard lock(mutex);
      for (const auto& event : eventrecord::readEventList(mix[1])) ++received[event.eventName];
    }
    if (uploads++ == 0) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const platform::Data encoded = encodeUploadReply({}, request->requestId, "detail", analyticsDefaultReplyKey());
    response.body.assign(encoded.begin(), encoded.end());
    return response;
  });

  // First run: killed while the server holds the answer to its upload.
  auto child = startUpload(server.url("/analytics/upload"));
  const bool sent = server.waitForRequestCount(1, 20);
  const int status = child->stop(SIGKILL);
  ASSERT_TRUE(sent) << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  release = true;

  // Later runs: each uploads what is left and has it acknowledged, until nothing is left.
  for (int run = 0; run < 2; ++run) {
    child = startUpload(server.url("/analytics/upload"));
    EXPECT_EQ(child->waitForExit(60), run == 0 ? 0 : 10) << "run " << run << ": 10 is nothing left to send";
  }

  std::lock_guard lock(mutex);
  EXPECT_EQ(received.size(), 60u);
  for (const auto& [name, times] : received) EXPECT_EQ(times, 1) << name;
  EXPECT_EQ(storedCount(), 0);
}

}  // namespace
