// The messenger: signs in for the open platform
// ("mkxOpensdkSSoLogin://SSoLogin/<our scheme>/<pasteboard>?generalpastboard=…") and reads the
// responses to its app-to-app requests; shares ("mkxapi://share/…") go to messenger_share.cpp.
#include "tools/partner/partner_apps.hpp"

namespace partner {

int handleMessengerURL(const Settings& settings, const OpenedURL& url) {
  if (url.host == "kCorvthReqContent") return readAppResponse(settings, "messenger", url);
  if (url.host == "share") return handleMessengerShare(settings, url);
  if (url.path.size() != 2) {
    note(settings, "messenger: a sign-in without its pasteboard");
    return 2;
  }
  const bool general = url.query["generalpastboard"].asString() == "1";
  return answerSignIn(settings, "messenger", general, url.path[1], url.path[0]);
}

}  // namespace partner
