/*
 * Checks UserDefaults, a key-value store kept in memory and written to a property list by
 * synchronize(). Reads look first at the values that were set, then at the registered defaults,
 * and finally give an empty or zero answer. A restart is played by building a second UserDefaults
 * on the same path, which sees only what was saved. A hook in the atomic file writer lets the
 * tests break a save at a chosen step.
 */
#include "platform/foundation/user_defaults.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Data;
using platform::Date;
using platform::UserDefaults;
using platform::Value;

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The hook is global, so it is cleared even when a failed assertion leaves a test early;
  // otherwise later saves would fail too.
  void TearDown() override { platform::setAtomicWriteHookForTesting({}); }
  std::filesystem::path file() const { return folder_ / "prefs.plist"; }
  testsupport::TemporaryFolder folder_;
};

TEST_F(UserDefaultsTest, AbsentKeysReadAsThePhonesDefaults) {
  UserDefaults defaults(file());
  EXPECT_FALSE(defaults.boolForKey("KKeyUseLeftHand"));
  EXPECT_EQ(defaults.integerForKey("KSoftWareVersion"), 0);
  EXPECT_EQ(defaults.doubleForKey("x"), 0.0);
  EXPECT_FALSE(defaults.stringForKey("x").has_value());
  EXPECT_FALSE(defaults.dataForKey("x").has_value());
  EXPECT_FALSE(defaults.dateForKey("x").has_value());
  EXPECT_FALSE(defaults.arrayForKey("x").has_value());
  EXPECT_FALSE(defaults.dictionaryForKey("x").has_value());
  EXPECT_TRUE(defaults.objectForKey("x").isNull());
  EXPECT_TRUE(defaults.synchronize());  // nothing to write
  // A synchronize with no changes succeeds without creating the file.
  EXPECT_FALSE(platform::fileExists(file()));
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePhoneDoes) {
  UserDefaults defaults(file());
  defaults.setObject("text number", "42");
  defaults.setObject("text yes", "YES");
  defaults.setInteger("integer", 7);
  defaults.setDouble("real", 2.5);
  defaults.setObject("list", Value::array({1}));
  EXPECT_EQ(defaults.integerForKey("text number"), 42);
  EXPECT_TRUE(defaults.boolForKey("text yes"));
  EXPECT_EQ(defaults.stringForKey("integer"), "7");
  EXPECT_EQ(defaults.stringForKey("real"), "2.5");
  // The fraction is cut off: 2.5 reads as 2.
  EXPECT_EQ(defaults.integerForKey("real"), 2);
  // An array has no text or number form, so typed reads answer as if the key were absent; only
  // arrayForKey sees it.
  EXPECT_FALSE(defaults.stringForKey("list").has_value());
  EXPECT_EQ(defaults.integerForKey("list"), 0);
  EXPECT_FALSE(defaults.dictionaryForKey("list").has_value());
  EXPECT_EQ(defaults.arrayForKey("list")->size(), 1u);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyUntilAValueIsSet) {
  UserDefaults defaults(file());
  defaults.registerDefaults(Value::dictionary({{"KKeyUseLeftHand", true}, {"CalculateRouteMode", "Bus"}}));
  EXPECT_TRUE(defaults.boolForKey("KKeyUseLeftHand"));
  defaults.setBool("KKeyUseLeftHand", false);
  EXPECT_FALSE(defaults.boolForKey("KKeyUseLeftHand"));
  // Removing the set value uncovers the registered one, so the answer goes from false back to
  // true.
  defaults.removeObject("KKeyUseLeftHand");
  EXPECT_TRUE(defaults.boolForKey("KKeyUseLeftHand"));
  defaults.setObject("CalculateRouteMode", Value());  // null removes
  EXPECT_EQ(defaults.stringForKey("CalculateRouteMode"), "Bus");
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults reread(file());
  // The new object registered nothing, so a value here could only have come from the file.
  EXPECT_TRUE(reread.objectForKey("KKeyUseLeftHand").isNull());  // registered values are not stored
}

