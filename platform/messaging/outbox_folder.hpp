#pragma once
// Whether a composer can send into an outbox folder: the nearest part of its path that exists
// must take new files (the outbox itself is made on the first message).
#include <filesystem>

namespace platform {

bool outboxFolderTakesNewFiles(std::filesystem::path folder);

}  // namespace platform
