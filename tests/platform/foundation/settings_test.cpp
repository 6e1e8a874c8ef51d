/*
 * Checks how Settings layers its sources: the shipped defaults lie lowest, then the JSON file
 * named by VURN_SETTINGS, then VURN_SETTING_<key> variables, with test overrides on top. A
 * Settings object reads the file and the environment once, so the tests set their variables before
 * constructing it, or call reload() afterwards. The fixture supplies a temporary folder for the
 * files and clears the variables after each test.
 */
#include "platform/foundation/settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/foundation/file_io.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Settings;
using platform::Value;

class SettingsTest : public ::testing::Test {
 protected:
  // The environment belongs to the process and outlives a test, so a variable left set would
  // change what the next Settings reads. A test that sets a new key has to unset it here.
  void TearDown() override {
    unsetenv("VURN_SETTINGS");
    unsetenv("VURN_SETTING_SystemVersion");
    unsetenv("VURN_SETTING_RouteServer");
    unsetenv("VURN_SETTING_");
  }
  testsupport::TemporaryFolder folder_;
};

TEST_F(SettingsTest, DefaultsComeFromTheShippedFile) {
  Settings settings;
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "7.0");
  EXPECT_DOUBLE_EQ(settings.real(Settings::kSystemVersion), 7.0);
  EXPECT_TRUE(settings.object("NoSuchSetting").isNull());
  EXPECT_EQ(settings.string("NoSuchSetting", "fallback"), "fallback");
  EXPECT_EQ(settings.integer("NoSuchSetting", -1), -1);
}

TEST_F(SettingsTest, AFileAndTheEnvironmentOverrideInOrder) {
  auto file = folder_ / "local.json";
  ASSERT_TRUE(platform::writeFileAtomically(
                  file, std::string_view(R"({"SystemVersion": "6.1", "RouteServer": "http://127.0.0.1:8080", "Retries": 3})"))
                  .ok());
  setenv("VURN_SETTINGS", file.c_str(), 1);
  Settings settings;
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "6.1");
  EXPECT_EQ(settings.string("RouteServer"), "http://127.0.0.1:8080");
  EXPECT_EQ(settings.integer("Retries"), 3);

  setenv("VURN_SETTING_SystemVersion", "5.1", 1);
  // The bare prefix names no key; the reload below has to cope with it.
  setenv("VURN_SETTING_", "ignored", 1);
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "6.1");  // read once, until reloaded
  settings.reload();
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "5.1");
  EXPECT_DOUBLE_EQ(settings.real(Settings::kSystemVersion), 5.1);  // a text serves as a number
  // Layers merge key by key: no variable names RouteServer, so the file's value still shows
  // through.
  EXPECT_EQ(settings.string("RouteServer"), "http://127.0.0.1:8080");

  settings.setOverrideForTesting(Settings::kSystemVersion, "7.0");
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "7.0");
  settings.setOverrideForTesting(Settings::kSystemVersion, Value());
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "5.1") << "a null override gives the key back to the layers";
  settings.setOverrideForTesting(Settings::kSystemVersion, "7.0");
  settings.clearOverridesForTesting();
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "5.1");
}

TEST_F(SettingsTest, ABrokenSettingsFileIsSkipped) {
  // The first text does not parse; the second is valid JSON, but its root is an array rather than
  // a dictionary of keys.
  for (const char* contents : {"{not json", "[1, 2]"}) {
    auto file = folder_ / "broken.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view(contents)).ok());
    setenv("VURN_SETTINGS", file.c_str(), 1);
    Settings settings;
    EXPECT_EQ(settings.string(Settings::kSystemVersion), "7.0") << contents;
  }
  // A path to a file that does not exist falls back to the shipped values too.
  setenv("VURN_SETTINGS", (folder_ / "missing.json").c_str(), 1);
  Settings settings;
  EXPECT_EQ(settings.string(Settings::kSystemVersion), "7.0");
}

}  // namespace
