// The updater against a server on 127.0.0.1: the check, the download, the install, and every
// package it must refuse while the installed one keeps working. Then a kill at each step of an
// update, in a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/openplatform/jsupdate/script_package_fixture.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using packagetest::TestKey;
namespace fs = std::filesystem;

// A file that cannot be read gives empty text, so a missing file and an empty one look the same to
// the caller.
std::string readAll(const fs::path& path) {
  auto bytes = platform::readFile(path);
  return bytes.ok() ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

// Lists one level only. With the error code passed in, a missing folder gives an empty set and
// does not throw.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

// Everything lives below root_: bundle holds the shipped zip, served.zip is what the server hands
// out, work is where packages are put together, and sandbox is what the updater sees. A test
// changes served.zip or checkAnswer_ and then runs update on a manager.
class JsUpdateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VURN_REQUIRE_TOOL(testsupport::commandExists("zip") && testsupport::commandExists("python3"), "zip and python3");
    root_ = fs::path(VURN_TEST_SANDBOX) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The sandbox is a subfolder, so a file that escaped from it would land inside root_, where
    // the tests can look for it.
    platform::Sandbox::setRoot(root_ / "sandbox");
    platform::UserDefaults::resetStandardForTesting();
    // Each test has its own key, which must be trusted before a package signed with it can be
    // installed.
    key_.trust();
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting(JsUpdateManager::kUpdateServerSetting, server_.url("/"));
    settings.setOverrideForTesting(CorvathSdkBundle::kFolderSetting, (root_ / "bundle").string());
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      testsupport::HTTPTestResponse response;
      if (request.path == "/pub/check_bizup") {
        // Only checks are noted here, while the server counts every request; when the two numbers
        // agree, no download was asked for.
        checks_.push_back(request.target);
        response.body = checkAnswer_;
      } else if (request.path == "/packages/js_2.zip") {
        // Read at the time of the request, so a test can replace the zip between two updates
        // without touching the server.
        response.body = readAll(root_ / "served.zip");
      } else {
        response.status = 404;
      }
      return response;
    });
    // The shipped package: version 1.
    makePackageZip(root_ / "bundle" / "js.zip", "{\"version\": 1, \"frequency\": 30}");
    // The line breaks and the blank around the JSON belong to the answer: the updater has to cope
    // with them.
    checkAnswer_ = "\n {\"type\": 1, \"url\": \"" + server_.url("/packages/js_2.zip") + "\", \"version\": 2}\n";
  }

  void TearDown() override {
    // The hook is static and would otherwise still fire in the updates of the next test.
    JsUpdateManager::setStepHookForTesting({});
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }

  // A zip of config.json and js/ signed by `key` (the trusted one unless given), after `tamper`
  // has had its way with the folder.
  void makePackageZip(const fs::path& zip, const std::string& config,
                      const std::function<void(const fs::path& js)>& tamper = {}, const TestKey* key = nullptr,
                      std::map<std::string, std::string> scripts = packagetest::sampleScripts()) {
    // Emptied every time, so that nothing from the package built before gets into this one.
    const fs::path work = root_ / "work";
    fs::remove_all(work);
    packagetest::writeText(work / "config.json", config);
    packagetest::writeJsFolder(work / "js", key ? *key : key_, scripts);
    // Runs after the folder was written and signed, so whatever it changes is no longer covered by
    // the signature.
    if (tamper) tamper(work / "js");
    fs::create_directories(zip.parent_path());
    packagetest::zipFolder(work, zip);
  }

  // Its manager is gone when this returns; the managers that tests create later find the package
  // through the sandbox and the defaults.
  void installShipped() {
    JsUpdateManager manager;
    ASSERT_TRUE(manager.loadBundleJsZip());
    ASSERT_EQ(manager.versionController().latestVersion(), "1");
  }

  // The package folder the bridge would load is whole and verified, and nothing else is left.
  void expectInstalledVersion(const std::string& version) {
    // A new manager is used on purpose, since it sees what the next start of the app would see and
    // not what the updating one holds in memory.
    JsUpdateManager manager;
    EXPECT_EQ(manager.versionController().latestVersion(), version);
    const auto info = manager.versionController().getJsInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(manager.verifyFolder(info->folder));
    // Any other name would be a leftover of an update, such as an unpacked folder that was never
    // removed.
    EXPECT_EQ(namesIn(manager.libCachesFolderPath()), (std::set<std::string>{"config.json", "finaljs"}));
    EXPECT_TRUE(namesIn(platform::Sandbox::temporaryDirectory()).empty());
  }

  fs::path root_;
  TestKey key_;
  testsupport::HTTPTestServer server_;
  std::vector<std::string> checks_;
  std::string checkAnswer_;
};

