/*
 * Opens the web engine module with dlopen and lends it the program's own services.
 * webEngineModulePath picks the file, openWebEngineModule turns it into the entry function or an
 * Error, and the caller passes programWebEngineHost() to that entry. The host keeps no state: its
 * calls go on to the program's main run loop, log, URL registry, image and error code.
 */
#include "platform/web/web_engine_module_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace platform {
namespace {

class ProgramWebEngineHost final : public WebEngineHost {
 public:
  void perform(std::function<void()> fn) override { RunLoop::main().perform(std::move(fn)); }
  void addPollParticipant(std::shared_ptr<PollParticipant> participant) override {
    RunLoop::main().addPollParticipant(std::move(participant));
  }
  void log(LogLevel level, std::string_view tag, std::string_view message) override {
    platform::log(level, tag, message);
  }
  std::optional<std::string> schemeOf(std::string_view url) override { return URLSchemeRegistry::schemeOf(url); }
  void openURL(std::string_view url) override { URLSchemeRegistry::shared().openURL(url); }
  std::shared_ptr<const Image> imageFromRgba(int pixelWidth, int pixelHeight, ByteView rgba, double scale) override {
    return Image::fromRgba(pixelWidth, pixelHeight, rgba, true, scale);
  }
  Error urlError(int code, std::string description, std::string_view url) override {
    return platform::urlError(code, std::move(description), url);
  }
};

}  // namespace

std::filesystem::path webEngineModulePath() {
  // A variable that is set but empty counts as unset.
  if (const char* chosen = std::getenv("VURN_WEB_ENGINE_MODULE"); chosen && *chosen) return chosen;
  return executableFolder() / "vurn-web-engine.so";
}

Result<WebEngineModuleEntry> openWebEngineModule(const std::filesystem::path& path) {
  // dlerror gives the latest failure and clears it, so this must run before another dl call;
  // `what` stands in when there is no message.
  const auto failure = [&path](const char* what) {
    const char* detail = dlerror();
    return Error{"WebEngineModule", 0,
                 "the web engine could not be loaded from " + path.string() + ": " + (detail ? detail : what), Value()};
  };
  // Opened again for each web view, which costs a look-up once it is in; never closed, as engines
  // and the callbacks they queued run its code.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return failure("not opened");
  auto* entry = reinterpret_cast<WebEngineModuleEntry>(dlsym(handle, kWebEngineModuleEntry));
  if (!entry) {
    // The message is taken before dlclose, which could replace the dlerror text.
    Error error = failure("it has no entry");
    dlclose(handle);
    return error;
  }
  return entry;
}

WebEngineHost& programWebEngineHost() {
  // Never destroyed, so an engine still alive at exit keeps a valid host.
  static NeverDestroyed<ProgramWebEngineHost> host;
  return *host;
}

}  // namespace platform
