/*
 * Climbs from the given folder to its nearest existing ancestor and asks the system whether this
 * process may add entries there.
 */
#include "platform/messaging/outbox_folder.hpp"

#include <unistd.h>

namespace platform {

bool outboxFolderTakesNewFiles(std::filesystem::path folder) {
  std::error_code code;
  while (!folder.empty() && !std::filesystem::exists(folder, code)) {
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
