/*
 * Checks where the sandbox puts its folders and how it picks its root. An explicit root comes
 * first, then VURN_SANDBOX, then XDG_DATA_HOME, then HOME. Root and environment belong to the
 * whole process, so the tests change them within scopes that put the environment back.
 */
#include "platform/foundation/sandbox.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Sandbox;

// Sets an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied, since the pointer from getenv may not outlast the setenv below.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An empty optional means the variable was not set, which differs from set to an empty string.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Sandbox, FoldersLiveUnderTheChosenRootAndAreCreatedOnFirstUse) {
  testsupport::TemporarySandbox sandbox;
  const auto& root = sandbox.root();
  EXPECT_FALSE(std::filesystem::exists(root / "Documents"));
  EXPECT_EQ(Sandbox::documentsDirectory(), root / "Documents");
  EXPECT_EQ(Sandbox::libraryDirectory(), root / "Library");
  EXPECT_EQ(Sandbox::cachesDirectory(), root / "Library" / "Caches");
  EXPECT_EQ(Sandbox::preferencesDirectory(), root / "Library" / "Preferences");
  EXPECT_EQ(Sandbox::temporaryDirectory(), root / "tmp");
  // Library needs no entry, as its subfolders cannot exist without it.
  for (const char* folder : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
  }
}

TEST(Sandbox, TheEnvironmentChoosesTheRootWhenNoneIsSet) {
  testsupport::TemporaryFolder folder;
  Sandbox::resetRoot();
  {
    ScopedEnvironment sandbox("VURN_SANDBOX", (folder / "from-env").c_str());
    EXPECT_EQ(Sandbox::root(), folder / "from-env");
    Sandbox::setRoot(folder / "explicit");  // an explicit root wins
    EXPECT_EQ(Sandbox::root(), folder / "explicit");
    // Without this the explicit root would also decide the blocks below.
    Sandbox::resetRoot();
  }
  {
    // A null value removes the variable, so one from the surrounding shell cannot choose the root.
    ScopedEnvironment sandbox("VURN_SANDBOX", nullptr);
    ScopedEnvironment dataHome("XDG_DATA_HOME", (folder / "data").c_str());
    EXPECT_EQ(Sandbox::root(), folder / "data" / "vurnmap");
  }
  {
    ScopedEnvironment sandbox("VURN_SANDBOX", nullptr);
    ScopedEnvironment dataHome("XDG_DATA_HOME", nullptr);
    ScopedEnvironment home("HOME", (folder / "home").c_str());
    EXPECT_EQ(Sandbox::documentsDirectory(), folder / "home" / ".local" / "share" / "vurnmap" / "Documents");
  }
}

}  // namespace
