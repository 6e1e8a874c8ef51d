/*
 * Routes a URL by its scheme to whatever can open it. openURL and canOpenURL both parse the scheme
 * with schemeOf and look first in the handler map, then treat http and https as browser addresses,
 * then ask the desktop for another application. Scheme keys are kept in lower case on both sides,
 * so lookups ignore the case of the URL.
 */
#include "platform/ui/url_scheme_registry.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/desktop_scheme_handlers.hpp"

extern char** environ;

namespace platform {
namespace {

// Hands the URL to the desktop as one argument: no shell ever sees it.
bool openInBrowser(const std::string& url) {
  std::string program = "xdg-open";
  // posix_spawnp wants a null-terminated array of non-const char pointers, hence the const_cast;
  // both strings outlive the call.
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    log(LogLevel::Warning, "ui", "no desktop browser to open a web address");
    return false;
  }
  // The opener returns at once; reap it so it leaves no zombie.
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit with code 0 counts as opened; an opener killed by a signal reports false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

URLSchemeRegistry& URLSchemeRegistry::shared() {
  static NeverDestroyed<URLSchemeRegistry> registry;
  return *registry;
}

std::optional<std::string> URLSchemeRegistry::schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // The first character must be a letter; digits, plus, minus and dot may follow. "Tel+1:555"
    // gives "tel+1", while "1ab:x" and ":x" give nothing.
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

void URLSchemeRegistry::registerScheme(std::string_view scheme, Handler handler) {
  std::string key;
  for (char c : scheme) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // Registering a scheme again replaces its earlier handler.
  handlers_[key] = std::move(handler);
}

void URLSchemeRegistry::unregisterScheme(std::string_view scheme) {
  std::string key;
  for (char c : scheme) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  handlers_.erase(key);
}

bool URLSchemeRegistry::canOpenURL(std::string_view url) const {
  auto scheme = schemeOf(url);
  if (!scheme) return false;
  // Follows the order of openURL but runs nothing: web addresses count as openable without looking
  // for a browser.
  if (handlers_.count(*scheme) > 0 || *scheme == "http" || *scheme == "https") return true;
  return desktopHandlerForScheme(*scheme).has_value();
}

bool URLSchemeRegistry::openURL(std::string_view url) const {
  auto scheme = schemeOf(url);
  if (!scheme) return false;
  // A registered handler has the last word: when it returns false, neither the browser nor the
  // desktop is tried.
  if (auto it = handlers_.find(*scheme); it != handlers_.end()) return it->second(std::string(url));
  if (*scheme == "http" || *scheme == "https") return openInBrowser(std::string(url));
  // Another application's scheme: the desktop's handler of it, when one is registered.
  if (auto application = desktopHandlerForScheme(*scheme)) return launchDesktopApplication(*application, std::string(url));
  return false;
}

}  // namespace platform
