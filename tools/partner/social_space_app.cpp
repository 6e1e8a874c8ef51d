// The social-space app: signs in and carries out commands for the open platform
// ("mmarfoopensdkapi://mrapp/<our scheme>/<pasteboard>/<command>?generalpastboard=…"), opens for
// "mmarfoopensdk://mrapp/<our scheme>/", and reads the responses to its app-to-app requests.
#include "tools/partner/partner_apps.hpp"

namespace partner {

int handleSocialSpaceURL(const Settings& settings, const OpenedURL& url) {
  if (url.host == "kCorvthReqContent") return readAppResponse(settings, "social-space", url);
  if (url.host != "mrapp") {
    note(settings, "social-space: unknown address " + url.host);
    return 2;
  }
  if (url.path.size() == 1) {
    note(settings, "social-space: opened by " + url.path[0]);
    return 0;
  }
  if (url.path.size() != 3) {
    note(settings, "social-space: a command without its pasteboard");
    return 2;
  }
  const bool general = url.query["generalpastboard"].asString() == "1";
  const std::string& appScheme = url.path[0];
  const std::string& pasteboard = url.path[1];
  const std::string& command = url.path[2];
  if (command == "0") return answerSignIn(settings, "social-space", general, pasteboard, appScheme);
  return answerCommand(settings, "social-space", general, pasteboard, appScheme, command);
}

}  // namespace partner
