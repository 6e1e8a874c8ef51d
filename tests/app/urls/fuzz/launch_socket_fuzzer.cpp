// The launch-URL socket's framing: a second process writes bytes and shuts its side down, the
// listener answers 'Y' or 'N'. Any bytes over a real socket are taken whole (then they are the
// URL handed on) or refused, and every exchange is answered; never a crash or a hang.
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/urls/single_instance.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

struct Listening {
  std::string socketPath;
  std::unique_ptr<LaunchURLListener> listener;
  std::optional<std::string> taken;
};

Listening& listening() {
  static Listening* instance = [] {
    platform::setLogLevel(platform::LogLevel::Off);  // every refusal is logged
    auto* state = new Listening;
    std::string pattern = (std::filesystem::temp_directory_path() / "launch-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    state->socketPath = pattern + "/socket";
    auto listener = LaunchURLListener::listen(state->socketPath, platform::RunLoop::main(),
                                              [state](const std::string& url) {
                                                state->taken = url;
                                                return true;
                                              });
    if (!listener.ok()) std::abort();
    state->listener = std::move(listener).value();
    return state;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Listening& state = listening();
  state.taken.reset();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> done = false;
  ForwardResult result = ForwardResult::NoInstance;
  std::thread sender([&] {
    result = forwardLaunchURL(state.socketPath, bytes);
    done = true;
  });
  platform::RunLoop::main().runUntil([&] { return done.load(); }, 30);
  sender.join();
  platform::RunLoop::main().runUntilIdle();
  // Taken means handed on whole; refused means nothing was handed on.
  if (result == ForwardResult::NoInstance) std::abort();
  if (result == ForwardResult::Delivered && (!state.taken || *state.taken != bytes)) std::abort();
  if (result == ForwardResult::Refused && state.taken) std::abort();
  return 0;
}
