/*
 * Finds the played app for a URL scheme in a table that is built on first use and searched row by
 * row, ignoring ASCII case.
 */
#include "tools/partner/partner_apps.hpp"

#include <cctype>

namespace partner {

const std::vector<PlayedApp>& playedApps() {
  // Static, so the pointers appForScheme hands out stay valid after it returns.
  static const std::vector<PlayedApp> apps = {
      {"social-space",
       {"mmarfoopensdkapiV2", "mmarfoopensdkapi19", "mmarfoopensdkapi", "mmarfoopensdk", "zozudo", "corvathapi.marfo.reqContent"},
       &handleSocialSpaceURL},
      {"messenger", {"mkxopensdkapiV2", "mkxOpensdkSSoLogin", "mkxapi", "mkx", "corvathapi.kx.reqContent"}, &handleMessengerURL},
      {"messaging-app", {"dunami", "pelory"}, &handleMessagingAppURL},

  };
  return apps;
}

const PlayedApp* appForScheme(std::string_view scheme) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
  };
  // Whole schemes are compared, so "mkx" does not catch "mkxapi"; the first match in table order
  // wins.
  for (const PlayedApp& app : playedApps()) {
    for (std::string_view known : app.schemes) {
      if (same(known, scheme)) return &app;
    }
  }
  return nullptr;
}

}  // namespace partner
