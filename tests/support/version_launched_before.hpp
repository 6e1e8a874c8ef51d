#pragma once
// For tests that start the program in a fresh sandbox: records in that sandbox's settings that
// the program's version has run there before, as the update manager does at a version's first
// launch, so the launch shows the main screen rather than the introduction pages over it.
#include <filesystem>
#include <string>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace testsupport {

// The program's standard settings in that sandbox.
inline platform::UserDefaults sandboxUserDefaults(const std::filesystem::path& sandboxRoot) {
  const platform::Bundle& bundle = platform::Bundle::main();
  return platform::UserDefaults(sandboxRoot / "Library" / "Preferences" / (bundle.bundleIdentifier() + ".plist"));
}

inline void markVersionLaunchedBefore(const std::filesystem::path& sandboxRoot) {
  platform::UserDefaults defaults = sandboxUserDefaults(sandboxRoot);
  defaults.setObject("softwareVersionOfLastUse",
                     platform::Value(platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString()));
  defaults.synchronize();
}

}  // namespace testsupport
