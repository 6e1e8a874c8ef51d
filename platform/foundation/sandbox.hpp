#pragma once
// The application's sandbox: one root folder holding Documents, Library (with Caches and
// Preferences) and tmp, as on the phone.
//
// The root is, in order of precedence: the folder given to setRoot, the environment variable
// VURN_SANDBOX, $XDG_DATA_HOME/vurnmap, ~/.local/share/vurnmap. Each folder is created when it
// is first asked for. Any thread.
#include <filesystem>

namespace platform {

class Sandbox {
 public:
  static void setRoot(std::filesystem::path root);
  static void resetRoot();  // back to the environment's choice

  static std::filesystem::path root();
  static std::filesystem::path documentsDirectory();    // <root>/Documents
  static std::filesystem::path libraryDirectory();      // <root>/Library
  static std::filesystem::path cachesDirectory();       // <root>/Library/Caches
  static std::filesystem::path preferencesDirectory();  // <root>/Library/Preferences
  static std::filesystem::path temporaryDirectory();    // <root>/tmp
};

}  // namespace platform
