#pragma once
// One running instance per user: the first process listens on a Unix-domain socket in a private
// folder (under $XDG_RUNTIME_DIR, else /tmp/vurnmap-<uid>, mode 0700); a second process started
// with a launch URL forwards it there and exits.
//
// The exchange: the sender writes the URL's bytes and shuts its side down; the listener answers
// one byte, 'Y' when the application opened the URL, 'N' when it refused it. The listener takes URLs only from
// processes of its own user (SO_PEERCRED), of at most kMaxLaunchURLLength bytes, valid UTF-8 and
// without NUL; everything else is refused and logged.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"
#include "platform/foundation/run_loop.hpp"

inline constexpr std::string_view kSingleInstanceErrorDomain = "SingleInstance";
enum SingleInstanceErrorCode : int64_t {
  // The folder exists but is not a private folder of ours (another owner, open to others, a link).
  kSingleInstanceUnsafeFolder = 1,
  // Another instance listens on the socket.
  kSingleInstanceAlreadyRunning = 2,
  kSingleInstancePathTooLong = 3,
};

// The socket's path, making the private folder when needed. `runtimeFolder` is the value of
// $XDG_RUNTIME_DIR (null or empty when unset; a folder that is not ours alone is passed over);
// `temporaryRoot` is where the fallback folder goes.
platform::Result<std::string> singleInstanceSocketPath(const char* runtimeFolder, const std::string& temporaryRoot = "/tmp");
// The same from the process's environment.
platform::Result<std::string> singleInstanceSocketPath();

enum class ForwardResult {
  Delivered,   // the running instance took the URL: this process may exit
  NoInstance,  // nobody listens: this process becomes the instance
  Refused,     // an instance listens but refused the URL, or is not of our user
};
// Blocking, with a time-out of a few seconds; for a process that has not started its run loop.
ForwardResult forwardLaunchURL(const std::string& socketPath, std::string_view url);

class LaunchURLListener {
 public:
  // Whether the application opened the URL; the sender hears the answer.
  using Handler = std::function<bool(const std::string& url)>;

  // Listens on `socketPath` on `loop`, calling `handler` on the loop's thread for each URL received.
  // A socket left by a process that died is replaced; a live one is kSingleInstanceAlreadyRunning.
  static platform::Result<std::unique_ptr<LaunchURLListener>> listen(const std::string& socketPath, platform::RunLoop loop,
                                                                   Handler handler);
  ~LaunchURLListener();  // stops listening and removes the socket
  LaunchURLListener(const LaunchURLListener&) = delete;
  LaunchURLListener& operator=(const LaunchURLListener&) = delete;

 private:
  struct Connection;
  LaunchURLListener(std::string path, int fd, platform::RunLoop loop, Handler handler);
  void accept();
  void read(int fd);
  void finish(int fd, bool accepted);

  std::string path_;
  int fd_;
  platform::RunLoop loop_;
  Handler handler_;
  platform::FdSourceId source_ = 0;
  std::map<int, std::unique_ptr<Connection>> connections_;
};
