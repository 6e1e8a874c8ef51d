#pragma once
// Opening URLs: each scheme ("vurnmap", "tel", "sms", …) goes to the handler registered for it.
// http and https go to the desktop's browser (xdg-open, started without a shell) unless a
// handler is registered for them, as tests do. Any other scheme without a handler here goes to
// the desktop's handler of it (desktop_scheme_handlers.hpp: another application, such as a partner
// app), started with the URL. A URL whose scheme is malformed opens nothing.
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URLSchemeRegistry {
 public:
  // Returns whether the URL was taken.
  using Handler = std::function<bool(const std::string& url)>;

  static URLSchemeRegistry& shared();

  void registerScheme(std::string_view scheme, Handler handler);
  void unregisterScheme(std::string_view scheme);
  bool canOpenURL(std::string_view url) const;
  bool openURL(std::string_view url) const;

  // The scheme in lower case, or nothing when the URL has no well-formed one.
  static std::optional<std::string> schemeOf(std::string_view url);

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace platform