TEST_F(JsUpdateManagerTest, ShippedPackageThenANewerOneFromTheServer) {
  {
    JsUpdateManager manager;
    EXPECT_FALSE(manager.versionController().getJsInfo());
    ASSERT_TRUE(manager.loadBundleJsZip());
    const auto info = manager.versionController().getJsInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->files.size(), 3u);
    // init.js has to come first because the other scripts build on the object it defines, as
    // extra.js does with corvath further down.
    EXPECT_EQ(info->files.front().filename(), "init.js");
    EXPECT_EQ(manager.versionController().getFrequency(), 30);
    // The shipped package records no update time: the first check comes at once.
    EXPECT_FALSE(manager.versionController().getLastUpdateTime());
    EXPECT_EQ(manager.versionController().getTimerDelay(), 0u);
    // Installing must leave the shipped zip where it is, since it can be needed again.
    EXPECT_TRUE(fs::exists(root_ / "bundle" / "js.zip"));
  }
  makePackageZip(root_ / "served.zip", "{\"version\": 2, \"frequency\": 45}", {}, nullptr,
                 {{"init.js", "var corvath = {version: 2};"}, {"extra.js", "corvath.more = 1;"}});
  JsUpdateManager manager;
  EXPECT_TRUE(manager.update("107"));
  ASSERT_EQ(checks_.size(), 1u);
  // hver is the installed version and biz is the argument of update; after the install below, the
  // same check carries hver=2.
  EXPECT_EQ(checks_[0], "/pub/check_bizup?uin=0&qver=2.0.1&pf=2&hver=1&biz=107");
  EXPECT_EQ(manager.zipVersion(), "2");
  EXPECT_EQ(manager.versionController().getFrequency(), 45);
  EXPECT_TRUE(manager.versionController().getLastUpdateTime());
  EXPECT_EQ(readAll(manager.jsFinalFolderPath() / "init.js"), "var corvath = {version: 2};");
  expectInstalledVersion("2");

  // The next check names the installed version.
  checkAnswer_ = "{\"type\": 0}";
  EXPECT_FALSE(manager.update("107"));
  EXPECT_EQ(checks_.back(), "/pub/check_bizup?uin=0&qver=2.0.1&pf=2&hver=2&biz=107");
}

TEST_F(JsUpdateManagerTest, CheckAnswersWithoutAnUpdateChangeNothing) {
  installShipped();
  // An update needs both the number 1 as type and a url: the text "1" is refused, and so is a type
  // 1 without a url.
  for (const char* answer : {"", "not json", "[1]", "{\"type\": 0, \"url\": \"x\"}", "{\"type\": \"1\", \"url\": \"x\"}",
                             "{\"type\": 1}"}) {
    SCOPED_TRACE(answer);
    checkAnswer_ = answer;
    JsUpdateManager manager;
    EXPECT_FALSE(manager.update("107"));
    EXPECT_EQ(server_.requestCount(), checks_.size());  // no download asked
    expectInstalledVersion("1");
  }
}

