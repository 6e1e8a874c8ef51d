/*
 * Works out which folder holds the process's files and creates folders as they are asked for. An
 * explicitly chosen root sits in one mutex-guarded optional; while that is empty, the environment
 * is read again on each call, so nothing derived from it is cached. The subfolder functions go
 * through root(), which makes the root itself before the subfolder is added.
 */
#include "platform/foundation/sandbox.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace platform {
namespace {

struct RootState {
  std::mutex mutex;
  std::optional<std::filesystem::path> chosen;
};

RootState& rootState() {
  static NeverDestroyed<RootState> state;
  return state.get();
}

// A variable set to empty text counts as unset. With only HOME=/home/a this gives
// /home/a/.local/share/vurnmap; without HOME the system's temporary folder takes its place.
std::filesystem::path rootFromEnvironment() {
  const char* sandbox = std::getenv("VURN_SANDBOX");
  if (sandbox && *sandbox) return sandbox;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) return std::filesystem::path(dataHome) / "vurnmap";
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && *home) ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
  return base / ".local" / "share" / "vurnmap";
}

// Creates missing parents too. On failure the path is still returned, so the caller meets the
// problem when it uses the folder.
std::filesystem::path ensureFolder(std::filesystem::path folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) log(LogLevel::Error, "Sandbox", "cannot create " + folder.string() + ": " + error.message());
  return folder;
}

}  // namespace

void Sandbox::setRoot(std::filesystem::path root) {
  std::lock_guard lock(rootState().mutex);
  rootState().chosen = std::move(root);
}

void Sandbox::resetRoot() {
  std::lock_guard lock(rootState().mutex);
  rootState().chosen.reset();
}

std::filesystem::path Sandbox::root() {
  std::filesystem::path root;
  {
    // The lock covers the choice only; creating the folder and logging happen after it is
    // released.
    std::lock_guard lock(rootState().mutex);
    root = rootState().chosen ? *rootState().chosen : rootFromEnvironment();
  }
  return ensureFolder(std::move(root));
}

std::filesystem::path Sandbox::documentsDirectory() { return ensureFolder(root() / "Documents"); }
std::filesystem::path Sandbox::libraryDirectory() { return ensureFolder(root() / "Library"); }
std::filesystem::path Sandbox::cachesDirectory() { return ensureFolder(root() / "Library" / "Caches"); }
std::filesystem::path Sandbox::preferencesDirectory() { return ensureFolder(root() / "Library" / "Preferences"); }
std::filesystem::path Sandbox::temporaryDirectory() { return ensureFolder(root() / "tmp"); }

}  // namespace platform
