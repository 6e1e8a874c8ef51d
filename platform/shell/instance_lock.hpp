#pragma once
// One running instance a sandbox: the instance holds an exclusive lock on the file "instance.lock"
// in the sandbox's root for as long as it runs. The system lets go of it when the process ends,
// however it ends, so a crash leaves nothing behind to clean up. Any thread.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kInstanceLockErrorDomain = "InstanceLock";
enum InstanceLockErrorCode : int64_t {
  kInstanceLockHeld = 1,         // another process runs on the sandbox
  kInstanceLockUnavailable = 2,  // the lock file cannot be opened or locked
};

class InstanceLock {
 public:
  static Result<std::unique_ptr<InstanceLock>> take(const std::filesystem::path& sandboxRoot);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