TEST_F(JsUpdateManagerTest, TamperedPackagesAreRefusedAndTheInstalledOneKeepsWorking) {
  installShipped();
  // This key is never trusted, so a package signed with it is well formed but must still be
  // refused.
  const TestKey stranger;
  const std::string config = "{\"version\": 2, \"frequency\": 30}";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // The lambdas run only when the loop calls make, each replacing served.zip. Entries with odd
  // paths are added to the finished zip, because zipping a folder could not produce them. For
  // example, js/../../escaped.js steps out of js and then out of the package folder, to the same
  // place as ../escaped.js.
  const Case cases[] = {
      {"missing signature",
       [&] { makePackageZip(root_ / "served.zip", config, [](const fs::path& js) { fs::remove(js / "verify.signature"); }); }},
      {"signed with another key", [&] { makePackageZip(root_ / "served.zip", config, {}, &stranger); }},
      {"altered file",
       [&] {
         makePackageZip(root_ / "served.zip", config,
                        [](const fs::path& js) { packagetest::writeText(js / "init.js", "steal();"); });
       }},
      {"extra file beside js",
       [&] {
         makePackageZip(root_ / "served.zip", config,
                        [](const fs::path& js) { packagetest::writeText(js.parent_path() / "run.sh", "x"); });
       }},
      {"path escaping the folder",
       [&] {
         makePackageZip(root_ / "served.zip", config);
         packagetest::addEntry(root_ / "served.zip", "../escaped.js", "x");
       }},
      {"path escaping through js",
       [&] {
         makePackageZip(root_ / "served.zip", config);
         packagetest::addEntry(root_ / "served.zip", "js/../../escaped.js", "x");
       }},
      {"absolute path",
       [&] {
         makePackageZip(root_ / "served.zip", config);
         packagetest::addEntry(root_ / "served.zip", "/tmp/escaped.js", "x");
       }},
      {"zip bomb",
       [&] {
         makePackageZip(root_ / "served.zip", config);
         packagetest::addEntry(root_ / "served.zip", "js/bomb.js", "0000000000000000", 2u << 20);
       }},
      {"malformed config.json", [&] { makePackageZip(root_ / "served.zip", "{\"version\": "); }},
      {"config.json without a version", [&] { makePackageZip(root_ / "served.zip", "{\"frequency\": 30}"); }},
      {"config.json not an object", [&] { makePackageZip(root_ / "served.zip", "[2]"); }},
      {"not a zip", [&] { packagetest::writeText(root_ / "served.zip", "PK\x03\x04 but nothing after"); }},
      {"empty download", [&] { packagetest::writeText(root_ / "served.zip", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    JsUpdateManager manager;
    EXPECT_FALSE(manager.update("107"));
    // Refusing the package is not enough: nothing may have been written outside the unpacking
    // folder before the refusal.
    EXPECT_FALSE(fs::exists(root_ / "escaped.js"));
    EXPECT_FALSE(fs::exists(root_ / "sandbox" / "Library" / "escaped.js"));
    expectInstalledVersion("1");
  }
}

// For each step a child process runs the update and ends itself there; the parent then starts
// afresh on the files the child left behind and checks that a verified package can be loaded.
TEST_F(JsUpdateManagerTest, AKillAtEachStepLeavesALoadablePackageAndNothingElse) {
  installShipped();
  makePackageZip(root_ / "served.zip", "{\"version\": 2, \"frequency\": 30}");
  for (JsUpdateManager::Step step : {JsUpdateManager::Step::Downloaded, JsUpdateManager::Step::Unpacked,
                                     JsUpdateManager::Step::Verified, JsUpdateManager::Step::Swapped,
                                     JsUpdateManager::Step::Recorded}) {
    SCOPED_TRACE(static_cast<int>(step));
    // The child must start its own loading worker: a forked copy of ours would never run.
    for (int i = 0; i < 500 && !platform::URLConnection::closeIdleConnections(); ++i) usleep(10'000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JsUpdateManager::setStepHookForTesting([step](JsUpdateManager::Step reached) {
        // _exit skips destructors and exit handlers, so the child cleans up nothing, much as if it
        // had been killed. Status 0 means that the step was reached.
        if (reached == step) _exit(0);
      });
      JsUpdateManager manager;
      manager.update("107");
      // Reached only if update returned without passing the step, which the parent reports as a
      // failure.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the update never reached the step";

    // The child wrote its defaults to the file while the parent's copy in memory is from before
    // the fork; without this the parent would check stale values.
    platform::UserDefaults::resetStandardForTesting();
    JsUpdateManager manager;  // a new start: what the killed pass left beside the package goes
    const auto info = manager.versionController().getJsInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(manager.verifyFolder(info->folder));
    const std::string version = manager.versionController().latestVersion();
    // Both are right, depending on the step: a kill before the swap leaves the old package, a
    // later one may leave the new.
    EXPECT_TRUE(version == "1" || version == "2") << version;
    EXPECT_EQ(namesIn(manager.libCachesFolderPath()), (std::set<std::string>{"config.json", "finaljs"}));
    // A downloaded zip the kill left behind is replaced by the next download, under the same name.
    for (const auto& name : namesIn(platform::Sandbox::temporaryDirectory())) EXPECT_EQ(name, "js_2.zip");

    // Back to the shipped package for the next step.
    manager.clearJsFinalStorage();
    // The record has to go along with the files, so that the next round starts again from version
    // 1 and the server's version 2 is an update once more.
    manager.versionController().clearVersionInfo();
    ASSERT_TRUE(manager.loadBundleJsZip());
  }
}

// A manual clock stands in for the real one, so the delays can be checked to the minute without
// waiting.
TEST_F(JsUpdateManagerTest, TimerDelayAndFrequencyFollowTheLastInstall) {
  auto clock = std::make_shared<platform::ManualClock>(1'700'000'000.0);
  platform::Clock::setCurrent(clock);
  JsUpdateManager manager;
  auto& versions = manager.versionController();
  EXPECT_EQ(versions.getFinalFrequency(), 30);  // nothing recorded
  EXPECT_EQ(versions.getTimerDelay(), 0u);
  // The true records the clock's current time as the last install, and the delays below are
  // counted from it.
  versions.setVersionInfo("2", 30, true);
  struct Case {
    double minutesLater;
    uint64_t delay;
  };
  // The delay is the whole minutes left: after 5 of 30 it is 25, and after 29.5 the remaining half
  // minute is cut to 0. After 40 the difference would be -10, which the unsigned result must show
  // as 0 and not as a huge number.
  for (const Case& c : {Case{0, 30}, Case{5, 25}, Case{29.5, 0}, Case{30, 0}, Case{40, 0}}) {
    clock->setWallTime(1'700'000'000.0 + c.minutesLater * 60);
    EXPECT_EQ(versions.getTimerDelay(), c.delay) << c.minutesLater;
  }
  // A frequency of 0 would mean checking without pause, so the default of 30 is used in its place.
  versions.setVersionInfo("2", 0, false);
  EXPECT_EQ(versions.getFinalFrequency(), 30);
  // The clock belongs to the whole process and would stay frozen for the tests that follow.
  platform::Clock::setCurrent(nullptr);
}

// Each case reads the defaults of a sandbox of its own: a key an earlier case (or run) left
// behind would decide what it sees.
class JsUpdateVersionControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::UserDefaults::resetStandardForTesting(); }
  void TearDown() override {
    sandbox_.reset();
    platform::UserDefaults::resetStandardForTesting();
  }
  fs::path folder() const { return sandbox_->root() / "listed"; }
  // Only the list is written, not the scripts it names: getJsInfo builds its paths from the keys
  // alone. The last underscore of a key stands for the dot, so b_min_js names b_min.js.
  void listFiles() const {
    packagetest::writeText(folder() / "verify.json",
                           "{\"a_js\":\"1\",\"b_min_js\":\"2\",\"init_js\":\"3\",\"LICENSE\":\"4\"}");
  }

  // Built together with the fixture, so it is in place before SetUp resets the defaults; being
  // optional, it can be ended in TearDown before the defaults are reset again.
  std::optional<testsupport::TemporarySandbox> sandbox_{std::in_place};
};

TEST_F(JsUpdateVersionControllerTest, ListedFilesLoadInitFirstAndKeysWithoutUnderscoreNameThemselves) {
  listFiles();
  JsUpdateVersionController versions(folder());
  EXPECT_FALSE(versions.getJsInfo());  // nothing recorded in the defaults
  versions.setVersionInfo("1", 30, false);
  const auto info = versions.getJsInfo();
  ASSERT_TRUE(info);
  std::vector<std::string> names;
  for (const auto& path : info->files) names.push_back(path.filename().string());
  // init.js moves to the front although it is listed third, and the others keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"init.js", "a.js", "b_min.js", "LICENSE"}));
}

// Clearing forgets the installed package: the mark that one is installed goes with the version and
// the frequency, on disk too; the time of the last install stays.
TEST_F(JsUpdateVersionControllerTest, ClearingTheVersionInfoForgetsTheInstalledPackage) {
  listFiles();
  JsUpdateVersionController versions(folder());
  versions.setVersionInfo("3", 45, true);
  ASSERT_TRUE(versions.getJsInfo());
  versions.clearVersionInfo();
  for (const bool reread : {false, true}) {
    SCOPED_TRACE(reread ? "read back from the file" : "in memory");
    // Drops the copy in memory, so the second pass sees only what clearing wrote to disk.
    if (reread) platform::UserDefaults::resetStandardForTesting();
    const auto& defaults = platform::UserDefaults::standard();
    for (const char* key : {"is_js_updated", "latest_js_version", "update_frequency"}) {
      EXPECT_TRUE(defaults.objectForKey(key).isNull()) << key;
    }
    EXPECT_TRUE(defaults.dateForKey("last_update_time"));
    EXPECT_FALSE(versions.isUpdated());
    EXPECT_EQ(versions.latestVersion(), "");
    EXPECT_FALSE(versions.getJsInfo());
  }
}

}  // namespace

namespace {

TEST(JsUpdateTimerTest, FirstTickAfterTheDelayAndNoneAfterStop) {
  // Atomic because the ticks come from the timer's own thread while the test's thread reads the
  // count.
  std::atomic<int> ticks = 0;
  {
    JsUpdateTimer timer(30, 0);  // a frequency of 0 became 30 minutes; no delay: at once
    timer.start([&] { ++ticks; });
    // Waits up to 5 seconds for the first tick, so a slow machine does not fail the test; the next
    // tick would be 30 minutes away, which is why exactly one is expected.
    for (int i = 0; i < 500 && ticks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks, 1);
    timer.stop();
  }
  JsUpdateTimer later(30, 1);  // the first tick a minute away
  later.start([&] { ++ticks; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  later.stop();
  // The count is shared by both timers, so it still being 1 shows that the stopped one did not
  // tick again and the later one did not tick early.
  EXPECT_EQ(ticks, 1);
}

}  // namespace