TEST_F(UserDefaultsTest, ValuesSurviveARestartWithTheirKinds) {
  // Mixes text, an integer and a real, and is nested in a list below, so that kinds are checked
  // inside containers as well.
  Value favourites = Value::dictionary({{"name", "天安门"}, {"x", 12958000}, {"scale", 14.0}});
  {
    UserDefaults defaults(file());
    defaults.setBool("KeepScreenAlive", true);
    defaults.setInteger("KSoftWareVersion", 10);
    defaults.setDouble("zoom", 14.0);
    defaults.setObject("GVVersionPreference", "4.3.1");
    defaults.setObject("blob", Value(Data{0, 255, 7}));
    defaults.setObject("LastSyncTime", Value(Date(1394154304.5)));
    defaults.setObject("list", Value::array({favourites, "两个"}));
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults restarted(file());
  EXPECT_TRUE(restarted.boolForKey("KeepScreenAlive"));
  EXPECT_EQ(restarted.integerForKey("KSoftWareVersion"), 10);
  // 14.0 is a whole number, but it must come back as a real and not as an integer.
  EXPECT_TRUE(restarted.objectForKey("zoom").isReal());
  EXPECT_EQ(restarted.stringForKey("GVVersionPreference"), "4.3.1");
  EXPECT_EQ(restarted.dataForKey("blob"), (Data{0, 255, 7}));
  // Half a second is exact in binary, so the dates can be compared without a tolerance.
  EXPECT_EQ(restarted.dateForKey("LastSyncTime")->secondsSince1970, 1394154304.5);
  EXPECT_EQ(restarted.objectForKey("list"), Value::array({favourites, "两个"}));

  // The file is an ordinary binary property list.
  platform::PropertyListFormat format{};
  auto stored = platform::readPropertyListFile(file(), &format);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(format, platform::PropertyListFormat::Binary);
  // An outside tool reads the file as well, so the format does not rest on our own reader alone.
  // The test needs plutil's counterpart plistutil on the path.
  std::string command = "plistutil -i '" + file().string() + "' -o '" + (folder_ / "p.xml").string() + "' -f xml";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(UserDefaultsTest, ARemovedKeyStaysGoneAfterARestart) {
  struct Case {
    const char* name;
    // When set, the removal is the first call on a fresh object. It then has to take the stored
    // values into account: otherwise the key would survive the save, or KeepScreenAlive would be
    // lost with it.
    bool reopenBeforeRemoving;
    std::function<void(UserDefaults&)> remove;
  };
  const Case cases[] = {
      {"removeObject", false, [](UserDefaults& d) { d.removeObject("CalculateRouteMode"); }},
      {"set to null", false, [](UserDefaults& d) { d.setObject("CalculateRouteMode", Value()); }},
      {"removeObject as the first use after a restart", true,
       [](UserDefaults& d) { d.removeObject("CalculateRouteMode"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so each starts without the file of the case before.
    std::filesystem::remove(file());
    auto defaults = std::make_unique<UserDefaults>(file());
    defaults->setObject("CalculateRouteMode", "Bus");
    defaults->setBool("KeepScreenAlive", true);
    ASSERT_TRUE(defaults->synchronize());
    if (c.reopenBeforeRemoving) defaults = std::make_unique<UserDefaults>(file());
    c.remove(*defaults);
    ASSERT_TRUE(defaults->synchronize());

    UserDefaults restarted(file());
    EXPECT_TRUE(restarted.objectForKey("CalculateRouteMode").isNull());
    // The neighbouring key shows that the removal took out one entry and not the whole file.
    EXPECT_TRUE(restarted.boolForKey("KeepScreenAlive"));
  }
}

TEST_F(UserDefaultsTest, ATornWriteLeavesTheOldFile) {
  UserDefaults defaults(file());
  defaults.setObject("mode", "Car");
  ASSERT_TRUE(defaults.synchronize());
  defaults.setObject("mode", "Walk");
  // Returning false stops the write at that step, here after the temporary file is written and
  // before it replaces the real one.
  platform::setAtomicWriteHookForTesting(
      [](platform::AtomicWriteStep step, const auto&) { return step != platform::AtomicWriteStep::TemporaryWritten; });
  EXPECT_FALSE(defaults.synchronize());
  platform::setAtomicWriteHookForTesting({});
  // A fresh object reads the disk, while `defaults` below answers from memory; the two differ
  // until a save succeeds.
  EXPECT_EQ(UserDefaults(file()).stringForKey("mode"), "Car");
  EXPECT_EQ(defaults.stringForKey("mode"), "Walk");  // still in memory, still unsaved
  // The failed save must leave the change marked as unsaved, or this call would find nothing to
  // write and "Car" would stay on disk.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file()).stringForKey("mode"), "Walk");
  // One entry means that the failed write left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(UserDefaultsTest, ATemporaryLeftByAKillAtTheRenameGoesWithTheNextSave) {
  UserDefaults defaults(file());
  defaults.setObject("mode", "Car");
  ASSERT_TRUE(defaults.synchronize());
  defaults.setObject("mode", "Walk");
  // The block runs in a child process, so the hook and the exit do not touch this one: here "Walk"
  // is still unsaved and no hook is set. Exit code 3 proves that the hook's step was reached; a
  // save that ran through would give 0.
  EXPECT_EXIT(
      {
        platform::setAtomicWriteHookForTesting([](platform::AtomicWriteStep step, const auto&) {
          if (step == platform::AtomicWriteStep::TemporaryNamed) _exit(3);
          return true;
        });
        (void)defaults.synchronize();
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  // The old file and the temporary that the killed child could not clean up.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);
  EXPECT_EQ(UserDefaults(file()).stringForKey("mode"), "Car");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file()).stringForKey("mode"), "Walk");
  // The next save removed the stale temporary as well as replacing the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
  ASSERT_TRUE(platform::writeFileAtomically(file(), std::string_view("garbage that is no plist")).ok());
  UserDefaults defaults(file());
  // A file that cannot be parsed reads as an empty store.
  EXPECT_TRUE(defaults.objectForKey("anything").isNull());
  defaults.setInteger("fresh", 1);
  ASSERT_TRUE(defaults.synchronize());
  // The unreadable content is kept next to the original, under the same name with a suffix, so the
  // save does not destroy it.
  auto aside = folder_ / "prefs.plist.unreadable";
  ASSERT_TRUE(platform::fileExists(aside));
  EXPECT_EQ(platform::readFile(aside)->size(), std::string_view("garbage that is no plist").size());
  EXPECT_EQ(UserDefaults(file()).integerForKey("fresh"), 1);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheSandboxPreferences) {
  testsupport::TemporarySandbox sandbox;
  // Drops a standard object that may already exist, so that the next one takes its path from the
  // sandbox created above.
  UserDefaults::resetStandardForTesting();
  UserDefaults& standard = UserDefaults::standard();
  EXPECT_EQ(standard.filePath(), sandbox.root() / "Library" / "Preferences" / "com.corvath.vurnmap.plist");
  standard.setInteger("KSoftWareVersion", 10);
  ASSERT_TRUE(standard.synchronize());
  EXPECT_EQ(UserDefaults(standard.filePath()).integerForKey("KSoftWareVersion"), 10);
  // Later tests must not inherit an object tied to this sandbox's path.
  UserDefaults::resetStandardForTesting();
}

// Each thread writes its own key and reads its neighbour's, thread 3 reading thread 0's, so reads,
// writes and saves overlap while the final values stay predictable.
TEST_F(UserDefaultsTest, ManyThreadsSetReadAndSynchronize) {
  UserDefaults defaults(file());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 200; ++i) {
        defaults.setInteger("thread" + std::to_string(t), i);
        (void)defaults.integerForKey("thread" + std::to_string((t + 1) % 4));
        // Saves at i = 0, 50, 100 and 150. Later values may rest in memory only, hence the last
        // synchronize after the joins.
        if (i % 50 == 0) defaults.synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults reread(file());
  // 199 is the last value of each loop; a smaller one would mean a lost update.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(reread.integerForKey("thread" + std::to_string(t)), 199);
}

}  // namespace
